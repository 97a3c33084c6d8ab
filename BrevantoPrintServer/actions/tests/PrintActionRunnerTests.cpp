/*
 * Checks how the runner orders a printer's actions, runs scripts, saves copies and turns failures
 * into issues, with real shell scripts and temporary folders. A typical test fills the printer's
 * action list, runs the before or after pass for job 7, then compares the collected log lines with
 * the issues taken from the action log. The two are separate: some actions only log, while
 * failures also become issues of the job. The tests of the runner's own folder leave the temporary
 * folder unset and point XDG_RUNTIME_DIR at a folder of their own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "BrevantoPrintServer/actions/PrintActionRunner.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::server;

namespace {

model::PrintActionConfig action(std::string type, std::string name, std::string timing = "after",
                                std::int64_t order = 0, std::map<std::string, std::string> parameters = {}) {
    model::PrintActionConfig a;
    a.type = std::move(type);
    a.name = std::move(name);
    a.timing = std::move(timing);
    a.order = order;
    a.parameters = std::move(parameters);
    return a;
}

// A file that cannot be opened reads as an empty string, so a script that never wrote shows up as
// a plain mismatch.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeScript(const std::filesystem::path& path, const std::string& text, bool executable) {
    // The unnamed stream closes at the end of this statement. Linux refuses to execute a file that
    // is still open for writing.
    std::ofstream(path) << text;
    // Replaces the whole mode, giving 0700 or 0600 whatever the umask was.
    std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all
                                                  : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

struct Fixture : ::testing::Test {
    test::TempDir dir;
    JobActionLog actionLog;
    std::vector<std::string> lines;
    model::PrinterConfig printer;
    std::unique_ptr<PrintActionRunner> runner;

    // The slash in the name is deliberate: a saved copy must turn it into an underscore, not into
    // a subfolder.
    void SetUp() override { runner = std::make_unique<PrintActionRunner>(options()); printer.name = "Shop/Label"; }

    PrintActionOptions options() {
        PrintActionOptions o;
        o.log = [this](const std::string& line) { lines.push_back(line); };
        o.actionLog = &actionLog;
        // An existing folder is no error here, so a test can call options() again after SetUp to
        // build a second runner.
        std::filesystem::create_directory(dir.path() / "tmp");
        o.temporaryFolder = dir.path() / "tmp";
        return o;
    }
    std::vector<std::string> issues(std::int32_t job = 7) { return actionLog.takeIssues(job); }
};

} // namespace

TEST_F(Fixture, BeforeAndAfterListsKeepTheirOrderAndOnlyExactBeforeRunsFirst) {
    // Unknown types leave one log line each, which makes the order visible. The before pass runs
    // t2, t2b, t3: by order, with the two of order 2 kept as listed. "Before" with a capital is
    // not "before", so t0 waits for the after pass and comes first there.
    printer.actions = {action("t3", "a", "before", 3), action("t1", "b", "after", 1), action("t2", "c", "before", 2),
                       action("t0", "d", "Before", 0), action("t2b", "e", "before", 2)};
    EXPECT_EQ(runner->runBeforePrintActions(printer, "%PDF-doc", 7), "%PDF-doc");
    EXPECT_EQ(lines, (std::vector<std::string>{"[Action] job 7: unknown action type t2",
                                               "[Action] job 7: unknown action type t2b",
                                               "[Action] job 7: unknown action type t3"}));
    lines.clear();
    runner->runAfterPrintActions(printer, "%PDF-doc", 7);
    EXPECT_EQ(lines, (std::vector<std::string>{"[Action] job 7: unknown action type t0",
                                               "[Action] job 7: unknown action type t1"}));
    // An unknown type is logged but is no issue of the job.
    EXPECT_TRUE(issues().empty());
}

TEST_F(Fixture, ScriptsGetTheirTemporaryPDFAndSplitArgumentsWithOrWithoutTheExecutableBit) {
    const auto seen = dir.path() / "seen";
    // The script writes its arguments one a line, then the mode of the first one, then that file's
    // content, so a single file shows all that it was given.
    const std::string body = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + seen.string() +
                             "; stat -c %a \"$1\" >> " + seen.string() + "; cat \"$1\" >> " + seen.string() + "\n";
    for (bool executable : {true, false}) {
        SCOPED_TRACE(executable);
        const auto script = dir.path() / (executable ? "run.sh" : "plain.sh");
        // Without the executable bit the file cannot be started directly, so that round passes
        // only if the runner hands it to an interpreter.
        writeScript(script, (executable ? "#!/bin/sh\n" : "") + body, executable);
        // The path is trimmed of spaces and tabs, and runs of spaces in the arguments yield no
        // empty ones: the script gets the PDF, "one" and "two".
        printer.actions = {action("runScript", "Archive", "after", 0,
                                  {{"script", "  " + script.string() + "\t"}, {"arguments", " one   two "}})};
        runner->runAfterPrintActions(printer, "%PDF-1.4 job", 7);
        const std::string got = readAll(seen);
        const auto pdf = got.substr(0, got.find('\n'));
        // Mode 600 means that only the owner can read the job's copy.
        EXPECT_EQ(got, pdf + "\none\ntwo\n600\n%PDF-1.4 job");
        EXPECT_EQ(std::filesystem::path(pdf).parent_path(), dir.path() / "tmp");
        EXPECT_TRUE(std::filesystem::path(pdf).filename().string().starts_with("brevanto-job-7-"));
        // The copy was the script's alone: it goes once the script has ended.
        EXPECT_FALSE(std::filesystem::exists(pdf));
        EXPECT_EQ(lines.back(), "[Action] job 7: script 'Archive' exited 0");
        EXPECT_TRUE(issues().empty());
    }
}

TEST_F(Fixture, FailingScriptsBecomeIssuesOfTheJobWithTheEndOfTheirErrorOutput) {
    const auto silent = dir.path() / "silent.sh";
    // With nothing on standard error, the issue falls back to the exit status; what the script
    // prints on standard output is not used.
    writeScript(silent, "#!/bin/sh\necho output is ignored\nexit 2\n", true);
    const auto noisy = dir.path() / "noisy.sh";
    // 1,000 characters, two bytes each, so the tail must be cut by character.
    writeScript(noisy, "#!/bin/sh\ni=0; while [ $i -lt 999 ]; do printf 'é' >&2; i=$((i+1)); done; printf 'Z\\n\\n' >&2; exit 1\n", true);
    printer.actions = {action("runScript", "Silent", "after", 0, {{"script", silent.string()}}),
                       action("runScript", "Noisy", "after", 1, {{"script", noisy.string()}}),
                       action("runScript", "Gone", "after", 2, {{"script", (dir.path() / "missing.sh").string()}}),
                       action("runScript", "Empty", "after", 3, {{"script", " \t "}})};
    runner->runAfterPrintActions(printer, "%PDF", 7);
    std::string tail;
    // Once the closing newlines are trimmed, 999 é and a Z remain, and the last 300 characters are
    // kept: 299 é and the Z. A cut at 300 bytes would leave 299 bytes before the Z and split an é
    // in half.
    for (int i = 0; i < 299; ++i) tail += "é";
    tail += "Z";
    // The action whose script path is blank adds no issue, so three entries stand for four
    // actions.
    EXPECT_EQ(issues(), (std::vector<std::string>{
                            "script|Silent|Exited with status 2.", "script|Noisy|" + tail,
                            "script|Gone|Script not found at " + (dir.path() / "missing.sh").string() + "."}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[Action] job 7: script 'Silent' exited 2"), lines.end());
}

// A Shortcut action stored by another system is never run (no program is
// started and no copy of the job is written for it): the job says it is not
// available here, and the actions after it still run.
TEST_F(Fixture, AShortcutActionIsRecordedAsNotAvailableAndNothingRunsForIt) {
    const auto marker = dir.path() / "ran";
    const auto script = dir.path() / "after.sh";
    writeScript(script, "#!/bin/sh\ntouch '" + marker.string() + "'\n", true);
    // The second action has no shortcut parameter and must still get the same message. The script
    // comes last, so its marker file shows that the list was carried on to the end.
    printer.actions = {action("runShortcut", "Sc", "after", 0, {{"shortcut", "Make PDF"}}),
                       action("runShortcut", "Unnamed", "after", 1, {}),
                       action("runScript", "After", "after", 2, {{"script", script.string()}})};
    runner->runAfterPrintActions(printer, "%PDF", 7);
    EXPECT_EQ(issues(), (std::vector<std::string>{"shortcut|Sc|Shortcuts aren't available on this system.",
                                                  "shortcut|Unnamed|Shortcuts aren't available on this system."}));
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[Action] job 7: 'Sc' skipped — Shortcuts aren't available on this system"),
              lines.end());
    for (const auto& line : lines) EXPECT_EQ(line.find("/usr/bin/shortcuts"), std::string::npos) << line;
}

TEST_F(Fixture, AScriptPastItsTimeLimitIsStoppedWithItsChildren) {
    auto o = options();
    o.processTimeLimit = std::chrono::milliseconds(300);
    PrintActionRunner quick(o);
    const auto script = dir.path() / "hang.sh";
    // One sleep runs in the background and one in the foreground, so stopping only the shell would
    // leave children behind.
    writeScript(script, "#!/bin/sh\nsleep 30 &\nsleep 30\n", true);
    printer.actions = {action("runScript", "Hang", "after", 0, {{"script", script.string()}})};
    const auto started = std::chrono::steady_clock::now();
    quick.runAfterPrintActions(printer, "%PDF", 7);
    // The limit is 300 ms. Twenty seconds allows for a slow machine yet stays below the 30 that
    // waiting for either sleep would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(issues(), std::vector<std::string>{"script|Hang|Timed out."});
}

TEST_F(Fixture, SaveToFolderSavesACopyOrRecordsWhyNot) {
    const auto folder = dir.path() / "copies";
    // A regular file stands where "Bad" needs a parent folder, so that save fails whatever rights
    // the test runs with.
    std::ofstream(dir.path() / "file") << "x";
    // A blank folder skips the action with neither a log line nor an issue. "Keep" names a folder
    // that does not exist yet, with spaces around it, so the runner has to trim the path and
    // create the folder.
    printer.actions = {action("saveToFolder", "Blank", "before", 0, {{"folder", " \t "}}),
                       action("saveToFolder", "Keep", "before", 1, {{"folder", " " + folder.string() + " "}}),
                       action("saveToFolder", "Bad", "before", 2, {{"folder", (dir.path() / "file" / "sub").string()}})};
    // Neither a saved copy nor a failed save changes the document that goes on to print.
    EXPECT_EQ(runner->runBeforePrintActions(printer, "%PDF-1.4 not really", 7), "%PDF-1.4 not really");
    std::vector<std::filesystem::path> saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].filename().string().starts_with("Shop_Label")) << saved[0];
    EXPECT_EQ(readAll(saved[0]), "%PDF-1.4 not really");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[Action] job 7: 'Keep' saved copy to " + folder.string() + " (single)"),
              lines.end());
    for (const auto& line : lines) EXPECT_EQ(line.find("'Blank'"), std::string::npos) << line;
    auto found = issues();
    ASSERT_EQ(found.size(), 1u);
    // Only the start is compared, which leaves the wording of the reason open.
    EXPECT_TRUE(found[0].starts_with("save|Bad|")) << found[0];
}

// A runner with its own folder of job PDFs in a runtime folder of the test's.
struct RuntimeFolder : ::testing::Test {
    test::TempDir runtime;
    // Declared after the folder whose path it needs, and so destroyed before that folder is.
    test::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
    JobActionLog log;
    // Leaves temporaryFolder unset, so the runner has to make a folder of its own.
    PrintActionOptions quiet() {
        PrintActionOptions o;
        o.actionLog = &log;
        o.log = [](const std::string&) {};
        return o;
    }
};

TEST_F(RuntimeFolder, TheTemporaryPDFsLiveInAPrivateFolder) {
    PrintActionRunner runner(quiet());
    auto pdf = runner.writeTemporaryJobPDF("%PDF", 3);
    ASSERT_TRUE(pdf);
    // The PDF lies two levels down: the runner's folder is in the runtime folder and the file is
    // in that.
    EXPECT_EQ(pdf->parent_path().parent_path(), runtime.path());
    struct stat st {};
    ASSERT_EQ(::stat(pdf->parent_path().c_str(), &st), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(readAll(*pdf), "%PDF");
}

// The folder a runner made goes with it, whatever it still holds; a folder
// it was given stays.
TEST_F(RuntimeFolder, TheRunnersOwnFolderGoesWithIt) {
    PrintActionOptions o = quiet();
    // Lives outside the block so that the path can still be checked after the runner is destroyed.
    std::optional<std::filesystem::path> pdf;
    {
        PrintActionRunner runner(o);
        pdf = runner.writeTemporaryJobPDF("%PDF", 3);
        ASSERT_TRUE(pdf);
    }
    EXPECT_FALSE(std::filesystem::exists(pdf->parent_path()));
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));

    test::TempDir given;
    o.temporaryFolder = given.path();
    { PrintActionRunner runner(o); }
    EXPECT_TRUE(std::filesystem::is_directory(given.path()));
}

TEST(PrintActionRunnerDetail, ArgumentsAndFailureDetails) {
    // Only spaces separate arguments; the tab stays inside "b\tc".
    EXPECT_EQ(splitActionArguments("  a   b\tc  "), (std::vector<std::string>{"a", "b\tc"}));
    EXPECT_TRUE(splitActionArguments(" ").empty());
    // Output that is only whitespace counts as none and gives the status; any other text is
    // trimmed and used without it.
    EXPECT_EQ(processFailureDetail(" \r\n", 5), "Exited with status 5.");
    EXPECT_EQ(processFailureDetail("  bad thing\n", 1), "bad thing");
}
