// Applying a printer's changes with the app's real queue installer: the
// helper, activated on a system bus of the test's own with polkit answered by
// a mock, installs the printer's queue in a private cupsd, and the outcome is
// recorded in the model, also when the app ends right after asking.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <future>
#include <optional>
#include <utility>
#include <vector>
#include <thread>

#include "BrevantoPrintHelper/testsupport/PrivateCupsd.h"
#include "BrevantoPrintHelper/testsupport/PrivateSystemBus.h"
#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/model/tests/ConversionTestSupport.h"
#include "BrevantoPrintUtility/queues/SystemQueueInstaller.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::helper::testsupport;
using namespace std::chrono_literals;

namespace {

// The app's main thread at its end: the installer's work done, then the
// outcomes it posted delivered, with no event loop running.
void finishLikeTheProgram(SystemQueueInstaller& installer) {
    installer.finish();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

// A home, a store and a private cupsd, with the helper activated on a
// system bus of its own whose polkit allows everything.
class SystemQueueInstallerRoad : public ::testing::Test {
protected:
    void SetUp() override {
        utility::test::ensureApplication();
        ASSERT_TRUE(cupsd.running()) << cupsd.errorLog();
        bus.emplace(std::vector<std::pair<std::string, std::string>>{
            {"CUPS_SERVER", cupsd.socket()}, {"BREVANTO_HELPER_ICON_FOLDER", (icons.path() / "i").string()}});
        ASSERT_TRUE(bus->running()) << bus->failure();
        ASSERT_TRUE(bus->startPolkit()) << bus->failure();
        ASSERT_TRUE(bus->allow(true));
        installer.emplace();
        services = {&home.store, nullptr, &*installer};
    }

    utility::test::ConfigHome home;
    utility::test::MemoryContext mem;
    brevanto::test::TempDir icons;
    PrivateCupsd cupsd;
    std::optional<PrivateSystemBus> bus;
    std::optional<SystemQueueInstaller> installer;
    ChangeServices services;
};

} // namespace

TEST_F(SystemQueueInstallerRoad, ApplyingAPrinterInstallsItsQueueThroughTheHelper) {
    PrinterSettings* printer = PrinterSettings::initNewPrinter(QStringLiteral("Dock Labels"));
    ASSERT_TRUE(mem.context.insert(printer));
    printer->setConnectionType(PrinterSettings::ConnectionType::RawToFile);
    printer->setDeviceURI(QString::fromStdString((home.home.path() / "labels").string()));
    const std::string id = printer->id().toStdString();

    printer->applyChanges(mem.context, services);
    finishLikeTheProgram(*installer);
    EXPECT_TRUE(printer->installed());
    EXPECT_EQ(printer->installedQueueName(), QStringLiteral("Dock_Labels"));
    EXPECT_EQ(cupsd.deviceURI("Dock_Labels"), "ipp://localhost:8632/ipp/print/" + id);
    // Recorded in the store and in printers.json as well.
    EXPECT_FALSE(mem.context.hasChanges());
    const auto doc = home.store.document();
    ASSERT_EQ(doc.printers.size(), std::size_t(1));
    EXPECT_TRUE(doc.printers[0].installed);

    // Renamed and applied again: the queue follows under its new name,
    // recorded through the event loop this time.
    printer->setName(QStringLiteral("Dock Labels 2"));
    printer->applyChanges(mem.context, services);
    EXPECT_TRUE(utility::test::processEventsUntil(
        [&] { return printer->installedQueueName() == QStringLiteral("Dock_Labels_2"); }))
        << printer->installedQueueName().toStdString();
    EXPECT_EQ(cupsd.queues(), std::vector<std::string>{"Dock_Labels_2"});

    // Removal completes on the installer's thread, through the helper.
    std::promise<std::pair<QueueInstallResult, std::thread::id>> removed;
    installer->remove("Dock_Labels_2", [&](QueueInstallResult r) {
        removed.set_value({std::move(r), std::this_thread::get_id()});
    });
    auto future = removed.get_future();
    ASSERT_EQ(future.wait_for(120s), std::future_status::ready);
    const auto [result, thread] = future.get();
    EXPECT_TRUE(result.success) << result.message;
    EXPECT_TRUE(result.usedHelper);
    EXPECT_EQ(result.message, "Removed printer queue 'Dock_Labels_2'.");
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_TRUE(cupsd.queues().empty());
}

// Names outside ASCII: the helper takes only ASCII queue names, so the queue
// is named in ASCII, and a restore from printers.json expects the queue under
// that very name. A USB printer's backend queue follows the same rule, so its
// request passes the helper's checks too.
TEST_F(SystemQueueInstallerRoad, ANameOutsideASCIIIsInstalledAndRestoredUnderOneQueueName) {
    PrinterSettings* labels = PrinterSettings::initNewPrinter(QStringLiteral("Étiquettes Entrepôt"));
    ASSERT_TRUE(mem.context.insert(labels));
    labels->setConnectionType(PrinterSettings::ConnectionType::RawToFile);
    labels->setDeviceURI(QString::fromStdString((home.home.path() / "labels").string()));
    PrinterSettings* office = PrinterSettings::initNewPrinter(QStringLiteral("Büro"));
    ASSERT_TRUE(mem.context.insert(office));
    office->setConnectionType(PrinterSettings::ConnectionType::USB);
    office->setDeviceURI(QStringLiteral("usb://EPSON/CW-C4000e?serial=B1"));

    labels->applyChanges(mem.context, services);
    office->applyChanges(mem.context, services);
    finishLikeTheProgram(*installer);
    EXPECT_TRUE(labels->installed());
    EXPECT_EQ(labels->installedQueueName(), QStringLiteral("Etiquettes_Entrepot"));
    EXPECT_TRUE(office->installed());
    EXPECT_EQ(office->installedQueueName(), QStringLiteral("Buro"));
    EXPECT_EQ(cupsd.deviceURI("Etiquettes_Entrepot"), "ipp://localhost:8632/ipp/print/" + labels->id().toStdString());
    EXPECT_EQ(cupsd.deviceURI("Buro"), "ipp://localhost:8632/ipp/print/" + office->id().toStdString());
    const auto doc = home.store.document();
    ASSERT_EQ(doc.printers.size(), std::size_t(2));
    EXPECT_TRUE(doc.printers[0].installed);
    EXPECT_EQ(doc.printers[1].usbBackendQueue, "Buro-dev");

    // A store that lost them takes them back from printers.json, each with
    // the queue it has.
    utility::test::MemoryContext fresh;
    EXPECT_EQ(ConfigImporter::restore(fresh.context, home.store), 2);
    PrinterSettings* restored = fresh.context.printerWithId(labels->id());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->name(), QStringLiteral("Étiquettes Entrepôt"));
    EXPECT_EQ(restored->installedQueueName(), labels->installedQueueName());
    ASSERT_NE(fresh.context.printerWithId(office->id()), nullptr);
    EXPECT_EQ(fresh.context.printerWithId(office->id())->installedQueueName(), QStringLiteral("Buro"));
}

// The user quits while polkit holds the helper's answer (its password dialog
// left open): the call under way ends at once, and so does the one asked for
// behind it, each as a failure of the helper's road; neither is installed
// with lpadmin under the user's rights instead.
TEST_F(SystemQueueInstallerRoad, AbandonedWorkEndsAtOnceWithoutTheLocalTools) {
    ASSERT_TRUE(bus->holdPolkit(true));
    model::PrinterConfig desk;
    desk.id = "DESK-1";
    desk.name = "Desk";
    model::PrinterConfig dock = desk;
    dock.id = "DOCK-1";
    dock.name = "Dock";
    std::promise<QueueInstallResult> first, second;
    installer->install(desk, "", [&](QueueInstallResult r) { first.set_value(std::move(r)); });
    installer->install(dock, "", [&](QueueInstallResult r) { second.set_value(std::move(r)); });
    for (int i = 0; i < 600 && !bus->polkitHolding(); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(bus->polkitHolding());

    installer->abandon();
    auto held = first.get_future();
    auto behind = second.get_future();
    ASSERT_EQ(held.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(behind.wait_for(60s), std::future_status::ready);
    for (const QueueInstallResult& r : {held.get(), behind.get()}) {
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, "The installation was stopped as the app quit.");
    }
    installer->finish();
    EXPECT_TRUE(cupsd.queues().empty());
    ASSERT_TRUE(bus->holdPolkit(false));
    ASSERT_TRUE(bus->releasePolkit());
}
