// The server program itself: start-up lines, the one listener, a second
// instance, and CUPS's ipptool conformance files against it.
#include "platform/files/Files.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/PrinterConfigDocument.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

// Handed to posix_spawn, so the server inherits the test's environment and with it the temporary
// home.
extern char** environ;

using namespace brevanto;
namespace fs = std::filesystem;

namespace {

// One running server, started with --port 0 so the system picks a free port.
class RunningServer {
public:
    // Starts the server with both output streams in outputFile. A failed spawn leaves pid_ at -1,
    // which started() reports and the other methods check before they signal anything.
    explicit RunningServer(const fs::path& outputFile) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Must follow the open: standard error becomes a copy of the new standard output, and the
        // two share one file offset, so neither overwrites the other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> args{SERVER_PATH, "--port", "0"};
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must not grow or go away before the
        // spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns its error instead of setting errno, and the pid is not to be relied
        // on after a failure.
        if (posix_spawn(&pid_, SERVER_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // A test that ends early on a failed assertion still leaves neither a running server nor a
    // zombie.
    ~RunningServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // SIGTERM, then the exit status (-1 when it did not exit normally within 10 s).
    int stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // WNOHANG keeps the wait from blocking, so the deadline holds even when the server
            // hangs.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // The process is reaped and its pid may be given to another, so the destructor
                // must not signal it.
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // pid_ is kept here, so the destructor still kills a server that would not stop.
        return -1;
    }
    bool started() const { return pid_ > 0; }
    // SIGKILL: nothing of its own stop runs.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Worked out at each call, so it follows the temporary home of the test that is running.
fs::path serverLogPath() { return files::configurationDirectory() / "server.log"; }

// The server.log messages (timestamps removed), once the banner is there.
std::string waitForBanner() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        auto text = files::readFile(serverLogPath());
        // The newline in the search text proves that the address line is complete, and it keeps
        // the printers' own addresses, which go on after /ipp/print, from matching. The text is
        // returned as it stands in the file; messages() strips it.
        if (text && text->find("/ipp/print\n") != std::string::npos) return *text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After 20 s the caller gets whatever there is, so that a failed check can show it.
    return files::readFile(serverLogPath()).value_or("");
}

// The port of "  ipp://localhost:<port>/ipp/print".
int portFromBanner(const std::string& log) {
    const std::string key = "ipp://localhost:";
    auto at = log.rfind(key);
    if (at == std::string::npos) return 0;
    return std::atoi(log.c_str() + at + key.size());
}

// The log's lines without their timestamps.
std::vector<std::string> messages(const std::string& log) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < log.size()) {
        auto end = log.find('\n', pos);
        // The last line may still lack its newline.
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(pos, end - pos);
        pos = end + 1;
        // A timestamp begins each message; continuation lines have none.
        if (line.size() > 24 && line[4] == '-' && line[10] == 'T') line = line.substr(line.find(' ') + 1);
        // Empty lines are kept, because the tests find the banner's lines by their index.
        out.push_back(line);
    }
    return out;
}

// Call it after the temporary home is made and before the server starts. The store is given the
// folder and file names the server uses, or the server would find no configuration. A failed
// ASSERT leaves only this function, not the test that called it.
void writePrinters(const std::string& json) {
    model::ConfigStore store({"Brevanto", "BrevantoPrintColour"}, "printers.json");
    ASSERT_TRUE(files::createDirectories(store.directory()));
    ASSERT_TRUE(files::atomicWrite(store.fileURL(), json));
}

} // namespace

TEST(ServerProgram, StartsWithTheFallbackPrinterAndRefusesASecondInstance) {
    // Declared before the server, so the server is killed before its folders are removed.
    test::TempHome home;
    test::TempDir out;
    RunningServer server(out.path() / "first.txt");
    ASSERT_TRUE(server.started());
    const std::string log = waitForBanner();
    const int port = portFromBanner(log);
    ASSERT_GT(port, 0) << log;

    const auto lines = messages(log);
    const std::string configPath =
        (home.dataHome() / "Brevanto" / "BrevantoPrintColour" / "printers.json").string();
    // At least five, since more may have been logged by now; the check guards the indexing below.
    ASSERT_GE(lines.size(), 5u) << log;
    EXPECT_EQ(lines[0], "[Config] Loaded 0 printer(s) from " + configPath);
    // The banner is one message of several lines, and only its first line carries a timestamp.
    EXPECT_EQ(lines[1], "Brevanto IPP Printer");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Listening:");
    EXPECT_EQ(lines[4], "  ipp://localhost:" + std::to_string(port) + "/ipp/print");

    // The same port, taken: a clear error and a failure status.
    auto second = process::run({SERVER_PATH, "--port", std::to_string(port)},
                               {.input = {}, .timeLimit = std::chrono::seconds(20), .workingDirectory = {}, .environment = {}});
    ASSERT_TRUE(second);
    // Tells a real exit from a run that was ended by the time limit.
    EXPECT_TRUE(second->exited);
    EXPECT_NE(second->exitCode, 0);
    EXPECT_NE(second->errorOutput.find("Address already in use"), std::string::npos) << second->errorOutput;

    // The first one still answers, and stops cleanly.
    test::TempDir files;
    const auto pdf = files.path() / "label.pdf";
    // A PDF without a page is enough: neither of the two operations below prints it.
    ASSERT_TRUE(files::atomicWrite(pdf, "%PDF-1.4\n%%EOF\n"));
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print/default";
    for (const char* file : {"validate-job.test", "identify-printer.test"}) {
        const std::string test = std::string("/usr/share/cups/ipptool/") + file;
        if (!fs::exists(test)) GTEST_SKIP() << "cups-ipp-utils is not installed";
        // The server speaks IPP/2.0 and says so in every reply.
        auto r = process::run({"ipptool", "-V", "2.0", "-t", "-f", pdf.string(), uri, test},
                              {.input = {}, .timeLimit = std::chrono::seconds(30), .workingDirectory = {}, .environment = {}});
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_TRUE(r->succeeded()) << file << ":\n" << r->output << r->errorOutput;
    }
    // Stop before reading the log again: the server flushes its last lines before it exits, so the
    // file is complete after this.
    EXPECT_EQ(server.stop(), 0);
    // Then the printers' own addresses, and a word when it stops.
    const auto all = messages(files::readFile(serverLogPath()).value_or(""));
    // Five lines of banner, then the heading and the one fallback printer.
    ASSERT_GE(all.size(), 7u);
    EXPECT_EQ(all[5], "Printers:");
    EXPECT_EQ(all[6], "  Brevanto Printer: ipp://localhost:" + std::to_string(port) + "/ipp/print/default");
    EXPECT_NE(std::find(all.begin(), all.end(), "Stopping (SIGTERM)"), all.end());
    EXPECT_EQ(all.back() == "" ? all[all.size() - 2] : all.back(), "Stopped.");
}

// Also covers the defaults: the second printer has an empty resolution and no density, speed,
// sizes or actions, and must be logged as 203dpi with zeros.
TEST(ServerProgram, LogsEveryPrinterInDocumentOrder) {
    test::TempHome home;
    writePrinters(R"({
      "version": 1,
      "printers": [
        {"id": "p1", "name": "Shipping", "connectionType": "USB", "language": "ZPL", "resolution": [300, 300],
         "density": 12, "speed": 4,
         "sizes": [{"id": "s1", "name": "4x6", "width": 10160, "height": 15240},
                   {"id": "s2", "name": "62x29", "width": 6200, "height": 2900}],
         "actions": [{"id": "a1", "name": "Copy", "type": "saveToFolder", "parameters": {}, "timing": "after", "order": 0}]},
        {"id": "p2", "name": "Receipts", "connectionType": "Network", "language": "ESC/POS", "resolution": []}
      ]
    })");
    test::TempDir out;
    RunningServer server(out.path() / "server.txt");
    const std::string log = waitForBanner();
    ASSERT_GT(portFromBanner(log), 0) << log;
    const auto lines = messages(log);
    ASSERT_GE(lines.size(), 3u);
    // rfind with position 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(lines[0].rfind("[Config] Loaded 2 printer(s) from ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "  - Shipping: USB / ZPL @ 300dpi, density 12, speed 4, 2 size(s), 1 action(s)");
    EXPECT_EQ(lines[2], "  - Receipts: Network / ESC/POS @ 203dpi, density 0, speed 0, 0 size(s), 0 action(s)");
    EXPECT_EQ(server.stop(), 0);
}

TEST(ServerProgram, UndecodableConfigurationCountsAsEmpty) {
    test::TempHome home;
    writePrinters("{ not json");
    test::TempDir out;
    RunningServer server(out.path() / "server.txt");
    const std::string log = waitForBanner();
    ASSERT_GT(portFromBanner(log), 0) << log;
    EXPECT_EQ(messages(log)[0].rfind("[Config] Loaded 0 printer(s) from ", 0), 0u) << log;
    // The folder watcher and the monitor read the file again meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_EQ(server.stop(), 0);
    // The store reports the decoding failure on standard output, once for
    // the file as it is, with where the fault lies.
    auto output = files::readFile(out.path() / "server.txt");
    ASSERT_TRUE(output);
    const std::string line = "[ConfigStore] Failed to decode " +
                             (files::configurationDirectory() / "printers.json").string() +
                             ": The data is not valid JSON: line 1, column 4: ";
    EXPECT_NE(output->find(line), std::string::npos) << *output;
    // The wait above spans two of the folder watcher's 2 s polls, so a message repeated at each
    // read would be counted more than once.
    std::size_t count = 0;
    for (auto at = output->find("[ConfigStore] Failed to decode "); at != std::string::npos;
         at = output->find("[ConfigStore] Failed to decode ", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << *output;
}

// Needs no temporary home: the program prints its help and returns before it touches any
// configuration.
TEST(ServerProgram, HelpNamesEveryOptionAndExitsZero) {
    auto r = process::run({SERVER_PATH, "--help"},
                          {.input = {}, .timeLimit = std::chrono::seconds(10), .workingDirectory = {}, .environment = {}});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->succeeded()) << r->errorOutput;
    for (const char* option : {"usage: BrevantoPrintServer", "--port N", "--max-body-bytes N", "--log-stderr", "--help"})
        EXPECT_NE(r->output.find(option), std::string::npos) << option << " in:\n" << r->output;
}

TEST(ServerProgram, TellsTheTerminalWhereItListensWithoutTheLogThere) {
    test::TempHome home;
    test::TempDir out;
    RunningServer server(out.path() / "terminal.txt");
    ASSERT_TRUE(server.started());
    const int port = portFromBanner(waitForBanner());
    ASSERT_GT(port, 0);
    EXPECT_EQ(server.stop(), 0);
    // The file holds both output streams. The text must be there without timestamps, as it is
    // printed for the terminal and not copied from the log.
    const std::string terminal = files::readFile(out.path() / "terminal.txt").value_or("");
    const std::string address = "ipp://localhost:" + std::to_string(port) + "/ipp/print";
    EXPECT_NE(terminal.find("Listening:\n  " + address + "\n"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("Printers:\n  Brevanto Printer: " + address + "/default"), std::string::npos) << terminal;
}

// 70000 is above 65535, so the command line is refused before anything starts. Status 2 marks
// that, where a port that cannot be bound gives 1.
TEST(ServerProgram, RejectsABadPortOption) {
    auto r = process::run({SERVER_PATH, "--port", "70000"},
                          {.input = {}, .timeLimit = std::chrono::seconds(10), .workingDirectory = {}, .environment = {}});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->exited);
    EXPECT_EQ(r->exitCode, 2);
    EXPECT_NE(r->errorOutput.find("--port"), std::string::npos);
}

TEST(ServerProgram, StartUpSweepsWhatAKilledRunLeftBehind) {
    test::TempHome home;
    model::ConfigStore store({"Brevanto", "BrevantoPrintColour"}, "printers.json");
    model::HeldJob kept;
    kept.printerID = "default";
    kept.ip = "198.51.100.7";
    // The held job's record names this file, and that is what must save it from the sweep.
    kept.documentFile = kept.id + ".doc";
    ASSERT_TRUE(store.saveHeldJob(kept, "%PDF-1.4\n%%EOF\n"));
    const fs::path config = store.directory();
    const fs::path spool = home.path() / "IPPJobs";
    // Six are temporary names of writes that never finished. The seventh, held/7c1e.doc, has an
    // ordinary name, but no held job refers to it.
    const std::vector<fs::path> leftovers = {
        config / ".history.json.tmp-k9Lm2Q",  config / ".status.json.tmp-0aZ9Yb",
        config / "held" / ".7c1e.doc.tmp-PqR5sT", config / "held" / "7c1e.doc",
        config / "reprint" / ".3b2a.bin.tmp-Gh7Jk1", spool / ".job-12.pdf.tmp-Uv3Wx4",
        spool / "pending" / ".5d.bin.tmp-Aa1Bb2",
    };
    // Three hours back, so the files look like those of an earlier run and not like writes in
    // progress.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(3);
    for (const auto& p : leftovers) {
        ASSERT_TRUE(files::createDirectories(p.parent_path()));
        ASSERT_TRUE(files::atomicWrite(p, "half written"));
        // Set after the write, which gives the file a fresh time.
        fs::last_write_time(p, old);
    }
    // The kept document is made just as old, so its age cannot be what spares it.
    fs::last_write_time(config / "held" / kept.documentFile, old);

    test::TempDir out;
    RunningServer server(out.path() / "server.txt");
    const std::string log = waitForBanner();
    ASSERT_GT(portFromBanner(log), 0) << log;
    // No waiting is needed: the sweep runs before the listener is bound, and so before the banner.
    for (const auto& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists(config / "held" / kept.documentFile)) << "a held job's own document stays";
    EXPECT_EQ(store.heldJobs().size(), 1u);
    EXPECT_NE(log.find("[Startup] removed 7 leftover file(s) of an earlier run"), std::string::npos) << log;
    EXPECT_EQ(server.stop(), 0);
}

// The state letter of /proc/<pid>/stat, empty when the process is gone.
static std::string processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // No such file means no such process.
    if (!std::getline(stat, line)) return {};
    // The line reads like "4711 (stubborn.sh) S 1 ...". The name in parentheses may itself hold
    // spaces or parentheses, so the search is for the last one; the state letter is two characters
    // on.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? std::string() : line.substr(close + 2, 1);
}

// A script action that ignores SIGTERM and would run for its whole time
// limit: a stop of the server ends it after the grace, and a server killed
// outright takes it along.
TEST(ServerProgram, AScriptActionEndsWithTheServer) {
    // Each round has its own home, folders and server, so nothing of the first can pass for a
    // result of the second.
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "stopped");
        test::TempHome home;
        test::TempDir out;
        const fs::path pidFile = out.path() / "script.pid";
        const fs::path script = out.path() / "stubborn.sh";
        {
            // The script writes its own pid, then ignores SIGTERM and loops. The stream is a
            // temporary that closes at the end of the statement: Linux refuses to execute a file
            // that is still open for writing.
            std::ofstream(script) << "#!/bin/sh\necho $$ > '" << pidFile.string()
                                  << "'\ntrap '' TERM\nwhile :; do sleep 1; done\n";
        }
        fs::permissions(script, fs::perms::owner_all);
        model::PrinterConfig printer;
        printer.id = "labels";
        printer.name = "Labels";
        // Prints into a file, so the job succeeds without a device and the "after" action gets its
        // turn.
        printer.connectionType = "RawToFile";
        printer.deviceURI = (out.path() / "printed").string();
        printer.language = "ZPL";
        printer.resolution = {203, 203};
        model::PrintActionConfig action;
        action.type = "runScript";
        action.name = "Stubborn";
        action.timing = "after";
        action.parameters = {{"script", script.string()}};
        printer.actions = {action};
        model::WatchedFolderConfig folder;
        folder.path = (out.path() / "drop").string();
        folder.printerID = "labels";
        folder.notify = false;
        model::PrinterConfigDocument document;
        document.printers = {printer};
        document.watchedFolders = {folder};
        writePrinters(document.encode());
        ASSERT_TRUE(files::createDirectories(out.path() / "drop"));
        // In place before the server starts, so the folder watcher finds it, prints it on "labels"
        // and thereby starts the script.
        ASSERT_TRUE(files::atomicWrite(out.path() / "drop" / "label.zpl", "^XA^FO20,20^FDHi^FS^XZ"));

        RunningServer server(out.path() / "server.txt");
        ASSERT_GT(portFromBanner(waitForBanner()), 0);
        pid_t scriptPID = 0;
        // Up to 600 × 50 ms, or 30 s. The file is opened anew each time; while it is missing or
        // still empty, scriptPID stays 0.
        for (int i = 0; i < 600 && scriptPID == 0; ++i) {
            std::ifstream in(pidFile);
            in >> scriptPID;
            if (scriptPID == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_GT(scriptPID, 0) << files::readFile(serverLogPath()).value_or("");
        if (killed) {
            // The server gets no chance to end its children here, so the script has to go without
            // its help.
            server.kill();
        } else {
            // The server gives its children 5 s before it kills them, which fits within the 10 s
            // that stop() allows.
            EXPECT_EQ(server.stop(), 0) << "the stop waited for the script";
        }
        bool gone = false;
        for (int i = 0; i < 500 && !gone; ++i) {
            // A zombie counts as gone: it has ended and only waits for its parent to collect it.
            gone = processState(scriptPID).empty() || processState(scriptPID) == "Z";
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(gone) << processState(scriptPID);
        // After a failure the script would otherwise loop on beyond the test run.
        if (!gone) ::kill(scriptPID, SIGKILL);
    }
}
