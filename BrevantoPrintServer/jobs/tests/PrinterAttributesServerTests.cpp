// The printer group as real clients read it from the running server: CUPS's
// ipptool conformance test, and cupsd creating a driverless queue from it.
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "platform/files/Files.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"
#include "shared-model/PrinterConfigDocument.h"

namespace brevanto::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::RunningServer;
using testsupport::cupsdRunning;
using testsupport::limit;
using testsupport::writeConfiguration;

model::PrinterConfig labelPrinter(const std::string& id) {
    model::PrinterConfig p;
    p.id = id;
    p.name = "Shipping Labels";
    p.connectionType = "PDF";
    p.sizes = {model::LabelSizeConfig{"a", "4 x 6", 10160, 15240}, model::LabelSizeConfig{"b", "62 x 29", 6200, 2900}};
    return p;
}

TEST(PrinterAttributesServer, ipptoolPassesTheGetPrinterAttributesTest) {
    test::TempHome home;
    writeConfiguration({labelPrinter("label-ipptool")});
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();

    auto run = process::run({"ipptool", "-T", "20", "-tv", server.uri("label-ipptool"),
                             "/usr/share/cups/ipptool/get-printer-attributes.test"},
                            limit(60s));
    ASSERT_TRUE(run.has_value()) << run.error().message;
    EXPECT_TRUE(run->succeeded()) << run->output << run->errorOutput;
    EXPECT_NE(run->output.find("[PASS]"), std::string::npos) << run->output;
    EXPECT_NE(run->output.find("printer-name (nameWithoutLanguage) = Shipping Labels"), std::string::npos)
        << run->output;
    EXPECT_NE(run->output.find("media-supported (1setOf keyword) = om_w288h432_101.60x152.40mm,om_w176h82_62x29mm"),
              std::string::npos)
        << run->output;
}

TEST(PrinterAttributesServer, cupsdMakesADriverlessQueueWithThePrintersMedia) {
    if (!cupsdRunning()) GTEST_SKIP() << "cupsd is not running (scripts/services starts it)";
    test::TempHome home;
    writeConfiguration({labelPrinter("label-cups")});
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();

    // A queue name of its own, so parallel runs do not meet.
    const std::string queue = "Label-" + std::to_string(::getpid());
    const std::string uri = "ipp://localhost:" + std::to_string(server.port()) + "/ipp/print/label-cups";
    auto added = process::run({"lpadmin", "-p", queue, "-E", "-v", uri, "-m", "everywhere"}, limit(90s));
    ASSERT_TRUE(added.has_value());
    EXPECT_TRUE(added->succeeded()) << added->output << added->errorOutput;

    // cupsd writes the queue's PPD from our attributes in the background, a
    // moment after lpadmin returns: ask until it is there.
    std::expected<process::RunResult, process::SpawnError> options;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do {
        options = process::run({"lpoptions", "-p", queue, "-l"}, limit(30s));
        if (options && options->succeeded() && !options->output.empty()) break;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    process::run({"lpadmin", "-x", queue}, limit(30s));
    ASSERT_TRUE(options.has_value());
    ASSERT_TRUE(options->succeeded()) << options->errorOutput;
    // The media of the printer's two sizes (no margins, so CUPS calls them borderless).
    const auto line = options->output.substr(0, options->output.find('\n'));
    EXPECT_TRUE(line.starts_with("PageSize/Media Size:")) << options->output;
    EXPECT_NE(line.find("4x6.Borderless"), std::string::npos) << options->output;
    EXPECT_NE(line.find("62x29mm.Borderless"), std::string::npos) << options->output;
}

} // namespace
} // namespace brevanto::server
