// The settings page's controller: saving (export, icon files, the queue's
// installation and its completion, also after the page or the printer is
// gone), deleting, discarding, exporting, the search and the discoveries it
// starts and stops, and the handlers of make, model and command set.
#include <QSignalSpy>
#include <QTest>

#include <fstream>

#include "BrevantoPrinting/catalogue/LanguageDefaults.h"
#include "BrevantoPrintUtility/printerpage/tests/PageTestSupport.h"
// After the page's support, whose test:: is brevanto::test.
#include "BrevantoPrintUtility/mainwindow/tests/MainWindowTestSupport.h"
#include "BrevantoPrintUtility/services/devices/PrinterAvailability.h"
#include "platform/testing/LoopbackPort.h"
#include "platform/json/Json.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::utility::pagetest;
using Type = PrinterSettings::ConnectionType;

class PrinterPageControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savingExportsWritesIconsAndInstalls();
    void aFailedInstallationShowsItsAlert();
    void aCompletionOutlivesThePage();
    void deletingDuringAnInstallationRemovesTheQueueAgain();
    void deleteRemovesTheQueueOnlyWhenOneWasInstalled();
    void discardingANewPrinterLeavesPrintersJsonAlone();
    void exportWritesTheRecordTheServerReads();
    void searchHidingTheConnectionStopsItsDiscovery();
    void connectionTypeChangesAndDevices();
    void usbDevicesAndTheSavedOfflineDevice();
    void bonjourDevices();
    void anUnreachableNetworkPrinterIsOffline();
    void theRunningServersWordDecidesTheBanner();
    void makeModelAndLanguageHandlers();
    void sharingFlagsComeFromPrintersJson();
};

// Follows one printer through two saves. The record is exported first with installed false, then
// the installer is asked, and the completion writes installed and the queue name back and exports
// again. Between the two steps the page is installing and refuses another save.
void PrinterPageControllerTest::savingExportsWritesIconsAndInstalls() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Front Desk");
    PrinterPageController page(*p, h.context, h.services());
    QVERIFY(page.canSave());
    // Creating a printer in the context exports nothing by itself; the export checked below is the
    // work of the save.
    QVERIFY(!h.exported());

    page.savePrinterAndInstall();
    QVERIFY(p->saved());
    QVERIFY(page.isInstalling());
    QVERIFY(!page.canSave());
    QCOMPARE(h.document().printers.size(), std::size_t(1));
    QCOMPARE(h.document().printers[0].id, p->id().toStdString());
    // The queue does not exist yet at this point, so a reader of printers.json must not be told
    // that it does. The same field turns true below, once the completion has been handled.
    QVERIFY(!h.document().printers[0].installed);
    QCOMPARE(h.icons.writes, 1);
    QVERIFY(std::filesystem::exists(h.iconFile(p->id(), ".png")));
    QVERIFY(std::filesystem::exists(h.iconFile(p->id(), ".icns")));
    QCOMPARE(h.installer.installs.size(), std::size_t(1));
    // The second half of the pair is the queue the printer was installed under before. It is empty
    // for a first installation.
    QCOMPARE(h.installer.installs[0].second, std::string());
    QCOMPARE(h.installer.installs[0].first.name, std::string("Front Desk"));

    h.installer.complete({true, "Front_Desk", "Installed printer queue 'Front_Desk'.", true});
    // The event loop has to run before the result is looked at: complete() returning is not taken
    // as proof that the page has handled it.
    QVERIFY(pumpUntil([&] { return !page.isInstalling(); }));
    QVERIFY(p->installed());
    QCOMPARE(p->installedQueueName(), QString("Front_Desk"));
    QVERIFY(h.document().printers[0].installed);
    QVERIFY(!page.installAlert());
    QVERIFY(page.canSave());

    // The next save hands on the queue it was installed under.
    p->setName("Back Desk");
    page.savePrinterAndInstall();
    // The printer is now called "Back Desk", but its queue is still "Front_Desk". Without the old
    // name the installer could not tell that this request replaces an existing queue.
    QCOMPARE(h.installer.installs.back().second, std::string("Front_Desk"));
    h.installer.complete({true, "Back_Desk", "", true});
    QVERIFY(pumpUntil([&] { return p->installedQueueName() == "Back_Desk"; }));

    p->setName("");
    // An empty name blocks saving as well, next to the running installation seen above.
    QVERIFY(!page.canSave());
}

// A failure costs the printer its installation but not its record: it stays saved and exported,
// and the installer's message goes to the alert until that is dismissed.
void PrinterPageControllerTest::aFailedInstallationShowsItsAlert() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Desk");
    PrinterPageController page(*p, h.context, h.services());
    page.savePrinterAndInstall();
    const std::string message = "lpadmin failed (exit 1): no\n(Privileged helper unavailable: denied)";
    h.installer.complete({false, "Desk", message, false});
    QVERIFY(pumpUntil([&] { return !page.isInstalling(); }));
    // The message has a line break and a second line about the helper; the alert has to carry both
    // unchanged.
    QCOMPARE(page.installAlert(), std::optional<QString>(QString::fromStdString(message)));
    QVERIFY(p->saved());
    QVERIFY(!p->installed());
    // The failed result names the queue "Desk" too. The printer takes a queue name over only on
    // success, as otherwise it would point to a queue that was not installed.
    QCOMPARE(p->installedQueueName(), QString());
    QCOMPARE(h.document().printers.size(), std::size_t(1));
    page.dismissInstallAlert();
    QVERIFY(!page.installAlert());
}

void PrinterPageControllerTest::aCompletionOutlivesThePage() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Desk");
    // Held by pointer so that the controller can be destroyed while the installation is still
    // pending.
    auto page = std::make_unique<PrinterPageController>(*p, h.context, h.services());
    page->savePrinterAndInstall();
    page.reset();
    h.installer.complete({true, "Desk", "", true});
    // The result has to reach the printer and printers.json with no controller left, so the
    // completion must not go through the destroyed page. The printer is still read here: its
    // lifetime is not tied to the page's.
    QVERIFY(pumpUntil([&] { return p->installed(); }));
    QCOMPARE(p->installedQueueName(), QString("Desk"));
    QVERIFY(h.document().printers[0].installed);
}

// A deletion during an installation comes in two steps. The record goes at once, while the queue
// can be removed only when the completion reports that it was made.
void PrinterPageControllerTest::deletingDuringAnInstallationRemovesTheQueueAgain() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Desk");
    // Copied before the deletion, because p is not to be read once deletePrinter() has run.
    const QString id = p->id();
    PrinterPageController page(*p, h.context, h.services());
    QSignalSpy removed(&page, &PrinterPageController::removed);
    page.savePrinterAndInstall();
    page.deletePrinter();
    QCOMPARE(removed.count(), 1);
    QVERIFY(!page.printer());
    // Nothing to remove yet: no queue has been reported as installed. Asking now would leave the
    // queue behind when the installation finishes later.
    QVERIFY(h.installer.removals.empty());
    QVERIFY(h.document().printers.empty());

    h.installer.complete({true, "Desk", "Installed printer queue 'Desk'.", true});
    QVERIFY(pumpUntil([&] { return !h.installer.removals.empty(); }));
    QCOMPARE(h.installer.removals, std::vector<std::string>{"Desk"});
    QVERIFY(!page.isInstalling());
    // The late success must not bring the deleted printer back, neither in the context nor, below,
    // in printers.json.
    QVERIFY(!h.context.printerWithId(id));
    QVERIFY(h.document().printers.empty());

    // A failed installation of a deleted printer leaves nothing to remove.
    PrinterSettings* q = h.newPrinter("Other");
    PrinterPageController second(*q, h.context, h.services());
    second.savePrinterAndInstall();
    second.deletePrinter();
    h.installer.complete({false, "Other", "no", false});
    QVERIFY(pumpUntil([&] { return !second.isInstalling(); }));
    // The count is still the one removal of the first half, since both halves use the same
    // installer.
    QCOMPARE(h.installer.removals.size(), std::size_t(1));
}

// A queue is removed only if the printer is marked installed and has a queue name. Of the three
// cases, {true, "Desk"} asks for one removal, while {false, "Desk"} and {true, ""} ask for none;
// the record goes in all three.
void PrinterPageControllerTest::deleteRemovesTheQueueOnlyWhenOneWasInstalled() {
    struct Case {
        bool installed;
        QString queue;
        bool removes;
    } cases[] = {{true, "Desk", true}, {false, "Desk", false}, {true, "", false}};
    for (const Case& c : cases) {
        PageHome h;
        PrinterSettings* keep = h.newPrinter("Keep");
        PrinterSettings* p = h.newPrinter("Desk");
        // A second, saved printer gives printers.json a record that the deletion has to leave in
        // place. Without it an emptied list would look like a correct result.
        PrinterPageController keeper(*keep, h.context, h.services());
        keeper.savePrinterAndInstall();
        PrinterPageController page(*p, h.context, h.services());
        // The setters put the printer straight into the state of the case, without going through
        // an installation, so that the unusual combinations can be reached too.
        p->setSaved(true);
        p->setInstalled(c.installed);
        p->setInstalledQueueName(c.queue);
        (void)h.context.save();
        page.setShowingDeleteConfirmation(true);
        page.deletePrinter();
        QVERIFY(!page.isShowingDeleteConfirmation());
        QCOMPARE(h.installer.removals.size(), std::size_t(c.removes ? 1 : 0));
        const auto printers = h.document().printers;
        QCOMPARE(printers.size(), std::size_t(1));
        QCOMPARE(printers[0].name, std::string("Keep"));
        QCOMPARE(h.context.fetchPrinters()->size(), 1);
    }
}

void PrinterPageControllerTest::discardingANewPrinterLeavesPrintersJsonAlone() {
    PageHome h;
    PrinterSettings* saved = h.newPrinter("Saved");
    PrinterPageController first(*saved, h.context, h.services());
    first.savePrinterAndInstall();
    const std::string before = files::readFile(h.store.fileURL()).value();

    PrinterSettings* draft = h.newPrinter("Draft");
    PrinterPageController page(*draft, h.context, h.services());
    QSignalSpy removed(&page, &PrinterPageController::removed);
    page.setShowingCancelConfirmation(true);
    page.discardDraft();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(files::readFile(h.store.fileURL()).value(), before);
    QCOMPARE(h.context.fetchPrinters()->size(), 1);
    // The one request is that of the first printer; the draft adds none.
    QCOMPARE(h.installer.installs.size(), std::size_t(1));
    QVERIFY(!std::filesystem::exists(h.iconFile(QString(), ".png")));
}

// The exported text is checked twice. Decoding it must give a record equal to the printer's own
// configuration, and the text itself must be the pretty form with a closing line break, which the
// decoded comparison could not see.
void PrinterPageControllerTest::exportWritesTheRecordTheServerReads() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Front Desk");
    p->setDeviceURI("10.0.0.5:9100");
    p->setConnectionType(Type::Network);
    PrinterPageController page(*p, h.context, h.services());
    QCOMPARE(page.proposedExportName(), QString("Front Desk.json"));
    const auto file = h.dev.path() / "Front Desk.json";
    page.exportPrinterSettings(file);
    QCOMPARE(page.otherActionStatus(), std::optional<QString>("Exported settings to Front Desk.json."));
    const std::string text = files::readFile(file).value();
    auto decoded = model::PrinterConfig::fromJSON(json::parse(text).value());
    QVERIFY(decoded);
    QVERIFY(*decoded == p->makeConfig());
    QCOMPARE(text, json::writePretty(p->makeConfig().toJSON()) + "\n");

    // The folder "missing" does not exist, so writing fails. The failure ends up in the status
    // text in place of the success message.
    page.exportPrinterSettings(h.dev.path() / "missing" / "x.json");
    QVERIFY(page.otherActionStatus()->startsWith("Couldn’t export settings: "));
    p->setName("");
    // With an empty name the proposal would be a bare ".json", so "printer" takes its place.
    QCOMPARE(page.proposedExportName(), QString("printer.json"));
}

// Discovery needs both a visible page and a Connection section that the search leaves on screen.
// Losing either stops it, and getting it back starts it again.
void PrinterPageControllerTest::searchHidingTheConnectionStopsItsDiscovery() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Desk");
    PrinterPageController page(*p, h.context, h.services());
    // Building the controller starts nothing; discovery waits until the page is shown.
    QVERIFY(!page.usbDiscoveryRunning());
    page.setPageVisible(true);
    QVERIFY(page.connectionOnScreen());
    QVERIFY(page.usbDiscoveryRunning());
    page.setQuery("darkness"); // the Connection section goes
    QVERIFY(!page.connectionOnScreen());
    QVERIFY(!page.discoveriesRunning());
    page.setQuery("serial port"); // back again, whatever the type
    QVERIFY(page.usbDiscoveryRunning());
    page.setConnectionType(Type::Bonjour);
    // The Bonjour search is added to the USB one and does not replace it, as the next check shows.
    QVERIFY(page.bonjourDiscoveryRunning());
    QVERIFY(page.usbDiscoveryRunning());
    page.clearSearch();
    QVERIFY(page.discoveriesRunning());
    page.setPageVisible(false);
    QVERIFY(!page.discoveriesRunning());
}

// Walks through the connection types and watches the device address. Network keeps the address it
// finds, Bluetooth clears it, PDF writes the fixed address "PDF", and going back to USB clears
// that again.
void PrinterPageControllerTest::connectionTypeChangesAndDevices() {
    PageHome h;
    // The files stand for device nodes in the folder that is searched for serial ports. They have
    // the same content, so their names alone tell them apart, and two of the three are listed
    // below.
    for (const char* name : {"rfcomm0", "ttyUSB0", "ttyS1"}) std::ofstream(h.dev.path() / name).put('\n');
    PrinterSettings* p = h.newPrinter("Desk");
    PrinterPageController page(*p, h.context, h.services());
    page.setPageVisible(true);
    p->setDeviceURI("usb://A?serial=1&location=1");
    page.setConnectionType(Type::Network);
    QCOMPARE(p->deviceURI(), QString("usb://A?serial=1&location=1"));
    page.setConnectionType(Type::Bluetooth);
    QCOMPARE(p->deviceURI(), QString());
    QCOMPARE(page.serialPorts().size(), 2);
    // A device is chosen by the value of its entry, not by its title. For a serial port that value
    // is the full path, here the one ending in rfcomm0.
    page.chooseDevice(page.serialChoices()[1].value);
    QCOMPARE(p->deviceURI(), QString::fromStdString((h.dev.path() / "rfcomm0").string()));
    page.setConnectionType(Type::PDF);
    QCOMPARE(p->deviceURI(), QString("PDF"));
    QVERIFY(page.sectionShown(SectionID::pdf));
    QVERIFY(!page.sectionShown(SectionID::device));
    page.setConnectionType(Type::USB);
    QCOMPARE(p->deviceURI(), QString());
    QVERIFY(!page.sectionShown(SectionID::sizes));
    // The bus is empty in this case, so the section shows the "noUSBPrinters" row where the next
    // test finds the device picker.
    QCOMPARE(page.rowsShown(SectionID::connection), (std::vector<std::string_view>{"connectionType", "noUSBPrinters"}));
}

void PrinterPageControllerTest::usbDevicesAndTheSavedOfflineDevice() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Desk");
    p->setDeviceURI("usb://LP2844?serial=OLD&location=9");
    // Declared before the page, which gets a bare pointer to it through the services. Locals are
    // destroyed in reverse order, so the watcher outlives the page.
    PrinterAvailability availability(h.usb, h.services().bonjourBrowsers);
    PrinterPageServices services = h.services();
    services.availability = &availability;
    PrinterPageController page(*p, h.context, services);
    // The saved device is not on the bus, and the page knows that before it is shown and before
    // its own discovery has run.
    QVERIFY(page.showsOfflineBanner());
    page.setPageVisible(true);

    usb::FakeDevice epson = usb::fakeDevice(0x04b8, 0x0e2e, std::string("S9"), 1, {2},
                                            {usb::interface(0, 7, {usb::bulkOut(0x01, 64)})});
    epson.info.manufacturer = "EPSON";
    epson.info.product = "CW-C4000e";
    h.usb->add(epson);
    // The page's discovery saw nothing at its start; a restart reads the bus.
    page.setPageVisible(false);
    page.setPageVisible(true);
    // Three entries: the "Please Select" line, the device found, and the saved device, which is
    // listed although it is not connected.
    QVERIFY(pumpUntil([&] { return page.usbChoices().size() == 3; }));
    auto choices = page.usbChoices();
    QCOMPARE(choices[0].title, QString("Please Select"));
    QCOMPARE(choices[1].title, QString("CW-C4000e"));
    QCOMPARE(choices[2].title, QString("LP2844 (offline)"));
    // The offline entry has the saved address as its value, so the picker can show the present
    // choice without changing it.
    QCOMPARE(choices[2].value, p->deviceURI());

    page.chooseDevice(choices[1].value);
    QCOMPARE(p->deviceURI(), choices[1].value);
    // The match turns the manufacturer "EPSON" reported by the device into the catalogue's
    // "Epson", and sets the command set along with it.
    QCOMPARE(page.autoMatchNote(), std::optional<QString>("Detected Epson CW-C4000e from USB."));
    QCOMPARE(p->language(), QString("ESC/Label"));
    QCOMPARE(page.rowsShown(SectionID::connection),
             (std::vector<std::string_view>{"connectionType", "usbDevice", "usbNote", "usbPort"}));
    // Once another device is chosen, the offline entry goes and three entries become two: it was
    // listed only because the printer still held that address.
    QCOMPARE(page.usbChoices().size(), std::size_t(2));
    // The empty value is that of the "Please Select" line. Going back to it leaves the note of the
    // last match in place.
    page.chooseDevice(QString());
    QCOMPARE(page.autoMatchNote(), std::optional<QString>("Detected Epson CW-C4000e from USB."));
}

namespace {

PrinterSettings* networkPrinter(PageHome& h, const std::string& address) {
    PrinterSettings* p = h.newPrinter("Shelf");
    p->setConnectionType(Type::Network);
    p->setDeviceURI(QString::fromStdString(address));
    return p;
}

// The app's watcher, checking network printers every 50 ms.
std::unique_ptr<PrinterAvailability> checkingAvailability(PageHome& h) {
    // The pages get a bare pointer to this object through their services, so the caller has to
    // keep it longer than the page. Both tests declare it first for that reason.
    auto availability = std::make_unique<PrinterAvailability>(
        h.usb, h.services().bonjourBrowsers, nullptr,
        NetworkChecks{std::chrono::milliseconds(50), std::chrono::milliseconds(2000)});
    availability->start();
    return availability;
}

} // namespace

// The app's own check of a network printer: a port on 127.0.0.1 that
// nobody listens on refuses, and the page says the printer is offline; once
// something listens there, the next check takes the banner away.
void PrinterPageControllerTest::anUnreachableNetworkPrinterIsOffline() {
    // Binding without listening keeps the port number taken, so no other program can answer there.
    // The same address can then be switched from refusing to answering by listen().
    brevanto::test::LoopbackPort port;
    QVERIFY(port.bound());
    PageHome h;
    PrinterSettings* p = networkPrinter(h, port.address());
    const auto checks = checkingAvailability(h);
    PrinterAvailability& availability = *checks;
    PrinterPageServices services = h.services();
    services.availability = &availability;
    PrinterPageController page(*p, h.context, services);
    QSignalSpy changes(&page, &PrinterPageController::stateChanged);
    QVERIFY(!page.showsOfflineBanner()); // nothing known yet
    page.setPageVisible(true);
    // The ten seconds are an upper limit for a slow machine; the wait ends as soon as a check has
    // failed and the banner shows.
    QTRY_VERIFY_WITH_TIMEOUT(page.showsOfflineBanner(), 10000);
    QVERIFY(!page.printerAvailable());
    // The change came from the watcher, not from a call on the page, so the page has to announce
    // it or a view would go on showing the old state.
    QVERIFY(!changes.isEmpty());

    QVERIFY(port.listen());
    QTRY_VERIFY_WITH_TIMEOUT(!page.showsOfflineBanner(), 10000);
    // Off screen, the page's printer is checked no more.
    page.setPageVisible(false);
    // The result is dropped, not frozen: the last check said reachable, yet an empty value is
    // expected, so an old answer cannot pass for a current one.
    QVERIFY(!availability.networkReachable(deviceOf(*p)).has_value());
}

// While the server runs, its status of the saved device decides the banner,
// whatever the app's own check says; a device being edited, or a server
// that stopped, leaves it to the app's check again.
void PrinterPageControllerTest::theRunningServersWordDecidesTheBanner() {
    // One address refuses and one answers, so the app's own check has a known result either way
    // and can be set against what the server reports.
    brevanto::test::LoopbackPort refusing;
    brevanto::test::LoopbackPort answering;
    QVERIFY(refusing.bound() && answering.bound() && answering.listen());
    PageHome h;
    PrinterSettings* p = networkPrinter(h, refusing.address());
    const auto checks = checkingAvailability(h);
    PrinterAvailability& availability = *checks;
    utility::test::HealthFixture fixture;
    PrinterPageServices services = h.services();
    services.availability = &availability;
    services.health = fixture.health.get();
    PrinterPageController page(*p, h.context, services);
    // The server reports on saved printers by id, so the printer is saved before any status is set
    // for it.
    page.savePrinterAndInstall();
    page.setPageVisible(true);
    QTRY_VERIFY_WITH_TIMEOUT(page.showsOfflineBanner(), 10000); // the app's own check

    const std::string id = p->id().toStdString();
    fixture.setRunning({utility::test::printerStatus(id, server::PrinterStatus::State::ready)});
    QVERIFY(fixture.poll());
    // The two views disagree here: the app's check still finds the port refusing, the server says
    // ready, and the banner follows the server.
    QVERIFY(!page.showsOfflineBanner());
    QVERIFY(!page.printerAvailable()); // the app's own transfers still go by its own view
    fixture.setRunning({utility::test::printerStatus(id, server::PrinterStatus::State::error)});
    QVERIFY(fixture.poll());
    QVERIFY(!page.showsOfflineBanner()); // reachable, its last job failed

    // Another address being typed: the server checks the saved one.
    p->setDeviceURI(QString::fromStdString(answering.address()));
    // Waits until the app's check has a positive answer for the new address. Without this the
    // missing banner below could simply mean that nothing is known yet.
    QTRY_VERIFY_WITH_TIMEOUT(availability.networkReachable(deviceOf(*p)) == std::optional<bool>(true), 10000);
    fixture.setRunning({utility::test::printerStatus(id, server::PrinterStatus::State::offline)});
    QVERIFY(fixture.poll());
    QVERIFY(!page.showsOfflineBanner());
    p->setDeviceURI(QString::fromStdString(refusing.address()));
    // Back at the saved address the server's "offline" applies again at once, so there is no
    // waiting here.
    QVERIFY(page.showsOfflineBanner());

    fixture.setStopped();
    QVERIFY(fixture.poll());
    // The comparison with true accepts both a known "not running" and an unknown state.
    QVERIFY(fixture.health->running() != std::optional<bool>(true));
    QTRY_VERIFY_WITH_TIMEOUT(page.showsOfflineBanner(), 10000); // the app's own check: refused
}

void PrinterPageControllerTest::bonjourDevices() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Desk");
    p->setConnectionType(Type::Bonjour);
    p->setDeviceURI("bonjour://Gone?uuid=G1");
    PrinterPageController page(*p, h.context, h.services());
    page.setPageVisible(true);
    QVERIFY(page.bonjourDiscoveryRunning());
    // The result is handed straight to the browser, so the test needs no Bonjour service on the
    // network.
    page.bonjourBrowser().browserResults("_ipp._tcp.", {dnssd::BrowseResult{"Office Label", "", "local.", {}}});
    const auto choices = page.bonjourChoices();
    QCOMPARE(choices.size(), std::size_t(3));
    QCOMPARE(choices[1].title, QString("Office Label"));
    // The address is made of the service name and, after "uuid=", name and domain joined by a bar:
    // "Office Label" and "local." give "Office Label|local.".
    QCOMPARE(choices[1].value, QString("bonjour://Office Label?uuid=Office Label|local."));
    QCOMPARE(choices[2].title, QString("Gone"));
    page.chooseDevice(choices[1].value);
    QCOMPARE(p->deviceURI(), choices[1].value);
    QVERIFY(!page.autoMatchNote());
    // As with USB, the saved "Gone" is listed only while the printer still has its address: three
    // entries become two.
    QCOMPARE(page.bonjourChoices().size(), std::size_t(2));
}

// The controller's handlers adjust the values that depend on a choice, while the printer's own
// setters store just what they are given. The first part goes through the handlers, the last
// through the setters.
void PrinterPageControllerTest::makeModelAndLanguageHandlers() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Desk");
    PrinterPageController page(*p, h.context, h.services());
    page.chooseMake("Zebra"); // the edition drives no Zebra: the model stays
    QCOMPARE(p->model(), QString("CW-C4000e"));
    QCOMPARE(p->language(), QString("ZPL"));
    p->setModel("GK420d");
    page.chooseMake("Epson"); // GK420d is no Epson model: the first one the edition drives
    QVERIFY(p->model() != "GK420d");
    // Which Epson model comes first depends on the edition, so both command sets that such a model
    // can bring are accepted.
    QVERIFY(p->language() == "ESC/Label" || p->language() == "ESC/P Colour");
    page.chooseModel("TM-C3500");
    QCOMPARE(p->language(), QString("ESC/P Colour"));
    QCOMPARE(p->resolution(), (IntegerList{360, 360}));
    p->setSaved(true);
    p->setDensity(500);
    page.chooseLanguage("ZPL");
    // 500 lies above the range of the command set, so choosing ZPL brings the density down to its
    // maximum.
    QCOMPARE(p->density(), printing::LanguageDefaults::defaults("ZPL").densityMax);
    page.setResolutionTag("custom");
    QVERIFY(page.resolutionCustom());
    page.setResolutionTag("w720h360");
    QVERIFY(!page.resolutionCustom());
    // The tag carries both numbers: "w720h360" is 720 across and 360 down.
    QCOMPARE(p->resolution(), (IntegerList{720, 360}));

    // A value written from elsewhere (the stored record put back) is taken
    // as it is: a custom resolution stays.
    p->setResolution({300, 600});
    p->setMake("Zebra");
    p->setModel("GK420d");
    p->setLanguage("EPL");
    QCOMPARE(p->resolution(), (IntegerList{300, 600}));
    // The density is still the maximum of ZPL although the command set is now EPL: the setter does
    // not fit it to the new range.
    QCOMPARE(p->density(), printing::LanguageDefaults::defaults("ZPL").densityMax);
}

void PrinterPageControllerTest::sharingFlagsComeFromPrintersJson() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Desk");
    PrinterPageController page(*p, h.context, h.services());
    page.loadSharingFlags();
    // The flags are a copy taken by loadSharingFlags(). After the store changes, the page has to
    // load them again to show the new values.
    QVERIFY(!page.networkSharingEnabled());
    QVERIFY(h.store.setSharing(true, false));
    page.loadSharingFlags();
    QVERIFY(page.networkSharingEnabled());
    QVERIFY(!page.airPrintSharingEnabled());
}

// The class is declared in this source file, so moc's output is included below; without it the
// Q_OBJECT members would have no definition and linking would fail.
QTEST_MAIN(PrinterPageControllerTest)
#include "tst_PrinterPageController.moc"
