// A client on the network finds a shared printer by Bonjour and prints to
// it: the server program runs inside a private namespace with its own Avahi,
// and ippfind and ipptool run there too; nothing reaches the real network.
#include "RoadTestSupport.h"

#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "platform/process/Process.h"
#include "platform/testing/MDNSNamespace.h"

namespace brevanto::server {
namespace {

using namespace roadtest;

using testsupport::RunningServer;
using testsupport::limit;

// Searches the whole of output() on each pass, so text printed before the call counts too: wait
// for a line that can't have appeared earlier for another reason. The search comes before the
// deadline check, so even a limit of zero gets one look.
bool waitForOutput(const RunningServer& server, const std::string& text, std::chrono::seconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (server.output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Returns void because the ASSERT macros need it. A failed one leaves only this function, not the
// test that called it.
void writeDocument(const model::PrinterConfigDocument& doc) {
    ASSERT_TRUE(files::createDirectories(files::configurationDirectory()));
    ASSERT_TRUE(files::atomicWrite(files::configurationDirectory() / "printers.json", doc.encode()));
}

TEST(BonjourRoad, aClientFindsTheSharedPrinterByNameAsksForItsAttributesAndPrintsAPDF) {
    test::MDNSNamespace ns;
    ns.setUp("road");
    // A skip or fatal failure inside setUp returns from setUp alone, so the test has to stop
    // itself here.
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
    test::TempHome home;
    test::TempDir folder;
    // The process id sets the name apart from that of a test process running at the same time.
    // ippfind takes the name as a regular expression below, so it holds only letters, digits and
    // spaces, which need no escaping.
    const std::string name = "Bonjour Labels " + std::to_string(::getpid());
    model::PrinterConfigDocument doc;
    doc.bonjourSharingEnabled = true;
    doc.airPrintEnabled = true;
    doc.printers = {fileZPLPrinter("found", folder.path())};
    doc.printers[0].name = name;
    writeDocument(doc);
    const fs::path document = home.path() / "label.pdf";
    ASSERT_TRUE(files::atomicWrite(document, labelPDF()));

    RunningServer server(SERVER_PATH, ns.name());
    ASSERT_GT(server.port(), 0) << server.output();
    ASSERT_TRUE(waitForOutput(server, "[Bonjour] Published " + name + "\n", 20s)) << server.output();
    // Looked for without waiting: the Published line has been seen, so this one must already be
    // there.
    EXPECT_NE(server.output().find("[Bonjour] Publishing " + name + " (AirPrint: on)"), std::string::npos);

    // ippfind resolves the name to the service's URI (the host's .local
    // name, which the namespace's hosts file knows).
    auto found = process::run(ns.inside({"ippfind", "--name", "^" + name + "$", "_ipp._tcp,_universal", "-T", "10"}),
                              limit(60s));
    ASSERT_TRUE(found) << found.error().message;
    // The first line only. Without a newline, find gives npos and substr keeps everything; empty
    // output gives an empty URI, which the next check stops before ipptool is run with it.
    const std::string uri = found->output.substr(0, found->output.find('\n'));
    ASSERT_TRUE(uri.starts_with("ipp://")) << found->output << found->errorOutput;
    // The path ends in the printer's id, "found", not in the name it is shared under.
    EXPECT_TRUE(uri.ends_with(":" + std::to_string(server.port()) + "/ipp/print/found")) << uri;

    auto attributes = process::run(ns.inside({"ipptool", "-V", "2.0", "-T", "20", "-tv", uri,
                                              "/usr/share/cups/ipptool/get-printer-attributes.test"}),
                                   limit(60s));
    ASSERT_TRUE(attributes) << attributes.error().message;
    EXPECT_TRUE(attributes->succeeded()) << attributes->output << attributes->errorOutput;
    EXPECT_NE(attributes->output.find("printer-name (nameWithoutLanguage) = " + name), std::string::npos)
        << attributes->output;

    auto printed = process::run(ns.inside({"ipptool", "-V", "2.0", "-T", "30", "-tv", "-f", document.string(), uri,
                                           "/usr/share/cups/ipptool/print-job.test"}),
                                limit(120s));
    ASSERT_TRUE(printed) << printed.error().message;
    EXPECT_TRUE(printed->succeeded() && printed->output.find("[FAIL]") == std::string::npos)
        << printed->output << printed->errorOutput;
    // The folder started empty and one job was sent, so exactly one file is expected, already
    // there when ipptool returns.
    const auto delivered = filesIn(folder.path());
    ASSERT_EQ(delivered.size(), 1u) << server.output();
    // ^XA opens a ZPL label: the PDF was converted, not passed on as it came.
    EXPECT_NE(readAll(folder.path() / delivered[0]).find("^XA"), std::string::npos);

    // Sharing switched off in the settings reaches the network at the next
    // refresh.
    doc.bonjourSharingEnabled = false;
    // The server keeps running, so it has to pick up the changed file by itself.
    writeDocument(doc);
    EXPECT_TRUE(waitForOutput(server, "[Bonjour] Stopped publishing " + name + "\n", 10s)) << server.output();
}

} // namespace
} // namespace brevanto::server
