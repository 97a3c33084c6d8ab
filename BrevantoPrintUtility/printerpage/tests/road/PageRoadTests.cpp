// Saving and deleting from the settings page on the real road: the model
// store in a file, printers.json read by the running server, the icon files,
// and the queue installed by the helper (activated on a system bus of the
// test's own, polkit answered by a mock) in a private cupsd. A job printed
// to the installed queue reaches the server and the printer's folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>


#include <poll.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "BrevantoPrintHelper/request/QueueTools.h"
#include "BrevantoPrintHelper/testsupport/PrivateCupsd.h"
#include "BrevantoPrintHelper/testsupport/PrivateSystemBus.h"
#include "BrevantoPrintHelper/testsupport/ToolsAsNobody.h"
#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/ModelStore.h"
#include "BrevantoPrintUtility/model/PrinterIconWriter.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/queues/PrinterInstaller.h"
#include "platform/testing/LoopbackPort.h"
#include "platform/files/Files.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/testing/TempHome.h"
#include "platform/testing/TestChild.h"
#include "platform/usb/fake/FakeUSBBackend.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/PrinterConfigDocument.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::helper::testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The icon files are drawn with fonts: a GUI application, offscreen.
void ensureApplication() {
    static int argc = 3;
    static char name[] = "UtilityPrinterPage_road_tests";
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

bool pumpUntil(const std::function<bool()>& done, int millis = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > millis) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}



// The queue area's installer behind the model's interface, as the app's
// program wires it.
class QueueArea final : public PrintQueueInstaller {
public:
    QueueArea() : installer_({helper_, clock_, tools_, {}, {}}) {}
    void install(const model::PrinterConfig& printer, const std::string& previous, Completion done) override {
        installer_.installWithCompletion(printer, previous, [done](InstallResult r) {
            done({r.success, r.queueName, r.message, r.usedHelper});
        });
    }
    void remove(const std::string& queue, Completion done) override {
        installer_.uninstall(queue, [done](InstallResult r) { done({r.success, r.queueName, r.message, r.usedHelper}); });
    }

private:
    SystemBusHelperConnection helper_;
    SystemClock clock_;
    ToolsAsNobody tools_;
    PrinterInstaller installer_;
};

struct IconArea final : PrinterIconWriter {
    void writeIconFiles(const PrinterSettings& printer) override { writePrinterIconFiles(printer); }
};

std::string firstJob(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".zpl") return files::readFile(e.path()).value_or("");
    return {};
}

// A test's home with the server's printers.json and the app's model store
// in its configuration folder, as the app opens them.
struct RoadHome {
    test::TempHome home;
    model::ConfigStore store{{"Brevanto", "BrevantoPrintColour"}, "printers.json"};
    std::unique_ptr<ModelStore> modelStore;
    std::unique_ptr<ModelContext> context;
    std::string failure;

    RoadHome() {
        ensureApplication();
        if (!files::createDirectories(store.directory(), 0700)) {
            failure = "no configuration folder";
            return;
        }
        auto opened = ModelStore::open(store.directory() / ModelStore::fileName);
        if (!opened) {
            failure = opened.error().description.toStdString();
            return;
        }
        modelStore = std::move(*opened);
        context = std::make_unique<ModelContext>(*modelStore);
    }
    bool opened() const { return context != nullptr; }
};

} // namespace

TEST(PrinterPageRoad, SaveInstallsTheQueueTheServerPrintsThroughAndDeleteRemovesIt) {
    RoadHome road;
    ASSERT_TRUE(road.opened()) << road.failure;
    test::TempHome& home = road.home;
    model::ConfigStore& store = road.store;
    ModelContext& context = *road.context;

    test::TempDir icons;
    PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.running()) << cupsd.errorLog();
    PrivateSystemBus bus({{"CUPS_SERVER", cupsd.socket()}, {"BREVANTO_HELPER_ICON_FOLDER", (icons.path() / "i").string()}});
    ASSERT_TRUE(bus.running()) << bus.failure();
    ASSERT_TRUE(bus.startPolkit()) << bus.failure();
    ASSERT_TRUE(bus.allow(true));
    test::TestChild server({SERVER_PATH, "--port", "8632"});
    ASSERT_TRUE(server.started()) << server.error();
    for (int i = 0; i < 400 && !server::testsupport::loopbackPortAnswers(8632); ++i) std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(server::testsupport::loopbackPortAnswers(8632));

    QueueArea queues;
    IconArea iconFiles;
    PrinterPageServices services;
    services.change = {&store, &iconFiles, &queues};
    services.usbBackend = std::make_shared<usb::FakeUSBBackend>();

    const fs::path folder = home.path() / "labels";
    PrinterSettings* p = PrinterSettings::initNewPrinter("Dock Labels");
    ASSERT_TRUE(context.insert(p));
    p->setConnectionType(PrinterSettings::ConnectionType::RawToFile);
    p->setDeviceURI(QString::fromStdString(folder.string()));
    p->setLanguage("ZPL");
    const QString id = p->id();

    {
        PrinterPageController page(*p, context, services);
        page.savePrinterAndInstall();
        ASSERT_TRUE(pumpUntil([&] { return !page.isInstalling(); }));
        ASSERT_FALSE(page.installAlert()) << page.installAlert()->toStdString();
        EXPECT_TRUE(p->installed());
        EXPECT_EQ(p->installedQueueName(), "Dock_Labels");
    }
    auto doc = model::PrinterConfigDocument::decode(files::readFile(store.fileURL()).value());
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->printers.size(), 1u);
    EXPECT_EQ(doc->printers[0].id, id.toStdString());
    EXPECT_TRUE(doc->printers[0].installed);
    EXPECT_TRUE(fs::exists(store.directory() / "icons" / (id.toStdString() + ".png")));
    EXPECT_TRUE(fs::exists(store.directory() / "icons" / (id.toStdString() + ".icns")));
    EXPECT_EQ(cupsd.deviceURI("Dock_Labels"), "ipp://localhost:8632/ipp/print/" + id.toStdString());

    // The server reads the exported printer: a job to the queue lands in its folder.
    const fs::path label = home.path() / "label.pdf";
    ASSERT_TRUE(files::atomicWrite(label, pdf::fixtures::makePDF({pdf::fixtures::PageSpec{288, 432, [](cairo_t* cr, int) {
        pdf::fixtures::drawLines(cr, {"DOCK 4"}, 14);
    }}})));
    auto printed = cupsd.tool({"lp", "-d", "Dock_Labels", label.string()});
    ASSERT_EQ(printed.first, 0) << printed.second;
    std::string zpl;
    for (int i = 0; i < 1200 && zpl.empty(); ++i) {
        zpl = firstJob(folder);
        if (zpl.empty()) std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(zpl.find("^XA"), std::string::npos) << cupsd.errorLog();

    // polkit says no: the page says so and the system's queues stay as they were.
    ASSERT_TRUE(bus.allow(false));
    {
        PrinterPageController page(*p, context, services);
        p->setName("Dock Labels 2");
        page.savePrinterAndInstall();
        ASSERT_TRUE(pumpUntil([&] { return !page.isInstalling(); }));
        ASSERT_TRUE(page.installAlert());
        EXPECT_TRUE(page.installAlert()->contains("Not allowed")) << page.installAlert()->toStdString();
        EXPECT_EQ(p->installedQueueName(), "Dock_Labels");
        EXPECT_EQ(cupsd.queues(), std::vector<std::string>{"Dock_Labels"});
    }
    ASSERT_TRUE(bus.allow(true));

    // Delete removes the queue it was installed under, and the printer.
    {
        PrinterPageController page(*p, context, services);
        page.deletePrinter();
    }
    EXPECT_TRUE(pumpUntil([&] { return cupsd.queues().empty(); }));
    doc = model::PrinterConfigDocument::decode(files::readFile(store.fileURL()).value());
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->printers.empty());
    EXPECT_TRUE(context.fetchPrinters()->isEmpty());

    // Deleted while its queue is being installed: the queue goes again.
    ASSERT_TRUE(bus.setPolkitDelay(1.5));
    PrinterSettings* q = PrinterSettings::initNewPrinter("Short Lived");
    ASSERT_TRUE(context.insert(q));
    q->setConnectionType(PrinterSettings::ConnectionType::RawToFile);
    q->setDeviceURI(QString::fromStdString(folder.string()));
    {
        PrinterPageController page(*q, context, services);
        page.savePrinterAndInstall();
        page.deletePrinter();
        ASSERT_TRUE(pumpUntil([&] { return !page.isInstalling(); }));
    }
    EXPECT_TRUE(pumpUntil([&] { return cupsd.queues().empty(); })) << cupsd.queues().size();
    doc = model::PrinterConfigDocument::decode(files::readFile(store.fileURL()).value());
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->printers.empty());
}

namespace {

// A raw network printer on a loopback port: every connection it takes is
// read to its end (the server's reachability check connects too, sending
// nothing).
class RawPrinter {
public:
    RawPrinter() {
        EXPECT_TRUE(port_.listen());
        reader_ = std::thread([this] {
            while (!stop_) {
                pollfd waiting{port_.fd(), POLLIN, 0};
                if (::poll(&waiting, 1, 50) <= 0) continue;
                const int c = ::accept(port_.fd(), nullptr, nullptr);
                if (c < 0) continue;
                char buffer[65536];
                ssize_t n;
                while ((n = ::read(c, buffer, sizeof buffer)) > 0) {
                    std::lock_guard lock(mutex_);
                    received_.append(buffer, std::size_t(n));
                }
                ::close(c);
            }
        });
    }
    ~RawPrinter() {
        stop_ = true;
        reader_.join();
    }
    std::string address() const { return port_.address(); }
    std::string received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    test::LoopbackPort port_;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::string received_;
    std::thread reader_;
};

PrinterSettings* networkPrinter(ModelContext& context, const QString& name, const std::string& address) {
    PrinterSettings* p = PrinterSettings::initNewPrinter(name);
    EXPECT_TRUE(context.insert(p));
    p->setConnectionType(PrinterSettings::ConnectionType::Network);
    p->setNetworkType(PrinterSettings::NetworkType::ZebraPrintServer);
    p->setDeviceURI(QString::fromStdString(address));
    p->setLanguage("ZPL");
    return p;
}

} // namespace

// The app reaches no network printer itself: Test Print hands the label to
// the running server as a job to the printer, and says what became of it.
TEST(PrinterPageRoad, TestPrintOfANetworkPrinterGoesThroughTheServer) {
    RoadHome road;
    ASSERT_TRUE(road.opened()) << road.failure;
    model::ConfigStore& store = road.store;
    ModelContext& context = *road.context;
    PrinterPageServices services;
    services.change = {&store, nullptr, nullptr};
    services.usbBackend = std::make_shared<usb::FakeUSBBackend>();

    RawPrinter printer;
    test::LoopbackPort gone; // bound, never listening: refuses
    PrinterSettings* shelf = networkPrinter(context, "Shelf", printer.address());
    PrinterSettings* away = networkPrinter(context, "Away", gone.address());
    PrinterPageController shelfPage(*shelf, context, services);
    PrinterPageController awayPage(*away, context, services);
    for (PrinterPageController* page : {&shelfPage, &awayPage}) {
        page->savePrinterAndInstall();
        ASSERT_TRUE(pumpUntil([&] { return !page->isInstalling(); }));
    }

    // No server on its port: nothing is sent, and the page says why.
    ASSERT_FALSE(server::testsupport::loopbackPortAnswers(8632));
    shelfPage.buildTestLabel(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !shelfPage.otherActionStatus()->startsWith("Sending"); }));
    EXPECT_EQ(shelfPage.otherActionStatus()->toStdString(),
              "Couldn’t send test label (default size): The print server isn’t running.");
    EXPECT_TRUE(shelfPage.otherActionFailed());

    test::TestChild server({SERVER_PATH, "--port", "8632"});
    ASSERT_TRUE(server.started()) << server.error();
    for (int i = 0; i < 400 && !server::testsupport::loopbackPortAnswers(8632); ++i) std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(server::testsupport::loopbackPortAnswers(8632));

    shelfPage.buildTestLabel(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !shelfPage.otherActionStatus()->startsWith("Sending"); }));
    EXPECT_EQ(shelfPage.otherActionStatus()->toStdString(), "Sent test label (default size) to the printer.");
    EXPECT_FALSE(shelfPage.otherActionFailed());
    // The server's own conversion made the printer's commands of the label.
    const std::string zpl = printer.received();
    EXPECT_NE(zpl.find("^XA"), std::string::npos);
    EXPECT_NE(zpl.find("^XZ"), std::string::npos);

    // A printer that does not answer: the server holds the job, and the page
    // says so as a failure.
    awayPage.buildTestLabel(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !awayPage.otherActionStatus()->startsWith("Sending"); }));
    EXPECT_EQ(awayPage.otherActionStatus()->toStdString(),
              "test label (default size) waits in Jobs: the printer isn’t answering.");
    EXPECT_TRUE(awayPage.otherActionFailed());
}
