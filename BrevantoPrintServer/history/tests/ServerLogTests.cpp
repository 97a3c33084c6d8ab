/*
 * Runs the server log against real folders and checks what lands in server.log and what reaches
 * the system log. Lines are queued, so the tests read the file only after flush() or after the
 * log's destructor, which both wait until the queue is written. SystemLogCapture swaps the
 * process-wide system log sink for as long as it lives. Tests with a ServerLog of their own give
 * it a temporary folder, often with a fixed clock so that lines are known byte for byte; the last
 * two use the shared log in the configuration directory.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "BrevantoPrintServer/history/PrintingLogHook.h"
#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrinting/core/BrevantoPrintingLog.h"
#include "platform/files/Files.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"
#include "platform/time/Time.h"

using namespace brevanto;
using brevanto::server::ServerLog;
namespace fs = std::filesystem;

namespace {

// Captures what reaches the system log for the life of the object.
class SystemLogCapture {
public:
    // The sink keeps a pointer to this object and can be called from a log's queue thread, hence
    // the lock. A log under test has to end or be flushed before the capture does, or its late
    // lines would go to the previous sink and be missed here.
    SystemLogCapture() {
        previous_ = log::setSystemLogSink([this](std::string_view s, std::string_view c, std::string_view m) {
            std::lock_guard g(mu_);
            entries_.push_back(std::string(s) + "|" + std::string(c) + "|" + std::string(m));
        });
    }
    ~SystemLogCapture() { log::setSystemLogSink(previous_); }
    std::vector<std::string> entries() {
        std::lock_guard g(mu_);
        return entries_;
    }

private:
    log::SystemLogSink previous_;
    std::mutex mu_;
    std::vector<std::string> entries_;
};

timefmt::TimePoint at(const char* iso) { return *timefmt::parseISO8601Lenient(iso); }

std::string readAll(const fs::path& p) { return files::readFile(p).value_or("<missing>"); }

// The message of the file's last line, once its timestamp has the right form.
std::string lastLineMessage(const std::string& content) {
    if (!content.ends_with('\n')) return "<no line feed>";
    // The search starts before the closing line feed, or it would find that one. In "a\nbc\n" it
    // finds index 1, so start becomes 2 and the line is the 5 - 1 - 2 = 2 characters "bc".
    std::size_t start = content.rfind('\n', content.size() - 2);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = content.substr(start, content.size() - 1 - start);
    static const std::regex form(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
    if (!std::regex_search(line, form)) return "<bad timestamp> " + line;
    // Cuts the 24 characters of the timestamp and the blank behind them.
    return line.substr(25);
}

// The date is parsed once and held by value, so the clock returns the same moment for each line.
ServerLog::WallClock fixedClock(const char* iso) {
    timefmt::TimePoint t = at(iso);
    return [t] { return t; };
}

} // namespace

TEST(ServerLog, LineIsMillisecondUTCTimestampBlankMessageLineFeed) {
    test::TempDir dir;
    SystemLogCapture capture;
    {
        // There is no flush here: the destructor at the end of the block has to write what is
        // queued before the file is read. The clock's .250123 is cut to .250, not rounded.
        ServerLog log(dir.path(), fixedClock("2024-05-01T09:30:00.250123Z"));
        log.log("[Print] job 7 sent");
        log.log("");                        // a call without values
        log.log("[Job] first\nsecond line"); // not escaped
    }
    EXPECT_EQ(readAll(dir.path() / "server.log"),
              "2024-05-01T09:30:00.250Z [Print] job 7 sent\n"
              "2024-05-01T09:30:00.250Z \n"
              "2024-05-01T09:30:00.250Z [Job] first\nsecond line\n");
    EXPECT_EQ(capture.entries(), (std::vector<std::string>{
                                     "com.brevanto.print.server|server|[Print] job 7 sent",
                                     "com.brevanto.print.server|server|",
                                     "com.brevanto.print.server|server|[Job] first\nsecond line",
                                 }));
}

TEST(ServerLog, MessageJoinsTheTextOfEachValueWithOneBlank) {
    // Has a message member but is not derived from std::exception, so this checks a second way in
    // which the text of an error is found.
    struct TypedError {
        std::string message;
    };
    // A scoped enum does not convert to a number by itself; its underlying value is printed in
    // decimal, so 0x0002 gives 2.
    enum class Op : int { printJob = 0x0002 };
    EXPECT_EQ(server::logMessage("[DeviceID] arp launch failed:", std::runtime_error("No such file or directory")),
              "[DeviceID] arp launch failed: No such file or directory");
    EXPECT_EQ(server::logMessage("Unknown operation:", 0x4002), "Unknown operation: 16386");
    EXPECT_EQ(server::logMessage("[Print] scale", 1.5, "copies", 2u, true), "[Print] scale 1.5 copies 2 true");
    EXPECT_EQ(server::logMessage("[Inbox] failed:", TypedError{"Printer not found"}), "[Inbox] failed: Printer not found");
    EXPECT_EQ(server::logMessage("[IPP] op", Op::printJob), "[IPP] op 2");
    EXPECT_EQ(server::logMessage(std::string("a"), std::string_view("b"), fs::path("/c")), "a b /c");
    EXPECT_EQ(server::logMessage(), "");
    const char* none = nullptr;
    EXPECT_EQ(server::logMessage("[Device] name:", none), "[Device] name: (null)");
}

TEST(ServerLog, FirstLineCreatesTheFolderAndTheFileWithoutRotating) {
    test::TempDir dir;
    fs::path nested = dir.path() / "Brevanto" / "BrevantoPrintColour";
    std::string big(1'200'000, 'x');
    {
        ServerLog log(nested);
        log.log(big);
        log.flush();
        // Creation never rotates, however large the first line.
        EXPECT_GT(fs::file_size(nested / "server.log"), ServerLog::rotateAbove);
        log.log("[Watch] next");
    }
    // The next append finds the file over the limit and trims it.
    std::string content = readAll(nested / "server.log");
    // The first line alone took 1,200,026 bytes with timestamp, blanks and line feed. The second
    // append runs the size check that creation skipped.
    EXPECT_EQ(content.size(), ServerLog::keepBytes);
    EXPECT_TRUE(content.ends_with(" [Watch] next\n"));
    EXPECT_EQ((fs::status(nested).permissions() & fs::perms::all), fs::perms::owner_all);
}

TEST(ServerLog, RotatesOnlyPastOneMillionBytesAndKeepsTheLastHalfMillion) {
    test::TempDir dir;
    fs::path file = dir.path() / "server.log";
    auto clock = fixedClock("2024-05-01T09:30:00.000Z");
    const std::string line = "2024-05-01T09:30:00.000Z [Print] x\n";

    // Exactly 1,000,000 bytes after the append: left alone.
    std::string before(1'000'000 - line.size(), 'a');
    ASSERT_TRUE(files::atomicWrite(file, before));
    {
        ServerLog log(dir.path(), clock);
        log.log("[Print] x");
    }
    EXPECT_EQ(fs::file_size(file), 1'000'000u);

    // 1,000,001 bytes: trimmed to exactly the last 500,000, cut mid-line.
    std::string grown;
    // The numbered lines make the place of the cut visible, as a tail taken a byte off would not
    // compare equal. The new line has 35 bytes, so the resize brings the text to exactly 999,966,
    // one more than in the case above.
    for (int i = 0; grown.size() < 1'000'001 - line.size() - 1; ++i) grown += "line " + std::to_string(i) + "\n";
    grown.resize(1'000'001 - line.size(), 'z');
    ASSERT_TRUE(files::atomicWrite(file, grown));
    {
        ServerLog log(dir.path(), clock);
        log.log("[Print] x");
    }
    // Drops the first 500,001 of 1,000,001 bytes. The new line is part of the tail, so the kept
    // half million includes it.
    std::string expected = (grown + line).substr(1'000'001 - 500'000);
    std::string content = readAll(file);
    EXPECT_EQ(content.size(), 500'000u);
    EXPECT_EQ(content, expected);
}

// server.log is anyone's to replace: a FIFO in its place never holds up
// the lines (nor the flush that waits for them), a link to /dev/zero is
// neither written through nor read, and a file of gigabytes is cut to its
// last half million bytes without the rest being read.
TEST(ServerLog, AFileThatIsNoLogNeitherBlocksNorIsReadWhole) {
    for (const auto kind : test::hostileFiles()) {
        SCOPED_TRACE(test::hostileFileName(kind));
        test::TempDir dir;
        const fs::path file = dir.path() / "server.log";
        // The cast comes first because 4 << 30 does not fit into a 32-bit int; as a wider value it
        // is 4 GiB.
        ASSERT_TRUE(test::makeHostileFile(kind, file, std::uintmax_t(4) << 30));
        {
            ServerLog log(dir.path(), fixedClock("2024-05-01T09:30:00.000Z"));
            log.log("[Print] x");
            // With a FIFO that has no reader, a blocking open for writing would keep this call
            // from returning.
            log.flush();
        }
        struct stat st {};
        // lstat looks at the name itself; stat would follow the link and report on /dev/zero.
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        switch (kind) {
        case test::HostileFile::fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)); break;
        case test::HostileFile::linkToDevZero: EXPECT_TRUE(S_ISLNK(st.st_mode)); break;
        case test::HostileFile::oversized: {
            ASSERT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_size, 500'000);
            EXPECT_TRUE(readAll(file).ends_with("Z [Print] x\n"));
            break;
        }
        }
    }
}

TEST(ServerLog, EachLineGoesToTheFileThatHasTheNameNow) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "Brevanto";
    const fs::path file = folder / "server.log";
    const auto clock = fixedClock("2024-05-01T09:30:00.000Z");
    auto line = [](const std::string& message) { return "2024-05-01T09:30:00.000Z " + message + "\n"; };
    ServerLog log(folder, clock);
    // A second log over the same folder, as the other program holds one.
    ServerLog other(folder, clock);
    // The flush puts each line on disk before the next call, which fixes the order of lines that
    // come from two logs.
    auto write = [](ServerLog& into, const std::string& message) {
        into.log(message);
        into.flush();
    };

    write(log, "one");
    write(other, "two");
    write(log, "three");
    EXPECT_EQ(readAll(file), line("one") + line("two") + line("three"));

    // Removed by hand: the next line starts a new file.
    ASSERT_TRUE(fs::remove(file));
    // The same log object goes on after the removal, so a handle kept open from earlier would send
    // this line into the deleted file.
    write(log, "after removal");
    EXPECT_EQ(readAll(file), line("after removal"));

    // Replaced whole, as a rotation in the other program replaces it.
    ASSERT_TRUE(files::atomicWrite(file, "kept tail\n"));
    write(log, "after replacement");
    EXPECT_EQ(readAll(file), "kept tail\n" + line("after replacement"));

    // The folder removed with the file: made again.
    fs::remove_all(folder);
    write(log, "after the folder went");
    EXPECT_EQ(readAll(file), line("after the folder went"));

    // Past the limit: this log rotates, and its next line and the other's
    // follow into the rotated file.
    ASSERT_TRUE(files::atomicWrite(file, std::string(ServerLog::rotateAbove, 'x')));
    write(log, "rotating");
    write(log, "after rotation");
    write(other, "other after rotation");
    const std::string content = readAll(file);
    const std::string tail = line("rotating") + line("after rotation") + line("other after rotation");
    // Rotation leaves keepBytes with the rotating line already inside. Only the two later lines,
    // of 40 and 46 bytes, come on top, which gives 500,086.
    EXPECT_EQ(content.size(), ServerLog::keepBytes - line("rotating").size() + tail.size());
    EXPECT_TRUE(content.ends_with(tail));
}

TEST(ServerLog, UnwritableFileDropsTheLineButTheSystemLogStillGetsIt) {
    if (!test::isRoot()) GTEST_SKIP() << "needs root to run the step as nobody";
    test::TempDir dir;
    // nobody may enter the folder and read the file, but not write either.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::path file = dir.path() / "server.log";
    ASSERT_TRUE(files::atomicWrite(file, "2024-01-01T00:00:00.000Z old\n", 0644));

    // The step reports through its return value, because an EXPECT that fails in a child process
    // does not count in this one.
    int rc = test::runAsNobody([&] {
        // A fresh log in this process: the queue thread must be the child's own.
        std::vector<std::string> seen;
        std::mutex mu;
        log::setSystemLogSink([&](std::string_view, std::string_view, std::string_view m) {
            std::lock_guard g(mu);
            seen.emplace_back(m);
        });
        {
            ServerLog log(dir.path());
            log.log("[Print] one");
            log.log("[Print] two");
            log.flush();
        }
        std::lock_guard g(mu);
        return seen == std::vector<std::string>{"[Print] one", "[Print] two"} ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readAll(file), "2024-01-01T00:00:00.000Z old\n");
}

TEST(ServerLog, LinesFromManyThreadsArriveWholeAndInEachThreadsOrder) {
    test::TempDir dir;
    SystemLogCapture capture;
    constexpr int kThreads = 8, kLines = 400;
    {
        ServerLog log(dir.path());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i)
                    log.log("[Test] thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                            std::string(10 + (i * 37) % 100, 'a' + t));
            });
        for (auto& th : threads) th.join();
    }
    std::string content = readAll(dir.path() / "server.log");
    std::regex lineForm(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[Test\] thread (\d) line (\d+) ([a-h]+)$)");
    // Holds the line number expected next for each thread; a new entry starts at 0.
    std::map<int, int> next;
    std::size_t count = 0, start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "last line lacks its line feed";
        std::string line = content.substr(start, end - start);
        start = end + 1;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, lineForm)) << line.substr(0, 80);
        int t = std::stoi(m[1]), i = std::stoi(m[2]);
        EXPECT_EQ(m[3].length(), static_cast<long>(10 + (i * 37) % 100));
        EXPECT_EQ(i, next[t]) << "thread " << t;
        // Set from the line just read rather than counted up, so one gap is reported once and not
        // for each line after it.
        next[t] = i + 1;
        ++count;
    }
    // The count of 3,200 also catches lines missing at the end of a thread, which the order check
    // cannot see.
    EXPECT_EQ(count, static_cast<std::size_t>(kThreads * kLines));
    EXPECT_EQ(capture.entries().size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST(ServerLog, SharedLogWritesIntoTheConfigurationDirectory) {
    SystemLogCapture capture;
    EXPECT_EQ(ServerLog::shared().filePath(), files::configurationDirectory() / "server.log");
    server::serverLog("[Config] Loaded", 2, "printers from", files::configurationDirectory() / "printers.json");
    // The shared log is not destroyed here, so it takes the flush to have the line on disk. Only
    // the last line is compared, since the file may hold earlier ones.
    ServerLog::shared().flush();
    EXPECT_EQ(lastLineMessage(readAll(files::configurationDirectory() / "server.log")),
              "[Config] Loaded 2 printers from " + (files::configurationDirectory() / "printers.json").string());
}

TEST(ServerLog, PrintingLibraryLinesArriveUnchangedBehindTheTimestamp) {
    SystemLogCapture capture;
    server::installPrintingLogHook();
    // The %s shows that the line is passed on as plain text and not used as a format.
    const std::string line = "[Generator] ZPL: 2 page(s), 812x1218 dots, darkness 15 %s";
    printing::BrevantoPrintingLog::log(line);
    ServerLog::shared().flush();
    // Takes the hook out again, so that later library lines do not reach the shared log through
    // it.
    printing::BrevantoPrintingLog::setHandler({});
    EXPECT_EQ(capture.entries(), std::vector<std::string>{"com.brevanto.print.server|server|" + line});
    EXPECT_EQ(lastLineMessage(readAll(ServerLog::shared().filePath())), line);
}
