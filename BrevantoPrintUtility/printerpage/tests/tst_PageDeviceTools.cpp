// The page's device tools end to end: test labels, maintenance commands,
// custom commands and raw files arriving at a Bluetooth printer over a pty
// pair and at a USB printer on the fake bus, refused for a network printer,
// and the printer's own settings read back and stored over USB, all through
// the app's device queue. The Tools section and the command sheet are
// driven as a user would; under Xvfb they keep screenshots.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/printerpage/CustomCommandSheet.h"
#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"
#include "BrevantoPrintUtility/printerpage/PrinterSyncRow.h"
#include "BrevantoPrintUtility/printerpage/ToolsSectionView.h"
#include "BrevantoPrintUtility/printerpage/preview/LabelPreviewSheet.h"
#include "BrevantoPrintUtility/printerpage/testlabel/TestLabel.h"
#include "BrevantoPrintUtility/printerpage/tests/PageTestSupport.h"
#include "BrevantoPrintUtility/services/devices/PrinterAvailability.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/SerialCable.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::utility::pagetest;
using Type = PrinterSettings::ConnectionType;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Converts the view's whole length, but a plain literal ends at its first NUL; data containing one
// needs an explicit length. text() goes the other way, so that a failed comparison prints readable
// strings.
Bytes bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string text(const Bytes& b) { return {b.begin(), b.end()}; }

// Passes without saving anything unless the platform is xcb, so the tests also run offscreen.
// Under xcb a picture that can't be saved fails the check around the call.
bool screenshot(QWidget* w, const QString& name) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    QDir().mkpath(QStringLiteral(BREVANTO_SCREENSHOT_DIR));
    QApplication::processEvents();
    return w->grab().save(QStringLiteral(BREVANTO_SCREENSHOT_DIR "/printerpage-") + name + QStringLiteral(".png"));
}

// A 203 dpi ZPL printer with the given label sizes (name, width, height).
void zebra(PrinterSettings& p, const std::vector<std::tuple<QString, qint64, qint64>>& sizes) {
    // Widths and heights are in hundredths of a millimetre, so 10160 × 15240 is 4 × 6 inch. The
    // list replaces the printer's sizes, and an empty one leaves it with none.
    p.setMake("Zebra");
    p.setModel("GK420d");
    p.setLanguage("ZPL");
    p.setResolution({203, 203});
    QList<LabelSize*> list;
    for (const auto& [name, w, h] : sizes) list << new LabelSize(name, w, h);
    p.setSizes(list);
}

// The test label's bytes as the printer's command set encodes them.
Bytes expectedTestLabel(const PrinterSettings& p, std::optional<TestLabelSize> size) {
    // Renders and encodes with the page's own test label functions, so a comparison with this
    // result checks that the right size was chosen and that every byte arrived, not how the label
    // looks. The tests check the graphic's byte counts separately where they matter. A render or
    // encode that fails gives empty bytes.
    const model::PrinterConfig config = p.makeConfig();
    auto page = renderTestLabel(testLabelSpec(config, size));
    if (!page) return {};
    auto encoded = encodeTestLabel(config, *page);
    return encoded ? *encoded : Bytes{};
}

// A printer on the fake bus: bulk OUT 0x01 and IN 0x82, answering the
// settings request with `reply`.
std::shared_ptr<usb::FakeDevice> attach(PageHome& h, const std::string& serial, std::string request = {},
                                        std::string reply = {}) {
    auto device = h.usb->add(usb::fakeDevice(0x0a5f, 0x0120, serial, 1, {4},
                                             {usb::interface(0, 7, {usb::bulkOut(0x01, 64), usb::bulkIn(0x82, 64)})}));
    // Without a request the device gets no responder: it accepts what is written and stays silent,
    // which is how the tests stand in for a printer that doesn't answer.
    if (!request.empty())
        device->responder = [request, reply](usb::FakeDevice& d, std::span<const std::uint8_t> b) {
            // The request has to arrive as one write that matches exactly; anything else goes
            // unanswered. The strings are captured by copy because attach() has returned by the
            // time the device is written to.
            if (std::string(b.begin(), b.end()) == request) d.pendingIn.insert(d.pendingIn.end(), reply.begin(), reply.end());
        };
    return device;
}

// The ZPL printer of the quiet reads, on the fake bus as Z1, at darkness 20.
PrinterSettings* usbZebra(PageHome& h) {
    PrinterSettings* p = h.newPrinter("Shop");
    zebra(*p, {});
    // Differs from the darkness of 10 in the fake printer's report, so a test can tell whether the
    // reported value was taken or the old one kept.
    p->setDensity(20);
    p->setDeviceURI("usb://GK420d?serial=Z1&location=0");
    return p;
}

Bytes written(PageHome& h, const std::shared_ptr<usb::FakeDevice>& device) {
    // Transfers run while the test looks on, so the bus's lock is held during the copy. The result
    // is everything written to the bulk OUT endpoint since the device was attached; a caller that
    // wants one transfer has to cut off what came before.
    std::lock_guard lock(h.usb->mutex);
    return device->written(0x01);
}

// A loopback listener standing where a network printer would answer.
struct Listener {
    // If any step of the setup fails, the port stays 0, which the test checks before it relies on
    // the listener.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    Listener() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The port is left at zero, so the system picks a free one and tests running side by side
        // don't collide. getsockname() can tell which one only after bind().
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    bool connected(int millis) const {
        // A listening socket becomes readable when a connection is waiting. None is accepted here,
        // so an earlier attempt stays in the queue and one poll at the end of a test covers
        // everything before it. A timeout returns false.
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, millis) > 0;
    }
};

// A Bluetooth ZPL printer at the computer's end of a serial cable (a pty
// pair); the test reads what the printer's end receives.
struct BluetoothPrinter {
    // The tests unpack this struct with a structured binding as cable, home and printer, so the
    // order and number of members matter. The constructor needs the cable to exist already, since
    // the printer's address is the cable's computer end.
    test::SerialCable cable;
    PageHome h;
    PrinterSettings* p = nullptr;

    explicit BluetoothPrinter(const std::vector<std::tuple<QString, qint64, qint64>>& sizes) {
        p = h.newPrinter("Shop");
        zebra(*p, sizes);
        p->setConnectionType(PrinterSettings::ConnectionType::Bluetooth);
        p->setDeviceURI(QString::fromStdString(cable.computer));
    }
};

} // namespace

// No fixture is shared: each test builds the printer it needs. Most follow one pattern, in which a
// call on the page sets its status line at once, the transfer runs through the device queue, and
// the final status appears while the event loop is pumped.
class PageDeviceToolsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void testLabelsReachABluetoothPrinter();
    void testLabelAtEachNumberOfSizes();
    void testLabelsTooLargeAreNotSent();
    void maintenanceCommandsInTheCommandSet();
    void rawFilesAsTheyAre();
    void usbPrintersOverTheFakeBus();
    void networkPrintersAreRefused();
    void readingSettingsBack();
    void quietReads();
    void quietReadsHappenOnceAndKeepTheUsersEdits();
    void storingSettingsInThePrinter();
    void syncRowFollowsAvailabilityAndTransfers();
    void toolsSectionButtonsAndMenu();
    void previewSheetPrintsTheTestLabel();
    void customCommandSheet();
    void toolsSectionVisibilityAndSearch();
};

void PageDeviceToolsTest::testLabelsReachABluetoothPrinter() {
    BluetoothPrinter b({{"4 x 6", 10160, 15240}});
    // The cable depends on socat, so its absence is named here instead of showing up later as a
    // read that returns nothing.
    QVERIFY2(b.cable.ready(), "no socat pty pair");
    auto& [cable, h, p] = b;
    PrinterPageController page(*p, h.context, h.services());

    page.printTestLabel();
    // Checked without pumping events, so the line must be set before printTestLabel() returns.
    // With a single size there is no dialog.
    QCOMPARE(page.otherActionStatus(), std::optional<QString>("Sending test label (4 x 6)…"));
    // The two equal counts in the graphic command are the total bytes: 812 / 8 = 101.5, rounded up
    // to 102 a row, times 1218 rows is 124236.
    const Bytes expected = expectedTestLabel(*p, TestLabelSize{10160, 15240});
    // 812 dots are 102 bytes a row, 1218 rows.
    QVERIFY(text(expected).find("^GFA,124236,124236,102,") != std::string::npos);
    QCOMPARE(cable.read(expected.size()), expected);
    QVERIFY(pumpUntil([&] { return page.otherActionStatus() == QString("Sent test label (4 x 6) to the printer."); }));
}

void PageDeviceToolsTest::testLabelAtEachNumberOfSizes() {
    BluetoothPrinter b({});
    QVERIFY2(b.cable.ready(), "no socat pty pair");
    auto& [cable, h, p] = b;
    PrinterPageController page(*p, h.context, h.services());

    // No size: 2 × 1 in, 406 × 203 dots of 51 bytes a row.
    page.printTestLabel();
    QCOMPARE(page.otherActionStatus(), std::optional<QString>("Sending test label (default size)…"));
    // 406 / 8 = 50.75 rounds up to 51 bytes a row, and 51 × 203 rows is 10353. Passing nullopt
    // asks for the default size, as the page does for a printer without sizes.
    Bytes expected = expectedTestLabel(*p, std::nullopt);
    QVERIFY(text(expected).find("^GFA,10353,10353,51,") != std::string::npos);
    QCOMPARE(cable.read(expected.size()), expected);
    QVERIFY(pumpUntil([&] { return page.otherActionStatus() == QString("Sent test label (default size) to the printer."); }));

    // Two sizes: the dialog is asked for and nothing is sent until one is chosen.
    p->setSizes({new LabelSize("Small", 100, 100), new LabelSize("Large", 5080, 2540)});
    page.printTestLabel();
    QVERIFY(page.showTestSizePicker());
    // Waits 300 ms for a single byte; an empty result means the line stayed silent. The other
    // tests use the same check for "nothing was sent".
    QCOMPARE(cable.read(1, 300), Bytes{});
    // 1 × 1 mm is 8 × 8 dots, the smallest label.
    page.buildTestLabel(p->sizes().front());
    // Choosing a size also withdraws the request for the dialog; otherwise the view would go on
    // offering it.
    QVERIFY(!page.showTestSizePicker());
    // 1 mm at 203 dpi is 7.99, rounded to 8 dots. That is one byte a row for 8 rows, hence the
    // counts of 8 and the row length of 1.
    expected = expectedTestLabel(*p, TestLabelSize{100, 100});
    QVERIFY(text(expected).find("^GFA,8,8,1,") != std::string::npos);
    QCOMPARE(cable.read(expected.size()), expected);
    QVERIFY(pumpUntil([&] { return page.otherActionStatus() == QString("Sent test label (Small) to the printer."); }));
}

void PageDeviceToolsTest::testLabelsTooLargeAreNotSent() {
    // 5 m at 203 dpi is 39,961 dots, past the drawing library's side.
    BluetoothPrinter b({{"Banner", 500000, 5080}});
    QVERIFY2(b.cable.ready(), "no socat pty pair");
    auto& [cable, h, p] = b;
    PrinterPageController page(*p, h.context, h.services());
    page.printTestLabel();
    // The failure is there without pumping events: the label is rendered before anything is
    // queued, so a render that fails opens no connection.
    QCOMPARE(page.otherActionStatus(), std::optional<QString>("Couldn’t render the test label."));
    QCOMPARE(cable.read(1, 300), Bytes{});
}

void PageDeviceToolsTest::maintenanceCommandsInTheCommandSet() {
    BluetoothPrinter b({});
    QVERIFY2(b.cable.ready(), "no socat pty pair");
    auto& [cable, h, p] = b;
    PrinterPageController page(*p, h.context, h.services());

    // `sent` is measured with strlen, so a command listed here can't contain a NUL byte.
    struct Case {
        const char* language;
        const char* action;
        const char* sent;
        const char* description;
    };
    for (const Case& c : {Case{"ZPL", "calibrate", "~JC\r\n", "calibration command"},
                          Case{"TSPL", "printConfig", "SELFTEST\r\n", "configuration print command"},
                          Case{"ESC/POS", "reset", "\x1B@", "reset command"}}) {
        // The same page serves each command set, so the command has to be looked up from the
        // printer's current language at each call.
        p->setLanguage(c.language);
        page.runDeviceCommand(c.action);
        QCOMPARE(page.otherActionStatus(), std::optional<QString>(QString("Sending %1…").arg(c.description)));
        // Reads exactly the command's length. Surplus bytes would stay in the cable and spoil the
        // next case's comparison, or the silence check at the end of the test.
        QCOMPARE(text(cable.read(std::strlen(c.sent))), std::string(c.sent));
        QVERIFY(pumpUntil([&] {
            return page.otherActionStatus() == QString("Sent %1 to the printer.").arg(c.description);
        }));
    }
    // A command set without the command sends nothing and says so.
    p->setLanguage("FINGERPRINT");
    page.runDeviceCommand("printConfig");
    QCOMPARE(page.otherActionStatus(),
             std::optional<QString>("FINGERPRINT has no command for this — use the printer’s control panel."));
    // Also shows that the last command of the loop was not followed by extra bytes.
    QCOMPARE(cable.read(1, 300), Bytes{});
}

void PageDeviceToolsTest::rawFilesAsTheyAre() {
    BluetoothPrinter b({});
    QVERIFY2(b.cable.ready(), "no socat pty pair");
    auto& [cable, h, p] = b;
    PrinterPageController page(*p, h.context, h.services());
    test::TempDir files;

    // Bytes that are no text at all go as they are.
    std::string raw = "^XA^FDé^FS^XZ";
    // The explicit length keeps the leading NUL, which would otherwise end the literal. With é as
    // two bytes in UTF-8 the file holds 14 + 5 = 19 bytes, and the status counts bytes, not
    // characters.
    raw += std::string("\0\xFF\x1B\r\n", 5);
    QVERIFY(files::atomicWrite(files.path() / "label.prn", raw));
    page.sendRawFile(files.path() / "label.prn");
    const QString described = QString("label.prn (%1 bytes)").arg(raw.size());
    QCOMPARE(page.otherActionStatus(), std::optional<QString>("Sending " + described + "…"));
    QCOMPARE(text(cable.read(raw.size())), raw);
    QVERIFY(pumpUntil([&] { return page.otherActionStatus() == "Sent " + described + " to the printer."; }));

    QVERIFY(files::atomicWrite(files.path() / "empty.prn", ""));
    page.sendRawFile(files.path() / "empty.prn");
    // An empty file is not an error: it passes through the same two statuses as any other, and the
    // printer's end receives nothing.
    QCOMPARE(page.otherActionStatus(), std::optional<QString>("Sending empty.prn (0 bytes)…"));
    QVERIFY(pumpUntil([&] { return page.otherActionStatus() == QString("Sent empty.prn (0 bytes) to the printer."); }));
    QCOMPARE(cable.read(1, 300), Bytes{});

    page.sendRawFile(files.path() / "missing.prn");
    // The file is read before anything is queued, so the reason is there as soon as the call
    // returns.
    QCOMPARE(page.otherActionStatus(), std::optional<QString>("Couldn’t read the file missing.prn: it doesn’t exist."));

    // A FIFO is not waited on (the window would stop answering), a link to
    // /dev/zero is not read and a file past a job's size is not read at all:
    // each is told, and nothing goes to the printer.
    for (const auto kind : test::hostileFiles()) {
        const auto file = files.path() / ("hostile " + std::to_string(int(kind)) + ".prn");
        // The size is one byte over the limit, the smallest that must be refused.
        QVERIFY(test::makeHostileFile(kind, file, PrinterPageController::maxRawFileBytes + 1));
        page.sendRawFile(file);
        // The oversized file is an ordinary one and gets its own reason; the other kinds are
        // refused for what they are, before their size matters.
        const QString why = kind == test::HostileFile::oversized ? "it is larger than a print job may be."
                                                                 : "it isn’t an ordinary file.";
        QCOMPARE(page.otherActionStatus(),
                 std::optional<QString>("Couldn’t read the file " + QString::fromStdString(file.filename().string()) +
                                        ": " + why));
    }
    // One check after the loop is enough, because a byte sent for an earlier file would still be
    // waiting in the cable.
    QCOMPARE(cable.read(1, 300), Bytes{});
}

void PageDeviceToolsTest::usbPrintersOverTheFakeBus() {
    PageHome h;
    auto device = attach(h, "Z1");
    PrinterSettings* p = h.newPrinter("Shop");
    zebra(*p, {{"2 x 1", 5080, 2540}});
    p->setDeviceURI("usb://GK420d?serial=Z1&location=0");
    PrinterPageController page(*p, h.context, h.services());
    // Three sends are started without waiting in between, so the queue has to keep their order.
    // Only the last one's result is waited for, as the statuses replace one another.
    page.printTestLabel();
    page.runDeviceCommand("calibrate");
    page.sendInBackground(bytes("PRINT\n"), "command");
    QVERIFY(pumpUntil([&] { return page.otherActionStatus() == QString("Sent command to the printer."); }));
    Bytes expected = expectedTestLabel(*p, TestLabelSize{5080, 2540});
    // The bytes follow the label directly: first the calibration command, then PRINT with its line
    // feed. Nothing may come between the jobs or be mixed into them.
    expected.insert(expected.end(), {'~', 'J', 'C', '\r', '\n', 'P', 'R', 'I', 'N', 'T', '\n'});
    QCOMPARE(written(h, device), expected);

    // A printer that is not attached: a sentence that says so.
    p->setDeviceURI("usb://GK420d?serial=GONE&location=0");
    page.runDeviceCommand("calibrate");
    // The status can be dereferenced here because the call above has already set its "Sending"
    // line.
    QVERIFY(pumpUntil([&] { return page.otherActionStatus()->startsWith("Couldn’t send calibration command: "); }));
    QCOMPARE(page.otherActionStatus(),
             std::optional<QString>("Couldn’t send calibration command: The USB printer was not found. Check that it is "
                                    "connected and switched on."));
}

void PageDeviceToolsTest::networkPrintersAreRefused() {
    Listener printer;
    // A port of 0 would mean that the listener isn't there, and the check for connections at the
    // end would then prove nothing.
    QVERIFY(printer.port > 0);
    PageHome h;
    PrinterSettings* p = h.newPrinter("Shop");
    zebra(*p, {{"4 x 6", 10160, 15240}});
    p->setConnectionType(Type::Network);
    p->setDeviceURI(QString("socket://127.0.0.1:%1").arg(printer.port));
    PrinterPageController page(*p, h.context, h.services());
    test::TempDir files;
    QVERIFY(files::atomicWrite(files.path() / "job.zpl", "^XA^XZ"));
    const QString refused = "Sending commands isn't supported for a Network connection.";
    // Each entry pairs a way of sending with the name it has in the status line. The three differ
    // in where their bytes come from but must end in the same refusal.
    const std::vector<std::pair<std::function<void()>, QString>> sends = {
        {[&] { page.runDeviceCommand("calibrate"); }, "calibration command"},
        {[&] { page.sendRawFile(files.path() / "job.zpl"); }, "job.zpl (6 bytes)"},
        {[&] { page.sendInBackground(bytes("PRINT\n"), "command"); }, "command"},
    };
    for (const auto& [send, description] : sends) {
        send();
        // The refusal arrives through the event loop like any other result, so it has to be waited
        // for.
        QVERIFY(pumpUntil([&] { return page.otherActionStatus() == "Couldn’t send " + description + ": " + refused; }));
        QVERIFY(page.otherActionFailed());
    }
    // The test label goes through the print server, which knows only saved
    // printers: an unsaved one's is not sent anywhere.
    page.printTestLabel();
    QCOMPARE(page.otherActionStatus(),
             std::optional<QString>("Save the printer first: its test label goes through the print server, which "
                                    "prints only saved printers."));
    QVERIFY(page.otherActionFailed());
    // Nothing ever tried the printer's port.
    QVERIFY(!printer.connected(200));
    // Without the command, the command set's message, not the connection's.
    p->setLanguage("FINGERPRINT");
    page.runDeviceCommand("reset");
    QCOMPARE(page.otherActionStatus(),
             std::optional<QString>("FINGERPRINT has no command for this — use the printer’s control panel."));
}

void PageDeviceToolsTest::readingSettingsBack() {
    PageHome h;
    auto zpl = attach(h, "Z1", "^XA^HH^XZ\r\n", "  PRINTER STATUS\r\n+10.0 DARKNESS\r\n4 IPS PRINT SPEED\r\n");
    // The length of 5 keeps the NUL that ends the request. The reply is split where its fields
    // meet: the model, padded to twenty characters, and then the serial number with blanks around
    // it, which the status shows trimmed.
    auto toshiba = attach(h, "T1", std::string("\x1BIR\n\0", 5), "B-EX4T1             " "  2345678  \r\n");
    auto unknown = attach(h, "T2", std::string("\x1BIR\n\0", 5), "B-XX9 Prototype     " "  99       \r\n");
    auto talker = attach(h, "E1", "\r\nUQ\r\n", "hello");
    auto silent = attach(h, "E2");
    PrinterSettings* p = h.newPrinter("Shop");
    zebra(*p, {});
    // Both values differ from the report's darkness of 10 and speed of 4, so the checks below can
    // pass only if both were read.
    p->setDensity(20);
    p->setSpeed(2);
    p->setDeviceURI("usb://GK420d?serial=Z1&location=0");
    PrinterPageController page(*p, h.context, h.services());

    page.readPrinterSettings(false);
    // A read marks itself as running before it returns, which is what makes waiting for
    // isSyncing() to turn false meaningful.
    QVERIFY(page.isSyncing());
    QCOMPARE(page.syncStatus(), std::optional<QString>("Reading from printer…"));
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    QCOMPARE(page.syncStatus(), std::optional<QString>("Loaded the printer’s current settings."));
    QCOMPARE(p->density(), 10);
    QCOMPARE(p->speed(), 4);
    // Exactly one request went out, and reading wrote nothing else to the printer.
    QCOMPARE(text(written(h, zpl)), std::string("^XA^HH^XZ\r\n"));

    // A model and a serial number: the model is taken, with its capabilities.
    p->setMake("Toshiba TEC");
    // A different model from the one the device reports, so that taking over the reported one is
    // visible.
    p->setModel("B-EX4T2");
    p->setLanguage("TPCL");
    p->setDeviceURI("usb://B-EX4T1?serial=T1&location=0");
    page.readPrinterSettings(false);
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    QCOMPARE(page.syncStatus(), std::optional<QString>("Read B-EX4T1 (S/N 2345678)"));
    QCOMPARE(p->model(), QString("B-EX4T1"));
    QCOMPARE(p->resolution(), IntegerList({203, 203}));

    // A model the catalogue does not know is reported but not taken.
    p->setDeviceURI("usb://B-XX9?serial=T2&location=0");
    page.readPrinterSettings(false);
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    QCOMPARE(page.syncStatus(), std::optional<QString>("Read B-XX9 Prototype (S/N 99)"));
    // The model from the previous read stays, although the status names the one just reported.
    QCOMPARE(p->model(), QString("B-EX4T1"));

    // An answer that is no settings report, and none at all.
    p->setLanguage("EPL2");
    p->setDeviceURI("usb://LP2844?serial=E1&location=0");
    page.readPrinterSettings(false);
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    QCOMPARE(page.syncStatus(), std::optional<QString>("Connected, but this command set doesn’t report its settings."));
    // This device has no responder, so the read ends with no bytes at all, which gets its own
    // message apart from an answer that can't be understood.
    p->setDeviceURI("usb://LP2844?serial=E2&location=0");
    page.readPrinterSettings(false);
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    QCOMPARE(page.syncStatus(), std::optional<QString>("No reply from the printer."));

    // A transfer that fails, and a command set that cannot report.
    p->setDeviceURI("usb://LP2844?serial=GONE&location=0");
    page.readPrinterSettings(false);
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    QCOMPARE(page.syncStatus(), std::optional<QString>("Couldn’t read from the printer: The USB printer was not found. "
                                                       "Check that it is connected and switched on."));
    p->setLanguage("DPL");
    page.readPrinterSettings(false);
    // No request exists for this command set, so no transfer starts and the answer is there at
    // once.
    QVERIFY(!page.isSyncing());
    QCOMPARE(page.syncStatus(), std::optional<QString>("This command set can’t report its settings."));

    // Other connection types are not asked at all.
    for (Type type : {Type::Bluetooth, Type::Network}) {
        // Goes back to a command set that can report, so the connection type is the only reason
        // left for the refusal.
        p->setLanguage("ZPL");
        p->setConnectionType(type);
        p->setDeviceURI("/dev/rfcomm0");
        page.readPrinterSettings(false);
        QVERIFY(!page.isSyncing());
        QCOMPARE(page.syncStatus(), std::optional<QString>("This command set can’t report its settings."));
    }
}

void PageDeviceToolsTest::quietReads() {
    PageHome h;
    auto zpl = attach(h, "Z1", "^XA^HH^XZ\r\n", "+10.0 DARKNESS\r\n");
    PrinterSettings* p = usbZebra(h);
    // Created but not started, so it hasn't seen the bus and the printer doesn't count as
    // available, although the fake device is attached.
    PrinterAvailability availability(h.usb, h.services().bonjourBrowsers);
    PrinterPageServices services = h.services();
    services.availability = &availability;
    PrinterPageController page(*p, h.context, services);

    // Not seen on the bus yet: nothing is asked, nothing said.
    page.readPrinterSettings(true);
    // The argument `true` makes the read quiet. It is dropped before a transfer starts, and
    // neither a status nor a byte on the wire betrays it.
    QVERIFY(!page.isSyncing());
    QCOMPARE(page.syncStatus(), std::nullopt);
    QVERIFY(written(h, zpl).empty());

    // Attached: the page coming on screen reads it, and reports.
    availability.start();
    QVERIFY(pumpUntil([&] { return availability.isAvailable(*p); }));
    // Nothing calls readPrinterSettings() here: becoming visible starts the read by itself once
    // the printer is available.
    page.setPageVisible(true);
    QVERIFY(page.isSyncing());
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    QCOMPARE(p->density(), 10);
    QCOMPARE(page.syncStatus(), std::optional<QString>("Loaded the printer’s current settings."));

    // A quiet read whose transfer fails only ends the transfer.
    {
        // The device is also used by the transfer's side, so its fields are changed under the
        // bus's lock.
        std::lock_guard lock(h.usb->mutex);
        zpl->openError = "Access denied";
    }
    page.readPrinterSettings(true);
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    // The line from the earlier success is still there. The failure neither replaced it nor
    // cleared it.
    QCOMPARE(page.syncStatus(), std::optional<QString>("Loaded the printer’s current settings."));
    // Quietly, a command set without a report says nothing either.
    p->setLanguage("DPL");
    page.readPrinterSettings(true);
    QCOMPARE(page.syncStatus(), std::optional<QString>("Loaded the printer’s current settings."));

    // Switching on the printer's own settings reads them, aloud.
    p->setLanguage("ZPL");
    {
        // The device must open again, or the read started below would end in an error.
        std::lock_guard lock(h.usb->mutex);
        zpl->openError.reset();
    }
    // The page reacts to the setting's change by itself. The "Reading" line appears, which a quiet
    // read would not promise.
    p->setUsePrinterSettings(true);
    QCOMPARE(page.syncStatus(), std::optional<QString>("Reading from printer…"));
    // Lets the transfer end before the page, the availability and the fake bus are destroyed at
    // the end of the test.
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
}

void PageDeviceToolsTest::storingSettingsInThePrinter() {
    PageHome h;
    auto device = attach(h, "Z1");
    PrinterSettings* p = h.newPrinter("Shop");
    zebra(*p, {});
    p->setDeviceURI("usb://GK420d?serial=Z1&location=0");
    PrinterPageController page(*p, h.context, h.services());

    // The bytes are the codec's, as its own tests hold them.
    struct Case {
        // The fields are set on the printer in this order and `golden` is the whole transfer
        // expected for them.
        const char* language;
        qint64 density, speed;
        const char* sensing;
        bool ribbon;
        PrinterSettings::PrintOrientation orientation;
        const char* golden;
    };
    using O = PrinterSettings::PrintOrientation;
    // The second and fourth cases go past a command set's range. For ZPL, darkness 45 is sent as
    // 30 and speed 0 as 1; for EPL2, density 20 is sent as 15. In ZPL the other fields choose
    // letters: ribbon MTT or MTD, gap MNY or continuous MNN, flipped POI or normal PON.
    for (const Case& c : {Case{"ZPL", 12, 4, "Gap", false, O::Normal, "~SD12\r\n^XA^PR4^MTD^MNY^PON^JUS^XZ\r\n"},
                          Case{"ZPL", 45, 0, "Continuous", true, O::Flipped, "~SD30\r\n^XA^PR1^MTT^MNN^POI^JUS^XZ\r\n"},
                          Case{"TSPL", 8, 4, "Gap", false, O::Normal, "SPEED 4\r\nDENSITY 8\r\nDIRECTION 0\r\nGAP 3 mm, 0 mm\r\n"},
                          Case{"EPL2", 20, 3, "Gap", true, O::Flipped, "\r\nD15\r\nS3\r\nZB\r\n"}}) {
        p->setLanguage(c.language);
        p->setDensity(c.density);
        p->setSpeed(c.speed);
        p->setEdgeSensing(c.sensing);
        p->setRibbon(c.ribbon);
        p->setOrientation(c.orientation);
        // The device keeps all it was ever sent, so the length before the save marks where this
        // case's bytes begin.
        const std::size_t before = written(h, device).size();
        page.savePrinterSettings();
        QVERIFY(page.isSyncing());
        QCOMPARE(page.syncStatus(), std::optional<QString>("Saving to printer…"));
        QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
        QCOMPARE(page.syncStatus(), std::optional<QString>("Saved settings to the printer."));
        const Bytes all = written(h, device);
        // Compares everything after the mark, so extra bytes fail the case as well as missing
        // ones.
        QCOMPARE(text(Bytes(all.begin() + static_cast<std::ptrdiff_t>(before), all.end())), std::string(c.golden));
    }

    // Nothing to store: the device is not touched.
    int opens = 0;
    {
        std::lock_guard lock(h.usb->mutex);
        // Counting opens is stricter than comparing bytes, as it also notices a connection that
        // was opened and closed without writing.
        opens = device->opens;
    }
    p->setLanguage("TPCL");
    page.savePrinterSettings();
    QVERIFY(!page.isSyncing());
    QCOMPARE(page.syncStatus(),
             std::optional<QString>("This printer applies settings with each print job; there’s nothing to save separately."));
    // A transfer started by mistake would run through the queue, so it gets a moment to show
    // itself before the opens are counted again.
    QTest::qWait(50);
    {
        std::lock_guard lock(h.usb->mutex);
        QCOMPARE(device->opens, opens);
    }

    p->setLanguage("ZPL");
    p->setDeviceURI("usb://GK420d?serial=GONE&location=0");
    page.savePrinterSettings();
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    QCOMPARE(page.syncStatus(), std::optional<QString>("Couldn’t save to the printer: The USB printer was not found. "
                                                       "Check that it is connected and switched on."));

    p->setConnectionType(Type::Bluetooth);
    p->setDeviceURI("/dev/rfcomm0");
    page.savePrinterSettings();
    // The connection type is checked before anything is queued, so the refusal needs no waiting.
    QCOMPARE(page.syncStatus(), std::optional<QString>("Saving settings to the printer needs a USB connection."));
}

void PageDeviceToolsTest::syncRowFollowsAvailabilityAndTransfers() {
    PageHome h;
    attach(h, "Z1", "^XA^HH^XZ\r\n", "+10.0 DARKNESS\r\n");
    PrinterSettings* p = h.newPrinter("Shop");
    zebra(*p, {});
    p->setDeviceURI("usb://GK420d?serial=Z1&location=0");
    PrinterAvailability availability(h.usb, h.services().bonjourBrowsers);
    PrinterPageServices services = h.services();
    services.availability = &availability;
    PrinterPageController page(*p, h.context, services);
    // Declared after the page it refers to, so it is destroyed first.
    PrinterSyncRow row(page);
    // The row has to be refreshed when the page's state changes. The test makes this connection
    // itself, because no view is here to do it.
    QObject::connect(&page, &PrinterPageController::stateChanged, &row, &PrinterSyncRow::refresh);
    QCOMPARE(row.readButton()->accessibleName(), QString("Read from Printer"));
    QCOMPARE(row.saveButton()->accessibleName(), QString("Save to Printer"));

    // Offline: both wait.
    QVERIFY(!row.readButton()->isEnabled());
    QVERIFY(!row.saveButton()->isEnabled());
    availability.start();
    QVERIFY(pumpUntil([&] { return availability.isAvailable(*p); }));
    // Only the page's signal is connected to the row, so a change in availability is passed on by
    // hand.
    row.refresh();
    QVERIFY(row.readButton()->isEnabled());
    // While a read runs: disabled, with the busy indicator and its line.
    QTest::mouseClick(row.readButton(), Qt::LeftButton);
    // The buttons must be disabled before the click returns, so that a second click can't start
    // another transfer.
    QVERIFY(!row.readButton()->isEnabled());
    QVERIFY(!row.saveButton()->isEnabled());
    // The row is not shown in this test, so isVisible() would be false either way; isHidden()
    // tells whether the indicator itself was hidden.
    QVERIFY(!row.busyIndicator()->isHidden());
    QCOMPARE(row.statusLine()->text(), QString("Reading from printer…"));
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    QVERIFY(row.readButton()->isEnabled());
    QVERIFY(row.busyIndicator()->isHidden());
    QCOMPARE(row.statusLine()->text(), QString("Loaded the printer’s current settings."));
    // The accessible name follows the text, so a screen reader gets the current message and not an
    // earlier one.
    QCOMPARE(row.statusLine()->accessibleName(), row.statusLine()->text());

    // The options section has the row for USB printers only.
    QVERIFY(std::ranges::count(page.rowsShown(SectionID::options), RowID::printerSync) == 1);
    p->setConnectionType(Type::Network);
    p->setDeviceURI("10.0.0.9");
    QVERIFY(std::ranges::count(page.rowsShown(SectionID::options), RowID::printerSync) == 0);
}

// Preview… opens the label preview sheet over the page; its test print goes
// through the page's own send, at the size the sheet shows.
void PageDeviceToolsTest::previewSheetPrintsTheTestLabel() {
    BluetoothPrinter b({{"4 x 6", 10160, 15240}, {"2 x 1", 5080, 2540}});
    QVERIFY2(b.cable.ready(), "no socat pty pair");
    auto& [cable, h, p] = b;
    PrinterDetailsView view(*p, h.context, h.services());
    view.resize(860, 900);
    view.show();
    // The clicks and the sheet need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* tools = qobject_cast<ToolsSectionView*>(view.section(SectionID::tools));
    QVERIFY(tools);
    QTest::mouseClick(tools->previewButton(), Qt::LeftButton);
    QTRY_VERIFY(view.previewSheet() && view.previewSheet()->isVisible());
    auto* sheet = qobject_cast<LabelPreviewSheet*>(view.previewSheet());
    QVERIFY(sheet);
    // The second size is chosen in the sheet, not in the page's size dialog, so the bytes must be
    // those of the 2 × 1 inch label.
    sheet->setSizeIndex(1);
    // Clicked without waiting for the preview: the print is rendered from the size, not from the
    // picture in the sheet.
    sheet->printButton()->click();
    const Bytes expected = expectedTestLabel(*p, TestLabelSize{5080, 2540});
    QCOMPARE(cable.read(expected.size()), expected);
    sheet->doneButton()->click();
    // Closing the sheet must also clear the controller's flag, or the view would still believe
    // that a preview is wanted.
    QTRY_VERIFY(!view.controller().showPreview());
    QTRY_VERIFY(!view.previewSheet());
}

void PageDeviceToolsTest::toolsSectionButtonsAndMenu() {
    BluetoothPrinter b({{"4 x 6", 10160, 15240}, {"2 x 1", 5080, 2540}, {"3 x 2", 7620, 5080}});
    QVERIFY2(b.cable.ready(), "no socat pty pair");
    auto& [cable, h, p] = b;
    PrinterDetailsView view(*p, h.context, h.services());
    view.resize(860, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* tools = qobject_cast<ToolsSectionView*>(view.section(SectionID::tools));
    QVERIFY(tools);
    QVERIFY(tools->isVisibleTo(&view));
    // The section may lie below the visible part of the form, so it is scrolled into view for the
    // clicks and the screenshots.
    view.form()->ensureWidgetVisible(tools);
    for (auto [button, title] : {std::pair{tools->testPrintButton(), "Test Print"}, {tools->previewButton(), "Preview…"},
                                 {tools->calibrateButton(), "Calibrate"}}) {
        QCOMPARE(button->text(), QString(title));
        QCOMPARE(button->accessibleName(), QString(title));
        QVERIFY(button->isEnabled());
    }
    QCOMPARE(tools->moreActionsButton()->accessibleName(), QString("More Actions"));
    QStringList items;
    // Separators have no text of their own and are listed as a dash, so the grouping is checked
    // along with the order.
    for (QAction* a : tools->moreActionsButton()->menu()->actions()) items << (a->isSeparator() ? "—" : a->text());
    QCOMPARE(items, QStringList({"Send File…", "Send Command…", "—", "Print Configuration", "Reset to Defaults"}));
    QVERIFY(tools->statusLine()->isHidden());

    // Three sizes: the dialog lists them; choosing one sends it.
    QTest::mouseClick(tools->testPrintButton(), Qt::LeftButton);
    QTRY_VERIFY(tools->testSizeDialog());
    QMessageBox* dialog = tools->testSizeDialog();
    QCOMPARE(dialog->text(), QString("Print a test label at which size?"));
    QStringList sizes;
    // The buttons are found by object name, numbered from 0 in the order of the printer's sizes,
    // so "testSize1" further down is the 2 x 1 label.
    for (int i = 0; i < 3; ++i) sizes << dialog->findChild<QPushButton*>(QString("testSize%1").arg(i))->text();
    QCOMPARE(sizes, QStringList({"4 x 6", "2 x 1", "3 x 2"}));
    QVERIFY(screenshot(dialog, "test-size-dialog"));
    QCOMPARE(cable.read(1, 200), Bytes{});
    dialog->findChild<QPushButton*>("testSize1")->click();
    const Bytes expected = expectedTestLabel(*p, TestLabelSize{5080, 2540});
    // Read before the status is checked: the line stays empty until a size is chosen, and then
    // holds that label alone.
    QCOMPARE(cable.read(expected.size()), expected);
    QTRY_COMPARE(tools->statusLine()->text(), QString("Sent test label (2 x 1) to the printer."));
    QVERIFY(!tools->statusLine()->isHidden());
    QTRY_VERIFY(!tools->testSizeDialog());

    // Cancel sends nothing.
    QTest::mouseClick(tools->testPrintButton(), Qt::LeftButton);
    QTRY_VERIFY(tools->testSizeDialog());
    tools->testSizeDialog()->findChild<QPushButton*>("testSizeCancel")->click();
    QTRY_VERIFY(!view.controller().showTestSizePicker());
    QCOMPARE(cable.read(1, 200), Bytes{});

    // Calibrate, and the menu's maintenance items, at once.
    QTest::mouseClick(tools->calibrateButton(), Qt::LeftButton);
    QCOMPARE(text(cable.read(5)), std::string("~JC\r\n"));
    tools->printConfigurationAction()->trigger();
    QCOMPARE(text(cable.read(5)), std::string("~WC\r\n"));
    tools->resetAction()->trigger();
    // Reset goes out without a question, so no alert may be open after the menu item is triggered.
    QVERIFY(!view.openAlert());
    QCOMPARE(text(cable.read(12)), std::string("^XA^JUF^XZ\r\n"));
    QTRY_COMPARE(tools->statusLine()->text(), QString("Sent reset command to the printer."));
    QVERIFY(screenshot(&view, "tools-section"));
    // The colour of an ordinary result, kept for comparison with the colour of a failure below.
    const QColor remark = tools->statusLine()->palette().color(QPalette::WindowText);

    // A send that fails is told as an error, not as a remark in grey.
    const QString cableURI = p->deviceURI();
    // A path inside the test's own device directory at which nothing exists, so opening it fails.
    p->setDeviceURI(QString::fromStdString((h.dev.path() / "rfcomm-gone").string()));
    QTest::mouseClick(tools->calibrateButton(), Qt::LeftButton);
    QTRY_VERIFY(tools->statusLine()->text().startsWith("Couldn’t send calibration command: "));
    QVERIFY(view.controller().otherActionFailed());
    const QColor error = tools->statusLine()->palette().color(QPalette::WindowText);
    // The red is resolved against the line's own palette, since its actual shade can depend on it.
    QCOMPARE(error, ViewColour(ViewColour::red).resolve(tools->statusLine()->palette()));
    QVERIFY(error != remark);
    QVERIFY(screenshot(&view, "tools-section-failed"));
    p->setDeviceURI(cableURI);

    // Preview… asks the form for its sheet.
    QTest::mouseClick(tools->previewButton(), Qt::LeftButton);
    QVERIFY(view.controller().showPreview());
    view.controller().setShowPreview(false);

    // Send File… opens the chooser; a chosen file goes as it is.
    test::TempDir files;
    QVERIFY(files::atomicWrite(files.path() / "raw.bin", "RAW\x01"));
    tools->sendFileAction()->trigger();
    QTRY_VERIFY(tools->sendFileDialog());
    QCOMPARE(tools->sendFileDialog()->windowTitle(), QString("Choose a raw print file to send to the printer as-is."));
    QVERIFY(screenshot(tools->sendFileDialog(), "send-file-dialog"));
    // The chooser's signal is emitted directly instead of picking a file in its list. Rejecting
    // the dialog afterwards just closes it and must not call back the file already chosen.
    Q_EMIT tools->sendFileDialog()->fileSelected(QString::fromStdString((files.path() / "raw.bin").string()));
    tools->sendFileDialog()->reject();
    QCOMPARE(text(cable.read(4)), std::string("RAW\x01"));
    QTRY_COMPARE(tools->statusLine()->text(), QString("Sent raw.bin (4 bytes) to the printer."));
    QTRY_VERIFY(!tools->sendFileDialog());
    QVERIFY(!view.controller().showSendFilePanel());

    // Send Command… opens the sheet; PRINT and LF arrive as 50 52 49 4E 54 0A.
    tools->sendCommandAction()->trigger();
    QTRY_VERIFY(tools->commandSheet());
    CustomCommandSheet* sheet = tools->commandSheet();
    QCOMPARE(sheet->findChild<QLabel*>("commandSheetLanguage")->text(), QString("ZPL"));
    QTest::keyClicks(sheet->editor(), "PRINT");
    QTest::mouseClick(sheet->findChild<QPushButton*>("insertLfButton"), Qt::LeftButton);
    // The button puts in the two characters of the escape, not a line feed. The sheet turns it
    // into the byte 0x0A when it sends.
    QCOMPARE(sheet->text(), QString("PRINT\\n"));
    QVERIFY(screenshot(sheet, "custom-command-sheet"));
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    QCOMPARE(cable.read(6), (Bytes{0x50, 0x52, 0x49, 0x4E, 0x54, 0x0A}));
    QTRY_COMPARE(tools->statusLine()->text(), QString("Sent command to the printer."));
    QTRY_VERIFY(!tools->commandSheet());
    QVERIFY(!view.controller().showCommandSheet());
}

void PageDeviceToolsTest::customCommandSheet() {
    std::vector<Bytes> sent;
    // The sheet hands over finished bytes and knows nothing of the printer, so this test needs no
    // device.
    CustomCommandSheet sheet("TSPL", [&](Bytes b) { sent.push_back(std::move(b)); });
    sheet.show();
    QCOMPARE(sheet.size(), QSize(460, 340));
    QCOMPARE(sheet.sendButton()->accessibleName(), QString("Send"));
    QCOMPARE(sheet.cancelButton()->accessibleName(), QString("Cancel"));
    QStringList inserts;
    for (const char* name : {"insertEscButton", "insertLfButton", "insertCrButton", "insertTabButton", "insertNulButton",
                             "insertHexButton"}) {
        auto* b = sheet.findChild<QPushButton*>(name);
        QVERIFY(b);
        QCOMPARE(b->accessibleName(), b->text());
        inserts << b->text();
    }
    QCOMPARE(inserts, QStringList({"ESC", "LF", "CR", "TAB", "NUL", "Hex…"}));

    // Empty: Send waits, and Return does nothing.
    QVERIFY(!sheet.sendButton()->isEnabled());
    // Called directly, as the disabled button can't be clicked; the method has to refuse empty
    // text by itself.
    sheet.sendCommand();
    QVERIFY(sent.empty());
    // Blanks are a command.
    sheet.setText("  ");
    QVERIFY(sheet.sendButton()->isEnabled());

    // Each button appends at the end, wherever the insertion point is.
    sheet.setText("AB");
    QTextCursor start = sheet.editor()->textCursor();
    // Puts the insertion point between A and B. A button that inserted there would break up the
    // text checked below.
    start.setPosition(1);
    sheet.editor()->setTextCursor(start);
    for (const char* name : {"insertEscButton", "insertLfButton", "insertCrButton", "insertTabButton", "insertNulButton",
                             "insertHexButton"})
        QTest::mouseClick(sheet.findChild<QPushButton*>(name), Qt::LeftButton);
    QCOMPARE(sheet.text(), QString("AB\\e\\n\\r\\t\\0\\x00"));
    QTest::mouseClick(sheet.sendButton(), Qt::LeftButton);
    QCOMPARE(sent.size(), std::size_t(1));
    // Each escape becomes one byte. \0 and the untouched \x00 both give a NUL, so the last two
    // bytes are equal and must not cut the command short.
    QCOMPARE(sent[0], (Bytes{'A', 'B', 0x1B, 0x0A, 0x0D, 0x09, 0x00, 0x00}));
    // Sending closes the sheet.
    QVERIFY(!sheet.isVisible());

    // The Hex template overwritten, a short escape sent as typed, and
    // Cancel sends nothing.
    struct Case {
        const char* typed;
        Bytes bytes;
    };
    // \x with two digits is one byte, while \x4 has only one and stays as its three characters. An
    // unknown escape and a backslash at the very end are kept too, and other text goes out as
    // UTF-8, so é is two bytes.
    for (const Case& c : {Case{"\\x1B", {0x1B}}, Case{"A\\x4", {'A', '\\', 'x', '4'}}, Case{"\\q\\", {'\\', 'q', '\\'}},
                          Case{"é", {0xC3, 0xA9}}}) {
        // A new sheet for each case, since sending finishes the dialog. It doesn't have to be
        // shown for sendCommand() to work.
        CustomCommandSheet again("ZPL", [&](Bytes b) { sent.push_back(std::move(b)); });
        again.setText(QString::fromUtf8(c.typed));
        again.sendCommand();
        QCOMPARE(sent.back(), c.bytes);
    }
    // The cancelled sheet holds a sendable command, so an unchanged count shows that Cancel
    // dropped it.
    const std::size_t count = sent.size();
    CustomCommandSheet cancelled("ZPL", [&](Bytes b) { sent.push_back(std::move(b)); });
    cancelled.show();
    cancelled.setText("~JC");
    QTest::mouseClick(cancelled.cancelButton(), Qt::LeftButton);
    QCOMPARE(sent.size(), count);
    QCOMPARE(cancelled.result(), int(QDialog::Rejected));
}

void PageDeviceToolsTest::toolsSectionVisibilityAndSearch() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Shop");
    zebra(*p, {});
    p->setConnectionType(Type::Network);
    p->setDeviceURI("10.0.0.9");
    PrinterPageController page(*p, h.context, h.services());
    QVERIFY(page.sectionShown(SectionID::tools));
    // The search matches the section's actions. The section's own title is no match, so "tools"
    // below hides it.
    page.setQuery("calibrate");
    QVERIFY(page.sectionShown(SectionID::tools));
    page.setQuery("tools");
    QVERIFY(!page.sectionShown(SectionID::tools));
    page.setQuery("");
    for (Type type : {Type::USB, Type::Bonjour, Type::Bluetooth, Type::RawToFile})
        QVERIFY(((void)p->setConnectionType(type), page.sectionShown(SectionID::tools)));
    // Without an address there is nowhere to send to, so the section goes, although the type still
    // in force showed it a moment ago.
    p->setDeviceURI("");
    QVERIFY(!page.sectionShown(SectionID::tools));
    p->setConnectionType(Type::PDF);
    p->setDeviceURI("PDF");
    QVERIFY(!page.sectionShown(SectionID::tools));
}


void PageDeviceToolsTest::quietReadsHappenOnceAndKeepTheUsersEdits() {
    PageHome h;
    auto zpl = attach(h, "Z1", "^XA^HH^XZ\r\n", "+10.0 DARKNESS\r\n");
    PrinterSettings* p = usbZebra(h);
    p->setSaved(true);
    // Exporting the saved printer records darkness 20 in the store. That is what later edits are
    // measured against when the page decides which fields the user has changed.
    ConfigExporter::exportPrinters(h.context, h.store);
    PrinterAvailability availability(h.usb, h.services().bonjourBrowsers);
    availability.start();
    QVERIFY(pumpUntil([&] { return availability.isAvailable(*p); }));
    PrinterPageServices services = h.services();
    services.availability = &availability;
    PrinterPageController page(*p, h.context, services);

    // The darkness typed before the page first shows is an edit not yet
    // applied: the quiet read leaves it.
    p->setDensity(15);
    page.setPageVisible(true);
    QVERIFY(page.isSyncing());
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    // The request "^XA^HH^XZ" with CR and LF is 11 bytes, so this length means exactly one read
    // took place.
    QCOMPARE(written(h, zpl).size(), std::size_t(11));
    QCOMPARE(p->density(), 15);
    // The read must not pass for an apply: the edit is still waiting to be saved.
    QVERIFY(p->hasUnappliedChanges(&h.store));

    // Shown again (back from the jobs, restored from the dock): no read.
    page.setPageVisible(false);
    page.setPageVisible(true);
    QVERIFY(!page.isSyncing());
    // Still 11 bytes, so showing the page again asked the printer nothing.
    QCOMPARE(written(h, zpl).size(), std::size_t(11));

    // A field changed while a quiet read is under way keeps what was typed;
    // one the user left takes the printer's value.
    p->setDensity(20);
    // Stores darkness 20 once more, so no edit is pending when the next read starts.
    ConfigExporter::exportPrinters(h.context, h.store);
    page.readPrinterSettings(true);
    QVERIFY(page.isSyncing());
    // Changed after the read began and before its answer is handled, so the field must be compared
    // when the values are taken, not just at the start.
    p->setDensity(25);
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    QCOMPARE(p->density(), 25);
    // Back to the stored value, so the field no longer counts as edited and the printer's 10 may
    // replace it.
    p->setDensity(20);
    page.readPrinterSettings(true);
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    QCOMPARE(p->density(), 10);

    // Asked for by the user, the printer's values replace the edits.
    p->setDensity(30);
    // The argument `false` marks a read the user asked for, which does not spare unapplied edits:
    // 30 gives way to 10.
    page.readPrinterSettings(false);
    QVERIFY(pumpUntil([&] { return !page.isSyncing(); }));
    QCOMPARE(p->density(), 10);
}

// The moc output is included after the class because the class is declared in this source file and
// not in a header.
QTEST_MAIN(PageDeviceToolsTest)
#include "tst_PageDeviceTools.moc"
