#pragma once
// The app's one line to its printers' devices. Every transfer the app makes
// itself (direct sends, reading a printer's settings back, storing settings
// in it) runs here, one at a time in the order they were asked for, so two
// of them never interleave their bytes on one printer and a reply is never
// read while another command is being written. Each result comes back to
// the main thread; whoever asked checks there that it still wants it.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BrevantoPrintUtility/services/devices/DirectSender.h"
#include "platform/dispatch/Dispatch.h"

namespace brevanto::utility {

class DeviceQueue {
public:
    using Bytes = std::vector<std::uint8_t>;
    using SendResult = std::expected<void, DirectSender::Error>;
    using QueryResult = std::expected<Bytes, printing::USBTransportError>;
    using StoreResult = std::expected<void, printing::USBTransportError>;

    // The system's USB and serial ports unless `transports` names others.
    explicit DeviceQueue(DirectSender::Transports transports = {});
    // Finishes the transfers already asked for; their results are dropped
    // when the app is gone.
    ~DeviceQueue();
    DeviceQueue(const DeviceQueue&) = delete;
    DeviceQueue& operator=(const DeviceQueue&) = delete;

    // The app's one queue, made on first use.
    static DeviceQueue& shared();

    // The bytes, as they are, over the printer's connection (USB or
    // Bluetooth; other types are refused with DirectSender's error).
    void send(Bytes bytes, PrinterDevice device, std::function<void(SendResult)> done);
    // Writes `request` to the USB printer and reads what it answers within
    // `timeoutSeconds` (empty when nothing came); `interpret` then runs on
    // the queue's thread too, so a large reply is not parsed on the main
    // thread.
    template <class Interpreted>
    void query(std::string deviceURI, bool matchByLocation, Bytes request, double timeoutSeconds,
               std::function<Interpreted(const Bytes&)> interpret,
               std::function<void(std::expected<std::pair<Interpreted, Bytes>, printing::USBTransportError>)> done) {
        submit([this, deviceURI = std::move(deviceURI), matchByLocation, request = std::move(request), timeoutSeconds,
                interpret = std::move(interpret), done = std::move(done)]() mutable {
            using Result = std::expected<std::pair<Interpreted, Bytes>, printing::USBTransportError>;
            QueryResult reply = queryNow(deviceURI, matchByLocation, request, timeoutSeconds);
            Result result = reply ? Result(std::pair{interpret(*reply), std::move(*reply)})
                                  : Result(std::unexpect, std::move(reply.error()));
            deliver([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
        });
    }
    // Bytes written to the USB printer without its print lock (settings
    // stored in the printer, not a job).
    void store(Bytes bytes, std::string deviceURI, bool matchByLocation, std::function<void(StoreResult)> done);

    // Blocks until everything asked for so far has run (tests; never on
    // the main thread in the app, whose results would wait behind it).
    void waitUntilIdle();

private:
    void submit(std::function<void()> work);
    static void deliver(std::function<void()> onMainThread);
    printing::LibUSBPrinterTransport& usb();
    QueryResult queryNow(const std::string& deviceURI, bool matchByLocation, const Bytes& request,
                         double timeoutSeconds);

    DirectSender::Transports transports_;
    dispatch::SerialQueue queue_;
};

} // namespace brevanto::utility
