// The whole road of a queue: the app's installer asks the helper, activated on
// a system bus of the test's own with polkit answered by a mock, to install a
// queue in a private cupsd; a job printed to that queue reaches the running
// server on port 8632 and lands in the printer's folder.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "BrevantoPrintHelper/request/QueueTools.h"
#include "BrevantoPrintHelper/testsupport/PrivateCupsd.h"
#include "BrevantoPrintHelper/testsupport/PrivateSystemBus.h"
#include "BrevantoPrintHelper/testsupport/ToolsAsNobody.h"
#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "BrevantoPrintUtility/queues/PrinterInstaller.h"
#include "platform/files/Files.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/testing/TempHome.h"
#include "platform/testing/TestChild.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::helper::testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Turns a call that reports through a completion into one that blocks. The promise keeps the
// result, so it makes no difference whether the completion runs before start returns or later on
// another thread. After 120 s without an answer a failed result comes back, so a stuck call shows
// up as a failed expectation instead of a hanging test.
InstallResult wait(const std::function<void(PrinterInstaller::Completion)>& start) {
    std::promise<InstallResult> promise;
    auto future = promise.get_future();
    start([&](InstallResult r) { promise.set_value(std::move(r)); });
    if (future.wait_for(120s) != std::future_status::ready) return {false, "", "no result in time", false};
    return future.get();
}

} // namespace

// The steps build on one another and cannot be reordered: the queue installed first is printed to,
// then renamed, must survive the refusals under its new name and is removed last.
TEST(QueueRoad, InstallPrintRenameRemoveAndADeniedInstallation) {
    test::TempHome home;
    const fs::path folder = home.path() / "labels";
    model::PrinterConfig printer;
    printer.id = "road-P1";
    printer.name = "Road Labels";
    printer.location = "Dock 4";
    printer.connectionType = "RawToFile";
    printer.deviceURI = folder.string();
    printer.language = "ZPL";
    printer.resolution = {203, 203};
    model::LabelSizeConfig four;
    four.name = "4 x 6";
    // Sizes are in hundredths of a millimetre: 10160 is 101.6 mm, or 4 in, and 15240 is 6 in.
    four.width = 10160;
    four.height = 15240;
    model::LabelSizeConfig small;
    small.name = "62 x 29";
    small.width = 6200;
    small.height = 2900;
    printer.sizes = {four, small};
    // Written before the server starts, as its command line below carries only the port and says
    // nothing of the printer.
    server::testsupport::writeConfiguration({printer});

    test::TempDir icons;
    PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.running()) << cupsd.errorLog();
    // CUPS_SERVER points the activated helper at the private cupsd, so the machine's own queues
    // stay untouched.
    PrivateSystemBus bus({{"CUPS_SERVER", cupsd.socket()}, {"BREVANTO_HELPER_ICON_FOLDER", (icons.path() / "i").string()}});
    ASSERT_TRUE(bus.running()) << bus.failure();
    ASSERT_TRUE(bus.startPolkit()) << bus.failure();
    ASSERT_TRUE(bus.allow(true));

    test::TestChild server({SERVER_PATH, "--port", "8632"});
    ASSERT_TRUE(server.started()) << server.error();
    // A started process may not be listening yet, so the port is polled for up to 10 s. The loop
    // also ends when time runs out, hence the second check.
    for (int i = 0; i < 400 && !server::testsupport::loopbackPortAnswers(8632); ++i) std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(server::testsupport::loopbackPortAnswers(8632));

    SystemBusHelperConnection helper;
    SystemClock clock;
    ToolsAsNobody localTools;
    PrinterInstaller installer({helper, clock, localTools, {}, {}});

    // The empty string means there is no earlier queue to replace. The space in the printer's name
    // becomes an underscore in the queue's.
    InstallResult r = wait([&](auto done) { installer.installWithCompletion(printer, "", done); });
    EXPECT_EQ(r, (InstallResult{true, "Road_Labels", "Installed printer queue 'Road_Labels'.", true}));
    // The address ends in the printer's id, not its name, so it can stay the same when the printer
    // is renamed.
    EXPECT_NE(cupsd.tool({"lpstat", "-v", "Road_Labels"}).second.find("ipp://localhost:8632/ipp/print/road-P1"),
              std::string::npos);
    const std::string options = cupsd.options("Road_Labels");
    // The choices are in points, 2540 units to 72: 6200 gives 175.7, rounded to 176, and 2900
    // gives 82. The star marks the default, here the first size of the configuration.
    EXPECT_NE(options.find("PageSize/Media Size: Custom.WIDTHxHEIGHT *w288h432 w176h82\n"), std::string::npos) << options;

    const fs::path label = home.path() / "label.pdf";
    ASSERT_TRUE(files::atomicWrite(label, pdf::fixtures::makePDF({pdf::fixtures::PageSpec{288, 432, [](cairo_t* cr, int) {
        pdf::fixtures::drawLines(cr, {"SHIP TO", "Dock 4"}, 14);
        pdf::fixtures::drawBars(cr, 30, 200, 80, {3, 2, 1, 2, 3, 1});
    }}})));
    // Exit status 0 only says that cupsd accepted the job; the label is produced afterwards, so
    // the folder is polled for up to 120 s.
    auto printed = cupsd.tool({"lp", "-d", "Road_Labels", label.string()});
    ASSERT_EQ(printed.first, 0) << printed.second;
    std::string zpl;
    for (int i = 0; i < 1200 && zpl.empty(); ++i) {
        std::error_code ec;
        // The folder may not exist until the first job arrives, and iterating over a missing
        // directory would throw.
        if (fs::is_directory(folder, ec))
            for (const auto& e : fs::directory_iterator(folder))
                if (e.path().extension() == ".zpl") zpl = files::readFile(e.path()).value_or("");
        if (zpl.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(zpl.empty()) << "no job in " << folder << "\n" << cupsd.errorLog();
    // 4 × 6 in at 203 dpi: 812 dots wide, 1218 long.
    EXPECT_NE(zpl.find("^PW812"), std::string::npos) << zpl.substr(0, 200);
    EXPECT_NE(zpl.find("^LL1218"), std::string::npos) << zpl.substr(0, 200);

    // Renamed: installed under the new name, the old queue gone.
    model::PrinterConfig renamed = printer;
    renamed.name = "Road Labels 2";
    r = wait([&](auto done) { installer.installWithCompletion(renamed, "Road_Labels", done); });
    EXPECT_TRUE(r.success) << r.message;
    EXPECT_EQ(cupsd.queues(), std::vector<std::string>{"Road_Labels_2"});

    // polkit says no: the refusal is the answer. Nothing goes around the
    // helper, not even with tools that could change the queues (a user of
    // the lpadmin group; root's tools here).
    ASSERT_TRUE(bus.allow(false));
    model::PrinterConfig other = printer;
    other.id = "road-P2";
    other.name = "Denied";
    // A refusal still names the queue that was asked for, and both installers must give this same
    // answer.
    const InstallResult refused{false, "Denied", "Not allowed: changing the system's printer queues was not authorised.",
                                true};
    r = wait([&](auto done) { installer.installWithCompletion(other, "", done); });
    EXPECT_EQ(r, refused);
    helper::ProcessQueueTools adminTools;
    PrinterInstaller asAdmin({helper, clock, adminTools, {}, {}});
    r = wait([&](auto done) { asAdmin.installWithCompletion(other, "", done); });
    EXPECT_EQ(r, refused);
    r = wait([&](auto done) { asAdmin.uninstall("Road_Labels_2", done); });
    EXPECT_EQ(r, (InstallResult{false, "Road_Labels_2",
                                "Not allowed: changing the system's printer queues was not authorised.", true}));
    // One look covers all three refusals: no queue named Denied was added, and Road_Labels_2 was
    // not removed.
    EXPECT_EQ(cupsd.queues(), std::vector<std::string>{"Road_Labels_2"});

    ASSERT_TRUE(bus.allow(true));
    r = wait([&](auto done) { installer.uninstall("Road_Labels_2", done); });
    EXPECT_EQ(r, (InstallResult{true, "Road_Labels_2", "Removed printer queue 'Road_Labels_2'.", true}));
    EXPECT_TRUE(cupsd.queues().empty());
}
