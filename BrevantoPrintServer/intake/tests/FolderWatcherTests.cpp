// The watcher's timer and tick, the inbox scan and the inbox requests, in
// real folders of a fresh home, with a manual timer clock and an injected
// wall clock for the files' ages.
#include "IntakeTestSupport.h"

#include <atomic>

namespace brevanto::server {
namespace {

using namespace intaketest;
using namespace std::chrono_literals;

using FolderWatcherTest = WatcherFixture;

// Drives the timer by hand from 0 to 12 s and counts ticks through the held-job hook, which stands
// in for the real release. The expected ticks fall at 2, 10 and 12 s.
TEST_F(FolderWatcherTest, StartsLogsAndTicksOneAtATime) {
    // An inbox that cannot be created does not keep the timer from starting.
    writeFile(out.path() / "file", "x");
    // The parent of this path is a regular file, so creating the inbox folder must fail, even for
    // root.
    const fs::path blocked = out.path() / "file" / "inbox";
    // Atomic because the hook runs on the watcher's queue while the test's own thread reads the
    // counts.
    std::atomic<int> running{0}, ticks{0}, overlaps{0};
    std::vector<std::size_t> printersSeen;
    makeWatcher([&](FolderWatcher::Options& o) {
        o.inboxDirectory = blocked;
        o.releaseHeldJobs = [&](const model::PrinterConfigDocument& document, LocalJobRoad&) {
            // The old value of running is nonzero only when another tick is still inside the hook,
            // which is what counts as an overlap.
            if (running++ != 0) ++overlaps;
            printersSeen.push_back(document.printers.size());
            // The first tick takes 7 s, as a delivery with retries might.
            if (ticks == 0) clock->advance(7s);
            ++ticks;
            --running;
        };
    });
    watcher->startWatching(FolderWatcher::standardInterval);
    EXPECT_TRUE(log.contains("[Watch] folder watcher started (inbox: " + blocked.string() + ")")) << log.all();

    // The queue is serial, so an empty block run with sync returns only after the tick queued
    // before it has finished. Without this wait the counts below would race with the tick.
    auto settle = [&] { watcher->queue().sync([] {}); };
    clock->advance(1900ms);
    settle();
    EXPECT_EQ(ticks, 0);
    // 1.9 s plus 0.1 s reaches the first interval exactly. The zero count before it shows that
    // starting the timer does not tick at once.
    clock->advance(100ms);
    settle();
    EXPECT_EQ(ticks, 1);
    // The firings due at 4, 6 and 8 s fell into the long tick: one tick at 10 s.
    clock->advance(1s);
    settle();
    EXPECT_EQ(ticks, 2);
    // The clock goes from 10 to 11 s. A missed firing kept as a tick of its own would show up here
    // as a third tick; the next regular one is due at 12 s.
    clock->advance(1s);
    settle();
    EXPECT_EQ(ticks, 2);
    clock->advance(1s);
    settle();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(overlaps, 0);
    // Without printers.json every tick works with the empty document.
    EXPECT_EQ(printersSeen, (std::vector<std::size_t>{0, 0, 0}));
}

// Changes the watched folders between two ticks without restarting the watcher, so the second tick
// can find the newly enabled folder only by reading the configuration again.
TEST_F(FolderWatcherTest, TickReadsTheConfigurationAfreshAndSkipsDisabledFolders) {
    const fs::path on = out.path() / "on", off = out.path() / "off";
    writeFile(on / "a.zpl", "^XA^XZ");
    writeFile(off / "b.zpl", "^XA^XZ");
    model::WatchedFolderConfig enabled, disabled;
    enabled.path = on.string();
    disabled.path = off.string();
    enabled.printerID = disabled.printerID = "zpl";
    disabled.enabled = false;
    world.savePrinters({fileZPLPrinter("zpl", out.path() / "printed")});
    ASSERT_TRUE(world.config.setWatchedFolders({enabled, disabled}));
    watcher->startWatching(FolderWatcher::standardInterval);

    clock->advance(2s);
    watcher->queue().sync([] {});
    // A printed file is moved into "Printed" inside its own folder, so that subfolder is all that
    // remains at the top level.
    EXPECT_EQ(filesIn(on), std::vector<std::string>{"Printed"});
    EXPECT_EQ(filesIn(off), std::vector<std::string>{"b.zpl"});

    disabled.enabled = true;
    ASSERT_TRUE(world.config.setWatchedFolders({enabled, disabled}));
    clock->advance(2s);
    watcher->queue().sync([] {});
    EXPECT_EQ(filesIn(off), std::vector<std::string>{"Printed"});
    // One output per file over both ticks: a.zpl, already moved into "Printed", is not picked up
    // again by the second tick.
    EXPECT_EQ(filesIn(out.path() / "printed").size(), 2u);
}

// Fills the inbox with one request that is too young, one that is ready, and several entries that
// must be left alone, then scans twice with the wall clock moved between the scans.
TEST_F(FolderWatcherTest, InboxTakesSettledJSONFilesOnly) {
    world.savePrinters({pdfPrinter("desk", "Desk", out.path() / "pdf")});
    const fs::path label = out.path() / "label.pdf";
    writeFile(label, labelPDF());
    const std::string request = "{\"file\": \"" + label.string() + "\"}";
    writeFile(inbox() / "a.json", request);
    // One second old, so 0.5 s short of the settle time at the first scan.
    setModified(inbox() / "a.json", now - 1s);
    writeFile(inbox() / ".hidden.json", request);
    fs::create_directories(inbox() / "x.json");
    writeFile(inbox() / "REQUEST.JSON", request);
    writeFile(inbox() / "request.txt", request);
    // The last extension decides, so a request still carrying a temporary ending is not taken.
    writeFile(inbox() / "job.json.tmp", request);
    writeFile(inbox() / "array.json", "[" + request + "]");
    writeFile(inbox() / "text.json", "print label.pdf please");
    writeFile(inbox() / "empty.json", "{}");

    onQueue([&] { watcher->processInbox(); });
    // Gone after the first scan are REQUEST.JSON, whose extension matches in any letter case, and
    // empty.json. An object without a file is still a valid request and is removed although its
    // print fails at reading; the array and the plain text do not decode and stay.
    EXPECT_EQ(filesIn(inbox()), (std::vector<std::string>{".hidden.json", "a.json", "array.json", "job.json.tmp",
                                                           "request.txt", "text.json", "x.json"}));
    // REQUEST.JSON printed; {} asked for the file "" on the first printer.
    EXPECT_EQ(world.history.records().size(), 1u);
    EXPECT_TRUE(log.contains("[Inbox] couldn't read ")) << log.all();
    EXPECT_EQ(filesIn(out.path() / "pdf").size(), 1u);

    // 1.5 s after its change a.json is taken; the undecodable ones stay, quietly.
    const auto linesBefore = log.lines().size();
    // The age of a.json becomes exactly 1.5 s, which checks that the settle limit itself already
    // counts as ready.
    now += 500ms;
    onQueue([&] { watcher->processInbox(); });
    EXPECT_EQ(filesIn(inbox()),
              (std::vector<std::string>{".hidden.json", "array.json", "job.json.tmp", "request.txt", "text.json",
                                        "x.json"}));
    EXPECT_EQ(world.history.records().size(), 2u);
    // Only lines added by the second scan are examined, so whatever the first scan logged about
    // these files does not matter.
    for (std::size_t i = linesBefore; i < log.lines().size(); ++i)
        EXPECT_EQ(log.lines()[i].find(".json"), std::string::npos) << log.lines()[i];
}

// Requests and the files they name are read as watched files are: a link
// or special file is never opened through, so nothing blocks or fills memory.
TEST_F(FolderWatcherTest, InboxReadsNoLinksOrSpecialFiles) {
    // Covers both places where a bad path can enter: the inbox entry itself and the file a request
    // names. Reading through a link to /dev/zero would never end, and a plain open of a FIFO for
    // reading would wait for a writer.
    world.savePrinters({pdfPrinter("desk", "Desk", out.path() / "pdf")});
    fs::create_directories(inbox());
    fs::create_symlink("/dev/zero", inbox() / "zero.json");
    ASSERT_EQ(::mkfifo((inbox() / "pipe.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((out.path() / "label.pdf").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", out.path() / "zero.zpl");
    writeFile(inbox() / "fifo-file.json", "{\"file\": \"" + (out.path() / "label.pdf").string() + "\"}");
    writeFile(inbox() / "zero-file.json", "{\"file\": \"" + (out.path() / "zero.zpl").string() + "\"}");

    onQueue([&] { watcher->processInbox(); });
    // The second scan meets the same link and FIFO again; the counts below show that they are not
    // reported twice.
    onQueue([&] { watcher->processInbox(); });
    // Nothing is recorded because a file that cannot be read never gets as far as the job road,
    // where the history record is begun.
    EXPECT_TRUE(world.history.records().empty());
    // The requests were taken; the links and FIFOs stay, said once each.
    EXPECT_EQ(filesIn(inbox()), (std::vector<std::string>{"pipe.json", "zero.json"}));
    for (const std::string& line :
         {"[Inbox] skipped " + (inbox() / "zero.json").string() + ": not a regular file",
          "[Inbox] skipped " + (inbox() / "pipe.json").string() + ": not a regular file",
          "[Inbox] couldn't read " + (out.path() / "label.pdf").string() + ": it is not a regular file",
          "[Inbox] couldn't read " + (out.path() / "zero.zpl").string() + ": it is a symbolic link"}) {
        // Counts the matching lines rather than asking whether one exists, since a repeated
        // message would be a failure too.
        std::size_t said = 0;
        for (const auto& l : log.lines()) said += l.find(line) != std::string::npos;
        EXPECT_EQ(said, 1u) << line << "\n" << log.all();
    }
}

// Root ignores file permissions and could delete the request anyway, so the scans run as an
// unprivileged user. The request stays in the inbox, and the second scan must recognise it as
// handled instead of printing it again.
TEST_F(FolderWatcherTest, InboxRequestThatCannotBeDeletedIsProcessedOnce) {
    if (!test::isRoot()) GTEST_SKIP() << "needs root to switch to nobody";
    const fs::path label = out.path() / "label.pdf";
    writeFile(label, labelPDF());
    writeFile(out.path() / "inbox" / "job.json", "{\"file\": \"" + label.string() + "\"}");
    fs::permissions(out.path(), fs::perms::all);
    // Deleting a file needs write permission on its folder, not on the file. With read and execute
    // alone, the other user can list the inbox and read job.json but cannot remove it.
    fs::permissions(out.path() / "inbox", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(label, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const fs::path inboxFolder = out.path() / "inbox";
    const fs::path saved = out.path() / "saved";
    fs::create_directories(saved);
    fs::permissions(saved, fs::perms::all);

    const int status = test::runAsNobody([&] {
        RoadWorld nobodyWorld;
        LogCapture nobodyLog;
        // The checks return numbers instead of asserting: 10 means the printers could not be
        // saved, 11 a wrong number of deletion messages, 12 a wrong number of history records. The
        // outer test expects 0.
        if (!nobodyWorld.config.setPrinters({pdfPrinter("desk", "Desk", saved)})) return 10;
        FolderWatcher::Options o;
        o.configStore = &nobodyWorld.config;
        o.inboxDirectory = inboxFolder;
        o.now = [this] { return now; };
        o.notify = [](std::string_view, std::string_view) {};
        FolderWatcher w(nobodyWorld.dependencies(), std::move(o));
        w.queue().sync([&] { w.processInbox(); });
        w.queue().sync([&] { w.processInbox(); });
        int deleteLines = 0;
        for (const auto& l : nobodyLog.lines())
            if (l.starts_with("[Inbox] couldn't delete " + (inboxFolder / "job.json").string() + ": "))
                ++deleteLines;
        if (deleteLines != 1) return 11;
        return nobodyWorld.history.records().size() == 1 ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
    // A second print would have left a second PDF here, so this checks the result on disk as well
    // as the history seen inside.
    EXPECT_EQ(filesIn(saved).size(), 1u);
    EXPECT_TRUE(fs::exists(inboxFolder / "job.json"));
}

// Sends the same file twice, once by a "~" path to a printer named in different letter case, and
// once by its full path to a printer that does not exist, which falls back to the first one,
// Office.
TEST_F(FolderWatcherTest, InboxRequestsChooseTheirPrinterByName) {
    world.savePrinters({pdfPrinter("office", "Office", out.path() / "office"),
                        pdfPrinter("zebra", "Zebra GK420d", out.path() / "zebra")});
    writeFile(world.home.path() / "Desktop" / "Label.PDF", labelPDF());
    model::InboxJob named;
    named.file = "~/Desktop/Label.PDF";
    named.printer = "zebra gk420d";
    named.sender = "Safari";
    named.note = "ignored";
    model::InboxJob unknown;
    unknown.file = (world.home.path() / "Desktop" / "Label.PDF").string();
    unknown.printer = "Nowhere";

    // Both requests run in one block on the queue, so the notices below come in a fixed order.
    onQueue([&] {
        watcher->processInboxJob(named);
        watcher->processInboxJob(unknown);
    });

    // A sender is added to the job's name in brackets; the second request has none and keeps the
    // bare file name. The note appears in neither.
    EXPECT_EQ(recordNamed("Label.PDF (Safari)").printerName, "Zebra GK420d");
    EXPECT_EQ(recordNamed("Label.PDF").printerName, "Office");
    EXPECT_EQ(filesIn(out.path() / "zebra").size(), 1u);
    EXPECT_EQ(filesIn(out.path() / "office").size(), 1u);
    EXPECT_EQ(noticesSoFar(), (std::vector<std::string>{"Printed Label.PDF (Safari) → Zebra GK420d",
                                                         "Printed Label.PDF → Office"}));
    // Neither request asked for deletion, so the file must survive both prints.
    EXPECT_TRUE(fs::exists(world.home.path() / "Desktop" / "Label.PDF"));
}

// The file has the name and place of a direct-print download and the request asks for its
// deletion, so being skipped is the one thing that keeps it. Deleting it here would lose a
// document that was never tried on a printer.
TEST_F(FolderWatcherTest, InboxWithoutPrintersSkipsTheRequestAndKeepsItsFile) {
    const fs::path download = downloads.path() / directPrintName("pdf");
    writeFile(download, labelPDF());
    model::InboxJob request;
    request.file = download.string();
    request.printer = "Office";
    request.deleteAfter = true;

    onQueue([&] { watcher->processInboxJob(request); });

    EXPECT_TRUE(log.contains("[Inbox] no printer for job (Office) — skipped")) << log.all();
    EXPECT_TRUE(fs::exists(download));
    EXPECT_TRUE(world.history.records().empty());
    EXPECT_TRUE(noticesSoFar().empty());

    // A name from another program cannot forge a line of its own.
    request.printer = "Office\n2026-12-26T10:00:00.000Z [Access] forged";
    // The line break must reach the log as a backslash and an "n", which keeps the whole name
    // inside one line.
    onQueue([&] { watcher->processInboxJob(request); });
    EXPECT_TRUE(log.contains("[Inbox] no printer for job (Office\\n2026-12-26T10:00:00.000Z [Access] forged) — skipped"))
        << log.all();
}

// The printer speaks TSPL, so files recognised as ZPL or EPL must be converted and are logged with
// "raw" and their language. Files taken as the printer's own language are sent without that line.
TEST_F(FolderWatcherTest, InboxRawFilesTakeTheirLanguageFromExtensionThenContent) {
    auto printer = fileZPLPrinter("tspl", out.path() / "printed");
    printer.language = "TSPL";
    world.savePrinters({printer});
    struct Case {
        std::string file, text, language;
    };
    const std::vector<Case> cases = {
        {"a.txt", "^XA^FO20,20^FDHi^FS^XZ", "ZPL"},
        {"b.epl", "^XA^FO20,20^FDHi^FS^XZ", "EPL"},          // the extension wins
        {"c.zpl", "SIZE 50 mm, 30 mm\nCLS\nPRINT 1", "ZPL"}, // so here too
        {"d.lbl", "N\nA10,10,0,3,1,1,N,\"Hi\"\nP1", "EPL"},   // any other extension: the content
    };
    for (const auto& c : cases) {
        writeFile(out.path() / c.file, c.text);
        model::InboxJob request;
        request.file = (out.path() / c.file).string();
        request.media = "4x6"; // no effect on raw files
        onQueue([&] { watcher->processInboxJob(request); });
        EXPECT_TRUE(log.contains("raw " + c.language)) << c.file << "\n" << log.all();
    }

    // No known language, and a legacy 8-bit file: the printer's own, sent as it is.
    const std::string latin1 = "SIZE 50 mm, 30 mm\nTEXT 10,10,\"3\",0,1,1,\"Gr\xFC\xDF" "e\"\nPRINT 1";
    writeFile(out.path() / "e.docx", "Just a letter");
    writeFile(out.path() / "f.tspl", latin1);
    const auto linesBefore = log.lines().size();
    for (const std::string file : {"e.docx", "f.tspl"}) {
        model::InboxJob request;
        request.file = (out.path() / file).string();
        onQueue([&] { watcher->processInboxJob(request); });
    }
    for (std::size_t i = linesBefore; i < log.lines().size(); ++i)
        EXPECT_EQ(log.lines()[i].find("raw "), std::string::npos) << log.lines()[i];
    // The outputs are compared by content, in any order. Finding the Latin-1 bytes unchanged shows
    // that the file itself was sent and not its UTF-8 text, in which each accented letter takes
    // two bytes.
    std::vector<std::string> outputs;
    for (const auto& name : filesIn(out.path() / "printed")) outputs.push_back(readAll(out.path() / "printed" / name));
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), latin1), outputs.end());
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), "Just a letter"), outputs.end());
    // Four files from the table and the two sent as they are.
    EXPECT_EQ(world.history.records().size(), 6u);

    // A file that is not there: logged, nothing recorded, nobody notified.
    const auto noticesBefore = noticesSoFar().size();
    // The read fails before a job is begun, so the counts of records and notices must both stand
    // still.
    model::InboxJob missing;
    missing.file = (out.path() / "gone.zpl").string();
    onQueue([&] { watcher->processInboxJob(missing); });
    EXPECT_TRUE(log.contains("[Inbox] couldn't read " + missing.file));
    EXPECT_EQ(world.history.records().size(), 6u);
    EXPECT_EQ(noticesSoFar().size(), noticesBefore);
}

// All four requests ask for deletion. The first two files are direct-print downloads, one
// printable and one not; the third lies in the right folder under another name, and the fourth has
// the right name one folder too deep.
TEST_F(FolderWatcherTest, DeleteAfterRemovesOnlyDirectPrintDownloads) {
    auto printer = pdfPrinter("desk", "Desk", out.path() / "pdf");
    world.savePrinters({printer});
    const fs::path printed = downloads.path() / directPrintName("pdf");
    const fs::path failing = downloads.path() / directPrintName("PDF");
    const fs::path own = downloads.path() / "invoice.pdf";
    const fs::path nested = downloads.path() / "sub" / directPrintName("pdf");
    for (const auto& p : {printed, own, nested}) writeFile(p, labelPDF());
    // The extension promises a PDF but the content is none, so the job stops in conversion.
    writeFile(failing, "not a PDF at all");

    for (const auto& p : {printed, failing, own, nested}) {
        model::InboxJob request;
        request.file = p.string();
        request.deleteAfter = true;
        onQueue([&] { watcher->processInboxJob(request); });
    }
    EXPECT_FALSE(fs::exists(printed));
    EXPECT_FALSE(fs::exists(failing)); // deleted after a failed print too
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(fs::exists(nested));
    EXPECT_TRUE(log.contains("[Inbox] kept " + own.string())) << log.all();
    // The recorded step proves that this job reached the road and failed there, unlike a skipped
    // request, whose file is kept.
    EXPECT_EQ(recordNamed(failing.filename().string()).reason, "convert");
}

// The paths are judged without any of the files being created, so the answer rests on name and
// folder alone.
TEST(DirectPrintDownload, Names) {
    test::TempDir dir;
    const fs::path tmp = dir.path();
    // The folder has to exist for the case that goes through "sub" and back by "..", so that the
    // path leads to the temporary folder on disk as well as by its spelling.
    fs::create_directories(tmp / "sub");
    const std::string uuid = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
    // The false cases each break one rule. Two of them keep the UUID's length of 36 characters: 32
    // hex digits without hyphens followed by four X, and a UUID whose last digit is replaced by
    // "G". Others lack an extension, leave it empty, or have a second dot.
    const std::vector<std::pair<fs::path, bool>> cases = {
        {tmp / ("bvprint-" + uuid + ".pdf"), true},
        {tmp / ("bvprint-" + uuid + ".dat"), true},
        {tmp / ("bvprint-1b4e28ba-2fa1-11d2-883f-0016d3cca427.zpl"), true},
        {tmp / ("bvprint-" + uuid), false},
        {tmp / ("bvprint-" + uuid + "."), false},
        {tmp / ("bvprint-" + uuid + ".tar.gz"), false},
        {tmp / "bvprint-1B4E28BA2FA111D2883F0016D3CCA427XXXX.pdf", false},
        {tmp / ("bvprint-" + uuid.substr(0, 35) + "G.pdf"), false},
        {tmp / "sub" / ("bvprint-" + uuid + ".pdf"), false},
        {tmp / "sub" / ".." / ("bvprint-" + uuid + ".pdf"), true},
        {fs::path("/etc") / ("bvprint-" + uuid + ".pdf"), false},
        {tmp / ("label-" + uuid + ".pdf"), false},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(isDirectPrintDownload(path, tmp), want) << path;
}

} // namespace
} // namespace brevanto::server
