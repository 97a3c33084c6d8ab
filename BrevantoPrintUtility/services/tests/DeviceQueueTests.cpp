// The app's device queue: transfers run one after another in the order they
// were asked for, whatever their kind, and their results reach the main
// thread in that order.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

#include "BrevantoPrintUtility/services/devices/DeviceQueue.h"
#include "BrevantoPrintUtility/services/tests/QtEventLoop.h"
#include "platform/testing/SerialCable.h"
#include "platform/usb/fake/FakeUSBBackend.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;

namespace {

// What happened, in the order it happened, from every thread.
struct Journal {
    // Both methods take this lock, because transfers add entries from another thread while the
    // test still holds the journal.
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(std::string entry) {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return entries;
    }
};

PrinterDevice bluetooth(std::string path) {
    PrinterDevice d;
    d.connectionType = "Bluetooth";
    d.deviceURI = std::move(path);
    return d;
}

// Copies the characters without a terminating null, so exactly the text written in the test goes
// out.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

} // namespace

TEST(DeviceQueue, TransfersRunOneAtATimeInTheOrderAsked) {
    test::qtApplication();
    Journal journal;
    auto bus = std::make_shared<usb::FakeUSBBackend>();
    auto device = bus->add(usb::fakeDevice(0x0a5f, 0x0120, std::string("Z1"), 1, {1},
                                           {usb::interface(0, 7, {usb::bulkOut(0x01, 64), usb::bulkIn(0x82, 64)})}));
    // Logs every write the fake device gets but answers only the exact query text. The ~SD12 store
    // gets no reply and must succeed without one, while the query finds its reply in pendingIn.
    device->responder = [&journal](usb::FakeDevice& d, std::span<const std::uint8_t> b) {
        const std::string text(b.begin(), b.end());
        journal.add("usb " + text);
        if (text == "^XA^HH^XZ\r\n") {
            const std::string reply = "+10.0 DARKNESS\r\n";
            d.pendingIn.insert(d.pendingIn.end(), reply.begin(), reply.end());
        }
    };
    DirectSender::Transports transports;
    transports.usb = std::make_shared<printing::LibUSBPrinterTransport>(
        printing::LibUSBPrinterTransport::Options{bus, {}, [](std::chrono::milliseconds) {}});
    // A slow serial port: each send takes a while, long enough for the next
    // one to start beside it if anything let it.
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    transports.serial = [&](std::string_view, std::int64_t, std::span<const std::uint8_t> data)
        -> std::expected<void, printing::SerialComms::SerialError> {
        // fetch_add returns the count from before this send: 0 when it is alone, 1 when another is
        // still inside, which is counted as an overlap.
        if (running.fetch_add(1) != 0) ++overlaps;
        journal.add("serial begins " + std::string(data.begin(), data.end()));
        std::this_thread::sleep_for(30ms);
        journal.add("serial ends " + std::string(data.begin(), data.end()));
        running.fetch_sub(1);
        return {};
    };
    // The locals that the transport callbacks capture are declared above the queue, so they
    // outlive it.
    DeviceQueue queue(transports);

    const Qt::HANDLE mainThread = QThread::currentThreadId();
    std::vector<std::string> results;
    // Neither this flag nor results has a lock, because the callbacks are expected on the main
    // thread. One callback from elsewhere turns the flag false for good.
    bool allOnMain = true;
    const auto result = [&](std::string what) {
        allOnMain = allOnMain && QThread::currentThreadId() == mainThread;
        results.push_back(std::move(what));
    };
    // Serial and USB work alternates on purpose: with one queue per connection or per kind of
    // request, the store could reach the journal during A's 30 ms.
    queue.send(bytes("A"), bluetooth("/dev/rfcomm0"), [&](DeviceQueue::SendResult r) { result(r ? "A" : "A failed"); });
    queue.store(bytes("~SD12\r\n"), "usb://ZD?serial=Z1", false,
                [&](DeviceQueue::StoreResult r) { result(r ? "store" : "store failed"); });
    queue.send(bytes("B"), bluetooth("/dev/rfcomm0"), [&](DeviceQueue::SendResult r) { result(r ? "B" : "B failed"); });
    queue.query<std::string>(
        "usb://ZD?serial=Z1", false, bytes("^XA^HH^XZ\r\n"), 2.0,
        [](const std::vector<std::uint8_t>& reply) { return std::string(reply.begin(), reply.end()); },
        [&](auto r) { result(r ? "query " + r->first : "query failed"); });
    queue.send(bytes("C"), bluetooth("/dev/rfcomm0"), [&](DeviceQueue::SendResult r) { result(r ? "C" : "C failed"); });
    // No device on the bus has the serial GONE. Coming last, this shows that a failed transfer
    // still reports in its turn, and it adds nothing to the journal because no device is written
    // to.
    queue.store(bytes("x"), "usb://ZD?serial=GONE", false,
                [&](DeviceQueue::StoreResult r) { result(r ? "lost store" : "lost store failed"); });

    // The callbacks arrive while the event loop is pumped. Failures count towards the six as well,
    // so a failed transfer shows up in the comparisons below instead of as a timeout.
    ASSERT_TRUE(test::pumpUntil([&] { return results.size() == 6; }, 10s));
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(journal.all(), (std::vector<std::string>{"serial begins A", "serial ends A", "usb ~SD12\r\n",
                                                        "serial begins B", "serial ends B", "usb ^XA^HH^XZ\r\n",
                                                        "serial begins C", "serial ends C"}));
    EXPECT_EQ(results, (std::vector<std::string>{"A", "store", "B", "query +10.0 DARKNESS\r\n", "C",
                                                 "lost store failed"}));
    EXPECT_TRUE(allOnMain);
}

TEST(DeviceQueue, TwoSendsToOneSerialPortArriveOneAfterTheOther) {
    test::qtApplication();
    test::SerialCable cable;
    ASSERT_TRUE(cable.ready()) << "no socat pty pair";
    // Each far larger than the pty's buffer, so a writer that did not have
    // the port to itself would be cut into by the other.
    const std::vector<std::uint8_t> first(96 * 1024, 'A');
    const std::vector<std::uint8_t> second(96 * 1024, 'B');
    DeviceQueue queue;
    int done = 0;
    // A success adds 1 and a failure 100, so only two successes make 2. With one failure the sum
    // is 101, the wait below runs out and the message prints that number.
    queue.send(first, bluetooth(cable.computer), [&](DeviceQueue::SendResult r) { done += r ? 1 : 100; });
    queue.send(second, bluetooth(cable.computer), [&](DeviceQueue::SendResult r) { done += r ? 1 : 100; });
    std::vector<std::uint8_t> arrived;
    // The reader is joined before the event loop is pumped, so the transfers have to get on while
    // the main thread is blocked. After the join, arrived can be read without a lock.
    std::thread reader([&] { arrived = cable.read(first.size() + second.size()); });
    reader.join();
    ASSERT_TRUE(test::pumpUntil([&] { return done == 2; }, 10s)) << done;
    ASSERT_EQ(arrived.size(), first.size() + second.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), arrived.begin()));
    // B's block has to begin at offset 98304, right where A's ends. Mixed output would fail one of
    // these two comparisons even though the total length is right.
    EXPECT_TRUE(std::equal(second.begin(), second.end(), arrived.begin() + static_cast<std::ptrdiff_t>(first.size())));
}
