/*
 * Requests become closures on one serial queue: a closure does the blocking transfer and then
 * posts its result to the main thread through deliver(). Sends, queries and stores share the USB
 * transport kept in transports_, which the queue's thread fills in when it is first needed. Failed
 * queries and stores are logged here, while failed transfers of a send are logged by DirectSender.
 */
#include "BrevantoPrintUtility/services/devices/DeviceQueue.h"

#include "BrevantoPrintUtility/model/MainThread.h"
#include "BrevantoPrintUtility/model/UtilityLog.h"

namespace brevanto::utility {

namespace {

// The user reads a sentence (DirectSender::description); the log keeps the
// system's words.
void logFailure(std::string_view what, const std::string& deviceURI, const printing::USBTransportError& error) {
    utilityLog("[DeviceQueue] " + std::string(what) + " " + deviceURI + " failed: " + error.description());
}

} // namespace

DeviceQueue::DeviceQueue(DirectSender::Transports transports)
    : transports_(std::move(transports)), queue_("com.brevanto.print.device") {}

// queue_ is declared after transports_ and so is destroyed first, which keeps the transports alive
// for jobs that are still finishing.
DeviceQueue::~DeviceQueue() = default;

DeviceQueue& DeviceQueue::shared() {
    static DeviceQueue queue;
    return queue;
}

void DeviceQueue::submit(std::function<void()> work) { queue_.async(std::move(work)); }

void DeviceQueue::deliver(std::function<void()> onMainThread) { postToMainThread(std::move(onMainThread)); }

printing::LibUSBPrinterTransport& DeviceQueue::usb() {
    // Made on the queue's thread when first needed, and only used there.
    if (!transports_.usb) transports_.usb = std::make_shared<printing::LibUSBPrinterTransport>();
    return *transports_.usb;
}

void DeviceQueue::send(Bytes bytes, PrinterDevice device, std::function<void(SendResult)> done) {
    submit([this, bytes = std::move(bytes), device = std::move(device), done = std::move(done)]() mutable {
        // Called for its side effect: it fills transports_.usb, so that DirectSender::send() uses
        // the shared transport instead of making one for this send.
        if (device.connectionType == "USB") usb();
        SendResult result = DirectSender::send(bytes, device, transports_);
        deliver([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

DeviceQueue::QueryResult DeviceQueue::queryNow(const std::string& deviceURI, bool matchByLocation,
                                               const Bytes& request, double timeoutSeconds) {
    auto reply = usb().query(deviceURI, matchByLocation, request, true, timeoutSeconds, false);
    // Logged here and still returned, so that query() can hand the error to its caller.
    if (!reply) logFailure("reading from", deviceURI, reply.error());
    return reply;
}

void DeviceQueue::store(Bytes bytes, std::string deviceURI, bool matchByLocation,
                        std::function<void(StoreResult)> done) {
    submit([this, bytes = std::move(bytes), deviceURI = std::move(deviceURI), matchByLocation,
            done = std::move(done)]() mutable {
        auto written = usb().sendDetailed(bytes, deviceURI, matchByLocation, false);
        if (!written) logFailure("storing settings on", deviceURI, written.error());
        // Moves the error out of written, so the log line has to come before it.
        StoreResult result = written ? StoreResult() : StoreResult(std::unexpect, std::move(written.error()));
        deliver([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

// The queue is serial, so this empty job runs after the ones submitted before it. Results they
// posted to the main thread may still be waiting there.
void DeviceQueue::waitUntilIdle() {
    queue_.sync([] {});
}

} // namespace brevanto::utility
