// Watched folders and the printing of their files, in real temporary
// folders; the cases that need a file that cannot leave run as nobody.
#include "IntakeTestSupport.h"

namespace brevanto::server {
namespace {

using namespace intaketest;
using namespace std::chrono_literals;

// Everything else keeps its default. As the cases below show, that means printed files move to
// Printed, PDFs are left alone and notifications are sent.
model::WatchedFolderConfig watched(const std::string& path, const std::string& printerID) {
    model::WatchedFolderConfig f;
    f.path = path;
    f.printerID = printerID;
    return f;
}

// Whole seconds since the epoch, the form in which a clash name carries the time.
std::int64_t unixSeconds(SysTime t) { return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count(); }

class WatchedFolderTest : public WatcherFixture {
protected:
    // The base class has already built the watcher when this runs. That works because scan() reads
    // the printers from the store at each call, so a case may also save others later.
    WatchedFolderTest() { world.savePrinters({fileZPLPrinter("zpl", out.path() / "printed")}); }
    std::size_t outputs() { return filesIn(out.path() / "printed").size(); }
    // Inside the world's home, so that "~/Labels" and the full path lead to the same folder.
    fs::path labels() { return world.home.path() / "Labels"; }
};

TEST_F(WatchedFolderTest, ScanTakesSettledCommandFilesAndPDFsWhenAllowed) {
    const std::string zpl = "^XA^FO20,20^FDHi^FS^XZ";
    // One file to take among four to leave: an unfinished download, a foreign type, a file that is
    // too young and a hidden one. The upper-case extension must still be recognised.
    for (const std::string name : {"LABEL.ZPL", "label.zpl.part", "label.docx", "young.zpl", ".hidden.zpl"})
        writeFile(labels() / name, zpl);
    writeFile(labels() / "doc.pdf", labelPDF());
    writeFile(labels() / "inner" / "deep.zpl", zpl);
    // Other files are written at the real time, about an hour before the fixture's clock. This one
    // is 1 s old at the first scan, which is too young; the 500 ms added later make it 1.5 s,
    // which is enough.
    setModified(labels() / "young.zpl", now - 1s);
    auto folder = watched("~/Labels", "zpl");
    folder.afterPrint = "DELETE"; // only "delete" exactly deletes

    scan(folder);
    // The PDF stays because the folder doesn't allow PDFs yet, and the subfolder isn't entered.
    // "DELETE" falls back to moving, so Printed appears next to the files.
    EXPECT_EQ(filesIn(labels()), (std::vector<std::string>{".hidden.zpl", "Printed", "doc.pdf", "inner",
                                                            "label.docx", "label.zpl.part", "young.zpl"}));
    EXPECT_EQ(filesIn(labels() / "Printed"), std::vector<std::string>{"LABEL.ZPL"});
    EXPECT_EQ(outputs(), 1u);
    EXPECT_EQ(readAll(out.path() / "printed" / filesIn(out.path() / "printed")[0]), zpl);

    folder.allowPDF = true;
    now += 500ms;
    scan(folder);
    EXPECT_EQ(filesIn(labels() / "Printed"), (std::vector<std::string>{"LABEL.ZPL", "doc.pdf", "young.zpl"}));
    EXPECT_EQ(filesIn(labels() / "inner"), std::vector<std::string>{"deep.zpl"});
    // One output from the first scan and two from this one. A file already in Printed is not
    // printed again.
    EXPECT_EQ(outputs(), 3u);
    EXPECT_EQ(world.history.records().size(), 3u);
    EXPECT_EQ(noticesSoFar().size(), 3u);
}

TEST_F(WatchedFolderTest, FolderWithoutItsPrinterIsLeftAlone) {
    writeFile(labels() / "a.zpl", "^XA^XZ");
    scan(watched("~/Labels", "ZPL")); // ids match exactly
    // A folder without a path is skipped even though its printer exists.
    scan(watched("", "zpl"));
    EXPECT_EQ(filesIn(labels()), std::vector<std::string>{"a.zpl"});
    EXPECT_TRUE(world.history.records().empty());
}

TEST_F(WatchedFolderTest, FailedFilesGoToFailedAndPrintedOnesAreDeletedInDeleteMode) {
    auto nowhere = fileZPLPrinter("nowhere", out.path());
    nowhere.name = "Nowhere";
    // No delivery knows this connection type, so the send fails without any network or printer
    // being involved.
    nowhere.connectionType = "Carrier Pigeon";
    world.savePrinters({fileZPLPrinter("zpl", out.path() / "printed"), nowhere});
    writeFile(labels() / "good.zpl", "^XA^XZ");
    writeFile(out.path() / "bad" / "bad.zpl", "^XA^XZ");
    auto good = watched(labels().string(), "zpl");
    good.afterPrint = "delete";
    auto bad = watched((out.path() / "bad").string(), "nowhere");
    // Delete mode covers printed files only. A failed one is moved to Failed, so the label isn't
    // lost along with the print.
    bad.afterPrint = "delete";

    scan(good);
    scan(bad);
    EXPECT_TRUE(filesIn(labels()).empty());
    EXPECT_EQ(filesIn(out.path() / "bad"), std::vector<std::string>{"Failed"});
    EXPECT_EQ(filesIn(out.path() / "bad" / "Failed"), std::vector<std::string>{"bad.zpl"});
    const JobRecord failed = recordNamed("bad.zpl");
    EXPECT_EQ(failed.state, JobRecord::State::failed);
    EXPECT_EQ(failed.reason, "transmit");
    EXPECT_EQ(noticesSoFar(), (std::vector<std::string>{"Printed good.zpl → Warehouse Labels",
                                                         "Failed to print bad.zpl → Nowhere"}));
}

TEST_F(WatchedFolderTest, ClashNamesNeverReplaceAFile) {
    writeFile(labels() / "Printed" / "a.zpl", "the first");
    const auto folder = watched(labels().string(), "zpl");
    // The clock stands still during the case, so both later files get the same second and the name
    // can be worked out beforehand.
    const std::string secs = std::to_string(unixSeconds(now));
    // The second a.zpl finds its name taken and gets the time added. The third finds that name
    // taken too and gets "-2" as well.
    for (const std::string text : {"^XA^FDsecond^FS^XZ", "^XA^FDthird^FS^XZ"}) {
        writeFile(labels() / "a.zpl", text);
        scan(folder);
    }
    EXPECT_EQ(filesIn(labels()), std::vector<std::string>{"Printed"});
    // "-" sorts before ".", so the name with the counter comes first.
    EXPECT_EQ(filesIn(labels() / "Printed"),
              (std::vector<std::string>{"a-" + secs + "-2.zpl", "a-" + secs + ".zpl", "a.zpl"}));
    EXPECT_EQ(readAll(labels() / "Printed" / "a.zpl"), "the first");
    EXPECT_EQ(readAll(labels() / "Printed" / ("a-" + secs + ".zpl")), "^XA^FDsecond^FS^XZ");
    EXPECT_EQ(readAll(labels() / "Printed" / ("a-" + secs + "-2.zpl")), "^XA^FDthird^FS^XZ");

    // The time goes before the last dot only, so "Label.Final" stays whole. A count of 1 adds
    // nothing, and from 2 on the count is appended.
    EXPECT_EQ(clashName("Label.Final.ZPL", 1790000000, 1), "Label.Final-1790000000.ZPL");
    EXPECT_EQ(clashName("Label.Final.ZPL", 1790000000, 3), "Label.Final-1790000000-3.ZPL");
}

TEST_F(WatchedFolderTest, AFileThatCannotLeaveIsPrintedOnce) {
    if (!test::isRoot()) GTEST_SKIP() << "needs root to switch to nobody";
    // Folders nobody may read but not change; a printer output it may write.
    const fs::path moving = out.path() / "moving";
    const fs::path deleting = out.path() / "deleting";
    const fs::path printed = out.path() / "printed";
    writeFile(moving / "a.zpl", "^XA^FDmove^FS^XZ");
    writeFile(deleting / "b.zpl", "^XA^FDdelete^FS^XZ");
    fs::create_directories(printed);
    // The user nobody has to pass through this folder and write to the output below it. The two
    // watched folders keep their own modes, and those decide whether a file in them may be renamed
    // or deleted.
    fs::permissions(out.path(), fs::perms::all);
    fs::permissions(printed, fs::perms::all);

    // The body reports by its return value: 10 if the printers couldn't be saved, 11 or 12 if the
    // move or the delete line isn't logged exactly once, 13 if there aren't two records, 0 if all
    // is well.
    const int status = test::runAsNobody([&] {
        // A separate world, made while running as nobody, so that its stores can be written by
        // that user.
        RoadWorld nobodyWorld;
        LogCapture nobodyLog;
        if (!nobodyWorld.config.setPrinters({fileZPLPrinter("zpl", printed)})) return 10;
        FolderWatcher::Options o;
        o.configStore = &nobodyWorld.config;
        o.now = [this] { return now; };
        o.notify = [](std::string_view, std::string_view) {};
        FolderWatcher w(nobodyWorld.dependencies(), std::move(o));
        auto move = watched(moving.string(), "zpl");
        auto remove = watched(deleting.string(), "zpl");
        remove.afterPrint = "delete";
        const auto printers = nobodyWorld.config.document().printers;
        // Both files stay in place after printing. If the watcher didn't remember them, three
        // ticks would print 3 × 2 = 6 labels instead of 2.
        for (int tick = 0; tick < 3; ++tick) {
            // Scans run on the watcher's queue, as in the fixture's own scan().
            w.queue().sync([&] {
                w.scanWatchedFolder(move, printers);
                w.scanWatchedFolder(remove, printers);
            });
        }
        int moveLines = 0, deleteLines = 0;
        for (const auto& l : nobodyLog.lines()) {
            if (l == "[Watch] couldn't move a.zpl to Printed: Permission denied") ++moveLines;
            if (l == "[Watch] couldn't delete b.zpl: Permission denied") ++deleteLines;
        }
        if (moveLines != 1) {
            for (const auto& l : nobodyLog.lines()) std::fprintf(stderr, "%s\n", l.c_str());
            return 11;
        }
        if (deleteLines != 1) return 12;
        return nobodyWorld.history.records().size() == 2 ? 0 : 13;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(filesIn(printed).size(), 2u); // each printed once in three ticks
    EXPECT_TRUE(fs::exists(moving / "a.zpl"));
    EXPECT_TRUE(fs::exists(deleting / "b.zpl"));
}

TEST_F(WatchedFolderTest, RawFilesTakeLanguageAndResolutionFromTheFolder) {
    auto printer = fileZPLPrinter("zpl300", out.path() / "printed");
    // The printer has 300 dpi and the folder's labels are declared as 203 dpi, so there is a
    // difference to translate once the folder asks for it.
    printer.resolution = {300, 300};
    world.savePrinters({printer});
    const std::string zpl = "^XA^FO20,20^FDHi^FS^XZ";
    auto folder = watched(labels().string(), "zpl300");
    folder.notify = false;
    folder.fromDPI = 203;

    // Written for the printer's language: through unchanged, unless it was
    // written for another resolution and must be redrawn.
    writeFile(labels() / "same.zpl", zpl);
    scan(folder);
    // With translation off, the differing resolution is ignored and the file passes through
    // without the log line that a redraw leaves.
    EXPECT_FALSE(log.contains("raw ZPL"));
    folder.translateDPI = true;
    writeFile(labels() / "scaled.zpl", zpl);
    scan(folder);
    EXPECT_TRUE(log.contains("raw ZPL")) << log.all();
    // A resolution of zero or less is none: printed as written for the
    // printer's own, never divided by.
    for (int dpi : {0, -300}) {
        // With translation still on, both values must act as if none were set. The files land in
        // Printed like the others.
        folder.fromDPI = dpi;
        writeFile(labels() / ("dpi" + std::to_string(dpi) + ".zpl"), zpl);
        scan(folder);
    }
    folder.fromDPI = 203;

    folder.translateDPI = false;
    // The extension .txt leaves the language to the content, and SIZE makes it TSPL.
    writeFile(labels() / "tspl.txt", "SIZE 50 mm, 30 mm\nCLS\nPRINT 1");
    // Here the extension decides alone: the file is handled as EPL although it holds ZPL.
    writeFile(labels() / "named.epl", zpl);
    // No language is recognised in this text, yet it is printed and ends in Printed.
    writeFile(labels() / "letter.txt", "Dear customer");
    scan(folder);
    EXPECT_TRUE(log.contains("raw TSPL")) << log.all();
    EXPECT_TRUE(log.contains("raw EPL")) << log.all();
    // Neither of the two reads as a label of its language: sent as they are,
    // the ZPL printer would take them for something else.
    EXPECT_EQ(filesIn(labels() / "Printed"), (std::vector<std::string>{"dpi-300.zpl", "dpi0.zpl", "letter.txt", "same.zpl", "scaled.zpl"}));
    EXPECT_EQ(filesIn(labels() / "Failed"), (std::vector<std::string>{"named.epl", "tspl.txt"}));
    for (const auto& [name, language] : {std::pair<std::string, std::string>{"tspl.txt", "TSPL"}, {"named.epl", "EPL"}}) {
        const JobRecord failed = recordNamed(name);
        EXPECT_EQ(failed.state, JobRecord::State::failed);
        EXPECT_TRUE(failed.message.starts_with("This " + language + " label can't be redrawn for a ZPL printer: "))
            << failed.message;
    }
    // Seven files, one record each: same, scaled, the two dpi files, tspl, named and letter.
    // Failed ones count too.
    EXPECT_EQ(world.history.records().size(), 7u);
    EXPECT_TRUE(noticesSoFar().empty()); // the folder's notify is off

    // A file that vanished before it was read: not printed, nothing recorded.
    bool result = true;
    // Calls the printing step directly, since a scan would never list a missing file. The result
    // starts as true, so the false below can only come from the call.
    onQueue([&] {
        result = watcher->printWatchedFile(labels() / "gone.pdf", true, "pdf", folder, printer, "gone.pdf");
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(world.history.records().size(), 7u);
}

TEST_F(WatchedFolderTest, PDFPrinterFilesEndInPrinted) {
    world.savePrinters({pdfPrinter("pdf", "Archive", out.path() / "pdfs")});
    writeFile(labels() / "invoice.pdf", labelPDF());
    auto folder = watched(labels().string(), "pdf");
    // Needed for a PDF printer as well: the permission belongs to the folder, not to the printer.
    folder.allowPDF = true;
    scan(folder);
    EXPECT_EQ(filesIn(labels() / "Printed"), std::vector<std::string>{"invoice.pdf"});
    EXPECT_EQ(filesIn(out.path() / "pdfs").size(), 1u);
    EXPECT_EQ(recordNamed("invoice.pdf").state, JobRecord::State::completed);
}

// What a watched folder may be made to point at. None of it is read: links
// and special files stay where they are (said once in the log), a file over
// the size cap goes to Failed unread, and the scan returns.
TEST_F(WatchedFolderTest, LinksSpecialFilesAndHugeFilesAreNeverRead) {
    const fs::path privateFile = out.path() / "private" / "secret.zpl";
    writeFile(privateFile, "^XA^FDthe private file^FS^XZ");
    fs::permissions(privateFile, fs::perms::owner_read | fs::perms::owner_write);
    // Also creates the folder, which has to exist before links and a pipe can be made in it. The
    // file itself has a type no scan takes, so it stays.
    writeFile(labels() / "keep.docx", "");
    struct Hostile {
        std::string name;
        std::function<void(const fs::path&)> make;
    };
    // Each name has an extension the scan would take, so the type of the file is the only ground
    // for leaving it. Opening the pipe in the ordinary way would block for want of a writer.
    const std::vector<Hostile> cases = {
        {"zero.zpl", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"null.prn", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
        {"secret.zpl", [&](const fs::path& p) { fs::create_symlink(privateFile, p); }},
        {"folder.zpl", [&](const fs::path& p) { fs::create_directory_symlink(out.path() / "private", p); }},
        {"dangling.zpl", [](const fs::path& p) { fs::create_symlink("/nonexistent/label.zpl", p); }},
        {"pipe.zpl", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) c.make(labels() / c.name);
    // Sparse: larger than the cap without taking the disk.
    const fs::path huge = labels() / "huge.zpl";
    writeFile(huge, "^XA^FDhuge^FS^XZ");
    // One byte over the limit: 256 MiB are 268,435,456 bytes, so the file has 268,435,457.
    fs::resize_file(huge, maxIntakeFileBytes + 1);

    const auto folder = watched(labels().string(), "zpl");
    scan(folder);
    now += 1s;
    scan(folder); // a second scan says nothing new

    EXPECT_EQ(outputs(), 0u);
    EXPECT_TRUE(world.history.records().empty());
    std::vector<std::string> left;
    for (const auto& c : cases) left.push_back(c.name);
    // Added to the names of the cases, which all stay, and then sorted to match the order of
    // filesIn. The huge file is absent because it was moved.
    left.insert(left.end(), {"Failed", "keep.docx"});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(filesIn(labels()), left);
    EXPECT_EQ(filesIn(labels() / "Failed"), std::vector<std::string>{"huge.zpl"});
    // Counts over the log of both scans. One line per file means that the second scan remembered
    // what the first had said.
    for (const auto& c : cases) {
        std::size_t said = 0;
        for (const auto& line : log.lines())
            if (line.find("[Watch] skipped " + (labels() / c.name).string() + ": not a regular file") !=
                std::string::npos)
                ++said;
        EXPECT_EQ(said, 1u) << c.name << "\n" << log.all();
    }
    EXPECT_TRUE(log.contains("[Watch] couldn't read " + huge.string() + ": it is larger than the 256 MiB a job may be"))
        << log.all();
}

TEST(IntakeFile, ReadsOnlyRegularFilesWithoutFollowingLinksOrBlocking) {
    test::TempDir dir;
    const fs::path file = dir.path() / "label.zpl";
    ASSERT_TRUE(files::atomicWrite(file, "^XA^XZ"));
    // Nothing ever writes to this pipe, so a read that waited for a writer would hang the test.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    fs::create_symlink(file, dir.path() / "link");
    struct Case {
        fs::path path;
        std::uintmax_t cap;
        int error; // 0: read
    };
    // The file has exactly 6 bytes: a cap of 6 lets it through, so the cap is inclusive, and 5
    // gives EFBIG. The link fails with ELOOP although its target is that same readable file, and
    // the pipe, the device and the directory all give EINVAL.
    for (const auto& c : {Case{file, 6, 0}, Case{file, 5, EFBIG}, Case{dir.path() / "link", 100, ELOOP},
                          Case{dir.path() / "pipe", 100, EINVAL}, Case{"/dev/zero", 100, EINVAL},
                          Case{dir.path(), 100, EINVAL}, Case{dir.path() / "missing", 100, ENOENT}}) {
        auto read = files::readRegularFile(c.path, c.cap);
        if (c.error == 0) {
            ASSERT_TRUE(read) << c.path;
            EXPECT_EQ(*read, "^XA^XZ");
        } else {
            ASSERT_FALSE(read) << c.path;
            EXPECT_EQ(read.error().code, c.error) << c.path << ": " << read.error().message;
        }
    }
}

} // namespace
} // namespace brevanto::server
