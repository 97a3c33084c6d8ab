// The e-mail action against a real SMTP server (aiosmtpd on loopback):
// through an account with curl, and without one through the local mail
// system (msmtp standing in for sendmail).
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintServer/actions/PrintActionRunner.h"
#include "BrevantoPrintServer/testsupport/SMTPTestServer.h"
#include "platform/files/Files.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/testing/TempHome.h"
#include "platform/text/DateFormat.h"

using namespace brevanto;
using namespace brevanto::server;
namespace fs = std::filesystem;
using testsupport::SMTPTestServer;

namespace {

// The timing "after" has to fit runAfterPrintActions in send: with "before" the action would be
// left out and nothing would be sent.
model::PrintActionConfig mailAction(std::map<std::string, std::string> parameters) {
    model::PrintActionConfig a;
    a.type = "email";
    a.name = "Mail";
    a.timing = "after";
    a.parameters = std::move(parameters);
    return a;
}

// Holds what an action reads and writes, so a test can look at it after the runner is gone. The
// job is number 7 throughout, in send as in the tests that set names and take issues.
struct EmailAction : ::testing::Test {
    test::TempHome home;
    model::ConfigStore store{{"Brevanto", "BrevantoPrintColour"}, "printers.json"};
    JobActionLog actionLog;
    std::vector<std::string> lines;
    model::PrinterConfig printer;
    const std::string document = pdf::fixtures::blankPDF(288, 432, 2);

    void SetUp() override {
        printer.name = "Shop/Label";
        // The runner uses a configured folder only if it exists. Without this line it would make
        // one elsewhere, and expectNoTemporaryFolder would look in the wrong place.
        fs::create_directory(home.path() / "tmp");
        // As the server program sets it up: English, in this edition's words.
        localisation::Translator::configure(localisation::AppLanguage::english, "colour");
    }
    // The translator's setting belongs to the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override { localisation::Translator::reset(); }
    // The log function and the pointers refer to this fixture, so a runner made from these options
    // must not outlive the test.
    PrintActionOptions options() {
        PrintActionOptions o;
        o.log = [this](const std::string& line) { lines.push_back(line); };
        o.actionLog = &actionLog;
        o.temporaryFolder = home.path() / "tmp";
        o.configStore = &store;
        o.dateLocale = "en_US";
        return o;
    }
    // Stores the account under the id "ACC-1", which an action names in its "account" parameter.
    // It has to be called before send, since the runner loads the accounts while sending.
    void useAccount(int port) {
        model::EmailAccount account;
        account.id = "ACC-1";
        account.name = "Front Desk";
        account.host = "127.0.0.1";
        account.port = port;
        account.security = model::EmailAccount::Security::none;
        account.fromAddress = "labels@shop.example.org";
        model::PrinterConfigDocument doc;
        doc.emailAccounts = {account};
        ASSERT_TRUE(store.save(doc));
    }
    // The runner lives for this one call. It did not make the "tmp" folder, so its destructor
    // leaves that in place and leftovers remain to be seen.
    void send(const model::PrintActionConfig& action, PrintActionOptions o) {
        PrintActionRunner runner(std::move(o));
        printer.actions = {action};
        runner.runAfterPrintActions(printer, document, 7);
    }
    // Compares whole lines, so a line with something added, such as " via Front Desk", does not
    // match.
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    // Nothing of the attachments is left behind.
    void expectNoTemporaryFolder() {
        for (const auto& entry : fs::directory_iterator(home.path() / "tmp"))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
};

} // namespace

TEST(EmailActionText, PlaceholdersAndAttachmentNames) {
    // The job's name is expanded first, so a {printer} in it is filled too.
    EXPECT_EQ(expandPlaceholders("{printer}: {job}", "Invoice {printer}", "Dock", 3, "en_US"), "Dock: Invoice Dock");
    // The expected date comes from the same formatter, so the test checks the replacing, of both
    // occurrences, and not the wording of a date.
    const std::string today =
        text::formatDate(std::chrono::system_clock::now(), text::DateStyle::medium, text::DateStyle::none, "de_DE");
    EXPECT_EQ(expandPlaceholders("{pages} pages, {date} {date}", "", "", 12, "de_DE"), "12 pages, " + today + " " + today);
    EXPECT_EQ(expandPlaceholders("{time}", "", "", 0, "de_DE").size(), 5u); // "14:05"
    // Tokens match by exact case and only when complete, so both stay as they are.
    EXPECT_EQ(expandPlaceholders("{Job} {jo", "x", "y", 0), "{Job} {jo");

    // "/" gives "-" and not "Label", since characters are replaced before the test for an empty
    // name.
    const std::pair<std::string, std::string> names[] = {
        {"Q1/Q2: report.PDF", "Q1-Q2- report.PDF"}, {"", "Label"}, {" \t\r\n", "Label"},
        {"a\\b:c", "a-b-c"}, {"  Invoice 7 \n", "Invoice 7"}, {"/", "-"},
    };
    for (const auto& [in, out] : names) EXPECT_EQ(attachmentBaseName(in), out) << in;
}

TEST_F(EmailAction, DefaultsThroughAnAccountNameTheJobAndAttachThePDF) {
    SMTPTestServer server;
    ASSERT_GT(server.port(), 0);
    useAccount(server.port());
    struct Case {
        std::string jobName;
        std::map<std::string, std::string> parameters;
        std::string subject, body, attachment;
    };
    const Case cases[] = {
        {"Invoice 7", {{"subject", " \n"}, {"body", ""}}, "Shop/Label: Invoice 7", "Printed document attached.",
         "Invoice 7.pdf"},
        {"", {}, "Shop/Label: ", "Printed document attached.", "Label.pdf"},
        {"Q", {{"filename", "Q1/Q2: report.PDF"}, {"subject", "{pages} page(s)"}, {"body", "Für {job}"}},
         "2 page(s)", "Für Q", "Q1-Q2- report.PDF"},
        // As long as an IPP job name may be: too long for a file name.
        {std::string(255, 'n'), {}, "Shop/Label: " + std::string(255, 'n'), "Printed document attached.",
         std::string(255, 'n') + ".pdf"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attachment);
        // A case without a name expects none, though the case before it named the same job. That
        // holds only if the name is gone once the job was sent and its issues were taken.
        if (!c.jobName.empty()) actionLog.setJobName(7, c.jobName);
        auto parameters = c.parameters;
        // The blanks around the list must not reach the log line below, and the two addresses must
        // arrive as two recipients in the envelope.
        parameters["recipient"] = " a@x.org; b@y.org\t";
        parameters["account"] = "ACC-1";
        send(mailAction(parameters), options());
        EXPECT_TRUE(actionLog.takeIssues(7).empty());
        // The server keeps the messages of earlier cases, so `n` is both the number to wait for
        // and the one to read.
        ASSERT_TRUE(server.waitForMessage(++n));
        EXPECT_EQ(server.envelope(n)["rcpt_tos"], json::Json::array({"a@x.org", "b@y.org"}));
        const auto got = server.parsed(n, home.path() / "attachment");
        ASSERT_TRUE(got);
        EXPECT_EQ((*got)["subject"], c.subject);
        EXPECT_EQ((*got)["from_address"], "labels@shop.example.org");
        // An assertion rather than an expectation, because the lines below index both parts.
        ASSERT_EQ((*got)["parts"].size(), 2u) << got->dump();
        EXPECT_EQ((*got)["parts"][0]["text"], c.body);
        // The longest name has 255 + 4 = 259 characters and still arrives whole, since the file on
        // disk has a short fixed name.
        EXPECT_EQ((*got)["parts"][1]["filename"], c.attachment);
        EXPECT_EQ(files::readFile(home.path() / "attachment").value(), document);
        EXPECT_TRUE(logged("[Action] job 7: 'Mail' emailed to a@x.org; b@y.org via Front Desk")) << lines.back();
        expectNoTemporaryFolder();
    }
}

TEST_F(EmailAction, WithoutAnAccountTheLocalMailSystemSendsIt) {
    SMTPTestServer server;
    ASSERT_GT(server.port(), 0);
    // msmtp as the system's sendmail, relaying to the test server.
    const fs::path rc = home.path() / ".msmtprc";
    // The message carries no sender of its own without an account, so the "from" line supplies the
    // one for the envelope.
    std::ofstream(rc) << "defaults\nauth off\ntls off\naccount default\nhost 127.0.0.1\nport " << server.port()
                      << "\nfrom shop@localhost\n";
    // msmtp wants its user configuration closed to others, so the file is set to 0600.
    fs::permissions(rc, fs::perms::owner_read | fs::perms::owner_write);
    auto o = options();
    o.sendmail = "/usr/bin/msmtp";
    // The quotation marks stay in the subject but not in the attachment's name. attachmentBaseName
    // does not touch them, so they go later, on the way into the message.
    actionLog.setJobName(7, "Box \"7\"");
    send(mailAction({{"recipient", "c@z.org"}, {"subject", "Übersicht {job}"}}), o);
    EXPECT_TRUE(actionLog.takeIssues(7).empty());
    ASSERT_TRUE(server.waitForMessage(1));
    EXPECT_EQ(server.envelope(1)["rcpt_tos"], json::Json::array({"c@z.org"}));
    const auto got = server.parsed(1, home.path() / "attachment");
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["subject"], "Übersicht Box \"7\"");
    // Shows that the message is still well formed after its line ends were changed for sendmail.
    EXPECT_EQ((*got)["defects"], json::Json::array());
    ASSERT_EQ((*got)["parts"].size(), 2u);
    EXPECT_EQ((*got)["parts"][0]["text"], "Printed document attached.");
    EXPECT_EQ((*got)["parts"][1]["filename"], "Box 7.pdf");
    EXPECT_EQ(files::readFile(home.path() / "attachment").value(), document);
    // Without an account there is no " via" at the end of the line.
    EXPECT_TRUE(logged("[Action] job 7: 'Mail' emailed to c@z.org"));
    expectNoTemporaryFolder();
}

// Runs one action per case and expects exactly one issue from it. The helper scripts lie in the
// home folder and not in "tmp", where they would count as leftovers.
TEST_F(EmailAction, FailuresAreIssuesOfTheJobInTheirOrderOfChecks) {
    const fs::path failing = home.path() / "sendmail";
    // Reads its whole input before failing, so the writer is not cut off and the text on standard
    // error decides the issue.
    std::ofstream(failing) << "#!/bin/sh\ncat >/dev/null\necho 'sendmail: no relay host' >&2\nexit 75\n";
    fs::permissions(failing, fs::perms::owner_all);
    const fs::path silent = home.path() / "silent";
    // Writes nothing, which leads to the general failure text instead of the program's own.
    std::ofstream(silent) << "#!/bin/sh\nexit 1\n";
    fs::permissions(silent, fs::perms::owner_all);
    struct Case {
        std::map<std::string, std::string> parameters;
        fs::path sendmail;
        std::string issue;
    };
    // The first case names an account too, so the recipient must be checked first. In the second,
    // sendmail would answer "no relay host"; the expected issue shows that a missing account does
    // not fall back to it.
    const Case cases[] = {
        {{{"recipient", " \t"}, {"account", "ACC-1"}}, failing, "email|Mail|No recipient is set."},
        {{{"recipient", "a@x.org"}, {"account", "GONE"}}, failing,
         "email|Mail|The email account chosen for this action no longer exists."},
        {{{"recipient", "a@x.org"}}, home.path() / "no-sendmail", "email|Mail|The sendmail program couldn't send the message."},
        {{{"recipient", "a@x.org"}}, failing, "email|Mail|sendmail: no relay host"},
        {{{"recipient", "a@x.org"}}, silent, "email|Mail|The sendmail program couldn't send the message."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.issue);
        auto o = options();
        o.sendmail = c.sendmail;
        lines.clear();
        send(mailAction(c.parameters), o);
        // Taking the issues also clears them for the next case, as lines.clear() does for the log.
        EXPECT_EQ(actionLog.takeIssues(7), std::vector<std::string>{c.issue});
        // Cuts off kind and action name, since the log line carries just the detail:
        // "email|Mail|No recipient is set." leaves "No recipient is set."
        const std::string detail = c.issue.substr(std::string("email|Mail|").size());
        EXPECT_TRUE(logged("[Action] job 7: 'Mail' email failed — " + detail)) << (lines.empty() ? "" : lines.back());
        expectNoTemporaryFolder();
    }
}
