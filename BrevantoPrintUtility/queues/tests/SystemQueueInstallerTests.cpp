// Applying a printer's changes with the app's real queue installer: the
// helper, activated on a system bus of the test's own with polkit answered by
// a mock, installs the printer's queue in a private cupsd, and the outcome is
// recorded in the model, also when the app ends right after asking.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <future>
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

} // namespace

TEST(SystemQueueInstaller, ApplyingAPrinterInstallsItsQueueThroughTheHelper) {
    utility::test::ensureApplication();
    utility::test::ConfigHome home;
    utility::test::MemoryContext mem;
    brevanto::test::TempDir icons;
    PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.running()) << cupsd.errorLog();
    PrivateSystemBus bus({{"CUPS_SERVER", cupsd.socket()}, {"BREVANTO_HELPER_ICON_FOLDER", (icons.path() / "i").string()}});
    ASSERT_TRUE(bus.running()) << bus.failure();
    ASSERT_TRUE(bus.startPolkit()) << bus.failure();
    ASSERT_TRUE(bus.allow(true));

    SystemQueueInstaller installer;
    const ChangeServices services{&home.store, nullptr, &installer};
    PrinterSettings* printer = PrinterSettings::initNewPrinter(QStringLiteral("Dock Labels"));
    ASSERT_TRUE(mem.context.insert(printer));
    printer->setConnectionType(PrinterSettings::ConnectionType::RawToFile);
    printer->setDeviceURI(QString::fromStdString((home.home.path() / "labels").string()));
    const std::string id = printer->id().toStdString();

    printer->applyChanges(mem.context, services);
    finishLikeTheProgram(installer);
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
    installer.remove("Dock_Labels_2", [&](QueueInstallResult r) {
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
