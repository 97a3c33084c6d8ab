#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace std::chrono_literals;

namespace {
// The state letter of /proc/<pid>/stat ("R", "S", "Z"...), empty when gone.
std::string processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return {};
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return {};
    return line.substr(close + 2, 1);
}
} // namespace

TEST(Process, ArgumentsReachTheToolVerbatimWithoutAShell) {
    // Shell syntax in an argument must stay text: no expansion, no second command.
    test::TempDir dir;
    auto marker = dir.path() / "pwned";
    std::vector<std::string> argv = {"/usr/bin/printf", "%s\\n", "a b", "$HOME", "; touch " + marker.string(),
                                     "`id`", "*", ""};
    auto r = process::run(argv);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->succeeded());
    EXPECT_EQ(r->output, "a b\n$HOME\n; touch " + marker.string() + "\n`id`\n*\n\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Process, InputIsPipedAndBothStreamsAreCollected) {
    // More than a pipe buffer each way, so a run that reads one stream at a
    // time would deadlock.
    std::string input(3 * 1024 * 1024, 'x');
    for (std::size_t i = 0; i < input.size(); i += 997) input[i] = static_cast<char>('a' + i % 26);
    process::RunOptions opts;
    opts.input = input;
    auto r = process::run({"/bin/sh", "-c", "tee /dev/stderr", "sh"}, opts);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->succeeded());
    EXPECT_EQ(r->output, input);
    EXPECT_EQ(r->errorOutput, input);
}

TEST(Process, MergedStreamsKeepTheOrderTheToolWroteThem) {
    process::RunOptions opts;
    opts.mergeErrorIntoOutput = true;
    auto r = process::run({"/bin/sh", "-c", "echo one; echo two >&2; echo three", "sh"}, opts);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->output, "one\ntwo\nthree\n");
    EXPECT_EQ(r->errorOutput, "");
}

TEST(Process, ExitCodeSignalAndBareNameLookup) {
    auto r = process::run({"sh", "-c", "exit 7"});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->exited);
    EXPECT_EQ(r->exitCode, 7);
    EXPECT_FALSE(r->succeeded());

    auto k = process::run({"/bin/sh", "-c", "kill -TERM $$"});
    ASSERT_TRUE(k);
    EXPECT_FALSE(k->exited);
    EXPECT_EQ(k->signal, SIGTERM);
}

TEST(Process, MissingToolIsASpawnError) {
    auto r = process::run({"/nonexistent/tool", "x"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, ENOENT);
    EXPECT_NE(r.error().message.find("/nonexistent/tool"), std::string::npos);
    EXPECT_FALSE(process::launchDetached({"/nonexistent/tool"}));
}

TEST(Process, TimeLimitKillsTheToolAndItsChildren) {
    test::TempDir dir;
    auto pidFile = dir.path() / "child.pid";
    process::RunOptions opts;
    opts.timeLimit = 300ms;
    auto start = std::chrono::steady_clock::now();
    // The shell starts a grandchild that holds stdout open; both must go.
    auto r = process::run({"/bin/sh", "-c", "sleep 30 & echo $! > \"$0\"; wait", pidFile.string()}, opts);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->timedOut);
    EXPECT_FALSE(r->succeeded());
    EXPECT_LT(took, 10s);
    std::ifstream in(pidFile);
    pid_t grandchild = 0;
    in >> grandchild;
    ASSERT_GT(grandchild, 0);
    // Killed: gone, or a zombie waiting for whoever adopted it.
    bool dead = false;
    for (int i = 0; i < 200 && !dead; ++i) {
        dead = processState(grandchild) == "" || processState(grandchild) == "Z";
        if (!dead) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(dead);
}

TEST(Process, WorkingDirectoryAndEnvironment) {
    test::TempDir dir;
    process::RunOptions opts;
    opts.workingDirectory = dir.path();
    opts.environment = {"BREVANTO_PROCESS_TEST=hello world"};
    auto r = process::run({"/bin/sh", "-c", "pwd; printf %s \"$BREVANTO_PROCESS_TEST\""}, opts);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->output, std::filesystem::canonical(dir.path()).string() + "\nhello world");
}

TEST(Process, DetachedChildIsReaped) {
    auto pid = process::launchDetached({"/bin/true"});
    ASSERT_TRUE(pid) << pid.error().message;
    // Once reaped the pid no longer names a zombie of ours.
    bool reaped = false;
    for (int i = 0; i < 500 && !reaped; ++i) {
        reaped = processState(*pid).empty();
        if (!reaped) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(reaped);
}

TEST(Process, ADetachedChildsEndIsReported) {
    std::promise<process::RunResult> ended;
    auto pid = process::launchDetached({"/bin/sh", "-c", "exit 69"},
                                       [&](const process::RunResult& r) { ended.set_value(r); });
    ASSERT_TRUE(pid) << pid.error().message;
    auto future = ended.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    const auto r = future.get();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 69);

    std::promise<process::RunResult> killed;
    pid = process::launchDetached({"/bin/sh", "-c", "kill -TERM $$"},
                                  [&](const process::RunResult& r) { killed.set_value(r); });
    ASSERT_TRUE(pid) << pid.error().message;
    auto killedFuture = killed.get_future();
    ASSERT_EQ(killedFuture.wait_for(10s), std::future_status::ready);
    const auto k = killedFuture.get();
    EXPECT_FALSE(k.exited);
    EXPECT_EQ(k.signal, SIGTERM);
}

TEST(Process, DiscardedOutputAndBoundedErrorTail) {
    // A tool that floods both streams: its output is thrown away and only the
    // end of its error stream is kept.
    process::RunOptions options;
    options.discardOutput = true;
    options.errorOutputLimit = 10;
    auto r = process::run({"/bin/sh", "-c", "head -c 200000 /dev/zero; head -c 100000 /dev/zero | tr '\\0' x >&2; "
                                            "printf END >&2; exit 3"},
                          options);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->exited);
    EXPECT_EQ(r->exitCode, 3);
    EXPECT_EQ(r->output, "");
    EXPECT_EQ(r->errorOutput, "xxxxxxxEND");
}

// A resident tool answers one request after another in the same process,
// and leaves when its input closes.
TEST(ResidentProcess, AnswersRequestsUntilItsInputCloses) {
    auto p = process::ResidentProcess::start({"/bin/cat"});
    ASSERT_TRUE(p) << p.error().message;
    const pid_t pid = p->pid();
    const auto soon = [] { return std::chrono::steady_clock::now() + 10s; };
    // Larger than a pipe holds, so writing and reading must interleave.
    const std::string big(1 << 20, 'b');
    for (const std::string& request : {std::string("hello"), big}) {
        std::string out;
        auto r = p->exchange({request.substr(0, 2), "", request.substr(2)}, out,
                             [&](std::string_view o) { return o.size() >= request.size(); }, soon());
        EXPECT_EQ(r.state, process::ResidentProcess::Exchange::Complete);
        EXPECT_TRUE(r.requestTaken);
        EXPECT_EQ(out, request);
        EXPECT_EQ(p->pid(), pid);
        EXPECT_TRUE(p->waiting());
    }
    const process::RunResult end = p->finish(5s);
    EXPECT_TRUE(end.succeeded());
    EXPECT_EQ(processState(pid), "");
    EXPECT_FALSE(p->waiting());
}

// A tool that is gone before it takes the request, one that never answers,
// one that ignores the end of its input: each is told apart and reaped.
TEST(ResidentProcess, GoneHungAndStubbornTools) {
    // More than the largest pipe holds, so a tool that is gone cannot have taken it.
    const std::string big(4 << 20, 'x');
    auto never = [](std::string_view) { return false; };

    auto gone = process::ResidentProcess::start({"/bin/sh", "-c", "exit 4"});
    ASSERT_TRUE(gone);
    std::string out;
    auto r = gone->exchange({big}, out, never, std::chrono::steady_clock::now() + 10s);
    EXPECT_EQ(r.state, process::ResidentProcess::Exchange::Ended);
    EXPECT_FALSE(r.requestTaken);
    EXPECT_FALSE(gone->waiting());
    const process::RunResult goneEnd = gone->finish(5s);
    EXPECT_TRUE(goneEnd.exited);
    EXPECT_EQ(goneEnd.exitCode, 4);

    auto hung = process::ResidentProcess::start({"/bin/sleep", "30"});
    ASSERT_TRUE(hung);
    const pid_t hungPid = hung->pid();
    r = hung->exchange({"x"}, out, never, std::chrono::steady_clock::now() + 100ms);
    EXPECT_EQ(r.state, process::ResidentProcess::Exchange::TimedOut);
    EXPECT_TRUE(r.requestTaken) << "a pipe holds one byte";
    EXPECT_TRUE(hung->waiting());
    const process::RunResult killed = hung->kill();
    EXPECT_FALSE(killed.exited);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(processState(hungPid), "");

    auto stubborn = process::ResidentProcess::start({"/bin/sh", "-c", "trap '' TERM; sleep 30"});
    ASSERT_TRUE(stubborn);
    const pid_t stubbornPid = stubborn->pid();
    const process::RunResult ended = stubborn->finish(100ms);
    EXPECT_TRUE(ended.timedOut);
    EXPECT_EQ(ended.signal, SIGKILL);
    EXPECT_EQ(processState(stubbornPid), "");

    {
        auto dropped = process::ResidentProcess::start({"/bin/sleep", "30"});
        ASSERT_TRUE(dropped);
        const pid_t droppedPid = dropped->pid();
        auto moved = std::move(*dropped);
        EXPECT_EQ(moved.pid(), droppedPid);
        EXPECT_EQ(dropped->pid(), -1);
        { auto sink = std::move(moved); }
        EXPECT_EQ(processState(droppedPid), "") << "destroying it kills and reaps it";
    }
    EXPECT_FALSE(process::ResidentProcess::start({"/nonexistent/tool"}));
}

// Started to end with this process: the child behaves as any other, and is
// killed by the kernel when the process that waits for it dies, even by
// SIGKILL.
TEST(Process, AChildThatEndsWithItsParentRunsAsAnyOtherAndDiesWithIt) {
    process::RunOptions opts;
    opts.endWithParent = true;
    opts.input = "piped";
    opts.environment = {"BREVANTO_PROCESS_TEST=set"};
    auto r = process::run({"/bin/sh", "-c", "cat; printf ' %s' \"$BREVANTO_PROCESS_TEST\" >&2; exit 3"}, opts);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->output, "piped");
    EXPECT_EQ(r->errorOutput, " set");
    EXPECT_TRUE(r->exited);
    EXPECT_EQ(r->exitCode, 3);
    auto bare = process::run({"true"}, opts);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->succeeded());
    auto missing = process::run({"/nonexistent/tool"}, opts);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);

    test::TempDir dir;
    const auto pidFile = dir.path() / "child.pid";
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        process::RunOptions o;
        o.endWithParent = true;
        o.timeLimit = 60s;
        (void)process::run({"/bin/sh", "-c", "echo $$ > \"$0\"; exec sleep 60", pidFile.string()}, o);
        ::_exit(0);
    }
    pid_t child = 0;
    for (int i = 0; i < 1000 && child == 0; ++i) {
        std::ifstream in(pidFile);
        in >> child;
        if (child == 0) std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(child, 0);
    ::kill(parent, SIGKILL);
    int status = 0;
    ::waitpid(parent, &status, 0);
    bool dead = false;
    for (int i = 0; i < 500 && !dead; ++i) {
        dead = processState(child) == "" || processState(child) == "Z";
        if (!dead) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(dead) << processState(child);
}

// A stopping process ends its children after a grace: one that ends on
// SIGTERM at once, one that ignores it when the grace is over, and one that
// starts after the stop as soon as it can. The stop is for the whole process, so
// it runs in a process of its own.
TEST(Process, AStopEndsTheChildrenAfterAGrace) {
    const pid_t tester = ::fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        test::TempDir dir;
        const auto ready = dir.path() / "ready";
        std::optional<std::expected<process::RunResult, process::SpawnError>> polite, stubborn;
        process::RunOptions o;
        o.timeLimit = 600s;
        std::thread a([&] { polite = process::run({"/bin/sh", "-c", "exec sleep 600"}, o); });
        std::thread b([&] {
            stubborn = process::run(
                {"/bin/sh", "-c", "trap '' TERM; : > \"$0\"; while :; do sleep 1; done", ready.string()}, o);
        });
        while (!std::filesystem::exists(ready)) std::this_thread::sleep_for(10ms);
        process::endRunningChildren(300ms);
        a.join();
        b.join();
        auto late = process::run({"/bin/sh", "-c", "trap '' TERM; sleep 600"}, o);
        const bool ok = polite && *polite && (*polite)->signal == SIGTERM && !(*polite)->stopped &&
                        stubborn && *stubborn && (*stubborn)->stopped && !(*stubborn)->timedOut &&
                        (*stubborn)->signal == SIGKILL && late &&
                        (late->stopped || late->signal == SIGTERM);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(tester, &status, 0), tester);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
