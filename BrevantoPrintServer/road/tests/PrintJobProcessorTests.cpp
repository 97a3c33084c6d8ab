// The road of one job through each of its branches, against real stores in
// a fresh home, real conversion, and real deliveries to files and loopback.
#include "RoadTestSupport.h"

#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <sys/stat.h>

#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"
#include "BrevantoPrintServer/delivery/FileNames.h"
#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrintServer/road/PrintJobProcessor.h"
#include "BrevantoPrintServer/road/tests/GhostscriptRaster.h"

namespace brevanto::server {
namespace {

using namespace roadtest;

// A sender on this host prints without being on the list of allowed devices.
const ipp::DeviceIdentity localSender{std::string("127.0.0.1"), std::nullopt, std::string("clerk"), std::nullopt};
// Held for approval unless a test puts its MAC on the list of allowed devices.
const ipp::DeviceIdentity remoteSender{std::string("198.51.100.7"), std::string("0a:1b:2c:3d:4e:5f"),
                                       std::string("guest"), std::nullopt};

// Has no time window, unlike the desktop notifier, so what it records is exactly the calls the
// processor makes.
class CountingNotifier final : public PendingDeviceNotifier {
public:
    void notifyPendingDevice(const ipp::DeviceIdentity& identity) override { notified.push_back(identity); }
    std::vector<ipp::DeviceIdentity> notified;
};

// Keeps the stores, the log and an output folder for one test. The processor is not a member: each
// test builds its own after adjusting the dependencies it takes over.
class PrintJobProcessorTest : public ::testing::Test {
protected:
    // A request as a Print-Job brings it. The job field stays unset, so the processor makes the
    // job itself; tests set it to stand for an earlier Create-Job.
    PrintJobInput input(const model::PrinterConfig& printer, const ipp::DeviceIdentity& sender,
                        std::string document = labelPDF()) {
        PrintJobInput in;
        in.printer = printer;
        in.document = std::move(document);
        in.identity = sender;
        // An arbitrary number that the reply has to carry back.
        in.requestID = 77;
        // Names the printer as the request path would. A held job keeps this rather than the
        // printer's own id.
        in.requestPathLastComponent = printer.id;
        return in;
    }
    std::vector<JobRecord> records() { return world.history.records(); }

    RoadWorld world;
    LogCapture log;
    test::TempDir out;
};

TEST_F(PrintJobProcessorTest, ApprovedJobIsConvertedWrappedDeliveredRecordedAndArchived) {
    auto printer = fileZPLPrinter("file-zpl", out.path());
    // The first command holds a backslash and an n as two characters; the delivered file must have
    // a real line feed there.
    printer.actions = {customCommand("~JA\\n", "before"), customCommand("^XA^MCY^XZ", "after")};
    PrintJobProcessor road(world.dependencies());

    const Reply reply = readReply(road.processPrintJob(input(printer, localSender)));
    ASSERT_EQ(reply.status, 0);
    EXPECT_EQ(reply.requestID, 77);
    // IPP job states as the replies give them: 4 is pending-held, 8 is aborted, 9 is completed. A
    // job the store calls stopped is reported as 8.
    EXPECT_EQ(reply.jobState(), 9);
    ASSERT_TRUE(reply.jobID());
    const std::int32_t id = *reply.jobID();

    // The delivered file: the commands around the converted label.
    const auto outputs = filesIn(out.path());
    // An ASSERT, because outputs[0] is read next.
    ASSERT_EQ(outputs.size(), 1u);
    const std::string delivered = readAll(out.path() / outputs[0]);
    EXPECT_TRUE(delivered.starts_with("~JA\n")) << delivered.substr(0, 40);
    // The label itself ends in a line feed, and the command after it follows with nothing in
    // between.
    EXPECT_TRUE(delivered.ends_with("^XZ\n^XA^MCY^XZ")) << delivered.substr(delivered.size() - 40);

    // The command file holds the unwrapped commands.
    const std::string commandFile = "job-" + std::to_string(id) + ".zpl";
    const std::string commands = readAll(world.jobs->directory() / commandFile);
    // Byte for byte: the wrapping is added on the way to the printer and never written to the
    // command file.
    EXPECT_EQ("~JA\n" + commands + "^XA^MCY^XZ", delivered);

    const auto job = world.jobs->job(id);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->state, JobState::completed);
    ASSERT_TRUE(job->filename);
    // The archived document has a dash after the id, which keeps its name apart from the command
    // file's "job-<id>.zpl".
    EXPECT_TRUE(job->filename->starts_with("job-" + std::to_string(id) + "-"));
    EXPECT_TRUE(fs::exists(world.jobs->directory() / *job->filename));
    EXPECT_EQ(world.state.state(), PrinterState::State::idle);
    EXPECT_EQ(world.state.reason(), "none");

    const auto history = records();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].state, JobRecord::State::completed);
    EXPECT_EQ(history[0].printerID, "file-zpl");
    EXPECT_EQ(history[0].name, job->name);
    // No job came with the request, so the name is one the processor generated.
    EXPECT_TRUE(history[0].name.starts_with("Print Job ")) << history[0].name;
    // Counts tries at delivery; one that succeeds at once is 1.
    EXPECT_EQ(history[0].attempts, 1);
    EXPECT_TRUE(world.config.heldJobs().empty());
    // Once the job is over, the action log no longer knows its name.
    EXPECT_EQ(world.actionLog.jobName(id), "");

    EXPECT_TRUE(log.contains("[Print] job " + std::to_string(id) + ": requested media = none, copies = 1"));
    // The byte count is that of the command file, without the commands wrapped around it.
    EXPECT_TRUE(log.contains("[Print] job " + std::to_string(id) + ": ZPL @ 203dpi, density 0, speed 0, " +
                             std::to_string(commands.size()) + " bytes → " + commandFile))
        << log.all();
}

TEST_F(PrintJobProcessorTest, PrintActionsRunAroundTheJobAndAFailingOneIsAnIssueNotAFailure) {
    auto printer = fileZPLPrinter("file-zpl", out.path() / "printer");
    fs::create_directories(out.path() / "printer");
    test::TempDir scratch;
    const auto script = scratch.path() / "fail.sh";
    // The temporary stream is closed at the end of this statement, so the script is complete and
    // no longer open for writing when it is run. What it prints to stderr becomes the text of the
    // issue.
    std::ofstream(script) << "#!/bin/sh\necho 'no space left' >&2\nexit 4\n";
    // A script can be started only with the execute permission, which a newly written file does
    // not have.
    fs::permissions(script, fs::perms::owner_all);
    model::PrintActionConfig save;
    save.type = "saveToFolder";
    save.name = "Copy";
    save.timing = "before";
    // Does not exist yet; the action has to create it.
    save.parameters = {{"folder", (scratch.path() / "copies").string()}};
    model::PrintActionConfig run;
    run.type = "runScript";
    run.name = "Upload";
    run.parameters = {{"script", script.string()}};
    // The failing script is listed first, and the copy must be saved all the same.
    printer.actions = {run, save};
    PrintJobProcessor road(world.dependencies());

    const Reply reply = readReply(road.processPrintJob(input(printer, localSender)));
    EXPECT_EQ(reply.jobState(), 9);
    EXPECT_EQ(filesIn(scratch.path() / "copies").size(), 1u);
    const auto history = records();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].state, JobRecord::State::completed);
    // The issue joins the kind of action, its name and what the script wrote to stderr, separated
    // by bars.
    EXPECT_EQ(history[0].actionIssues, std::vector<std::string>{"script|Upload|no space left"});
}

TEST_F(PrintJobProcessorTest, RawTCPPrinterReceivesTheJobAndTheHistoryKeepsAReprintCopy) {
    LoopbackPrinter device;
    PrintJobProcessor road(world.dependencies());
    auto in = input(rawTCPPrinter("dock", device.address()), localSender);
    // The copies show up in the ZPL as a quantity, not as a second transmission.
    in.copies = 2;
    const Reply reply = readReply(road.processPrintJob(std::move(in)));
    EXPECT_EQ(reply.jobState(), 9);
    // Waits until the device side has the job on its list, which is read next.
    ASSERT_TRUE(device.waitForJobs(1));
    const std::string received = device.jobs()[0];
    EXPECT_NE(received.find("^XA"), std::string::npos);
    // The one page, twice: the generator prints a run of equal pages as one
    // label with a quantity.
    EXPECT_NE(received.find("^PQ2"), std::string::npos);
    const auto history = records();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].state, JobRecord::State::completed);
    ASSERT_TRUE(history[0].reprintFile);
    // The reprint copy is what went over the wire, quantity included, so it can be sent again
    // without converting.
    EXPECT_EQ(world.history.loadReprintPayload(*history[0].reprintFile), received);
}

TEST_F(PrintJobProcessorTest, ALongJobGoesThroughItsCommandFileWhole) {
    // Six different 4 × 6 in pages at 400 dpi: more ZPL than the conversion
    // holds, so most of it reaches the command file while pages still convert.
    std::vector<pdf::fixtures::PageSpec> pages;
    // The page number makes the pages differ; equal ones would merge into one label with a
    // quantity and give far less ZPL. 288 × 432 points are 4 × 6 in at 72 points to the inch.
    for (int i = 0; i < 6; ++i)
        pages.push_back({288, 432, [](cairo_t* cr, int index) {
            pdf::fixtures::drawLines(cr, {"Page " + std::to_string(index + 1)}, 30);
        }});
    LoopbackPrinter device;
    PrintJobProcessor road(world.dependencies());
    auto printer = rawTCPPrinter("dock", device.address());
    // At 400 dpi a 4 × 6 in page is 1600 × 2400 dots.
    printer.resolution = {400, 400};
    const Reply reply = readReply(road.processPrintJob(input(printer, localSender, pdf::fixtures::makePDF(pages))));
    EXPECT_EQ(reply.jobState(), 9);
    ASSERT_TRUE(device.waitForJobs(1));
    const std::string received = device.jobs()[0];
    // Proves the job really outgrew what a default sink holds in memory; otherwise the checks
    // below would pass without the file being needed.
    EXPECT_GT(received.size(), CommandSink{}.held);
    EXPECT_TRUE(received.starts_with("~SD") && received.ends_with("^XZ\n"));
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both large strings on failure.
    EXPECT_TRUE(readAll(world.jobs->directory() / ("job-" + std::to_string(*reply.jobID()) + ".zpl")) == received);
    const auto history = records();
    ASSERT_EQ(history.size(), 1u);
    ASSERT_TRUE(history[0].reprintFile);
    // The history has to read the whole job back too, not only the part that was still in memory.
    EXPECT_TRUE(world.history.loadReprintPayload(*history[0].reprintFile) == received);
}

TEST_F(PrintJobProcessorTest, PDFPrinterSavesTheDocumentAndNeverConverts) {
    model::PrinterConfig printer;
    printer.id = "pdf";
    printer.name = "Label Archive";
    // The connection type alone sends the job down the save branch; no language or resolution is
    // set.
    printer.connectionType = "PDF";
    printer.pdfSavePath = out.path().string();
    PrintJobProcessor road(world.dependencies());
    // Kept here so the saved file can be compared with what was sent.
    const std::string document = labelPDF();

    const Reply reply = readReply(road.processPrintJob(input(printer, localSender, document)));
    EXPECT_EQ(reply.jobState(), 9);
    const auto saved = filesIn(out.path());
    ASSERT_EQ(saved.size(), 1u);
    // The saved file is named after the printer's name, not its id.
    EXPECT_TRUE(saved[0].starts_with("Label Archive-") && saved[0].ends_with(".pdf")) << saved[0];
    // Saved byte for byte, not rendered again.
    EXPECT_EQ(readAll(out.path() / saved[0]), document);
    // No command file.
    for (const auto& name : filesIn(world.jobs->directory())) EXPECT_TRUE(name.ends_with(".pdf")) << name;
    const auto history = records();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].state, JobRecord::State::completed);
    // Saving counts as one delivery attempt, as sending to a device would.
    EXPECT_EQ(history[0].attempts, 1);
    // No printer commands were made, so there are none to keep for a reprint.
    EXPECT_FALSE(history[0].reprintFile);
    EXPECT_EQ(world.state.state(), PrinterState::State::idle);
    EXPECT_TRUE(log.contains(": PDF printer — save + actions done"));
}

TEST_F(PrintJobProcessorTest, PDFPrinterWhoseSaveFailsFailsTheJob) {
    model::PrinterConfig printer;
    printer.id = "pdf";
    printer.name = "Label Archive";
    printer.connectionType = "PDF";
    // Its save folder cannot be made: a file is in the way.
    ASSERT_TRUE(files::atomicWrite(out.path() / "in-the-way", "x"));
    // A folder below a regular file cannot be created, so the save fails whatever the user's
    // rights are.
    printer.pdfSavePath = (out.path() / "in-the-way" / "pdfs").string();
    PrintJobProcessor road(world.dependencies());

    const Reply reply = readReply(road.processPrintJob(input(printer, localSender)));
    EXPECT_EQ(reply.jobState(), 8);
    const auto history = records();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].state, JobRecord::State::failed);
    // A failed save is recorded with the same reason as a failed transmission.
    EXPECT_EQ(history[0].reason, "transmit");
    EXPECT_NE(history[0].message.find("in-the-way"), std::string::npos) << history[0].message;
    // The printer's last error is stored under its id and carries the same sentence as the
    // history.
    EXPECT_EQ(world.errors.read("pdf"), history[0].message);
    EXPECT_EQ(world.jobs->job(*reply.jobID())->state, JobState::stopped);
    EXPECT_EQ(world.state.state(), PrinterState::State::stopped);
    // The line that reports success must not appear once the save has failed.
    EXPECT_FALSE(log.contains(": PDF printer — save + actions done"));
}

TEST_F(PrintJobProcessorTest, UnapprovedSenderIsHeldWithoutHistoryAndNotified) {
    // The test keeps its own share of the notifier, to read it after the dependencies were moved
    // into the processor.
    auto notifier = std::make_shared<CountingNotifier>();
    auto deps = world.dependencies();
    deps.pendingNotifier = notifier;
    PrintJobProcessor road(std::move(deps));
    // A state that neither a finished nor a failed job leaves behind, so a change made by the hold
    // would show.
    world.state.setState(PrinterState::State::processing, "printing");

    // The path named no printer: the job went to the first one, but the held
    // file keeps what the sender asked for.
    auto in = input(fileZPLPrinter("file-zpl", out.path()), remoteSender);
    in.requestPathLastComponent = "no-such-printer";
    in.media = "oe_4x6-label_4x6in";
    in.copies = 3;
    // Copied before the input is moved away, for the comparison with the held file.
    const std::string document = in.document;
    const Reply reply = readReply(road.processPrintJob(std::move(in)));
    ASSERT_EQ(reply.status, 0);
    // Held is a success for the sender: the status is 0 and the job simply waits.
    EXPECT_EQ(reply.jobState(), 4);
    const std::int32_t id = *reply.jobID();

    const auto held = world.config.heldJobs();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].ippJobID, id);
    // The id from the path, not "file-zpl", although that printer was the one chosen.
    EXPECT_EQ(held[0].printerID, "no-such-printer");
    EXPECT_EQ(held[0].mac, remoteSender.mac);
    EXPECT_EQ(held[0].ip, remoteSender.ip);
    EXPECT_EQ(held[0].userName, "guest");
    EXPECT_EQ(held[0].media, "oe_4x6-label_4x6in");
    EXPECT_EQ(held[0].copies, 3);
    // A hold for approval has no reason and no record; an offline hold has both.
    EXPECT_FALSE(held[0].holdReason);
    EXPECT_FALSE(held[0].recordID);
    EXPECT_TRUE(held[0].documentFile.ends_with(".doc"));
    EXPECT_EQ(world.config.heldDocumentData(held[0]), document);

    EXPECT_EQ(world.jobs->job(id)->state, JobState::held);
    // A job waiting for approval gets no history record.
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(filesIn(out.path()).empty());
    EXPECT_EQ(world.state.state(), PrinterState::State::processing) << "the printer state is not touched";
    ASSERT_EQ(notifier->notified.size(), 1u);
    // The notifier gets the sender's whole identity, not only the key it limits by.
    EXPECT_EQ(notifier->notified[0], remoteSender);
    EXPECT_TRUE(log.contains("[Access] HELD job from 0a:1b:2c:3d:4e:5f (198.51.100.7, user:guest) — awaiting approval."));
}

// Held jobs are bounded per device and in all: past a bound the job is
// refused as busy, nothing is held, and each device's refusals are logged
// once a minute.
TEST_F(PrintJobProcessorTest, HeldJobsStopAtTheirLimitsPerDeviceAndInAll) {
    // Shared by pointer: the limits keep a copy of the lambda, and the test still moves the time
    // they see.
    auto clock = std::make_shared<HeldJobLimits::Clock::time_point>(HeldJobLimits::Clock::now());
    HeldJobLimits::Limits limits;
    limits.jobsPerDevice = 3;
    limits.jobs = 5;
    // Room for ten of the usual documents, so with three jobs per device it is the job count that
    // refuses first; only the oversized document further down meets the byte limit.
    limits.bytesPerDevice = 10 * labelPDF().size();
    auto deps = world.dependencies();
    deps.pendingNotifier = std::make_shared<CountingNotifier>();
    deps.heldLimits = std::make_shared<HeldJobLimits>(limits, [clock] { return *clock; });
    PrintJobProcessor road(std::move(deps));
    const auto printer = fileZPLPrinter("file-zpl", out.path());
    // With no MAC, the address tells the devices apart, so each number is a device of its own.
    auto sender = [](int n) {
        return ipp::DeviceIdentity{"198.51.100." + std::to_string(n), std::nullopt, std::string("guest"), std::nullopt};
    };
    auto send = [&](const ipp::DeviceIdentity& who, std::string document = labelPDF()) {
        return readReply(road.processPrintJob(input(printer, who, std::move(document))));
    };
    const std::string refusedLine = "[Access] job from mac:unknown (198.51.100.1, user:guest) refused: ";
    auto refusals = [&] {
        std::size_t n = 0;
        // Adds 1 for each matching line. The prefix stops before the reason, so refusals for
        // either limit would be counted.
        for (const auto& line : log.lines()) n += line.starts_with(refusedLine);
        return n;
    };

    // Fills device 1's three places.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(send(sender(1)).jobState(), 4) << i;
    for (int i = 0; i < 3; ++i) {
        const Reply busy = send(sender(1));
        // IPP's server-error-busy, which tells the client that it may try again later.
        EXPECT_EQ(busy.status, 0x0507);
        EXPECT_EQ(busy.text("status-message"), std::string(HeldJobLimits::tooManyForDevice));
        // The client gets no job id, so it has nothing to poll.
        EXPECT_FALSE(busy.jobID());
    }
    EXPECT_EQ(world.config.heldJobs().size(), 3u);
    EXPECT_EQ(refusals(), 1u) << "one line a minute for the device";
    EXPECT_TRUE(log.contains(refusedLine + std::string(HeldJobLimits::tooManyForDevice) +
                             " (held: 3 job(s), " + std::to_string(3 * labelPDF().size()) + " bytes of the device; 3 job(s), " +
                             std::to_string(3 * labelPDF().size()) + " bytes in all)"));
    *clock += HeldJobLimits::logInterval;
    // Still refused, since time frees no place; only the log interval has run out.
    EXPECT_EQ(send(sender(1)).status, 0x0507);
    EXPECT_EQ(refusals(), 2u) << "a minute later, one more";

    // Another device has room of its own, until all held jobs reach theirs.
    EXPECT_EQ(send(sender(2)).jobState(), 4);
    // Three jobs of device 1 and one each of devices 2 and 3 make the five allowed in all.
    EXPECT_EQ(send(sender(3)).jobState(), 4);
    // Device 4 holds nothing itself, so only the limit for all jobs can refuse it.
    const Reply full = send(sender(4));
    EXPECT_EQ(full.status, 0x0507);
    EXPECT_EQ(full.text("status-message"), std::string(HeldJobLimits::tooManyInAll));
    EXPECT_EQ(world.config.heldJobs().size(), 5u);

    // The bytes count too: a large document of a device with room is refused.
    world.config.removeHeldJob(world.config.heldJobs().front());
    // Eleven times the usual size against a limit of ten. With one job removed there are four of
    // five places taken, so the job counts would let it in.
    EXPECT_EQ(send(sender(5), labelPDF() + std::string(10 * labelPDF().size(), ' ')).status, 0x0507);
    // The same device with a usual document is accepted, which shows that the size was what
    // refused the one before.
    EXPECT_EQ(send(sender(5)).jobState(), 4);
}

// A Create-Job's job whose document is refused is canceled, so no client
// waits on it; an offline printer's holds count as well.
TEST_F(PrintJobProcessorTest, ARefusedHoldCancelsItsCreateJobsJobAndOfflineHoldsCount) {
    HeldJobLimits::Limits limits;
    // One place in all, so the second held job is already too many.
    limits.jobs = 1;
    auto deps = world.dependencies();
    deps.heldLimits = std::make_shared<HeldJobLimits>(limits);
    PrintJobProcessor road(std::move(deps));
    RefusingPrinter device;
    const auto offline = rawTCPPrinter("dock", device.address());
    // Takes the only place. The sender is local, so this is a hold for the offline printer and not
    // for approval.
    EXPECT_EQ(readReply(road.processPrintJob(input(offline, localSender))).jobState(), 4);
    auto in = input(offline, localSender);
    // The job exists before its document arrives, as it does after a Create-Job, and its client
    // already knows the id.
    in.job = world.jobs->createJob("Create-Job's");
    // Read before the input is moved into the processor.
    const std::int32_t id = in.job->id;
    EXPECT_EQ(readReply(road.processPrintJob(std::move(in))).status, 0x0507);
    // Left pending, it would keep a client that polls the id waiting without end.
    EXPECT_EQ(world.jobs->job(id)->state, JobState::canceled);
    EXPECT_EQ(world.config.heldJobs().size(), 1u);
    // The one record belongs to the first job, which waits for the printer.
    EXPECT_EQ(records().size(), 1u) << "the refused job leaves no record";
}

TEST_F(PrintJobProcessorTest, ANewlineInTheUserNameForgesNoLogLineButIsStoredAsSent) {
    PrintJobProcessor road(world.dependencies());
    ipp::DeviceIdentity forger = remoteSender;
    // A line feed followed by text shaped like a log entry, and then a terminal control sequence.
    forger.userName = "x\n2026-12-26T09:00:00Z [Access] Device 0a:1b:2c:3d:4e:5f approved\x1B[2J";
    auto in = input(fileZPLPrinter("file-zpl", out.path()), forger);
    // The media name comes from the sender as well, so it must not break a log line either.
    in.media = "oe_4x6\r\nlabel";
    ASSERT_EQ(readReply(road.processPrintJob(std::move(in))).jobState(), 4);
    // The form expected in the log: the line feed as a backslash and n, ESC as a backslash and
    // x1B.
    const std::string escaped = "x\\n2026-12-26T09:00:00Z [Access] Device 0a:1b:2c:3d:4e:5f approved\\x1B[2J";
    EXPECT_TRUE(log.contains("[Access] HELD job from 0a:1b:2c:3d:4e:5f (198.51.100.7, user:" + escaped + ")"))
        << log.all();
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(line.find('\x1B'), std::string::npos) << line;
    }
    // server.log itself has no line the sender wrote.
    ServerLog::shared().flush();
    // Reads the file itself, after the flush above, because the capture might split or store lines
    // differently.
    const std::string file = readAll(ServerLog::shared().filePath());
    // Searched with the line feed in front: the text itself does appear, but only inside the
    // escaped line and never at the start of one.
    EXPECT_EQ(file.find("\n2026-12-26T09:00:00Z [Access]"), std::string::npos);
    // The held job keeps the name as it was sent.
    const auto held = world.config.heldJobs();
    ASSERT_EQ(held.size(), 1u);
    // Escaping belongs to writing the log. The stored name must keep its bytes, or it would no
    // longer be what the sender gave.
    EXPECT_EQ(held[0].userName, forger.userName);
    EXPECT_EQ(held[0].media, "oe_4x6\r\nlabel");
}

TEST_F(PrintJobProcessorTest, ApprovedDeviceByItsMACPrints) {
    model::AllowedDevice device;
    // Upper case here and lower case in remoteSender: the comparison must ignore case.
    device.mac = "0A:1B:2C:3D:4E:5F";
    device.enabled = true;
    ASSERT_TRUE(world.config.setAllowedDevices({device}));
    PrintJobProcessor road(world.dependencies());
    const Reply reply = readReply(road.processPrintJob(input(fileZPLPrinter("file-zpl", out.path()), remoteSender)));
    EXPECT_EQ(reply.jobState(), 9);
    // Counterpart to the held case: the same sender and printer, but now the label is delivered.
    EXPECT_EQ(filesIn(out.path()).size(), 1u);
    EXPECT_TRUE(world.config.heldJobs().empty());
}

// A regular file where the held-jobs folder belongs: no held job can be saved.
void blockHeldFolder(RoadWorld& world) {
    // The parent folder has to exist before a file can be written in the held folder's place.
    ASSERT_TRUE(files::createDirectories(world.config.directory()));
    ASSERT_TRUE(files::atomicWrite(world.config.heldFolder(), "not a folder"));
}

TEST_F(PrintJobProcessorTest, UnapprovedSenderWhoseJobCannotBeHeldIsRefused) {
    blockHeldFolder(world);
    auto notifier = std::make_shared<CountingNotifier>();
    auto deps = world.dependencies();
    deps.pendingNotifier = notifier;
    PrintJobProcessor road(std::move(deps));
    const Reply reply = readReply(road.processPrintJob(input(fileZPLPrinter("file-zpl", out.path()), remoteSender)));
    // IPP's client-error-not-authorized. Without a saved copy the job could never be released, so
    // the sender is refused instead of being told it is held.
    EXPECT_EQ(reply.status, 0x0403);
    EXPECT_EQ(reply.text("status-message"), "Device not authorized to print on this printer.");
    EXPECT_FALSE(reply.jobID());
    // The job stays pending in the store; nothing else is written.
    const auto jobs = world.jobs->allJobs();
    // The job was made in the store before the hold was tried, which is why it is there at all.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, JobState::pending);
    EXPECT_TRUE(records().empty());
    // The user is told of a device only once its job is held; here there would be nothing to
    // approve.
    EXPECT_TRUE(notifier->notified.empty());
    EXPECT_TRUE(log.contains("[Access] failed to hold job from 0a:1b:2c:3d:4e:5f (198.51.100.7, user:guest): "));
}

TEST_F(PrintJobProcessorTest, OfflinePrinterGetsAWaitingRecordAndAnOfflineHeldJob) {
    // Refuses connections, so the processor's check finds the printer offline before it sends
    // anything.
    RefusingPrinter device;
    const auto printer = rawTCPPrinter("dock", device.address());
    PrintJobProcessor road(world.dependencies());
    auto in = input(printer, localSender);
    in.media = "na_index-4x6_4x6in";
    const Reply reply = readReply(road.processPrintJob(std::move(in)));
    ASSERT_EQ(reply.status, 0);
    // To the client an offline hold looks like one for approval: status 0 and state 4.
    EXPECT_EQ(reply.jobState(), 4);
    const std::int32_t id = *reply.jobID();

    const auto history = records();
    ASSERT_EQ(history.size(), 1u);
    // Unlike a job waiting for approval, this one is in the history at once, as waiting.
    EXPECT_EQ(history[0].state, JobRecord::State::waiting);
    EXPECT_EQ(history[0].reason, "offline");
    EXPECT_EQ(history[0].message, "No answer from " + device.address());
    const auto held = world.config.heldJobs();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].holdReason, "offline");
    // Links the held job to its waiting record, so the two can be recognised as one job.
    EXPECT_EQ(held[0].recordID, history[0].id);
    EXPECT_EQ(held[0].printerID, "dock");
    EXPECT_EQ(held[0].ippJobID, id);
    EXPECT_EQ(held[0].jobName, history[0].name);
    EXPECT_EQ(held[0].media, "na_index-4x6_4x6in");
    EXPECT_EQ(world.jobs->job(id)->state, JobState::held);
    // An offline printer stops the printer state, which a hold for approval leaves alone.
    EXPECT_EQ(world.state.state(), PrinterState::State::stopped);
    EXPECT_EQ(world.state.reason(), "offline-report");
    EXPECT_TRUE(log.contains("[Print] job " + std::to_string(id) + ": device offline (Network) — held until it returns."));
}

TEST_F(PrintJobProcessorTest, OfflinePrinterWhoseJobCannotBeHeldFailsTheJob) {
    blockHeldFolder(world);
    RefusingPrinter device;
    const auto printer = rawTCPPrinter("dock", device.address());
    PrintJobProcessor road(world.dependencies());
    const Reply reply = readReply(road.processPrintJob(input(printer, localSender)));
    // The request itself was accepted; that the job failed is told by its state, not by the
    // status.
    ASSERT_EQ(reply.status, 0);
    EXPECT_EQ(reply.jobState(), 8);
    const auto history = records();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].state, JobRecord::State::failed);
    // The reason stays "offline", which is the cause; that saving failed as well is told in the
    // message.
    EXPECT_EQ(history[0].reason, "offline");
    EXPECT_TRUE(history[0].message.starts_with("The printer is offline and the job could not be saved: "))
        << history[0].message;
    // A failed record has its end time, because nothing will take the job up again.
    EXPECT_TRUE(history[0].finished);
    EXPECT_EQ(world.errors.read("dock"), history[0].message);
    EXPECT_EQ(world.jobs->job(*reply.jobID())->state, JobState::stopped);
    EXPECT_EQ(world.state.reason(), "offline-report");
}

TEST_F(PrintJobProcessorTest, DocumentThatIsNoPDFFailsTheConversion) {
    PrintJobProcessor road(world.dependencies());
    // Has neither a PDF header nor another format's that the processor reads, so the conversion is
    // what rejects it.
    const std::string notPDF = "GIF89a" + std::string(64, '\x01');
    const Reply reply = readReply(road.processPrintJob(input(fileZPLPrinter("file-zpl", out.path()), localSender, notPDF)));
    ASSERT_EQ(reply.status, 0);
    EXPECT_EQ(reply.jobState(), 8);
    const std::int32_t id = *reply.jobID();
    const auto history = records();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].state, JobRecord::State::failed);
    EXPECT_EQ(history[0].reason, "convert");
    // No delivery was tried, so the count stays at zero; failed deliveries count from 1.
    EXPECT_EQ(history[0].attempts, 0);
    EXPECT_FALSE(history[0].message.empty());
    EXPECT_EQ(world.errors.read("file-zpl"), history[0].message);
    EXPECT_TRUE(log.contains("[Print] job " + std::to_string(id) + ": FAILED — " + history[0].message));
    EXPECT_EQ(world.jobs->job(id)->state, JobState::stopped);
    EXPECT_EQ(world.state.state(), PrinterState::State::stopped);
    // Sets a failed conversion apart from an unreachable device, which reports "offline-report".
    EXPECT_EQ(world.state.reason(), "processing-to-stopped");
    EXPECT_TRUE(filesIn(out.path()).empty());
    // A command file begun for the job must not stay behind after the failure.
    for (const auto& name : filesIn(world.jobs->directory())) EXPECT_FALSE(name.ends_with(".zpl")) << name;
    EXPECT_EQ(world.actionLog.jobName(id), "") << "the action log forgets a failed job too";
}

// A renderer of the printed look that throws what a library or a failed
// allocation throws.
class ThrowingPrintedLook final : public PrintedLookRenderer {
public:
    // Takes the throwing as a function, so one class can raise exceptions of different types.
    explicit ThrowingPrintedLook(std::function<void()> raise) : raise_(std::move(raise)) {}
    std::string renderPrintedLookPDF(std::string_view, const model::PrinterConfig&,
                                     const std::optional<std::string>&) override {
        // Throws in the middle of the job's preparation, so the empty result below is never used
        // in these tests.
        raise_();
        return {};
    }
    std::string renderRawToPDF(std::string_view, std::string_view text, const model::PrinterConfig&,
                               std::optional<std::int64_t>) override {
        // Left working, so only the rendering of the printed look can cause the failure.
        return std::string(text);
    }

private:
    std::function<void()> raise_;
};

// An exception nothing on the road expected fails the job with a sentence
// in its record; the exception's own words, a type's or a library's, go to
// the log only.
TEST_F(PrintJobProcessorTest, AnUnexpectedExceptionFailsTheJobWithASentenceAndLogsItsWords) {
    const struct {
        std::function<void()> raise;
        // The exception's own words, expected in the log and nowhere in the history.
        const char* logged;
        const char* recorded;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "std::bad_alloc", "The server ran out of memory while preparing the job."},
        {[] { throw std::length_error("basic_string::_M_create"); }, "basic_string::_M_create",
         "The job couldn't be prepared for the printer: the server ran into an error of its own."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        PrintRoadDependencies d = world.dependencies();
        // Replaces only this one dependency; the stores and the conversion stay real.
        d.printedLook = std::make_shared<ThrowingPrintedLook>(c.raise);
        PrintJobProcessor road(std::move(d));
        const Reply reply = readReply(road.processPrintJob(input(fileZPLPrinter("file-zpl", out.path()), localSender)));
        EXPECT_EQ(reply.jobState(), 8);
        // Each case's job is the one record with its sentence.
        const auto history = records();
        // The cases share one world, so by the second there are two records; the sentence picks
        // out the right one.
        const auto failed = std::find_if(history.begin(), history.end(),
                                         [&](const JobRecord& r) { return r.message == c.recorded; });
        // An ASSERT, because the iterator is dereferenced next.
        ASSERT_NE(failed, history.end());
        EXPECT_EQ(failed->state, JobRecord::State::failed);
        EXPECT_EQ(failed->reason, "convert");
        // Looks through the earlier records too: the words of the exception must not be in one of
        // them.
        for (const JobRecord& r : history) EXPECT_EQ(r.message.find(c.logged), std::string::npos) << r.message;
        EXPECT_TRUE(log.contains(std::string("stopped by ") + c.logged));
    }
}

// An Apple Raster document that does not decode fails with the reason in
// its record, never as "no PDF"; a device not approved is told the reason
// and leaves nothing behind.
TEST_F(PrintJobProcessorTest, AnAppleRasterDocumentThatDoesNotDecodeFailsWithItsReason) {
    auto deps = world.dependencies();
    deps.pendingNotifier = std::make_shared<CountingNotifier>();
    PrintJobProcessor road(std::move(deps));
    // The length is given because the literal contains a NUL; built without it, the string would
    // end there and the signature would be a byte short.
    const std::string header = std::string("UNIRAST\0", 8) + std::string(4, '\0');
    // Builds a header of 1 + 11 + 12 + 8 = 32 bytes in which only the first, the bits per pixel,
    // varies. The zeros inside the literal need the explicit length as well.
    auto pageHeader = [](char bits) {
        return std::string(1, bits) + std::string(11, '\0') + std::string("\0\0\0\x04\0\0\0\x02\0\0\x01\x2C", 12) +
               std::string(8, '\0');
    };
    struct Case { std::string document, reason; };
    const Case cases[] = {
        {header + pageHeader(1) + std::string(64, '\x01'),
         "The Apple Raster document uses 1 bit per pixel, which isn't supported."},
        {header + pageHeader(8) + std::string("\x00\x80", 2),
         "The Apple Raster document is damaged: page 1 ends before its last row."},
    };
    const auto printer = fileZPLPrinter("file-zpl", out.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Records pile up over the cases, so each one compares with the count before it.
        const std::size_t before = records().size();
        const Reply reply = readReply(road.processPrintJob(input(printer, localSender, c.document)));
        ASSERT_EQ(reply.status, 0);
        EXPECT_EQ(reply.jobState(), 8);
        const auto history = records(); // newest first
        ASSERT_EQ(history.size(), before + 1);
        EXPECT_EQ(history[0].state, JobRecord::State::failed);
        EXPECT_EQ(history[0].reason, "convert");
        EXPECT_EQ(history[0].message, c.reason);
        EXPECT_TRUE(log.contains("[Print] couldn't read the Apple Raster document: " + c.reason));
        EXPECT_EQ(world.jobs->job(*reply.jobID())->state, JobState::stopped);

        // The same document from a sender without approval: it is checked before it would be held,
        // so no damaged job waits for someone to approve it.
        const Reply refused = readReply(road.processPrintJob(input(printer, remoteSender, c.document)));
        // IPP's client-error-document-format-error. The approved sender got status 0 and a failed
        // job instead.
        EXPECT_EQ(refused.status, 0x0411);
        EXPECT_EQ(refused.text("status-message"), c.reason);
        EXPECT_FALSE(refused.jobID());
        EXPECT_EQ(records().size(), before + 1) << "no record for the device not approved";
    }
    // Neither sender's document was held, though one of them needed approval.
    EXPECT_TRUE(world.config.heldJobs().empty());
    EXPECT_TRUE(filesIn(out.path()).empty());
}

// A real document as an AirPrint device sends it: ten US Letter pages at
// 600 dpi in grey.
TEST_F(PrintJobProcessorTest, TenLetterPagesOfAppleRasterAt600DpiPrint) {
    // Ghostscript renders the PostScript into a raster file in the output folder. The loop draws
    // ten pages that differ in their number, so they cannot merge into one label with a quantity.
    const std::string urf = gstest::appleRaster(out.path(), R"(%!PS
<< /PageSize [612 792] >> setpagedevice
/Helvetica findfont 48 scalefont setfont
1 1 10 { /n exch def 72 648 moveto (Page ) show n 3 string cvs show 72 72 468 40 rectfill showpage } for
)", 600, false, "letter.urf");
    // These working files lie in the folder the printer delivers to and would be counted among its
    // output.
    fs::remove(out.path() / "letter.urf");
    fs::remove(out.path() / "page.ps");
    PrintJobProcessor road(world.dependencies());
    const Reply reply = readReply(road.processPrintJob(input(fileZPLPrinter("file-zpl", out.path()), localSender, urf)));
    ASSERT_EQ(reply.status, 0);
    EXPECT_EQ(reply.jobState(), 9) << log.all();
    const auto outputs = filesIn(out.path());
    ASSERT_EQ(outputs.size(), 1u);
    const std::string zpl = readAll(out.path() / outputs[0]);
    std::size_t labels = 0;
    // Goes on one character past each hit, so the search does not find the same label again.
    for (auto at = zpl.find("^XA"); at != std::string::npos; at = zpl.find("^XA", at + 1)) ++labels;
    // At least one label per page; the test does not fix how a Letter page is laid out on the
    // labels.
    EXPECT_GE(labels, 10u);
}

TEST_F(PrintJobProcessorTest, APageTooLargeToRenderFailsTheConversionWithItsSize) {
    PrintJobProcessor road(world.dependencies());
    // 100 × 100 in: once rendered for gigabytes and "completed" as 100 MB of ZPL.
    const std::string huge = pdf::fixtures::blankPDF(100 * 72, 100 * 72);
    // The printer comes at 203 dpi, which gives the numbers in the message below.
    const Reply reply =
        readReply(road.processPrintJob(input(fileZPLPrinter("file-zpl", out.path()), localSender, huge)));
    EXPECT_EQ(reply.jobState(), 8);
    const auto history = records();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].state, JobRecord::State::failed);
    EXPECT_EQ(history[0].reason, "convert");
    // 100 in at 203 dpi are 20300 dots, and 20300 × 20300 is 412090000, about four times the
    // limit. The size is known from the page alone, so the job can fail before a bitmap is
    // allocated.
    EXPECT_EQ(history[0].message, "Page 1 is too large to print: 20300 × 20300 dots at 203 dpi, more than the "
                                  "100000000 dots a page may have.");
    EXPECT_TRUE(filesIn(out.path()).empty());
}

TEST_F(PrintJobProcessorTest, TheCommandFileIsPrivateAndNeverOverwritesAnotherJobs) {
    PrintJobProcessor road(world.dependencies());
    const Reply first = readReply(road.processPrintJob(input(fileZPLPrinter("file-zpl", out.path()), localSender)));
    ASSERT_EQ(first.jobState(), 9);
    // The command file is still there after the job has completed.
    const fs::path firstFile = world.jobs->directory() / ("job-" + std::to_string(*first.jobID()) + ".zpl");
    struct stat st {};
    ASSERT_EQ(::stat(firstFile.c_str(), &st), 0);
    // Read and write for the owner only: the file holds what was printed.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Whatever left a file under the next id, it stays as it is.
    const fs::path taken = world.jobs->directory() / ("job-" + std::to_string(*first.jobID() + 1) + ".zpl");
    // Takes the name the next job will want, since ids are given out one after another.
    ASSERT_TRUE(files::atomicWrite(taken, "another job's commands"));
    const Reply second = readReply(road.processPrintJob(input(fileZPLPrinter("file-zpl", out.path()), localSender)));
    EXPECT_EQ(second.jobID(), *first.jobID() + 1);
    // The job fails rather than write over a file it did not create.
    EXPECT_EQ(second.jobState(), 8);
    EXPECT_EQ(readAll(taken), "another job's commands");
    std::string failure;
    // The first job's record is in the list too, so only a failed one is taken.
    for (const auto& r : records())
        if (r.state == JobRecord::State::failed) failure = r.message;
    // The system's own text for a file that already exists, which shows that the create was
    // refused and not a later write.
    EXPECT_NE(failure.find("File exists"), std::string::npos) << failure;
}

TEST_F(PrintJobProcessorTest, CommandFileThatCannotBeWrittenFailsTheJobAsAConversion) {
    PrintJobProcessor road(world.dependencies());
    // The spool folder replaced by a file after the store was made.
    fs::remove_all(world.jobs->directory());
    // Nothing can be created below a regular file, so opening the command file fails. The job
    // records are unaffected, as the reply still carries an id.
    ASSERT_TRUE(files::atomicWrite(world.jobs->directory(), "in the way"));
    const Reply reply = readReply(road.processPrintJob(input(fileZPLPrinter("file-zpl", out.path()), localSender)));
    EXPECT_EQ(reply.jobState(), 8);
    const auto history = records();
    ASSERT_EQ(history.size(), 1u);
    // The command file is part of the conversion, so this is not recorded as a delivery failure.
    EXPECT_EQ(history[0].reason, "convert");
    // The message names the file that could not be written.
    EXPECT_NE(history[0].message.find("job-" + std::to_string(*reply.jobID()) + ".zpl"), std::string::npos)
        << history[0].message;
    EXPECT_TRUE(filesIn(out.path()).empty()) << "nothing is delivered";
}

struct FailedDeliveryCase {
    const char* name;
    // A function, because the file printer needs the blocked path, which is known only once the
    // test has its folder.
    std::function<model::PrinterConfig(const fs::path& blocked)> printer;
    // A network delivery is tried three times; a file that cannot be written is tried once.
    std::int64_t attempts;
};

TEST_F(PrintJobProcessorTest, FailedDeliveryStopsTheJobAndKeepsThePayloadForARetry) {
    RefusingPrinter device;
    const std::vector<FailedDeliveryCase> cases = {
        {"network, retried", [&](const fs::path&) { return rawTCPPrinter("dock", device.address()); }, 3},
        {"file into a file", [](const fs::path& blocked) { return fileZPLPrinter("file-zpl", blocked); }, 1},
    };
    // A regular file where the file printer expects a folder, so its delivery cannot succeed.
    const fs::path blocked = out.path() / "not-a-folder";
    ASSERT_TRUE(files::atomicWrite(blocked, "x"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A world for each case, so that history[0] and the printer state belong to this case
        // alone.
        RoadWorld w;
        auto deps = w.dependencies();
        // Says that the printer is there, whatever the truth. Otherwise the refusing device would
        // be found offline and its job held before a delivery was tried.
        deps.reachability = std::make_shared<PrinterReachability>([](const model::PrinterConfig&, double) { return true; });
        PrintJobProcessor road(std::move(deps));
        auto printer = c.printer(blocked);
        // Wrapped in a command, so the kept payload can be told from the bare command file.
        printer.actions = {customCommand("START", "before")};
        PrintJobInput in = input(printer, localSender);
        const Reply reply = readReply(road.processPrintJob(std::move(in)));
        ASSERT_EQ(reply.status, 0);
        EXPECT_EQ(reply.jobState(), 8);
        const std::int32_t id = *reply.jobID();

        const auto history = w.history.records();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].state, JobRecord::State::failed);
        EXPECT_EQ(history[0].reason, "transmit");
        // Counts the failed tries as well, so the record shows how often the printer was tried.
        EXPECT_EQ(history[0].attempts, c.attempts);
        EXPECT_FALSE(history[0].message.empty());
        EXPECT_EQ(w.errors.read(printer.id), history[0].message);
        // The payload is named after the history record and not the job id, which is how a retry
        // finds it from the record.
        ASSERT_EQ(history[0].payloadFile, history[0].id + ".bin");
        // The kept payload is exactly what was to be sent: wrapped, ready to resend.
        const std::string payload = readAll(w.jobs->pendingDirectory() / *history[0].payloadFile);
        EXPECT_TRUE(payload.starts_with("START"));
        // Guards against a payload that has only the wrapping and no label.
        EXPECT_GT(payload.size(), 1000u);
        // The commands around the label are already in it, so a resend must not add them a second
        // time.
        EXPECT_EQ(payload, "START" + readAll(w.jobs->directory() / ("job-" + std::to_string(id) + ".zpl")));

        const auto job = w.jobs->job(id);
        EXPECT_EQ(job->state, JobState::stopped);
        // The document is archived whether or not its delivery worked.
        EXPECT_TRUE(job->filename) << "archived all the same";
        EXPECT_EQ(w.state.state(), PrinterState::State::stopped);
        // The same reason as for an offline printer, although the reachability check had said it
        // was there.
        EXPECT_EQ(w.state.reason(), "offline-report");
    }
}

TEST_F(PrintJobProcessorTest, CreateJobsJobKeepsItsIdAndName) {
    PrintJobProcessor road(world.dependencies());
    JobStore::Job created = world.jobs->createJob("Print Job 2026-12-20 13:45:07 +0000");
    auto in = input(fileZPLPrinter("file-zpl", out.path()), localSender);
    // With this set, the processor goes on with the given job and does not make another.
    in.job = created;
    const Reply reply = readReply(road.processPrintJob(std::move(in)));
    EXPECT_EQ(reply.jobID(), created.id);
    EXPECT_EQ(reply.jobState(), 9);
    // A second job would leave the client polling an id that never finishes.
    EXPECT_EQ(world.jobs->allJobs().size(), 1u);
    EXPECT_EQ(records().at(0).name, "Print Job 2026-12-20 13:45:07 +0000");
}

TEST(PrintJobNames, DateAndCommandFileExtension) {
    using namespace std::chrono;
    // Built from calendar parts in UTC, so the expected text does not depend on the machine's time
    // zone.
    const sys_seconds when = sys_days{year{2026} / 12 / 20} + hours{13} + minutes{45} + seconds{7};
    EXPECT_EQ(newJobName(when), "Print Job 2026-12-20 13:45:07 +0000");
    // ASCII letters and digits stay, in lower case, and the rest is dropped: "ESC/POS" gives
    // "escpos", and "Épl" loses its non-ASCII letter. If nothing is left, as with "/-+", the
    // extension is "bin". So no language can put a slash into a file name.
    const std::vector<std::pair<std::string, std::string>> extensions = {
        {"ZPL", "zpl"}, {"ESC/POS", "escpos"}, {"DYMO", "dymo"}, {"", "bin"}, {"/-+", "bin"}, {"TSPL2", "tspl2"},
        {"Épl", "pl"},
    };
    for (const auto& [language, extension] : extensions) EXPECT_EQ(commandFileExtension(language), extension) << language;
}

TEST_F(PrintJobProcessorTest, PrinterWithoutLanguageWritesABinCommandFile) {
    auto printer = fileZPLPrinter("file-any", out.path());
    // Only the name of the file depends on this here: the job still converts and completes.
    printer.language = "";
    PrintJobProcessor road(world.dependencies());
    const Reply reply = readReply(road.processPrintJob(input(printer, localSender)));
    EXPECT_EQ(reply.jobState(), 9);
    // The fallback extension, found on a real job and not only in the function that picks it.
    EXPECT_TRUE(fs::exists(world.jobs->directory() / ("job-" + std::to_string(*reply.jobID()) + ".bin")));
}

} // namespace
} // namespace brevanto::server
