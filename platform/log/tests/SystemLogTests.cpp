/*
 * Tests the system log at both of its ends. The first tests replace the process-wide sink and look
 * at what SystemLog hands over, and each puts the earlier sink back. The last test leaves the
 * default sink in place and reads the datagram that syslog sends, in a forked child whose mounts
 * are its own.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/log/SystemLog.h"

using brevanto::log::SystemLog;
using brevanto::log::SystemLogSink;
using brevanto::log::setSystemLogSink;

namespace {

// Owns copies of the text, because the views given to a sink need not outlive the call.
struct Entry {
    std::string subsystem, category, message;
};

// Installs a capturing sink for the life of the fixture.
class CapturingSink {
public:
    CapturingSink() {
        // The sink holds a pointer to this fixture, so the destructor has to put the previous one
        // back before entries goes away.
        previous_ = setSystemLogSink([this](std::string_view s, std::string_view c, std::string_view m) {
            entries.push_back({std::string(s), std::string(c), std::string(m)});
        });
    }
    ~CapturingSink() { setSystemLogSink(previous_); }
    std::vector<Entry> entries;

private:
    SystemLogSink previous_;
};

} // namespace

TEST(SystemLog, SinkGetsSubsystemCategoryAndTheMessageUnchanged) {
    CapturingSink sink;
    SystemLog log("com.brevanto.print.server", "server");
    // Conversion specifiers in a job or device name must arrive as text.
    std::string hostile = "[Print] job \"%s%n%x 100%\" from Kim's iPhone";
    log.write(hostile);
    log.write("");
    // The empty message counts as an entry of its own; it is not dropped.
    ASSERT_EQ(sink.entries.size(), 2u);
    EXPECT_EQ(sink.entries[0].subsystem, "com.brevanto.print.server");
    EXPECT_EQ(sink.entries[0].category, "server");
    EXPECT_EQ(sink.entries[0].message, hostile);
    EXPECT_EQ(sink.entries[1].message, "");
}

TEST(SystemLog, SettingASinkReturnsThePreviousOne) {
    int firstCalls = 0;
    SystemLogSink before = setSystemLogSink([&](auto, auto, auto) { ++firstCalls; });
    SystemLogSink first = setSystemLogSink([](auto, auto, auto) {});
    ASSERT_TRUE(first);
    // The returned function must still be the counting one, so calling it directly raises
    // firstCalls although it is no longer installed.
    first("a", "b", "c");
    EXPECT_EQ(firstCalls, 1);
    setSystemLogSink(before);
}

TEST(SystemLog, IdentifierNamesSubsystemAndCategory) {
    EXPECT_EQ(brevanto::log::systemLogIdentifier("com.brevanto.print.server", "server"),
              "com.brevanto.print.server/server");
    // An empty category leaves out the slash as well.
    EXPECT_EQ(brevanto::log::systemLogIdentifier("com.brevanto.print.server", ""), "com.brevanto.print.server");
}

// The real syslog(3) path: a child process gets a private /dev with its own
// /dev/log socket, so the test reads exactly the datagram that syslog sent
// without touching the machine's logger.
TEST(SystemLog, SyslogReceivesTheMessageAsDataNotAsAFormat) {
    // The child sends its result text through this pipe and its verdict as the exit status: 0 for
    // a datagram, 77 when the private mounts cannot be set up, 1 for another failure.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipeFds[0]);
        auto report = [&](const std::string& s, int code) {
            ssize_t ignored = write(pipeFds[1], s.data(), s.size());
            (void)ignored;
            // _exit ends the child without running exit handlers or returning into the test
            // runner, which would otherwise go on in two processes.
            _exit(code);
        };
        if (unshare(CLONE_NEWNS) != 0) report("unshare: " + std::string(strerror(errno)), 77);
        // Makes the mounts private first; on a shared mount tree the tmpfs over /dev would spread
        // to the parent's namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) report("private", 77);
        if (mount("none", "/dev", "tmpfs", 0, nullptr) != 0) report("tmpfs", 77);
        int s = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, "/dev/log");
        // The socket must be bound before the write, since syslog connects to /dev/log by path.
        // The datagram then waits in the socket's queue, so one thread can send and afterwards
        // receive.
        if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) report("bind", 1);
        SystemLog("com.brevanto.print.server", "server").write("[Print] %s%n%x job 100% done");
        char buf[2048];
        ssize_t n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) report("recv", 1);
        report(std::string(buf, static_cast<size_t>(n)), 0);
    }
    // The read loop ends only when no write end is open, so the parent has to close its own copy.
    close(pipeFds[1]);
    std::string got;
    char buf[2048];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace: " << got;
    // From here got holds the datagram. Its priority is facility 1 shifted left by 3, plus
    // severity 5, which makes 13.
    ASSERT_EQ(WEXITSTATUS(status), 0) << got;
    // "<13>Dec 21 18:40:00 com.brevanto.print.server/server[123]: message"
    EXPECT_TRUE(got.starts_with("<13>")) << got; // LOG_USER | LOG_NOTICE
    EXPECT_NE(got.find("com.brevanto.print.server/server["), std::string::npos) << got;
    EXPECT_TRUE(got.ends_with("]: [Print] %s%n%x job 100% done")) << got;
}
