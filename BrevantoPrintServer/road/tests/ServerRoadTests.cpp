// The whole road through the server program as real clients drive it:
// CUPS's ipptool job tests, and cupsd printing to a driverless queue made
// for one of our printers (its backend uses Create-Job and Send-Document).
#include "RoadTestSupport.h"

#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "BrevantoPrintServer/road/tests/GhostscriptRaster.h"
#include "BrevantoPrintServer/ipp/tests/TestConnection.h"
#include "BrevantoPrintServer/testsupport/CupsIPP.h"
#include "BrevantoPrintServer/testsupport/IpptoolScripts.h"
#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "BrevantoPrintServer/testsupport/SMTPTestServer.h"
#include "platform/colour/tests/ColourFixtures.h"
#include "platform/graphics/Png.h"
#include "platform/process/Process.h"

namespace brevanto::server {
namespace {

using namespace roadtest;

using testsupport::RunningServer;
using testsupport::cupsdRunning;
using testsupport::limit;
using testsupport::writeConfiguration;

// The trailing slash is needed, because the tests append a script's name to this path by plain
// string concatenation.
constexpr const char* ippToolTests = "/usr/share/cups/ipptool/";

// Control bytes shown as <1B>, for messages about binary jobs.
std::string JobReaderText(std::string_view s) {
    std::string out;
    for (char c : s) {
        // Going through unsigned char matters for bytes from 0x80 up. Where char is signed they
        // would be negative, and the shift further down would then index before the start of the
        // digit table.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) out += c;
        else {
            // Appended a character at a time: g++ 12 -O3 sees a false overlap
            // (-Wrestrict) in the concatenated temporaries.
            out.push_back('<');
            // The high four bits give the first digit and the low four the second, so 0xCE becomes
            // C (12) and E (14) and shows as <CE>.
            out.push_back("0123456789ABCDEF"[u >> 4]);
            out.push_back("0123456789ABCDEF"[u & 15]);
            out.push_back('>');
        }
    }
    return out;
}

// One ipptool run; its whole output.
std::string ipptool(const std::string& uri, const std::string& test, const fs::path& document, bool* passed) {
    // The 30 given to ipptool is its own timeout in seconds for a request, while limit(120s)
    // bounds the whole process, so a script with several requests can't hang the test. The
    // document goes in with -f, and scripts refer to it as $filename.
    auto run = process::run({"ipptool", "-V", "2.0", "-T", "30", "-tv", "-f", document.string(), uri, test},
                            limit(120s));
    *passed = run && run->succeeded() && run->output.find("[FAIL]") == std::string::npos;
    // When ipptool couldn't be run, the error's message takes the place of its output, so a caller
    // that streams the result into a failed check still shows the cause.
    return run ? run->output + run->errorOutput : run.error().message;
}

// Finds the first job id in ipptool's verbose output, or nothing when no reply displayed one. If a
// script shows several jobs, the later ids are ignored.
std::optional<std::int32_t> displayedJobID(const std::string& output) {
    const auto at = output.find("job-id (integer) = ");
    if (at == std::string::npos) return std::nullopt;
    // The searched text "job-id (integer) = " is 19 characters long, so the number begins at
    // offset 19. atoi stops at the first character that isn't a digit, which is why the rest of
    // the output needs no trimming.
    return std::atoi(output.c_str() + at + 19);
}

// A Create-Job that no document follows: the one active job for
// cancel-current-job.test to find.
const std::string createOnlyTest =
    testsupport::ipptoolRequest("Create a job and send nothing", "Create-Job", {"EXPECT job-id"});

// Both printers share one server and go through the same steps: the stock scripts, a look at the
// first job by its URI, then a job that is created and cancelled without ever getting a document.
TEST(ServerRoad, ipptoolJobTestsPassForAFilePrinterAndARawTCPPrinter) {
    test::TempHome home;
    test::TempDir folder;
    LoopbackPrinter device;
    writeConfiguration({fileZPLPrinter("zpl-file", folder.path()), rawTCPPrinter("zpl-tcp", device.address())});
    const fs::path document = home.path() / "label.pdf";
    ASSERT_TRUE(files::atomicWrite(document, labelPDF()));
    const fs::path createOnly = home.path() / "create-only.test";
    ASSERT_TRUE(files::atomicWrite(createOnly, createOnlyTest));
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();

    struct Printer {
        std::string id;
        // Hides how a delivery is counted, so one loop serves both kinds of printer: files in the
        // folder for one, jobs received over the socket for the other.
        std::function<std::size_t()> delivered;
    };
    // The lambdas hold references to the folder and the loopback printer. Both are declared
    // earlier in the test and so outlive this list.
    const std::vector<Printer> printers = {
        {"zpl-file", [&] { return filesIn(folder.path()).size(); }},
        {"zpl-tcp", [&] { return device.jobs().size(); }},
    };
    for (const auto& printer : printers) {
        SCOPED_TRACE(printer.id);
        const std::string uri = server.uri(printer.id);
        // Deliveries are compared with this starting count and not with a fixed total, so the
        // checks hold whatever the printer had received before.
        const std::size_t before = printer.delivered();
        bool passed = false;
        std::string out;
        std::optional<std::int32_t> printedJob;
        // The first three scripts each send a document and get-jobs.test only lists, which is why
        // the count below rises by three and not four. The listing runs last so that there are
        // jobs to list.
        for (const char* test : {"print-job.test", "print-job-and-wait.test", "create-job.test", "get-jobs.test"}) {
            out = ipptool(uri, std::string(ippToolTests) + test, document, &passed);
            EXPECT_TRUE(passed) << test << "\n" << out;
            // The id kept is the first one displayed, and the later scripts don't replace it. It
            // is the job that get-job-attributes.test asks about further down.
            if (!printedJob) printedJob = displayedJobID(out);
        }
        ASSERT_TRUE(printedJob);
        // ipptool returning doesn't prove that the test's end of the socket has already counted
        // the job, so the raw printer is waited for. The wait's result isn't checked here, as the
        // comparison that follows reports a shortfall.
        if (printer.id == "zpl-tcp") device.waitForJobs(before + 3);
        EXPECT_EQ(printer.delivered(), before + 3) << "print-job, print-job-and-wait and create-job each print";

        // get-job-attributes.test names the job by its URI.
        const std::string jobURI = "ipp://127.0.0.1:" + std::to_string(server.port()) + "/jobs/" + std::to_string(*printedJob);
        out = ipptool(jobURI, std::string(ippToolTests) + "get-job-attributes.test", document, &passed);
        EXPECT_TRUE(passed) << out;
        EXPECT_NE(out.find("job-state (enum) = completed"), std::string::npos) << out;

        // cancel-current-job.test finds exactly one active job and cancels it.
        out = ipptool(uri, createOnly.string(), document, &passed);
        ASSERT_TRUE(passed) << out;
        // This id identifies the job without a document, so that the request after the
        // cancellation can ask for exactly that job.
        const auto waiting = displayedJobID(out);
        ASSERT_TRUE(waiting);
        out = ipptool(uri, std::string(ippToolTests) + "cancel-current-job.test", document, &passed);
        EXPECT_TRUE(passed) << out;
        // The state is asked for with a request built by the test itself, so the proof of the
        // cancellation doesn't depend on what cancel-current-job.test accepts as a pass.
        const Reply after = readReply(postIPP("127.0.0.1", static_cast<std::uint16_t>(server.port()), "/ipp/print/" + printer.id,
                                              ippRequest(ipp::operation::getJobAttributes, 1, [&](ipp::IPPWriter& w) {
                                                  w.appendInteger("job-id", *waiting);
                                              })));
        // In IPP's job-state numbering 7 is canceled, as 9 is completed. The delivery count must
        // also stay at three more than before, since a job without a document has nothing to
        // print.
        EXPECT_EQ(after.jobState(), 7);
        EXPECT_EQ(printer.delivered(), before + 3);
    }
    // Finding ^XA, the start of a ZPL label, in what the socket received shows that the PDF was
    // converted and not passed through.
    for (const auto& job : device.jobs()) EXPECT_NE(job.find("^XA"), std::string::npos);
    EXPECT_NE(server.output().find(" cancelled by the sender"), std::string::npos) << server.output();
}

// A Print-Job of the label from this host; the job id of the reply.
std::optional<std::int32_t> printLabel(const RunningServer& server, const std::string& printerID) {
    const Reply r = readReply(postIPP("127.0.0.1", static_cast<std::uint16_t>(server.port()), "/ipp/print/" + printerID,
                                      ippRequest(ipp::operation::printJob, 1, {}, labelPDF())));
    return r.jobID();
}

// Three servers run one after the other on the same temporary home. The inner scopes destroy the
// first two before the next one starts, so whatever keeps the ids apart has to come through the
// restart.
TEST(ServerRoad, jobIdsAreNeverIssuedTwiceAcrossARestart) {
    test::TempHome home;
    test::TempDir folder;
    writeConfiguration({fileZPLPrinter("zpl-file", folder.path())});
    // The highest id seen so far. Starting at 0 also makes the first check demand a positive id,
    // and every later id must be greater than all before it, not merely different from them.
    std::int32_t highest = 0;
    {
        RunningServer first(SERVER_PATH);
        ASSERT_GT(first.port(), 0) << first.output();
        // More jobs than seconds pass before the restart.
        for (int i = 0; i < 6; ++i) {
            const auto id = printLabel(first, "zpl-file");
            ASSERT_TRUE(id);
            EXPECT_GT(*id, highest);
            highest = *id;
        }
    }
    {
        RunningServer second(SERVER_PATH);
        ASSERT_GT(second.port(), 0) << second.output();
        const auto id = printLabel(second, "zpl-file");
        ASSERT_TRUE(id);
        EXPECT_GT(*id, highest) << "the spool still holds job-" << highest;
        highest = *id;
    }
    // A held job of an earlier run, far above the clock.
    model::ConfigStore config({"Brevanto", "BrevantoPrintColour"}, "printers.json");
    model::HeldJob held;
    // The gap of 1000 makes the held job decide the outcome. If the highest id issued were 5000,
    // the held job would have 6000, and the third server's first id must then be 6001 or more.
    held.ippJobID = highest + 1000;
    held.jobName = "waiting for approval";
    held.ip = "198.51.100.7";
    held.printerID = "zpl-file";
    held.documentFile = held.id + ".doc";
    // The held job has to be on disk before the third server starts, because that server must take
    // account of it when it issues its first id.
    ASSERT_TRUE(config.saveHeldJob(held, labelPDF()));
    RunningServer third(SERVER_PATH);
    ASSERT_GT(third.port(), 0) << third.output();
    const auto id = printLabel(third, "zpl-file");
    ASSERT_TRUE(id);
    EXPECT_GT(*id, highest + 1000);
    // Every job wrote its own command file.
    std::size_t commandFiles = 0;
    for (const auto& name : filesIn(fs::path(home.path()) / "IPPJobs")) commandFiles += name.ends_with(".zpl");
    // Six jobs from the first server and one each from the second and third make eight. The held
    // job was stored but not printed, so it adds no command file.
    EXPECT_EQ(commandFiles, 8u);
}

// A request in `language` that the server must refuse with `status`, its
// reply's status-message `message` (a /regular expression/ as ipptool reads
// one) in the natural language `answered`.
std::string refusedIn(std::string_view language, std::string_view operation, std::initializer_list<std::string_view> lines,
                      std::string_view status, std::string_view answered, std::string_view message) {
    // Writes one ipptool request block. The dollar names are left for ipptool to fill in, which
    // lets the same text serve any printer and user.
    std::string s = "{\n\tNAME \"" + std::string(operation) + " in " + std::string(language) + "\"\n\tOPERATION " +
                    std::string(operation) +
                    "\n\tGROUP operation-attributes-tag\n\tATTR charset attributes-charset utf-8\n"
                    "\tATTR language attributes-natural-language " + std::string(language) +
                    "\n\tATTR uri printer-uri $uri\n\tATTR name requesting-user-name $user\n";
    // The extra lines come after the operation group's own attributes and before STATUS, so the
    // ATTR lines among them belong to the operation group.
    for (std::string_view line : lines) s += "\t" + std::string(line) + "\n";
    return s + "\tSTATUS " + std::string(status) +
           "\n\tEXPECT attributes-natural-language OF-TYPE naturalLanguage WITH-VALUE \"" + std::string(answered) +
           "\"\n\tEXPECT status-message OF-TYPE text WITH-VALUE \"" + std::string(message) + "\"\n}\n";
}

// A client reads the server's refusals in the language its request names
// where the server has a translation, else in English, and the reply's
// attributes-natural-language says which: a job that isn't there, and a
// document for a job that is done.
TEST(ServerRoad, statusMessagesReadInTheRequestsLanguage) {
    test::TempHome home;
    test::TempDir folder;
    writeConfiguration({fileZPLPrinter("zpl-file", folder.path())});
    const fs::path document = home.path() / "label.pdf";
    ASSERT_TRUE(files::atomicWrite(document, labelPDF()));
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();

    // One language and what it must lead to: the tag sent in the request, the tag expected back,
    // the exact text for the unknown job, and a pattern for the finished job, whose number isn't
    // known beforehand.
    struct Case {
        const char* requested;
        const char* answered;
        const char* noJob;
        const char* notWaiting;
    };
    // The rows cover an exact match (de, en), a regional tag answered by its base language (de-at
    // by de, fr-ca by fr), and a language without a translation (tlh), which falls back to en.
    const Case cases[] = {
        {"de", "de", "Es gibt keinen Auftrag 4711.", "/^Auftrag [0-9]+ wartet nicht auf Dokumente\\.$/"},
        {"de-at", "de", "Es gibt keinen Auftrag 4711.", "/^Auftrag [0-9]+ wartet nicht auf Dokumente\\.$/"},
        {"fr-ca", "fr", "Il n’existe aucune tâche 4711.", "/^La tâche [0-9]+ n’attend pas de documents\\.$/"},
        {"en", "en", "There is no job 4711.", "/^Job [0-9]+ is not waiting for documents\\.$/"},
        {"tlh", "en", "There is no job 4711.", "/^Job [0-9]+ is not waiting for documents\\.$/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        // The three requests depend on their order. The Cancel-Job names a job that must not
        // exist, the Print-Job creates one and leaves its id in ipptool's $job-id, and the
        // Send-Document then offers that finished job another document. With 4711 as the unknown
        // number, none of the jobs printed here may receive that id.
        const std::string script =
            refusedIn(c.requested, "Cancel-Job", {"ATTR integer job-id 4711"}, "client-error-not-found", c.answered,
                      c.noJob) +
            testsupport::ipptoolRequest("Print-Job", "Print-Job",
                                        {"ATTR mimeMediaType document-format $filetype", "FILE $filename",
                                         "EXPECT job-id"}) +
            refusedIn(c.requested, "Send-Document",
                      {"ATTR integer job-id $job-id", "ATTR mimeMediaType document-format $filetype",
                       "ATTR boolean last-document true", "FILE $filename"},
                      "client-error-not-possible", c.answered, c.notWaiting);
        // The language tag is part of the file name, as in refused-de-at.test, so each case keeps
        // its own script in the shared home folder.
        const fs::path test = home.path() / (std::string("refused-") + c.requested + ".test");
        ASSERT_TRUE(files::atomicWrite(test, script));
        bool passed = false;
        const std::string out = ipptool(server.uri("zpl-file"), test.string(), document, &passed);
        EXPECT_TRUE(passed) << out;
    }
}

// Jobs as ipptool sends them with the names a client gives: a Print-Job's
// job-name, a Create-Job's job-name, a Send-Document's document-name when
// the Create-Job gave none, and no name at all. Each job's Get-Job-Attributes
// must answer with its name.
std::string namedJobsTest() {
    // Builds the Send-Document that completes the Create-Job just before it: $job-id is the id
    // from the latest reply, and last-document true tells the server that nothing more follows.
    auto document = [](std::string_view documentName) {
        const std::string name = "ATTR name document-name \"" + std::string(documentName) + "\"";
        return testsupport::ipptoolRequest("Send-Document", "Send-Document",
                                           {"ATTR integer job-id $job-id", name,
                                            "ATTR mimeMediaType document-format $filetype",
                                            "ATTR boolean last-document true", "FILE $filename"});
    };
    // Each name check looks at the job made just before it, so a check must stay directly behind
    // its job. The second job has both names, and its job-name must win over the document-name.
    // The third has only the document-name and takes that. The last has neither and must get a
    // generated name with a UTC time, where the doubled dollar stands for a single one in
    // ipptool's syntax.
    return testsupport::ipptoolNamedPrintJob("Order 55850 – parcel 2/2") +
           testsupport::ipptoolJobNameIs("Order 55850 – parcel 2/2") +
           testsupport::ipptoolRequest("Create-Job with a job-name", "Create-Job",
                                       {"ATTR name job-name \"<b>Box 3</b> & more\"", "EXPECT job-id"}) +
           document("not the job's name.pdf") + testsupport::ipptoolJobNameIs("<b>Box 3</b> & more") +
           testsupport::ipptoolRequest("Create-Job without a name", "Create-Job", {"EXPECT job-id"}) +
           document("invoice 7.pdf") + testsupport::ipptoolJobNameIs("invoice 7.pdf") +
           testsupport::ipptoolRequest("Print-Job without a name", "Print-Job",
                                       {"ATTR mimeMediaType document-format $filetype", "FILE $filename",
                                        "EXPECT job-id"}) +
           testsupport::ipptoolJobNameIs("/^Print Job [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} [+]0000$$/");
}

TEST(ServerRoad, theClientsJobNameIsTheJobsAndItsRecordsName) {
    test::TempHome home;
    test::TempDir folder;
    writeConfiguration({fileZPLPrinter("zpl-file", folder.path())});
    const fs::path document = home.path() / "label.pdf";
    ASSERT_TRUE(files::atomicWrite(document, labelPDF()));
    const fs::path named = home.path() / "named-jobs.test";
    ASSERT_TRUE(files::atomicWrite(named, namedJobsTest()));
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();

    bool passed = false;
    const std::string out = ipptool(server.uri("zpl-file"), named.string(), document, &passed);
    EXPECT_TRUE(passed) << out;
    // The script makes four jobs, two by Print-Job and two by Create-Job with a Send-Document, and
    // each must leave one file.
    EXPECT_EQ(filesIn(folder.path()).size(), 4u) << server.output();

    // A multiset compares without relying on the order of the records, yet still notices a name
    // recorded twice, which a plain set would hide.
    std::multiset<std::string> names;
    for (const auto& record : JobHistoryStore(files::configurationDirectory()).records()) {
        EXPECT_EQ(record.state, JobRecord::State::completed) << record.name << ": " << record.message;
        // A generated name contains the time of printing, so it is reduced to a fixed text before
        // the comparison. For example, "Print Job 2031-05-04 10:00:00 +0000" starts with "Print
        // Job 2" and is counted as "Print Job …".
        names.insert(record.name.starts_with("Print Job 2") ? "Print Job …" : record.name);
    }
    EXPECT_EQ(names, (std::multiset<std::string>{"Order 55850 – parcel 2/2", "<b>Box 3</b> & more", "invoice 7.pdf",
                                                 "Print Job …"}));
}

using namespace std::string_literals;

// A 4 × 6 in page at 203 dpi (812 × 1218 dots), as each language starts it.
struct LanguageCase {
    const char* language;
    // Serves as the suffix of the command files, the name of the printer's folder and the tail of
    // both printer ids. It must differ from row to row, or two languages would share a folder and
    // the count of delivered copies would be wrong.
    const char* extension;
    // A std::string and not a C string, because several of these beginnings contain zero bytes, at
    // which a C string would end.
    std::string start;
    const char* model = nullptr; // the configuration's own when not given
};

const std::vector<LanguageCase>& oneColourLanguages() {
    // Rows with a zero byte inside a literal need the s suffix, or the text would be cut there.
    // Literals such as "\x1B" "AY" are split because a hex escape takes in every hex digit that
    // follows, so an A right behind it would become part of the number. The 102 that recurs is the
    // row length in bytes: 812 dots / 8 = 101.5, rounded up. In the DYMO row, 04 DB is 1243, which
    // is 1218 + 25.
    static const std::vector<LanguageCase> cases = {
        {"EPL", "epl", "\nN\r\nZT\r\nD0\r\nGW0,0,102,1218,"},
        {"EZPL", "ezpl", "^Q152,3\n^W102\n^H0\n^AT\n^C1\n^P1\n^L\nW0,0,0,102,1218\n"},
        {"TSPL", "tspl", "SIZE 101.6 mm, 152.4 mm\r\nGAP 3.0 mm, 0.0 mm\r\n"},
        {"TPCL", "tpcl", "\x1B" "AY;+00,1\n\0\x1B" "D1554,1016,1524\n\0"s},
        {"CPCL", "cpcl", "! 0 203 203 1218 1\r\nEG 102 1218 0 0 "},
        {"SBPL", "sbpl", "\x1B" "A\x1B#E0\x1BV0\x1BH0\x1BGH1021218"},
        {"SLCS", "slcs", "\x1B@\r\nSW812\r\nSL1218\r\nSD0\r\nGW0,0,102,1218,"},
        // Brother's 102 × 153 mm die-cut label, its stated width and length.
        {"Brother", "brother", std::string(400, '\0') + "\x1B@\x1Bia\x01\x1BiS\x1Biz\xCE\x0B\x66\x99", "QL-820NWB"},
        // A classic LabelWriter: 1218 rows + 25 dot lines of feed, 102 bytes a row.
        {"DYMO", "dymo", std::string(100, '\x1B') + "\x1B@\x1BQ\0\0\x1B" "B\0\x1BL\x04\xDB\x1B" "D\x66"s, "LabelWriter 4XL"},
        {"DPL", "dpl", "\x01" "D\x02IDPBP0\r\x0A\x05\x01\x01"},
        {"CAB", "cab", "m m\nd PCX;BP0\n<BASE64>\nCgUBAQAA"},
        {"Direct Protocol", "directprotocol",
         "SETUP \"MEDIA,CONTRAST,+0%\"\rSETUP \"MEDIA,PAPER TYPE,DIRECT THERMAL\"\r"
         "SETUP \"MEDIA,MEDIA TYPE,LABEL (w GAPS)\"\rSETUP \"MEDIA,MEDIA SIZE,XSTART,0\"\r"
         "SETUP \"MEDIA,MEDIA SIZE,WIDTH,812\"\rSETUP \"MEDIA,MEDIA SIZE,LENGTH,1242\"\rIMAGE LOAD \"BP0.1\","},
        {"Fingerprint", "fingerprint",
         "'Brevanto Print:1.0:DP\r\nINPUT OFF\r\nVERBOFF\r\nINPUT ON\r\nSYSVAR(48) = 0\r\nERROR 15,\"FONT NOT FOUND\"\r\n"},
        {"IPL", "ipl", std::string(64, '\0') + "\x02R\x03\x02\x1B" "C0\x03\x02\x0F" "d-10\x03\x02\x0FW812\x03\x02\x0FL1218\x03"},
        {"Monarch", "monarch", "{C}{G1,0,0,0,0|;"},
        {"Brady", "brady", "\x1B\x1B\0\x1BX\0\x1BM\x02\0"s},
        {"ESC/POS", "escpos", "\x1B@\x1Dv0\0\x66\0\xC2\x04"s},
        {"ESC/POS (ESC *)", "escposesc", "\x1B@\x1B" "3\x08\x1B*\x01\xF8\x01"},
        {"Star Line", "starline", "\x1B*rR\x1B*rA\x1B*rP0\0b\x66\0"s},
    };
    return cases;
}

// Every language gets two printers, one writing to a folder and one to a socket, and all of them
// are served by a single server. The same label goes to each, so the two ways of delivery can be
// compared byte for byte.
TEST(ServerRoad, eachOneColourLanguageReachesItsFileAndItsSocketInItsOwnCommands) {
    test::TempHome home;
    test::TempDir folder;
    std::vector<model::PrinterConfig> printers;
    // Held by pointer so that the vector can grow without moving a loopback printer that is
    // already listening and whose address is already in a configuration.
    std::vector<std::unique_ptr<LoopbackPrinter>> devices;
    for (const auto& c : oneColourLanguages()) {
        // The ZPL printer serves as a template whose language, and where given its model, is
        // replaced. That is why the test later checks that no ^XA is left in the output.
        auto file = fileZPLPrinter(std::string("file-") + c.extension, folder.path() / c.extension);
        file.language = c.language;
        if (c.model) file.model = c.model;
        printers.push_back(file);
        devices.push_back(std::make_unique<LoopbackPrinter>());
        auto socket = rawTCPPrinter(std::string("tcp-") + c.extension, devices.back()->address());
        socket.language = c.language;
        if (c.model) socket.model = c.model;
        printers.push_back(socket);
    }
    writeConfiguration(printers);
    const fs::path document = home.path() / "label.pdf";
    ASSERT_TRUE(files::atomicWrite(document, labelPDF()));
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();

    // The index links a language to its loopback printer, since the devices were added in the
    // order of the cases.
    for (std::size_t i = 0; i < oneColourLanguages().size(); ++i) {
        const auto& c = oneColourLanguages()[i];
        SCOPED_TRACE(c.language);
        for (const std::string& id : {std::string("file-") + c.extension, std::string("tcp-") + c.extension}) {
            bool passed = false;
            const std::string out = ipptool(server.uri(id), std::string(ippToolTests) + "print-job.test", document, &passed);
            EXPECT_TRUE(passed) << id << "\n" << out;
        }
        // The job store's command file, the printer's folder and the socket
        // each got the same bytes, in the printer's language.
        std::vector<std::string> delivered;
        for (const auto& name : filesIn(folder.path() / c.extension)) {
            EXPECT_TRUE(name.ends_with(std::string(".") + c.extension)) << name;
            delivered.push_back(readAll(folder.path() / c.extension / name));
        }
        // The socket's bytes may arrive after ipptool has returned, so they are waited for.
        // Without the assertion, front() on an empty list would be undefined.
        ASSERT_TRUE(devices[i]->waitForJobs(1)) << server.output();
        delivered.push_back(devices[i]->jobs().front());
        for (const auto& entry : fs::directory_iterator(home.path() / "IPPJobs"))
            if (entry.path().extension() == std::string(".") + c.extension) delivered.push_back(readAll(entry.path()));
        // One file in the printer's folder, one job over the socket, and one command file in the
        // job store for each of the two printers make four copies.
        ASSERT_EQ(delivered.size(), 4u) << "the printer's file, the socket's bytes and two command files";
        for (const auto& bytes : delivered) {
            // The comparison covers just the known beginning of the job. On a failure the first 60
            // bytes are shown with control bytes made readable, as the rest is mostly page data.
            EXPECT_TRUE(bytes.starts_with(c.start)) << JobReaderText(bytes.substr(0, 60));
            EXPECT_EQ(bytes.find("^XA"), std::string::npos);
            EXPECT_EQ(bytes, delivered.front());
        }
    }

    JobHistoryStore history(files::configurationDirectory());
    const auto records = history.records();
    // Each configured printer received exactly one job, so the history must hold as many records
    // as there are printers, two for each language.
    EXPECT_EQ(records.size(), printers.size());
    for (const auto& record : records)
        EXPECT_EQ(record.state, JobRecord::State::completed) << record.printerID << ": " << record.message;
}

TEST(ServerRoad, anAppleRasterJobPrintsItsPageOnAZPLPrinter) {
    test::TempHome home;
    test::TempDir folder;
    writeConfiguration({fileZPLPrinter("zpl", folder.path())});
    // 2 × 1 inch at the printer's 203 dpi: the top half black, the bottom white.
    const fs::path document = home.path() / "label.urf";
    // The page is 144 × 72 points, which gives 406 × 203 dots at 203 dpi. PostScript measures from
    // the bottom left, so the rectangle that starts at y = 36 is the top half.
    const std::string urf = gstest::appleRaster(home.path(), R"(%!PS
<< /PageSize [144 72] >> setpagedevice
0 setgray 0 36 144 36 rectfill
showpage
)", 203, false, "label.urf");
    // The length of 8 is given because the signature ends in a zero byte, which a plain literal
    // would drop. The check stops the test here if Ghostscript didn't produce a raster.
    ASSERT_TRUE(urf.starts_with(std::string("UNIRAST\0", 8)));
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();
    bool passed = false;
    const std::string out = ipptool(server.uri("zpl"), std::string(ippToolTests) + "print-job.test", document, &passed);
    ASSERT_TRUE(passed) << out;
    EXPECT_NE(out.find("image/urf"), std::string::npos) << "ipptool sent it as Apple Raster";

    const auto names = filesIn(folder.path());
    ASSERT_EQ(names.size(), 1u) << server.output();
    const std::string zpl = readAll(folder.path() / names[0]);
    // ^GFA,total,total,bytes a row, then the rows in hex, 1 bits black.
    const auto at = zpl.find("^GFA,");
    ASSERT_NE(at, std::string::npos) << zpl.substr(0, 80);
    std::size_t total = 0, perRow = 0;
    // The second number is read and skipped by %*u, which sscanf doesn't count, so two is the full
    // result.
    ASSERT_EQ(std::sscanf(zpl.c_str() + at, "^GFA,%zu,%*u,%zu,", &total, &perRow), 2);
    // The search starts behind "^GFA," and passes three commas, ending on the first hex digit. In
    // "^GFA,10353,10353,51,FF…" it skips both totals and the row length and lands on the first F.
    const std::size_t hex = zpl.find(',', zpl.find(',', zpl.find(',', at + 5) + 1) + 1) + 1;
    // 406 dots need 50.75 bytes, so a row takes 51 bytes, or 408 bits. The two bits left over must
    // be white, or the count of 406 dark dots in a full row would not come out.
    ASSERT_EQ(perRow, 51u) << "406 dots wide";
    ASSERT_EQ(total / perRow, 203u) << "203 rows";
    auto dark = [&](std::size_t row) { // black dots of one row
        int n = 0;
        for (std::size_t i = 0; i < perRow * 2; ++i) {
            // Two hex digits make a byte, so a row is 102 digits long and row 1 starts 102
            // characters after row 0. The conversion expects upper-case digits: F gives 15, which
            // is four black dots.
            const char c = zpl[hex + row * perRow * 2 + i];
            const int v = c <= '9' ? c - '0' : c - 'A' + 10;
            n += __builtin_popcount(static_cast<unsigned>(v));
        }
        return n;
    };
    for (std::size_t row = 0; row < 203; ++row) {
        // The edge between black and white falls at row 101.5, so rows 100 to 103 are left
        // unchecked to allow for how the edge is rounded.
        if (row < 100) {
            EXPECT_EQ(dark(row), 406) << "row " << row;
        } else if (row > 103) {
            EXPECT_EQ(dark(row), 0) << "row " << row;
        }
    }
}

// Four pages each of one noisy sRGB line 16,000 pixels wide, repeated 6,144
// times, at 300 dpi: 4.6 MB claiming 1.2 GB of pixels, 53 × 20 inches a page.
std::string noisyWidePages() {
    // Appends a number with its highest byte first, the byte order of Apple Raster. 300 becomes 00
    // 00 01 2C.
    auto put32 = [](std::string& s, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    constexpr std::uint32_t width = 16000, height = 6144;
    std::string urf("UNIRAST\0", 8);
    put32(urf, 4);
    // The fixed seed gives the same bytes on every run, so the document's size and the decoding
    // work don't vary.
    std::mt19937 random(62);
    for (int page = 0; page < 4; ++page) {
        // A page header is 32 bytes: this one, 11 zeros, the width, height and resolution at 4
        // bytes each, and 8 more zeros. Any change to these pieces must keep that total, or the
        // decoder would read pixel data as header.
        urf.push_back(24);
        urf += std::string(11, '\0');
        put32(urf, width);
        put32(urf, height);
        put32(urf, 300);
        urf += std::string(8, '\0');
        std::string line;
        // The width must be a multiple of 128 for the runs to fill the line exactly. 16,000 pixels
        // make 125 runs of 1 + 384 bytes, which is 48,125 bytes a line.
        for (std::uint32_t x = 0; x < width; x += 128) { // literal runs of 128 pixels
            // A literal run of n pixels is announced by the byte 257 - n, so 128 pixels give 129.
            line.push_back(static_cast<char>(257 - 128));
            for (int i = 0; i < 128 * 3; ++i) line.push_back(static_cast<char>(random()));
        }
        // The leading byte holds the number of repeats after the first line, so 255 stands for 256
        // rows. 24 such blocks fill the 6,144 rows, about 1.16 MB a page.
        for (std::uint32_t row = 0; row < height; row += 256) urf += char(255) + line;
    }
    return urf;
}

// Marked as possibly unused because its one caller is compiled out under the address sanitizer,
// and the compiler would otherwise warn.
[[maybe_unused]] std::int64_t peakResidentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6));
    // Reached when the process is gone or its status has no such line. The caller requires a value
    // above zero, so a failed reading can't pass as a very small peak.
    return -1;
}

// The page a document claims is not what the job holds: decoded into the
// printer's 203 dpi and its largest page (4 × 6 inches and an inch to
// spare), the server's memory peaks far below the document's gigabyte.
TEST(ServerRoad, anAppleRasterDocumentOfHugePagesTakesThePrintersPageOfMemory) {
    test::TempHome home;
    test::TempDir folder;
    writeConfiguration({fileZPLPrinter("zpl", folder.path())});
    const std::string urf = noisyWidePages();
    ASSERT_GT(urf.size(), 4'600'000u);
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();
    // In IPP 9 is completed, and the reply itself must carry that state. That is why the folder
    // can be read afterwards without waiting.
    const Reply r = readReply(postIPP("127.0.0.1", static_cast<std::uint16_t>(server.port()), "/ipp/print/zpl",
                                      ippRequest(ipp::operation::printJob, 1, {}, urf)));
    EXPECT_EQ(r.jobState(), 9) << server.output();
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizers' shadow memory is no measure of the server's own.
    const std::int64_t peak = peakResidentKiB(server.pid());
    EXPECT_GT(peak, 0);
    // A single page decoded in full would take 16,000 × 6,144 × 3 bytes, about 281 MiB, so the
    // limit of 256 MiB is broken even by a server that holds just one whole page at a time.
    EXPECT_LT(peak, 256 * 1024) << "KiB at the server's peak";
#endif
    const auto names = filesIn(folder.path());
    ASSERT_EQ(names.size(), 1u) << server.output();
    const std::string zpl = readAll(folder.path() / names[0]);
    // Four labels of 5 × 7 inches at 203 dpi: 1,015 dots (127 bytes) by 1,421.
    std::size_t labels = 0;
    // Starting again one character past the last match finds every label in turn. The sizes follow
    // from 5 × 203 = 1,015 dots, which round up to 127 bytes, and 7 × 203 = 1,421 rows.
    for (std::size_t at = zpl.find("^GFA,"); at != std::string::npos; at = zpl.find("^GFA,", at + 1)) {
        std::size_t total = 0, perRow = 0;
        ASSERT_EQ(std::sscanf(zpl.c_str() + at, "^GFA,%zu,%*u,%zu,", &total, &perRow), 2);
        EXPECT_EQ(perRow, 127u);
        EXPECT_EQ(total / perRow, 1421u);
        ++labels;
    }
    EXPECT_EQ(labels, 4u);
}

// The PNG an ESC/Label job uploads for its page.
std::optional<graphics::Image> uploadedPage(const std::string& job) {
    const std::string marker = "~DYR:BPLABEL.PNG,B,P,";
    const std::size_t at = job.find(marker);
    if (at == std::string::npos) return std::nullopt;
    // The size in decimal digits stands between the marker and the double comma, and the PNG
    // follows directly. In "~DYR:BPLABEL.PNG,B,P,5120,," the image is the next 5,120 bytes.
    const std::size_t comma = job.find(",,", at + marker.size());
    const std::size_t size = std::stoul(job.substr(at + marker.size(), comma - at - marker.size()));
    // A job that ends before the stated size gives no image. Without this check the span below
    // would reach past the end of the string.
    if (comma + 2 + size > job.size()) return std::nullopt;
    // The stated size decides where the image ends. Searching for an end mark wouldn't work,
    // because PNG data can contain any byte.
    return graphics::decodePNG(std::span(reinterpret_cast<const std::uint8_t*>(job.data()) + comma + 2, size));
}

TEST(ServerRoad, anAppleRasterJobPrintsInTheColoursOfTheESCLabelPrintersProfile) {
    test::TempHome home;
    test::TempDir folder;
    // Both printers come from this one function and differ in id, folder and profile, so a
    // difference in the outcome is due to the profile.
    auto printer = [&](const std::string& id, const fs::path& profile) {
        auto p = fileZPLPrinter(id, folder.path() / id);
        p.language = "ESC/Label";
        p.model = "CW-C4000";
        p.resolution = {300, 300};
        p.colourProfile = profile.string();
        p.colourIntent = "Relative Colorimetric";
        // The quality asks for the printer's own correction V, but with a profile in use the job
        // must carry D instead, or colours would be corrected twice. The media type M1 has nothing
        // to do with matching and must still reach the job.
        p.colourQuality = R"({"mediaType": "M1", "correction": "V"})";
        return p;
    };
    writeConfiguration({printer("rgb", colourtest::adobeRGB), printer("cmyk", colourtest::ghostscriptCMYK)});
    // 1 × 0.5 inch at 300 dpi: a blue-green left half, a red right half.
    const std::string program = R"(%!PS
<< /PageSize [72 36] >> setpagedevice
0.2 0.6 0.8 setrgbcolor 0 0 36 36 rectfill
0.9 0.1 0.1 setrgbcolor 36 0 36 36 rectfill
showpage
)";
    const fs::path document = home.path() / "label.urf";
    const std::string urf = gstest::appleRaster(home.path(), program, 300, true, "label.urf");
    ASSERT_TRUE(urf.starts_with(std::string("UNIRAST\0", 8)));
    // The same page as plain sRGB pixels: what the raster carries.
    const std::string ppm = gstest::ghostscript(home.path(), program, "ppmraw", 300, {}, "label.ppm");
    ASSERT_GE(ppm.size(), 300u * 150 * 3);
    // The PPM's header has no fixed length, so the pixels are taken from the end: 300 × 150 × 3 =
    // 135,000 bytes.
    const std::string pixels = ppm.substr(ppm.size() - 300 * 150 * 3);
    auto source = [&](int x, int y) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(pixels.data()) + (y * 300 + x) * 3;
        return std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
    };
    // The two points are the centres of the left and right halves, well away from the edge between
    // them, where colours could mix.
    const std::vector<std::array<std::uint8_t, 3>> patches = {source(75, 75), source(225, 75)};
    ASSERT_NE(patches[0], patches[1]);
    // The expected colours come from a separate calculation and not from the server's own code.
    // Intent 1 is relative colorimetric in ICC numbering, the same as the printers are set to, and
    // the two must be changed together.
    const auto expected = colourtest::transiccFromSRGB(colourtest::adobeRGB, 1, patches, 3);
    ASSERT_EQ(expected.size(), 2u);

    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();
    // Both jobs have to be accepted, the CMYK one too. Its refusal shows up later, in the job's
    // record and its empty folder, and not in the reply to ipptool.
    for (const char* id : {"rgb", "cmyk"}) {
        bool passed = false;
        const std::string out = ipptool(server.uri(id), std::string(ippToolTests) + "print-job.test", document, &passed);
        ASSERT_TRUE(passed) << out;
        EXPECT_NE(out.find("image/urf"), std::string::npos) << "ipptool sent it as Apple Raster";
    }

    const auto names = filesIn(folder.path() / "rgb");
    ASSERT_EQ(names.size(), 1u) << server.output();
    const std::string job = readAll(folder.path() / "rgb" / names[0]);
    EXPECT_NE(job.find("^S(CPC,C,D"), std::string::npos) << "matched on the host: the printer's correction is off";
    EXPECT_EQ(job.find("^S(CPC,C,V"), std::string::npos);
    EXPECT_NE(job.find("^S(CLM,T,M1"), std::string::npos) << "the printer's quality reaches the generator";
    const auto page = uploadedPage(job);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->width, 300);
    ASSERT_EQ(page->height, 150);
    ASSERT_EQ(page->format, graphics::PixelFormat::BGRA8Premultiplied);
    for (std::size_t i = 0; i < patches.size(); ++i) {
        // A pixel takes four bytes in the order blue, green, red, alpha, while the expected values
        // run red, green, blue. This is why p[2] is compared with entry 0 and p[0] with entry 2.
        const std::uint8_t* p = page->row(75) + (i == 0 ? 75 : 225) * 4;
        SCOPED_TRACE(i);
        EXPECT_NEAR(p[2], expected[i][0], 2);
        EXPECT_NEAR(p[1], expected[i][1], 2);
        EXPECT_NEAR(p[0], expected[i][2], 2);
        // Three channels that are each off by the permitted 2 add up to 6. A sum above 6 therefore
        // can't be the unconverted colour within that tolerance, so a server that ignored the
        // profile would fail here.
        EXPECT_GT(std::abs(int(p[2]) - int(patches[i][0])) + std::abs(int(p[1]) - int(patches[i][1])) +
                      std::abs(int(p[0]) - int(patches[i][2])),
                  6)
            << "the profile's values, not the page's own";
    }
    EXPECT_NE(server.output().find("[Print] colour profile AdobeRGB1998.icc, Relative Colorimetric"), std::string::npos)
        << server.output();

    // A CMYK profile on an ESC/Label printer fails the job, saying why.
    EXPECT_TRUE(filesIn(folder.path() / "cmyk").empty());
    JobHistoryStore history(files::configurationDirectory());
    // Set when the record is found. Without it the loop would pass silently if the history had no
    // entry for the CMYK printer at all.
    bool refused = false;
    for (const auto& record : history.records())
        if (record.printerID == "cmyk") {
            refused = true;
            EXPECT_EQ(record.state, JobRecord::State::failed);
            EXPECT_EQ(record.message,
                      "default_cmyk.icc is a CMYK profile, and this printer takes RGB. Choose an RGB profile.");
        }
    EXPECT_TRUE(refused);
}

TEST(ServerRoad, theProgramAnswersAnOversizedHeadWith431AndGoesOn) {
    test::TempHome home;
    // No configuration is written for this test, so the server starts in an empty home, and the
    // label at the end goes to the printer id "default".
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The head is over 70 KiB long and has no blank line to end it, so the server has to answer on
    // the size alone and can't wait for the head to be complete. It may close the connection while
    // bytes are still being sent, and MSG_NOSIGNAL keeps that from ending the test with SIGPIPE.
    const std::string head = "POST /ipp/print HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(70 * 1024, 'p');
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::string answer;
    char buf[4096];
    // Collects the answer until the server closes the connection, a read fails, or nothing arrives
    // for 10 seconds, so a server that stays silent fails the test and doesn't hang it.
    for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 10000) > 0;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // rfind with position 0 can match at the start and nowhere else, so this checks that the
    // answer begins with the 431 status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 431 ", 0), 0u) << answer.substr(0, 200);
    EXPECT_TRUE(printLabel(server, "default")) << "the next client is served";
}

TEST(ServerRoad, cupsPrintsALabelThroughADriverlessQueueToTheRawPrinter) {
    if (!cupsdRunning()) GTEST_SKIP() << "cupsd is not running (scripts/services starts it)";
    test::TempHome home;
    LoopbackPrinter device;
    writeConfiguration({rawTCPPrinter("dock-cups", device.address())});
    const fs::path document = home.path() / "label.pdf";
    ASSERT_TRUE(files::atomicWrite(document, labelPDF()));
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();

    // The process id keeps two test runs on the same machine from using one queue, as cupsd is
    // shared and lies outside the temporary home.
    const std::string queue = "Road-" + std::to_string(::getpid());
    const std::string uri = "ipp://localhost:" + std::to_string(server.port()) + "/ipp/print/dock-cups";
    // Removes the queue when the test ends, also when an assertion returns early. It stands before
    // the lpadmin call that adds the queue, so an attempt that fails halfway is cleaned up too.
    struct RemoveQueue {
        std::string name;
        ~RemoveQueue() { process::run({"lpadmin", "-x", name}, limit(30s)); }
    } removeQueue{queue};
    // With "-m everywhere" lpadmin asks the printer for its capabilities while adding the queue,
    // so the server must already be running at this point.
    auto added = process::run({"lpadmin", "-p", queue, "-E", "-v", uri, "-m", "everywhere"}, limit(90s));
    ASSERT_TRUE(added.has_value());
    ASSERT_TRUE(added->succeeded()) << added->output << added->errorOutput;

    auto submitted = process::run({"lp", "-d", queue, document.string()}, limit(60s));
    ASSERT_TRUE(submitted && submitted->succeeded()) << (submitted ? submitted->errorOutput : submitted.error().message);
    // "request id is Road-123-7 (1 file(s))"
    const std::string& said = submitted->output;
    const auto at = said.find("request id is ");
    ASSERT_NE(at, std::string::npos) << said;
    // "request id is " is 14 characters long, and the id runs from there to the next space. From
    // the example above this cuts out Road-123-7.
    const std::string requestID = said.substr(at + 14, said.find(' ', at + 14) - at - 14);

    // lp returns as soon as cupsd has queued the job, so the label reaches the printer some time
    // later and has to be waited for.
    ASSERT_TRUE(device.waitForJobs(1, 120s)) << server.output();
    const std::string zpl = device.jobs()[0];
    EXPECT_NE(zpl.find("^XA"), std::string::npos);
    EXPECT_NE(zpl.find("^XZ"), std::string::npos);
    const std::string log = server.output();
    // The log shows that the job came in by Create-Job, the path this test is meant to cover, and
    // not as a single Print-Job.
    EXPECT_NE(log.find("[Print] Create-Job "), std::string::npos) << log;

    bool completed = false;
    std::string listing;
    // cupsd can list a job as completed somewhat later than the printer has its bytes, so the list
    // is asked for every half second for up to 90 seconds.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!completed && std::chrono::steady_clock::now() < deadline) {
        auto done = process::run({"lpstat", "-W", "completed", "-o", queue}, limit(30s));
        listing = done ? done->output : std::string();
        completed = listing.find(requestID) != std::string::npos;
        if (!completed) std::this_thread::sleep_for(500ms);
    }
    EXPECT_TRUE(completed) << "lpstat -W completed:\n" << listing << "\nserver:\n" << server.output();
    // Counted after cupsd has called the job completed, so a second sending of the same job up to
    // then would be noticed.
    EXPECT_EQ(device.jobs().size(), 1u);
}

// The after-print actions of a job printed with ipptool: a copy saved to a
// folder, a script given the PDF and its arguments, the PDF e-mailed through
// an account to a real SMTP server, and a failing script and a Shortcut
// action stored by another system, each an issue on the job's record while
// the job itself completes.
TEST(ServerRoad, printActionsSaveRunAndMailAroundAnIpptoolJob) {
    test::TempHome home;
    test::TempDir folder;
    testsupport::SMTPTestServer smtp;
    ASSERT_GT(smtp.port(), 0);
    const fs::path copies = home.path() / "copies";
    const fs::path seen = home.path() / "seen.txt";
    const fs::path script = home.path() / "archive.sh";
    // The script writes its arguments one to a line, then the first five bytes of the file named
    // by the first one. It writes to a .part file and renames it at the end, so seen.txt never
    // exists half written.
    ASSERT_TRUE(files::atomicWrite(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                               seen.string() + ".part\nhead -c 5 \"$1\" >> " + seen.string() +
                                               ".part\nmv " + seen.string() + ".part " + seen.string() + "\n"));
    fs::permissions(script, fs::perms::owner_all);
    const fs::path broken = home.path() / "broken.sh";
    // The exit status 3 returns in the text of the job's issue, which ties that issue to this
    // script.
    ASSERT_TRUE(files::atomicWrite(broken, "#!/bin/sh\nexit 3\n"));
    fs::permissions(broken, fs::perms::owner_all);

    auto action = [](std::string type, std::string name, std::int64_t order,
                     std::map<std::string, std::string> parameters) {
        model::PrintActionConfig a;
        a.type = std::move(type);
        a.name = std::move(name);
        a.order = order;
        a.parameters = std::move(parameters);
        return a;
    };
    model::PrinterConfig printer = fileZPLPrinter("zpl-file", folder.path());
    // The actions are listed out of order on purpose: their order values are 3, 1, 2, 4 and 0. The
    // issues are later expected with Ship (0) before Broken (4), which follows those values and
    // not the list.
    printer.actions = {
        action("email", "Mail", 3, {{"recipient", "office@shop.example.org"}, {"account", "ACC-1"}}),
        action("saveToFolder", "Keep", 1, {{"folder", copies.string()}}),
        action("runScript", "Archive", 2, {{"script", script.string()}, {"arguments", "--tag dock"}}),
        action("runScript", "Broken", 4, {{"script", broken.string()}}),
        // Stored by another system: nothing runs for it, the job says why.
        action("runShortcut", "Ship", 0, {{"shortcut", "Make PDF"}}),
    };
    model::EmailAccount account;
    // This id must be the same as the mail action's account parameter, as that is how the action
    // finds the account to send through.
    account.id = "ACC-1";
    account.name = "Shop";
    account.host = "127.0.0.1";
    account.port = smtp.port();
    account.security = model::EmailAccount::Security::none;
    account.fromAddress = "labels@shop.example.org";
    // The configuration is encoded and written here because it needs the mail account next to the
    // printer. It has to be in place before the server starts.
    model::PrinterConfigDocument doc;
    doc.printers = {printer};
    doc.emailAccounts = {account};
    ASSERT_TRUE(files::createDirectories(files::configurationDirectory()));
    ASSERT_TRUE(files::atomicWrite(files::configurationDirectory() / "printers.json", doc.encode()));
    const fs::path document = home.path() / "label.pdf";
    ASSERT_TRUE(files::atomicWrite(document, labelPDF()));

    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();
    bool passed = false;
    const std::string out = ipptool(server.uri("zpl-file"), std::string(ippToolTests) + "print-job.test", document, &passed);
    ASSERT_TRUE(passed) << out;

    // The actions run once the job is delivered; the record carries their issues.
    std::optional<JobRecord> record;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto records = JobHistoryStore(files::configurationDirectory()).records();
        // A finished job isn't enough to stop waiting, because the actions come after the
        // delivery. The loop goes on until the record also has its list of issues, and it reads
        // the history afresh on each turn.
        if (records.size() == 1 && !records[0].isActive() && records[0].actionIssues) {
            record = records[0];
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(record) << server.output();
    EXPECT_EQ(record->state, JobRecord::State::completed) << record->message;
    // An issue reads as kind, action name and message, divided by bars. Keep, Archive and Mail are
    // missing from the list because an action that succeeds leaves no issue.
    EXPECT_EQ(*record->actionIssues, (std::vector<std::string>{"shortcut|Ship|Shortcuts aren't available on this system.",
                                                               "script|Broken|Exited with status 3."}));
    EXPECT_EQ(filesIn(folder.path()).size(), 1u) << "the job itself printed";

    const auto saved = filesIn(copies);
    ASSERT_EQ(saved.size(), 1u) << server.output();
    EXPECT_TRUE(saved[0].starts_with("Warehouse Labels-")) << saved[0];
    const std::string pdf = readAll(copies / saved[0]);
    EXPECT_TRUE(pdf.starts_with("%PDF")) << pdf.substr(0, 20);

    const std::string arguments = readAll(seen);
    const auto lines = [&] {
        std::vector<std::string> v;
        std::istringstream in(arguments);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }();
    // Four lines are expected: the PDF's path, the two words into which "--tag dock" was split,
    // and the five bytes from head. The last has no line break, but getline still returns it.
    ASSERT_EQ(lines.size(), 4u) << arguments;
    EXPECT_TRUE(lines[0].ends_with(".pdf")) << lines[0];
    EXPECT_EQ(lines[1], "--tag");
    EXPECT_EQ(lines[2], "dock");
    EXPECT_EQ(lines[3], "%PDF-") << "the script could read the job's PDF";

    ASSERT_TRUE(smtp.waitForMessage(1)) << server.output();
    EXPECT_EQ(smtp.envelope(1)["rcpt_tos"], json::Json::array({"office@shop.example.org"}));
    const auto mail = smtp.parsed(1, home.path() / "attachment.pdf");
    ASSERT_TRUE(mail);
    EXPECT_EQ((*mail)["subject"].get<std::string>().rfind("Warehouse Labels: ", 0), 0u) << mail->dump();
    ASSERT_EQ((*mail)["parts"].size(), 2u) << mail->dump();
    EXPECT_EQ((*mail)["parts"][0]["text"], "Printed document attached.");
    EXPECT_TRUE((*mail)["parts"][1]["filename"].get<std::string>().ends_with(".pdf")) << mail->dump();
    // The attachment and the copy saved to the folder must be the same bytes, so both actions have
    // to work from one PDF.
    EXPECT_EQ(readAll(home.path() / "attachment.pdf"), pdf) << "the same printed-look PDF";
    const std::string log = server.output();
    EXPECT_NE(log.find("'Mail' emailed to office@shop.example.org via Shop"), std::string::npos) << log;
}

// One request over HTTP/1.1 to the server's printer path.
std::string ippPost(const std::string& printerID, std::uint16_t operation, const std::string& document = {}) {
    ipp::IPPWriter w;
    // The order of these calls is the layout of an IPP request: version 2.0, operation, request
    // id, then the operation group, in which the charset must come first and the natural language
    // second.
    w.appendTag(2);
    w.appendTag(0);
    w.appendUInt16(operation);
    w.appendInt32(7);
    w.appendTag(ipp::Tag::operationAttributes);
    w.appendText(ipp::Tag::charset, "attributes-charset", "utf-8");
    w.appendText(ipp::Tag::naturalLanguage, "attributes-natural-language", "en");
    w.appendText(ipp::Tag::uri, "printer-uri", "ipp://localhost/ipp/print/" + printerID);
    // The format is sent just with a document. Get-Jobs and Get-Printer-Attributes leave the
    // document empty and so carry no format.
    if (!document.empty()) w.appendText(ipp::Tag::mimeMediaType, "document-format", "application/pdf");
    w.appendTag(ipp::Tag::endOfAttributes);
    // The document follows directly behind the end tag. Content-Length is then taken from the
    // joined string, so it covers the attributes and the document together.
    const std::string body = w.take() + document;
    return "POST /ipp/print/" + printerID + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/ipp\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The text of one attribute of a reply as libcups reads it; "" without it.
std::string replyValue(const std::string& body, std::string_view name) {
    const auto reply = cupsreply::readWithCups(body);
    const auto* attr = reply.find(name);
    return attr ? attr->values : std::string();
}

bool hasBytesWaiting(int fd) {
    // A timeout of 0 makes this a glance that doesn't block. It is also true when the other side
    // has closed the connection, so a dropped job counts as answered too.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

TEST(ServerRoad, otherConnectionsAreAnsweredWhileALargeJobConverts) {
    test::TempHome home;
    test::TempDir folder;
    writeConfiguration({fileZPLPrinter("big", folder.path())});
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();
    auto dial = [&] { return ipp::testclient::connectTo("127.0.0.1", static_cast<std::uint16_t>(server.port())); };

    // A 30 × 30 in page with bars across it: seconds of conversion at 203 dpi.
    const std::string poster = pdf::fixtures::makePDF({pdf::fixtures::PageSpec{2160, 2160, [](cairo_t* cr, int) {
        // Steps of 144 points over 2,160 give 15 rows of bars. At 203 dpi the page is 6,090 dots
        // on each side, which makes the conversion long enough to be observed.
        for (int y = 0; y < 2160; y += 144)
            pdf::fixtures::drawBars(cr, 36, y + 20, 100, {3, 2, 1, 2, 3, 1, 1, 3, 2, 2, 1, 3, 3, 1, 2, 2, 3, 1});
    }}});
    const int job = dial();
    ASSERT_GE(job, 0);
    // The job's reply is deliberately not read here. The socket stays open with its answer
    // pending, and that is what the check after the queries looks at.
    ASSERT_TRUE(ipp::testclient::sendAll(job, ippPost("big", ipp::operation::printJob, poster)));
    // The job is on its way once Get-Jobs lists it as processing.
    std::string jobs;
    // Each try uses a new connection and is followed by a pause of 10 ms, so the job has at least
    // 30 seconds to appear. If it never shows as processing, the assertion after the loop stops
    // the test.
    for (int tries = 0; tries < 3000; ++tries) {
        const int probe = dial();
        ASSERT_GE(probe, 0);
        ASSERT_TRUE(ipp::testclient::sendAll(probe, ippPost("big", ipp::operation::getJobs)));
        jobs = ipp::testclient::readReplyBody(probe, 300000);
        ::close(probe);
        if (replyValue(jobs, "job-state") == "processing") break;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(replyValue(jobs, "job-state"), "processing") << server.output();

    // Thirty other connections, spread over every event loop, the job's own
    // included: each is answered while the job is still on its way.
    std::vector<int> others;
    // All thirty requests are sent before the first reply is read, so they are open at the same
    // time and one slow connection can't hide behind the others.
    for (int i = 0; i < 30; ++i) {
        others.push_back(dial());
        ASSERT_GE(others.back(), 0);
        ASSERT_TRUE(ipp::testclient::sendAll(others.back(), ippPost("big", ipp::operation::getPrinterAttributes)));
    }
    for (int fd : others) {
        const std::string body = ipp::testclient::readReplyBody(fd, 300000);
        ::close(fd);
        const auto reply = cupsreply::readWithCups(body);
        EXPECT_TRUE(reply.ok);
        EXPECT_EQ(reply.status, 0);
        EXPECT_NE(replyValue(body, "printer-state"), "");
    }
    // This has to stand after the last query's reply and before the job's own is read. If the job
    // had answered by then, the thirty replies would prove nothing about serving others during a
    // conversion.
    EXPECT_FALSE(hasBytesWaiting(job)) << "the job answered before the queries";

    const std::string done = ipp::testclient::readReplyBody(job, 300000);
    ::close(job);
    // Reading the reply to its end confirms that the job wasn't harmed by the traffic beside it:
    // it completed and left its one file.
    EXPECT_EQ(replyValue(done, "job-state"), "completed") << server.output();
    EXPECT_EQ(filesIn(folder.path()).size(), 1u);
}

} // namespace
} // namespace brevanto::server
