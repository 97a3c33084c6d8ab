/*
 * Checks how a print job's bytes leave the server: custom commands are wrapped around the payload,
 * transmit picks a route from the configured connection type, and transmitWithRetry repeats failed
 * attempts with waits between them. A test typically fills a PrinterConfig, takes a
 * PrinterDelivery from a Harness, and compares the result, the log lines and the recorded waits
 * with exact values. USB, serial and LPD are played by recording fakes, while raw network jobs
 * cross a real loopback socket and RawToFile writes real files in temporary folders. Fakes go into
 * the Harness before delivery() is called, because that call builds a new PrinterDelivery from
 * what the Harness holds then.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <thread>

#include <chrono>
#include <ctime>
#include <regex>

#include "BrevantoPrintServer/delivery/PrinterDelivery.h"
#include "BrevantoPrintServer/delivery/tests/DeliveryTestSupport.h"
#include "platform/files/Files.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::server;
using namespace std::chrono_literals;
using testsupport::bytes;
using testsupport::LogLines;
using testsupport::LoopbackPort;

namespace {

// Timing is passed on as given, so a test can hand in spellings such as "Before" or an empty text
// and see how the delivery sorts them.
model::PrintActionConfig customCommand(std::string command, std::string timing, std::int64_t order,
                                       std::string name = "cmd") {
    model::PrintActionConfig a;
    a.name = std::move(name);
    a.type = "customCommand";
    a.parameters["command"] = std::move(command);
    a.timing = std::move(timing);
    a.order = order;
    return a;
}

// The lowest layer of USB delivery: this machine has no USB bus.
struct FakeUSB : printing::USBPrinterTransport {
    // Left empty, a send succeeds with the payload's size. When there are more calls than
    // outcomes, the last outcome repeats, so a single error stands for a printer that keeps
    // failing.
    std::vector<std::expected<std::int64_t, printing::USBPrinterError>> outcomes; // consumed in order
    int calls = 0;
    std::string uri;
    bool matchByLocation = false, dymoLock = false;
    std::vector<std::uint8_t> written;
    std::expected<std::int64_t, printing::USBPrinterError> send(std::span<const std::uint8_t> b, std::string_view u,
                                                                bool m, bool d) override {
        // Recorded before the outcome is chosen, so a test can check the address and flags of a
        // failed send too; `written` changes on success alone.
        uri = u, matchByLocation = m, dymoLock = d;
        // `calls` is the index into the list, held at its end: with three outcomes, calls 0, 1 and
        // 2 take one each and a fourth call would take the third again. Nothing is removed from
        // the list, so setting `calls` back to 0 replays it from the start.
        auto r = outcomes.empty() ? std::expected<std::int64_t, printing::USBPrinterError>(
                                        static_cast<std::int64_t>(b.size()))
                                  : outcomes[static_cast<std::size_t>(std::min<int>(calls, int(outcomes.size()) - 1))];
        ++calls;
        if (r) written.assign(b.begin(), b.end());
        return r;
    }
    bool attached = true;
    bool isAttached(std::string_view, bool) override { return attached; }
};

struct RecordingSerial : SerialPortWriter {
    std::string path;
    std::int64_t baud = 0;
    std::vector<std::uint8_t> data;
    std::optional<std::string> failWith;
    // What arrives is recorded even when the send is told to fail, unlike the bytes in FakeUSB.
    // The text in failWith is the entire error and should come out of transmit unchanged.
    std::expected<void, std::string> send(std::string_view p, std::int64_t b, std::span<const std::uint8_t> d) override {
        path = p, baud = b;
        data.assign(d.begin(), d.end());
        if (failWith) return std::unexpected(*failWith);
        return {};
    }
};

// The functions handed to a PrinterDelivery capture this object, and the action log goes in by
// address, so a Harness must outlive the deliveries made from it and stay where it is.
struct Harness {
    LogLines log;
    std::vector<Seconds> sleeps;
    // A clock that stands still makes the time stamp in output file names predictable, and puts
    // two jobs in the same second without a race.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(1'790'000'000);
    JobActionLog actionLog;
    Transports transports;

    // The transports are taken as they are at the call: a fake installed later reaches the next
    // delivery(), not an earlier one. The fakes are shared pointers, so the test's own handle sees
    // what the delivery did with them.
    PrinterDelivery delivery() {
        PrinterDelivery::Options o;
        o.transports = transports;
        // Notes the wait instead of sleeping, so retry tests take no real time and can compare the
        // exact sequence of waits.
        o.sleep = [this](Seconds s) { sleeps.push_back(s); };
        o.log = log.function();
        o.now = [this] { return now; };
        o.actionLog = &actionLog;
        return PrinterDelivery(o);
    }
};

// Builds the expected stamp in local time, as the delivery does, so the tests hold in whatever
// time zone the machine is set to. The result has 15 characters: eight digits, a dash and six
// digits.
std::string stampOf(std::chrono::system_clock::time_point t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

} // namespace

TEST(CustomCommands, WithoutCommandActionsThePayloadIsUnchanged) {
    Harness h;
    model::PrinterConfig p;
    model::PrintActionConfig save;
    save.type = "saveToFolder";
    // A command parameter alone does not make a custom command; the action's type decides, so this
    // text must not reach the payload.
    save.parameters["command"] = "~JA";
    p.actions = {save};
    EXPECT_EQ(h.delivery().wrapCustomCommands(p, bytes("^XA^XZ"), 4), bytes("^XA^XZ"));
    EXPECT_TRUE(h.log.lines().empty());
}

TEST(CustomCommands, EscapesTimingAndTheLogLine) {
    Harness h;
    model::PrinterConfig p;
    // The doubled backslashes put literal escape sequences into the configuration, and the
    // delivery decodes them. "~JA\r\n" becomes 3 + 2 = 5 bytes in front and "\x1B" one byte
    // behind, and the log line counts these decoded bytes.
    p.actions = {customCommand("~JA\\r\\n", "before", 0), customCommand("\\x1B", "after", 0)};
    auto out = h.delivery().wrapCustomCommands(p, bytes("PAYLOAD"), 12);
    std::vector<std::uint8_t> expected = {'~', 'J', 'A', 0x0D, 0x0A, 'P', 'A', 'Y', 'L', 'O', 'A', 'D', 0x1B};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(h.log.lines(), std::vector<std::string>{"[Command] job 12: wrapped payload (+5 pre, +1 post bytes)"});
}

TEST(CustomCommands, OrderIsStableAndOnlyExactBeforeGoesInFront) {
    Harness h;
    model::PrinterConfig p;
    // Stored as order 2, 1, 1: the two 1s run in stored sequence, then the 2.
    p.actions = {customCommand("C", "before", 2), customCommand("A", "before", 1), customCommand("B", "before", 1),
                 customCommand("x", "Before", 0), customCommand("y", "", 5), customCommand("z", "after", -1)};
    auto out = h.delivery().wrapCustomCommands(p, bytes("|"), 1);
    // Behind the payload come z (-1), x (0) and y (5): a capitalised "Before" and an empty timing
    // both count as after, and a negative order sorts ahead of zero.
    EXPECT_EQ(out, bytes("ABC|zxy"));
    EXPECT_TRUE(h.log.contains("[Command] job 1: wrapped payload (+3 pre, +3 post bytes)"));
}

TEST(CustomCommands, EmptyCommandsAddNothingAndLogNothing) {
    Harness h;
    model::PrinterConfig p;
    // An action that lacks the command parameter altogether must behave like one whose command is
    // empty: no bytes, no error and no log line.
    model::PrintActionConfig noParameter;
    noParameter.type = "customCommand";
    noParameter.timing = "before";
    p.actions = {customCommand("", "before", 0), customCommand("", "after", 1), noParameter};
    EXPECT_EQ(h.delivery().wrapCustomCommands(p, bytes("^XA^XZ"), 3), bytes("^XA^XZ"));
    EXPECT_TRUE(h.log.lines().empty());
}

TEST(Transmit, USBGoesThroughTheTransportWithThePrintLockFlag) {
    Harness h;
    auto usb = std::make_shared<FakeUSB>();
    h.transports.usb = usb;
    model::PrinterConfig p;
    p.connectionType = "USB";
    p.deviceURI = "usb://LabelWriter%20550?serial=S1&location=5";
    p.usbMatchByLocation = true;
    p.language = "DYMO";
    p.model = "LabelWriter 550 Turbo";
    auto r = h.delivery().transmit(bytes("job!"), p, 21);
    // The fake has no outcomes yet, so it reports the payload's size; the 4 in the message is the
    // count that the transport returned.
    EXPECT_EQ(r, (DeliveryResult{true, "Wrote 4 bytes to USB printer."}));
    // The transport gets the URI exactly as configured, with %20 still encoded and the query part
    // kept.
    EXPECT_EQ(usb->uri, p.deviceURI);
    EXPECT_TRUE(usb->matchByLocation);
    EXPECT_TRUE(usb->dymoLock);
    EXPECT_EQ(usb->written, bytes("job!"));
    EXPECT_TRUE(h.log.contains("[Print] job 21: USB transmit OK — Wrote 4 bytes to USB printer."));

    // The same fake serves a printer of another language and model, for which the lock flag must
    // be off. The send fails this time, yet the flag can be checked because the fake records it
    // first.
    p.language = "ZPL";
    p.model = "GK420d";
    usb->outcomes = {std::unexpected(printing::USBPrinterError::deviceNotFound)};
    r = h.delivery().transmit(bytes("job!"), p, 22);
    EXPECT_FALSE(usb->dymoLock);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, printing::description(printing::USBPrinterError::deviceNotFound));
    EXPECT_TRUE(h.log.contains("[Print] job 22: USB transmit FAILED — " + r.message));
}

TEST(Transmit, NetworkGoesToThePrinterWithTheJobName) {
    Harness h;
    LoopbackPort printer;
    printer.receiveOne();
    model::PrinterConfig p;
    p.connectionType = "Network";
    p.deviceURI = "socket://127.0.0.1:" + std::to_string(printer.port());
    // The name is filed under job number 30 in the log that the Harness shares between deliveries,
    // so the later LPD delivery of job 30 finds it.
    h.actionLog.setJobName(30, "Order 30");
    auto r = h.delivery().transmit(bytes("^XA^XZ"), p, 30);
    EXPECT_EQ(r, (DeliveryResult{true, "sent 6 bytes"}));
    EXPECT_EQ(printer.received(), bytes("^XA^XZ"));
    EXPECT_TRUE(h.log.contains("[Print] job 30: Network transmit OK — sent 6 bytes"));

    // The job's display name reaches the network clients.
    auto lpd = std::make_shared<testsupport::RecordingLPD>();
    // Takes effect because the next h.delivery() copies the transports again.
    h.transports.lpd = lpd;
    p.networkType = "Line Printer Daemon - LPR/LPD";
    p.deviceURI = "lpd://printhost";
    EXPECT_EQ(h.delivery().transmit(bytes("x"), p, 30), (DeliveryResult{true, "lpd ok"}));
    EXPECT_EQ(lpd->jobName, "Order 30");
    EXPECT_TRUE(h.log.contains("[Print] job 30: Network transmit OK — lpd ok"));

    // The network type still names LPR/LPD, so this shows that the connection type decides first.
    // A URI that yields no service name fails with that URI in the reason.
    p.connectionType = "Bonjour";
    p.deviceURI = "no-service";
    r = h.delivery().transmit(bytes("x"), p, 31);
    EXPECT_TRUE(h.log.contains("[Print] job 31: Bonjour transmit FAILED — no Bonjour service name in no-service"));
}

TEST(Transmit, BluetoothWritesToTheSerialPort) {
    Harness h;
    auto serial = std::make_shared<RecordingSerial>();
    h.transports.serial = serial;
    model::PrinterConfig p;
    p.connectionType = "Bluetooth";
    // Blanks around a configured port must be trimmed before the port is opened: two spaces in
    // front and a tab behind are gone in serial->path below.
    p.deviceURI = "  /dev/rfcomm0\t";
    p.serialBaud = 115200;
    auto r = h.delivery().transmit(bytes("SIZE 50 mm"), p, 40);
    EXPECT_EQ(r, (DeliveryResult{true, "wrote 10 bytes"}));
    EXPECT_EQ(serial->path, "/dev/rfcomm0");
    EXPECT_EQ(serial->baud, 115200);
    EXPECT_EQ(serial->data, bytes("SIZE 50 mm"));
    EXPECT_TRUE(h.log.contains("[Print] job 40: Bluetooth transmit OK — wrote 10 bytes"));

    serial->failWith = "Couldn't open serial port /dev/rfcomm0.";
    EXPECT_EQ(h.delivery().transmit(bytes("x"), p, 41),
              (DeliveryResult{false, "Couldn't open serial port /dev/rfcomm0."}));
}

TEST(Transmit, TransportsNotInstalledFailClearlyNeverSucceed) {
    Harness h;
    model::PrinterConfig p;
    // No transport was put into the Harness, so the delivery has to notice the gap and answer with
    // the fixed text for USB or serial rather than call through an empty pointer.
    p.connectionType = "USB";
    auto r = h.delivery().transmit(bytes("x"), p, 1);
    EXPECT_EQ(r, (DeliveryResult{false, std::string(TransportUnavailable::usb)}));
    p.connectionType = "Bluetooth";
    p.deviceURI = "/dev/rfcomm0";
    r = h.delivery().transmit(bytes("x"), p, 2);
    EXPECT_EQ(r, (DeliveryResult{false, std::string(TransportUnavailable::serial)}));
}

TEST(Transmit, UnknownConnectionTypesAreRefusedAndNotRetried) {
    Harness h;
    model::PrinterConfig p;
    // The comparison is exact, so lower-case "usb" is as unknown as "SMB". An empty type is
    // refused as well, which leaves two spaces in a row in its message.
    for (const char* type : {"usb", "PDF", "", "SMB"}) {
        p.connectionType = type;
        auto r = h.delivery().transmitWithRetry(bytes("x"), p, 50, 3);
        // One attempt although three were allowed: a wrong setting would not change by waiting.
        EXPECT_EQ(r, (RetriedDelivery{false, std::string("Connection type ") + type + " is not supported", 1}));
        EXPECT_TRUE(h.log.contains(std::string("[Print] job 50: transmission for ") + type + " not supported"));
    }
    EXPECT_TRUE(h.sleeps.empty());
}

TEST(RawToFile, WritesANewFileNamedAfterPrinterStampAndLanguage) {
    // Has to exist before the delivery runs, so that "~" in the output folder leads into the
    // temporary home and not into the real one.
    test::TempHome home;
    Harness h;
    model::PrinterConfig p;
    p.connectionType = "RawToFile";
    p.name = "Shipping Desk";
    p.language = "ZPL";
    // Covers three steps at once: the blanks are trimmed, "~" is expanded, and the folder, which
    // this test does not make, is created on the way.
    p.deviceURI = " ~/Labels/Out ";
    const std::string stamp = stampOf(h.now);
    // The file names below are built from this stamp, so a malformed one stops the test here.
    ASSERT_TRUE(std::regex_match(stamp, std::regex("[0-9]{8}-[0-9]{6}")));
    auto r = h.delivery().transmitWithRetry(bytes("^XA^XZ"), p, 60, 3);
    const std::string name = "Shipping Desk-" + stamp + ".zpl";
    EXPECT_EQ(r, (RetriedDelivery{true, "wrote " + name, 1}));
    auto folder = home.path() / "Labels" / "Out";
    EXPECT_EQ(*files::readFile(folder / name), "^XA^XZ");
    EXPECT_TRUE(h.log.contains("[Print] job 60: RawToFile wrote " + name + " (6 bytes)"));

    // A second job within the same second gets a counter, never the first file.
    r = h.delivery().transmitWithRetry(bytes("second"), p, 61, 3);
    // Both jobs want the same name because the clock has not moved. The counter starts at 2 and
    // goes between the stamp and the extension.
    const std::string second = "Shipping Desk-" + stamp + "-2.zpl";
    EXPECT_EQ(r, (RetriedDelivery{true, "wrote " + second, 1}));
    // Read again after the second job, to show that the first job's file was not overwritten.
    EXPECT_EQ(*files::readFile(folder / name), "^XA^XZ");
    EXPECT_EQ(*files::readFile(folder / second), "second");
}

TEST(RawToFile, ExtensionAndStemRules) {
    test::TempDir dir;
    Harness h;
    model::PrinterConfig p;
    p.connectionType = "RawToFile";
    p.deviceURI = dir.path().string();
    const std::string stamp = stampOf(h.now);
    // The extension is the language in lower case without its punctuation: "ESC/P2" gives "escp2",
    // while "/-/" leaves nothing and falls back to "bin". In the printer's name a slash or colon
    // becomes "_" and spaces stay, so "Shelf A/B: left" turns into "Shelf A_B_ left"; an empty
    // name becomes "PrintJob".
    struct Case {
        const char* name;
        const char* language;
        std::string expected;
    } cases[] = {
        {"", "", "PrintJob-" + stamp + ".bin"},
        {"Till 1", "ESC/POS", "Till 1-" + stamp + ".escpos"},
        {"Shelf A/B: left", "ESC/P2", "Shelf A_B_ left-" + stamp + ".escp2"},
        {"Kasse", "/-/", "Kasse-" + stamp + ".bin"},
    };
    for (const auto& c : cases) {
        p.name = c.name;
        p.language = c.language;
        auto r = h.delivery().transmit(bytes("x"), p, 62);
        EXPECT_EQ(r, (DeliveryResult{true, "wrote " + c.expected})) << c.name;
        EXPECT_TRUE(std::filesystem::exists(dir.path() / c.expected)) << c.expected;
    }
}

TEST(RawToFile, NoFolderAndUnwritableFolderFailOnce) {
    Harness h;
    model::PrinterConfig p;
    p.connectionType = "RawToFile";
    // Nothing is left of this after trimming, so it must count as no folder set.
    p.deviceURI = " \t ";
    auto r = h.delivery().transmitWithRetry(bytes("x"), p, 70, 3);
    EXPECT_EQ(r, (RetriedDelivery{false, "No output folder is set", 1}));
    EXPECT_TRUE(h.log.contains("[Print] job 70: RawToFile has no output folder set"));
    EXPECT_TRUE(h.sleeps.empty());

    test::TempDir dir;
    auto blocker = dir.path() / "file";
    ASSERT_TRUE(files::atomicWrite(blocker, "x"));
    p.deviceURI = (blocker / "sub").string(); // a file stands where a folder should be
    r = h.delivery().transmitWithRetry(bytes("x"), p, 71, 3);
    EXPECT_FALSE(r.success);
    // A failed write to a folder is final, like a missing folder: three attempts were allowed and
    // one was made.
    EXPECT_EQ(r.attempts, 1);
    EXPECT_NE(r.message.find("Not a directory"), std::string::npos) << r.message;
    EXPECT_TRUE(h.log.contains("[Print] job 71: RawToFile write failed — " + r.message));
}

TEST(RawToFile, ReadOnlyFolderFailsWithTheSystemsReason) {
    // Root passes over permission bits, so the refusal can be seen only as another user, and
    // switching to that user takes root in the first place.
    if (!test::isRoot()) GTEST_SKIP() << "needs root to switch to nobody";
    test::TempDir dir;
    auto folder = testsupport::readOnlyFolderIn(dir.path());
    int status = test::runAsNobody([&] {
        Harness h;
        model::PrinterConfig p;
        p.connectionType = "RawToFile";
        p.name = "Desk";
        p.deviceURI = folder.string();
        auto r = h.delivery().transmit(bytes("x"), p, 72);
        // The conditions are folded into one number, 0 when they hold, which is what the
        // expectation after the callback compares.
        bool ok = !r.success && r.message.find("Permission denied") != std::string::npos &&
                  h.log.contains("[Print] job 72: RawToFile write failed — " + r.message);
        return ok ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(Retry, USBFailingThreeTimesWaitsOneAndAHalfThenThreeSeconds) {
    Harness h;
    auto usb = std::make_shared<FakeUSB>();
    // Three different errors, so that the result can be seen to carry the last one while the log
    // names the first and second in order.
    usb->outcomes = {std::unexpected(printing::USBPrinterError::deviceNotFound),
                     std::unexpected(printing::USBPrinterError::openDeviceFailed),
                     std::unexpected(printing::USBPrinterError::writeFailed)};
    h.transports.usb = usb;
    model::PrinterConfig p;
    p.connectionType = "USB";
    auto r = h.delivery().transmitWithRetry(bytes("x"), p, 80, 3);
    const std::string third(printing::description(printing::USBPrinterError::writeFailed));
    EXPECT_EQ(r, (RetriedDelivery{false, third, 3}));
    EXPECT_EQ(usb->calls, 3);
    // Waits lie between attempts: 1.5 s after the first and 3 s after the second. The third
    // failure ends the job, so it brings neither a wait nor a "retrying" line.
    EXPECT_EQ(h.sleeps, (std::vector<Seconds>{Seconds(1.5), Seconds(3.0)}));
    EXPECT_EQ(h.log.countStartingWith("[Print] job 80: attempt "), 2u);
    EXPECT_TRUE(h.log.contains("[Print] job 80: attempt 1 failed (" +
                               std::string(printing::description(printing::USBPrinterError::deviceNotFound)) +
                               "); retrying"));
    EXPECT_TRUE(h.log.contains("[Print] job 80: attempt 2 failed (" +
                               std::string(printing::description(printing::USBPrinterError::openDeviceFailed)) +
                               "); retrying"));
}

// A raw printer that resets its first connection before taking the job, and
// takes the second: the reset is a failed attempt, and the job goes again.
TEST(Retry, ARawPrinterThatResetsTheConnectionGetsTheJobAgain) {
    Harness h;
    LoopbackPort printer;
    const int small = 1024; // a small window: the job cannot be taken without reading
    // Set before listen(), because accepted connections inherit the buffer size and the receive
    // window is settled while connecting.
    ASSERT_EQ(::setsockopt(printer.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    printer.listen();
    std::vector<std::uint8_t> taken;
    // Serves exactly two connections, the number of attempts the job should need, and fills
    // `taken` by reference, so the vector may be read only after the join.
    std::thread peer([&] {
        for (int connection = 0; connection < 2; ++connection) {
            const int c = ::accept(printer.fd(), nullptr, nullptr);
            if (c < 0) return;
            // Waits up to 10 s for the first bytes to arrive, so that the reset meets a send under
            // way rather than the connection being set up.
            pollfd p{c, POLLIN, 0};
            (void)::poll(&p, 1, 10000);
            if (connection == 0) {
                // Lingering switched on with a time of zero makes close() send a reset instead of
                // an orderly end, which the sender sees as "Connection reset by peer".
                const linger hard{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            } else {
                // Reads until the sender closes its side and read() returns 0, so the complete
                // second transmission is collected.
                std::uint8_t buf[4096];
                ssize_t n;
                while ((n = ::read(c, buf, sizeof buf)) > 0) taken.insert(taken.end(), buf, buf + n);
            }
            ::close(c);
        }
    });
    std::vector<std::uint8_t> job(8 * 1024);
    // The bytes count from 0 to 255 and start over, so a lost or shifted piece would show in the
    // comparison, which a uniform fill would hide.
    for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(i);
    model::PrinterConfig p;
    p.connectionType = "Network";
    p.deviceURI = "socket://127.0.0.1:" + std::to_string(printer.port());
    const auto r = h.delivery().transmitWithRetry(job, p, 82, 3);
    peer.join();
    EXPECT_EQ(r, (RetriedDelivery{true, "sent 8192 bytes", 2}));
    // `taken` holds bytes of the second connection alone, so equality proves that the retry sent
    // the job again from its first byte, not from where the reset cut it off.
    EXPECT_EQ(taken, job);
    EXPECT_TRUE(h.log.contains("[Print] job 82: attempt 1 failed (send failed: Connection reset by peer); retrying"));
}

TEST(Retry, AttemptCountsAndLaterWaits) {
    Harness h;
    auto usb = std::make_shared<FakeUSB>();
    h.transports.usb = usb;
    model::PrinterConfig p;
    p.connectionType = "USB";

    // The first attempt takes the error and the second the value 1, which is the byte count that
    // appears in the success message.
    usb->outcomes = {std::unexpected(printing::USBPrinterError::deviceNotFound), 1};
    EXPECT_EQ(h.delivery().transmitWithRetry(bytes("x"), p, 81, 3),
              (RetriedDelivery{true, "Wrote 1 bytes to USB printer.", 2}));
    EXPECT_EQ(h.sleeps, std::vector<Seconds>{Seconds(1.5)});

    h.sleeps.clear();
    // Without this the fake would go on from its old position in the outcomes instead of the start
    // of the new list.
    usb->calls = 0;
    usb->outcomes = {std::unexpected(printing::USBPrinterError::deviceNotFound)};
    EXPECT_EQ(h.delivery().transmitWithRetry(bytes("x"), p, 82, 5).attempts, 5);
    // Five attempts have four waits between them, and the wait stays at 3 s from the second one on
    // instead of growing.
    EXPECT_EQ(h.sleeps, (std::vector<Seconds>{Seconds(1.5), Seconds(3.0), Seconds(3.0), Seconds(3.0)}));

    h.sleeps.clear();
    usb->calls = 0;
    EXPECT_EQ(h.delivery().transmitWithRetry(bytes("x"), p, 83, 0).attempts, 1); // at least one attempt
    EXPECT_TRUE(h.sleeps.empty());
}

TEST(Retry, NetworkPrinterThatRefusesThenAcceptsSucceedsOnTheSecondAttempt) {
    Harness h;
    LoopbackPort printer; // refuses until the first wait is over
    model::PrinterConfig p;
    p.connectionType = "Network";
    p.deviceURI = "127.0.0.1:" + std::to_string(printer.port());
    // Built by hand because the sleeper has work to do here. The transports stay at their
    // defaults, as a raw network job needs none installed.
    PrinterDelivery::Options o;
    o.log = h.log.function();
    // The wait after the refused attempt is the moment the printer comes up. The second attempt
    // succeeds, so this runs once.
    o.sleep = [&](Seconds) { printer.receiveOne(); };
    o.actionLog = &h.actionLog;
    auto r = PrinterDelivery(o).transmitWithRetry(bytes("^XA^XZ"), p, 84, 3);
    EXPECT_EQ(r, (RetriedDelivery{true, "sent 6 bytes", 2}));
    EXPECT_EQ(printer.received(), bytes("^XA^XZ"));
    EXPECT_TRUE(h.log.contains("[Print] job 84: attempt 1 failed (unreachable: Connection refused); retrying"));
}

TEST(Retry, BluetoothWithoutAPortIsRetriedThreeTimes) {
    Harness h;
    model::PrinterConfig p;
    p.connectionType = "Bluetooth";
    // No serial writer is installed either, yet the reason below names the port: the port is
    // checked before the transport. Unlike RawToFile without a folder, this failure is retried.
    p.deviceURI = "";
    auto r = h.delivery().transmitWithRetry(bytes("x"), p, 85, 3);
    EXPECT_EQ(r, (RetriedDelivery{false, "no serial port set", 3}));
    EXPECT_EQ(h.sleeps.size(), 2u);
}

TEST(Retry, RealWaitsWithoutAnInjectedSleeper) {
    // The standard sleeper really sleeps: two failed attempts cost 1.5 s.
    LogLines log;
    PrinterDelivery::Options o;
    o.transports = Transports{};
    o.log = log.function();
    model::PrinterConfig p;
    // USB without a transport fails at once, so nearly all the measured time is the single wait
    // between the two attempts.
    p.connectionType = "USB";
    auto start = std::chrono::steady_clock::now();
    auto r = PrinterDelivery(o).transmitWithRetry(bytes("x"), p, 86, 2);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.attempts, 2);
    // The steady clock keeps changes of the system time out of the measurement. The upper bound is
    // wide so that a busy machine does not fail the test.
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 10s);
}
