// The local job road per outcome, against real stores in a fresh home, the
// real conversion, and real deliveries to loopback printers and folders.
#include "BrevantoPrintServer/road/tests/RoadTestSupport.h"

#include "BrevantoPrintServer/intake/LocalJobRoad.h"

namespace brevanto::server {
namespace {

using namespace roadtest;
using PState = PrinterState::State;

// Actions that leave a mark on the document and remember what they were given.
class MarkingActions final : public PrintActions {
public:
    // Keeps a reference, so the action log must outlive this object. The fixture gives it the log
    // of its own world, which is declared earlier and so destroyed later.
    explicit MarkingActions(JobActionLog& log) : log_(log) {}
    // Stores the document as it came in, leaves one issue under the job's ID and returns the
    // document with the mark added at its end. A test can thus tell the input (without the mark)
    // from everything that was made of the result (with it).
    std::string runBeforePrintActions(const model::PrinterConfig&, std::string document, std::int32_t jobID) override {
        std::lock_guard lock(mutex);
        before.push_back(document);
        log_.recordIssue(jobID, "save", "Copy", "disk full");
        return document + std::string(mark);
    }
    void runAfterPrintActions(const model::PrinterConfig&, std::string_view pdf, std::int32_t) override {
        std::lock_guard lock(mutex);
        after.emplace_back(pdf);
    }
    // A line starting with % is a comment in PDF, so the mark can follow the document without
    // drawing anything. The tests look for it with ends_with, which means nothing may be appended
    // after it.
    static constexpr std::string_view mark = "\n%watermarked\n";
    std::mutex mutex;
    std::vector<std::string> before, after;

private:
    JobActionLog& log_;
};

struct Notice {
    std::string title, body;
};

// Runs the road against a real world of stores with the marking actions in place of the world's
// own. Member order matters: the actions take the world's action log when they are initialised,
// and the road, declared last, is destroyed before the world and the notices it writes to.
class LocalJobRoadTest : public ::testing::Test {
protected:
    LocalJobRoadTest() {
        // The dependencies are changed before the road is built, so it starts out with the marking
        // actions. The callback copies both texts into strings, as a view need not stay valid
        // after the call.
        auto d = world.dependencies();
        d.actions = actions;
        road = std::make_unique<LocalJobRoad>(d, [this](std::string_view title, std::string_view body) {
            notices.push_back({std::string(title), std::string(body)});
        });
    }

    // A job that sets only printer, document and name. Everything else, such as the notification
    // switch, the copies and the two IDs, keeps its default, and a test changes just what it is
    // about.
    static LocalJob pdfJob(const model::PrinterConfig& printer, std::string name = "Label.pdf") {
        LocalJob job;
        job.printer = printer;
        job.document = labelPDF();
        job.name = std::move(name);
        return job;
    }
    // The job carries a command file twice: as readable text and as the bytes found on disk. With
    // bytes left empty, the text itself is what reaches the printer. The name stays label.zpl
    // whatever the language.
    static LocalJob rawJob(const model::PrinterConfig& printer, std::string language, std::string text,
                           std::string bytes = {}) {
        LocalJob job;
        job.printer = printer;
        job.document = RawCommandFile{std::move(language), std::move(text), std::move(bytes)};
        job.name = "label.zpl";
        return job;
    }
    // EXPECT rather than ASSERT, because ASSERT can only return from a function without a result.
    // The empty check then keeps front() off an empty list, so a missing record shows up as failed
    // comparisons, not as a crash.
    JobRecord onlyRecord() {
        auto all = world.history.records();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? JobRecord{} : all.front();
    }
    std::vector<std::string> archived() {
        std::vector<std::string> names;
        // Only names ending in .pdf count as archive copies; whatever else the job store keeps in
        // that directory is passed over.
        for (const auto& n : filesIn(world.jobs->directory()))
            if (n.ends_with(".pdf")) names.push_back(n);
        return names;
    }
    // Expects exactly one job in the store, so it also catches a print that registers a second
    // one. As in onlyRecord, an empty list gives a default job.
    JobStore::Job ippJob() {
        auto all = world.jobs->allJobs();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? JobStore::Job{} : all.front();
    }

    RoadWorld world;
    LogCapture log;
    test::TempDir out;
    std::shared_ptr<MarkingActions> actions = std::make_shared<MarkingActions>(world.actionLog);
    std::vector<Notice> notices;
    std::unique_ptr<LocalJobRoad> road;
};

TEST_F(LocalJobRoadTest, DeliveredJobIsCompletedWithItsReprintCopy) {
    LoopbackPrinter printer;
    const auto config = rawTCPPrinter("dock", printer.address());
    // Set beforehand so that the check further down proves a good delivery removes the printer's
    // error, not merely that it adds none.
    world.errors.set("dock", "an earlier failure");

    EXPECT_TRUE(road->print(pdfJob(config)));

    ASSERT_TRUE(printer.waitForJobs(1));
    // The job went in as a PDF; ^XA opens a ZPL label, so finding it shows that the conversion
    // took place before the send.
    EXPECT_NE(printer.jobs()[0].find("^XA"), std::string::npos) << printer.jobs()[0].substr(0, 20);
    const JobRecord r = onlyRecord();
    EXPECT_EQ(r.state, JobRecord::State::completed);
    EXPECT_EQ(r.name, "Label.pdf");
    EXPECT_EQ(r.printerID, "dock");
    EXPECT_EQ(r.printerName, "Dock Printer");
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(r.attempts, 1);
    // The two files exclude each other here: a delivered job keeps a reprint copy, while a pending
    // payload belongs to a send that failed. The copy holds the very bytes the printer received,
    // so a reprint needs no new conversion.
    EXPECT_FALSE(r.payloadFile);
    ASSERT_TRUE(r.reprintFile);
    EXPECT_EQ(world.history.loadReprintPayload(*r.reprintFile), printer.jobs()[0]);
    // The three parts given to recordIssue are joined with bars, in the order they were passed. An
    // issue in a before-print action leaves the job completed.
    EXPECT_EQ(r.actionIssues, std::vector<std::string>{"save|Copy|disk full"});
    EXPECT_FALSE(world.errors.read("dock"));

    const auto job = ippJob();
    EXPECT_EQ(job.name, "Label.pdf");
    EXPECT_EQ(job.state, JobState::completed);
    EXPECT_FALSE(job.filename); // the local road never names the archive in the job
    EXPECT_EQ(world.state.state(), PState::idle);
    EXPECT_EQ(world.state.reason(), "none");

    // The before-print actions' result is what is printed, archived and
    // handed to the after-print actions.
    ASSERT_EQ(actions->after.size(), 1u);
    EXPECT_TRUE(actions->after[0].ends_with(MarkingActions::mark));
    EXPECT_EQ(archived().size(), 1u);
    // For a job with ID 7 the archive's name would start with "job-7-", which is how the copy can
    // be traced to its job although the job itself names no file.
    EXPECT_TRUE(archived()[0].starts_with("job-" + std::to_string(job.id) + "-"));

    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "Brevanto Print Colour");
    EXPECT_EQ(notices[0].body, "Printed Label.pdf → Dock Printer");
    EXPECT_FALSE(log.contains("[Job] "));
}

TEST_F(LocalJobRoadTest, ConversionFailureStopsBeforeDeliveryAndActions) {
    LoopbackPrinter printer;
    const auto config = rawTCPPrinter("dock", printer.address());
    LocalJob job = pdfJob(config);
    // Replaces the PDF with text the converter can't take. The job then fails before there is
    // anything to send.
    job.document = std::string("neither a PDF nor a label program");

    EXPECT_FALSE(road->print(std::move(job)));

    const JobRecord r = onlyRecord();
    EXPECT_EQ(r.state, JobRecord::State::failed);
    EXPECT_EQ(r.reason, "convert");
    EXPECT_FALSE(r.message.empty());
    // Attempts count sends, and none was tried. The record is still finished, with no payload,
    // since there are no printer bytes to try again with.
    EXPECT_EQ(r.attempts, 0);
    EXPECT_FALSE(r.payloadFile);
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.actionIssues); // the before-print action's issue is not attached
    // The issue must not stay behind in the log either, where it would wait under the ID of a job
    // that is already over.
    EXPECT_TRUE(world.actionLog.takeIssues(ippJob().id).empty());
    EXPECT_EQ(world.errors.read("dock"), r.message);
    EXPECT_EQ(ippJob().state, JobState::stopped);
    EXPECT_EQ(world.state.state(), PState::stopped);
    // The reason tells the two kinds of failure apart: a failed conversion gives this one, a
    // failed delivery gives "offline-report". Both stop the printer.
    EXPECT_EQ(world.state.reason(), "processing-to-stopped");
    EXPECT_TRUE(log.contains("[Job] Label.pdf failed: " + r.message)) << log.all();
    EXPECT_TRUE(actions->after.empty());
    EXPECT_TRUE(archived().empty());
    EXPECT_TRUE(printer.jobs().empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].body, "Failed to print Label.pdf → Dock Printer");
}

TEST_F(LocalJobRoadTest, ThreeFailedSendsKeepThePayloadForARetry) {
    // Bound for the whole test: a port let go at once could be another
    // test's listener by the time the road sends to it.
    RefusingPrinter refusing;
    const auto config = rawTCPPrinter("dock", refusing.address());

    EXPECT_FALSE(road->print(pdfJob(config)));

    const JobRecord r = onlyRecord();
    EXPECT_EQ(r.state, JobRecord::State::failed);
    EXPECT_EQ(r.reason, "transmit");
    EXPECT_EQ(r.attempts, 3);
    // ASSERT, because the next line dereferences the optional. The payload is named after its
    // record: a record with ID abc would have abc.bin.
    ASSERT_EQ(r.payloadFile, r.id + ".bin");
    // The payload kept is the converted label, not the PDF, so a retry can send it as it stands.
    EXPECT_NE(readAll(world.jobs->pendingDirectory() / *r.payloadFile).find("^XA"), std::string::npos);
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(world.errors.read("dock"), r.message);
    EXPECT_EQ(ippJob().state, JobState::stopped);
    EXPECT_EQ(world.state.state(), PState::stopped);
    EXPECT_EQ(world.state.reason(), "offline-report");
    // After-print actions, the archive and the issues follow a failed send too.
    EXPECT_EQ(actions->after.size(), 1u);
    EXPECT_EQ(archived().size(), 1u);
    EXPECT_EQ(r.actionIssues, std::vector<std::string>{"save|Copy|disk full"});
    EXPECT_TRUE(log.contains("attempt 2 failed")) << log.all();
    // A "[Job] " line is expected for a failed conversion only. A failed send is logged per
    // attempt instead.
    EXPECT_FALSE(log.contains("[Job] "));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].body, "Failed to print Label.pdf → Dock Printer");

    // The printer's next good job clears its error.
    LoopbackPrinter back;
    // Same printer ID at another address. Errors are kept by ID, so this success clears what the
    // refused sends left.
    EXPECT_TRUE(road->print(pdfJob(rawTCPPrinter("dock", back.address()))));
    EXPECT_FALSE(world.errors.read("dock"));
}

TEST_F(LocalJobRoadTest, PDFPrinterSavesTheJobsPDFAndCountsAsPrinted) {
    model::PrinterConfig config = ipp::fallbackPrinter();
    // The folder doesn't exist yet; saving has to create it.
    config.pdfSavePath = (out.path() / "saved").string();

    EXPECT_TRUE(road->print(pdfJob(config)));

    const JobRecord r = onlyRecord();
    EXPECT_EQ(r.state, JobRecord::State::completed);
    EXPECT_EQ(r.attempts, 1);
    // Saving a PDF leaves neither a reprint copy nor a pending payload, unlike a delivery to a
    // label printer.
    EXPECT_FALSE(r.reprintFile);
    EXPECT_FALSE(r.payloadFile);
    const auto saved = filesIn(out.path() / "saved");
    ASSERT_EQ(saved.size(), 1u);
    // The mark at the end shows that the saved file is the result of the before-print actions, not
    // the document as it came in.
    EXPECT_TRUE(readAll(out.path() / "saved" / saved[0]).ends_with(MarkingActions::mark));
    EXPECT_EQ(ippJob().state, JobState::completed);
    EXPECT_EQ(world.state.reason(), "none");
    EXPECT_EQ(notices.at(0).body, "Printed Label.pdf → Brevanto Printer");

    // Without a save folder the job still counts as printed.
    config.pdfSavePath = " ";
    EXPECT_TRUE(road->print(pdfJob(config, "Second.pdf")));
    EXPECT_TRUE(log.contains("no save location set — skipping save"));
}

// The job's and the printer's names go into the notification each as a name
// of its own: one holding a right-to-left override or a line break neither
// reorders nor splits the sentence, and a right-to-left one is isolated.
TEST_F(LocalJobRoadTest, NamesInTheNotificationAreShownText) {
    model::PrinterConfig config = ipp::fallbackPrinter();
    config.pdfSavePath = (out.path() / "saved").string();
    // The bytes are a Hebrew word in UTF-8, followed by a line break and a Latin word, so one name
    // holds both a change of direction and a break.
    config.name = "\xD7\x9E\xD7\x93\xD7\xA4\xD7\xA1\xD7\xAA\nDesk";
    // The bytes E2 80 AE are U+202E, the right-to-left override. The literal is split after them
    // because a hex escape takes in every hex digit that follows, and the f of "fdp" is one.
    EXPECT_TRUE(road->print(pdfJob(config, "Label \xE2\x80\xAE" "fdp.exe\r\nsecond\x07")));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "Brevanto Print Colour");
    // Traced through: the override becomes U+FFFD, CR and LF become one space each (hence two),
    // and the bell 0x07 becomes its visible symbol U+2407. The printer's name is wrapped in U+2068
    // and U+2069; the job's name has no right-to-left letters left and gets no such marks.
    EXPECT_EQ(notices[0].body, "Printed Label \uFFFD" "fdp.exe  second\u2407 → \u2068מדפסת Desk\u2069");
}

TEST_F(LocalJobRoadTest, PDFPrinterWhoseSaveFailsHasFailed) {
    model::PrinterConfig config = ipp::fallbackPrinter();
    // A regular file stands where the save path needs a folder, so creating the folder fails with
    // "Not a directory", even for root.
    ASSERT_TRUE(files::atomicWrite(out.path() / "file", "x"));
    config.pdfSavePath = (out.path() / "file" / "saved").string();

    EXPECT_FALSE(road->print(pdfJob(config)));

    const JobRecord r = onlyRecord();
    EXPECT_EQ(r.state, JobRecord::State::failed);
    EXPECT_EQ(r.reason, "transmit");
    EXPECT_EQ(r.message, "Couldn't create the folder " + config.pdfSavePath + ": Not a directory");
    // A failed save keeps no payload, unlike a failed send to a label printer.
    EXPECT_FALSE(r.payloadFile);
    EXPECT_EQ(world.errors.read("default"), r.message);
    EXPECT_EQ(ippJob().state, JobState::stopped);
    EXPECT_EQ(world.state.reason(), "offline-report");
    EXPECT_EQ(notices.at(0).body, "Failed to print Label.pdf → Brevanto Printer");
}

TEST_F(LocalJobRoadTest, PDFPrinterJobIsConvertedFirst) {
    model::PrinterConfig config = ipp::fallbackPrinter();
    config.pdfSavePath = out.path().string();
    LocalJob job = pdfJob(config);
    job.document = std::string("neither a PDF nor a label program");
    EXPECT_FALSE(road->print(std::move(job)));
    // A PDF printer gets no shortcut: the document has to convert even though only a PDF is saved,
    // and a bad one leaves nothing in the folder.
    EXPECT_EQ(onlyRecord().reason, "convert");
    EXPECT_TRUE(filesIn(out.path()).empty());

    // Only "PDF" exactly is a PDF printer: "pdf" goes to delivery, which
    // knows no such connection.
    world.history.clearFinished();
    config.connectionType = "pdf";
    EXPECT_FALSE(road->print(pdfJob(config)));
    // "transmit" and not "convert" shows that the job got as far as delivery. The history was
    // cleared above, so front() is this job's record.
    EXPECT_EQ(world.history.records().front().reason, "transmit");
    EXPECT_TRUE(filesIn(out.path()).empty());
}

TEST_F(LocalJobRoadTest, RawFileInThePrintersLanguagePassesThroughAsItsOwnBytes) {
    LoopbackPrinter printer;
    const auto config = rawTCPPrinter("dock", printer.address());
    // "Grüße" in Latin-1, as a legacy label file holds it.
    const std::string latin1 = "^XA^FO10,10^FDGr\xFC\xDF" "e^FS^XZ";
    const std::string text = "^XA^FO10,10^FDGrüße^FS^XZ";

    // The language is given in lower case here and in upper case below; both match the ZPL
    // printer, so neither job is redrawn.
    EXPECT_TRUE(road->print(rawJob(config, "zpl", text, latin1)));

    ASSERT_TRUE(printer.waitForJobs(1));
    // Latin-1 has one byte for each of the two letters, UTF-8 has two. Sending the text instead of
    // the bytes would change what the file's author wrote for the printer.
    EXPECT_EQ(printer.jobs()[0], latin1);
    // The before-print actions see the job's PDF (the label the commands
    // draw) and change only it, never the commands.
    ASSERT_EQ(actions->before.size(), 1u);
    EXPECT_TRUE(actions->before[0].starts_with("%PDF-"));
    EXPECT_EQ(actions->after.at(0), actions->before[0] + std::string(MarkingActions::mark));
    EXPECT_EQ(onlyRecord().state, JobRecord::State::completed);

    // A UTF-8 file goes out as it is.
    EXPECT_TRUE(road->print(rawJob(config, "ZPL", text)));
    ASSERT_TRUE(printer.waitForJobs(2));
    EXPECT_EQ(printer.jobs()[1], text);
}

TEST_F(LocalJobRoadTest, HeldJobsReuseTheirRecordAndIPPJobWithoutANotification) {
    LoopbackPrinter printer;
    const auto config = rawTCPPrinter("dock", printer.address());
    JobRecords records(world.history, world.actionLog, world.errors);
    // Builds the record a held job would have and stores it as waiting. Passing its ID in the job
    // makes the road update that record; onlyRecord below would fail if a second one were begun.
    JobRecord waiting = records.beginJobRecord("Held.pdf", config);
    waiting.state = JobRecord::State::waiting;
    world.history.upsert(waiting);

    LocalJob job = pdfJob(config, "Held.pdf");
    job.recordID = waiting.id;
    // An ID chosen by the test. The road has to finish the job under this number, not under a new
    // one.
    job.ippJobID = 4242;
    job.notify = false;
    job.copies = 2;
    EXPECT_TRUE(road->print(std::move(job)));

    const JobRecord r = onlyRecord();
    EXPECT_EQ(r.id, waiting.id);
    EXPECT_EQ(r.state, JobRecord::State::completed);
    EXPECT_EQ(world.jobs->job(4242)->state, JobState::completed);
    EXPECT_TRUE(notices.empty());
    ASSERT_TRUE(printer.waitForJobs(1));
}

} // namespace
} // namespace brevanto::server
