// The app's markers obeyed by the server program itself.
#include "MonitorTestSupport.h"

#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "platform/testing/TempHome.h"

namespace brevanto::server {
namespace {

using namespace monitortest;
using testsupport::RunningServer;
using testsupport::waitFor;

TEST(CommandMarkerServer, ARetryMarkerResendsAFailedJob) {
    test::TempHome home;
    test::TempDir folders;
    // The printer's folder cannot be made (a file is in the way): the job fails.
    const fs::path blocked = folders.path() / "file";
    ASSERT_TRUE(files::atomicWrite(blocked, "x"));
    model::PrinterConfig printer = fileZPLPrinter("labels", blocked / "out");
    testsupport::writeConfiguration({printer});
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();

    const Reply reply = readReply(postIPP("127.0.0.1", static_cast<std::uint16_t>(server.port()), "/ipp/print/labels",
                                          ippRequest(ipp::operation::printJob, 1, {}, labelPDF())));
    ASSERT_EQ(reply.status, 0) << server.output();
    model::ConfigStore config{{"Brevanto", "BrevantoPrintColour"}, "printers.json"};
    JobHistoryStore history(config.directory());
    ASSERT_TRUE(waitFor([&] {
        const auto records = history.records();
        return !records.empty() && records.front().state == JobRecord::State::failed;
    }, 60s)) << server.output();
    const JobRecord failed = history.records().front();
    EXPECT_EQ(failed.reason, "transmit");
    ASSERT_TRUE(failed.payloadFile);
    const fs::path payload = home.path() / "IPPJobs" / "pending" / *failed.payloadFile;
    const std::string bytes = readAll(payload);
    EXPECT_NE(bytes.find("^XA"), std::string::npos);

    // The user mends the printer's folder and asks for the job again.
    const fs::path printed = folders.path() / "printed";
    printer.deviceURI = printed.string();
    ASSERT_TRUE(config.setPrinters({printer}));
    history.postCommand(JobHistoryStore::Command::retry, failed.id);

    // The printer's file is there from its first byte on (it is written in
    // place, as a folder printer's files are): only the completed record says
    // that its last byte is in.
    ASSERT_TRUE(waitFor([&] {
        const auto r = history.findRecord(failed.id);
        return r && r->state == JobRecord::State::completed;
    }, 60s)) << server.output();
    ASSERT_EQ(filesIn(printed).size(), 1u) << server.output();
    EXPECT_EQ(readAll(printed / filesIn(printed)[0]), bytes);
    const JobRecord done = *history.findRecord(failed.id);
    EXPECT_FALSE(done.payloadFile);
    EXPECT_TRUE(done.reprintFile);
    EXPECT_FALSE(fs::exists(payload));
    EXPECT_TRUE(filesIn(history.commandsFolder()).empty());
    EXPECT_EQ(history.records().size(), 1u);
}

} // namespace
} // namespace brevanto::server
