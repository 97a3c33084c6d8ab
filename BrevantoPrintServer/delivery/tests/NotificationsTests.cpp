/*
 * Follows a notification along its two ways to the user: through a notifier program in the
 * server's folder, or straight to the desktop's notification service when that program is absent,
 * cannot start or already runs too often. Small scripts in a temporary folder play the notifier,
 * and a fake service on the session bus records what reaches the desktop. The service has to be
 * running before anything is sent. As the notifiers run as separate processes, the tests poll for
 * what should happen and wait a fixed time for what should not.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "BrevantoPrintServer/delivery/Notifications.h"
#include "platform/files/Files.h"
#include "platform/log/tests/LogCapture.h"
#include "platform/notify/DesktopNotifications.h"
#include "platform/testing/ArgumentRecorder.h"
#include "platform/testing/FakeNotificationService.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::server;
using namespace std::chrono_literals;

namespace {

// Children of this process that have ended but were not reaped.
int zombieChildren() {
    // Looks through /proc for processes whose parent is this one and whose state is "Z".
    int count = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        // Skips entries that are no process, and processes that ended between the listing and the
        // read.
        if (!std::getline(stat, line)) continue;
        // The second field is the program's name in parentheses, and it may itself hold spaces or
        // parentheses, so the search is for the last one. From "42 (a) b) Z 7" the text two
        // characters further on is "Z 7": state, then parent.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == ::getpid() && state == "Z") ++count;
    }
    return count;
}

// A folder laid out like the installed one. The server's path is only used to find its neighbour
// and no file is made there. `make` returns a new `UserNotifier` each time, so tests that call it
// in a loop also show that the bound and the log-once rule hold across objects.
struct NotifierFolder {
    test::TempDir dir;
    std::filesystem::path server() const { return dir.path() / "BrevantoPrintServer"; }
    std::filesystem::path notifier() const { return dir.path() / "BrevantoPrintNotifier"; }
    UserNotifier make() const { return UserNotifier({server()}); }
};

// Title and body carry characters that a shell, markup or an escape sequence would act on, so any
// layer that interprets them changes the text and fails the comparison.
const std::string trickyTitle = "Brevanto Print Colour \"quoted\" \\ back";
const std::string trickyBody = "Printed \"Box <1> & 2\" → $(id) `x` \\n; rm -rf ~";

} // namespace

TEST(Notifications, NotifierNextToTheExecutableGetsTitleBodyAndLink) {
    test::FakeNotificationService desktop;
    ASSERT_TRUE(desktop.running()) << desktop.failure();
    NotifierFolder f;
    // Must come before `notify`, which otherwise finds no notifier and goes to the desktop.
    test::writeArgumentRecorder(f.notifier());
    f.make().notify(trickyTitle, trickyBody, "brevantoprintcolour://devices");
    auto args = test::waitForRecordedArguments(f.notifier());
    ASSERT_TRUE(args);
    // The notifier gets the texts as they are: it knows how its desktop reads them.
    EXPECT_EQ(*args, (std::vector<std::string>{"--title", trickyTitle, "--body", trickyBody, "--open",
                                               "brevantoprintcolour://devices"}));
    // Nothing signals that a second showing will not come, so it is given some time to turn up.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(desktop.calls().empty()) << "shown once, by the notifier";
}

TEST(Notifications, WithoutALinkThereIsNoOpenArgument) {
    NotifierFolder f;
    test::writeArgumentRecorder(f.notifier());
    f.make().notify("Brevanto Print Colour", "Printed Order 7 → Desk", std::nullopt);
    auto args = test::waitForRecordedArguments(f.notifier());
    ASSERT_TRUE(args);
    // The whole list is compared, so an "--open" with an empty value would fail as well.
    EXPECT_EQ(*args, (std::vector<std::string>{"--title", "Brevanto Print Colour", "--body", "Printed Order 7 → Desk"}));
}

TEST(Notifications, WithoutTheNotifierTheDesktopShowsItEscapedAndTheLinkIsDropped) {
    test::FakeNotificationService desktop; // reads bodies as markup
    ASSERT_TRUE(desktop.running()) << desktop.failure();
    NotifierFolder f;
    // No notifier was written to the folder, which sends this to the service.
    f.make().notify(trickyTitle, trickyBody, "brevantoprintcolour://devices");
    const auto calls = desktop.waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].appName, "Brevanto Print Colour");
    // The summary is plain text for every desktop and stays as it is.
    EXPECT_EQ(calls[0].summary, trickyTitle);
    // Only `<`, `>` and `&` are replaced; quotes, backslash and shell characters mean nothing in
    // markup and stay.
    EXPECT_EQ(calls[0].body, "Printed \"Box &lt;1&gt; &amp; 2\" → $(id) `x` \\n; rm -rf ~");
    EXPECT_TRUE(calls[0].actions.empty());
}

TEST(Notifications, ADesktopWithPlainBodiesShowsTheNamesAsSent) {
    // This service announces "body" but no markup support, so escaping would show the user a
    // literal "&lt;".
    test::FakeNotificationService desktop("body");
    ASSERT_TRUE(desktop.running()) << desktop.failure();
    notifyUser("Brevanto Print Colour", "Printed <Box & 2> → Desk"); // no notifier beside the test program
    const auto calls = desktop.waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body, "Printed <Box & 2> → Desk");
}

TEST(Notifications, NotificationsArriveInTheOrderTheyWereGiven) {
    test::FakeNotificationService desktop;
    ASSERT_TRUE(desktop.running()) << desktop.failure();
    for (int i = 0; i < 5; ++i) notifyUser("T", "Job " + std::to_string(i));
    const auto calls = desktop.waitForCalls(5);
    // Ends the test before the loop indexes past the calls that arrived.
    ASSERT_EQ(calls.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(calls[i].body, "Job " + std::to_string(i));
}

// Notifications that come faster than the user dismisses them start no more
// than a few notifiers at once; the rest reach the desktop's service directly.
TEST(Notifications, NotifiersAtOnceAreBounded) {
    test::FakeNotificationService desktop;
    ASSERT_TRUE(desktop.running()) << desktop.failure();
    NotifierFolder f;
    const auto started = f.dir.path() / "started";
    {
        // Each notifier leaves one line and then stays alive as `sleep`, holding its place while
        // the others are sent. The block closes the file before it is run, as Linux refuses to
        // execute a file that is still open for writing.
        std::ofstream(f.notifier()) << "#!/bin/sh\necho $$ >> " << started.string() << "\nexec sleep 5\n";
    }
    std::filesystem::permissions(f.notifier(), std::filesystem::perms::owner_all);
    for (int i = 0; i < 20; ++i) f.make().notify("T", "Job " + std::to_string(i), "brevantoprintcolour://devices");
    // Each notification beyond the bound has to arrive here, so none is dropped or queued behind
    // the sleeping notifiers.
    const auto calls = desktop.waitForCalls(20 - UserNotifier::mostRunningNotifiers);
    EXPECT_EQ(calls.size(), static_cast<std::size_t>(20 - UserNotifier::mostRunningNotifiers));
    // Lets the started scripts write their lines, and one too many would show up as well.
    std::this_thread::sleep_for(500ms);
    std::ifstream in(started);
    int lines = 0;
    for (std::string l; std::getline(in, l);) ++lines;
    EXPECT_EQ(lines, UserNotifier::mostRunningNotifiers);
}

TEST(Notifications, NotifierThatCannotStartFallsBack) {
    test::FakeNotificationService desktop;
    ASSERT_TRUE(desktop.running()) << desktop.failure();
    NotifierFolder f;
    // The file exists but starting it fails, so finding it is not enough to count the notification
    // as shown.
    test::writeArgumentRecorder(f.notifier(), std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_write); // present but not executable
    f.make().notify("Title", "Body", std::nullopt);
    const auto calls = desktop.waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].summary, "Title");
    EXPECT_EQ(calls[0].body, "Body");
}

TEST(Notifications, NothingToShowItIsNoFailure) {
    // The bus answers but nobody on it shows notifications. The test passes when `notify` simply
    // returns.
    test::PrivateSessionBus bus; // a desktop without a notification service
    ASSERT_TRUE(bus.running()) << bus.failure();
    NotifierFolder f; // and no notifier
    f.make().notify("Title", "Body", "brevantoprintcolour://devices");
    EXPECT_FALSE(f.make().notifierPath());
}

TEST(Notifications, ANotifierWithoutANotificationServiceIsLoggedOnce) {
    test::LogCapture log;
    NotifierFolder f;
    // The script ends at once with the status by which a notifier reports that no service
    // answered, and the server turns that status into the log line.
    ASSERT_TRUE(files::atomicWrite(
        f.notifier(), "#!/bin/sh\nexit " + std::to_string(notify::noNotificationServiceStatus) + "\n", 0755));
    const std::string line = "[Notify] No desktop notification service answers on the session bus";
    for (int i = 0; i < 3; ++i) f.make().notify("T", "B", std::nullopt);
    // Waits up to five seconds (500 times 10 ms) for the first line; the pause after it gives the
    // other two notifiers time to end, so a repeated line would be counted.
    for (int i = 0; i < 500 && !log.contains(line); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(log.starting(line).size(), 1u) << log.all();
}

TEST(Notifications, ANotifierThatEndsOtherwiseIsNotLogged) {
    test::LogCapture log;
    NotifierFolder f;
    // Any other failure status has no agreed meaning, so nothing may be logged for it.
    ASSERT_TRUE(files::atomicWrite(f.notifier(), "#!/bin/sh\nexit 1\n", 0755));
    f.make().notify("T", "B", std::nullopt);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(log.starting("[Notify]").empty()) << log.all();
}

TEST(Notifications, StartedProgramsAreReaped) {
    NotifierFolder f;
    test::writeArgumentRecorder(f.notifier());
    for (int i = 0; i < 3; ++i) f.make().notify("T", "B", std::nullopt);
    ASSERT_TRUE(test::waitForRecordedArguments(f.notifier()));
    // Starts at -1 so that the loop runs at least once. The arguments are recorded before the
    // script has ended, so the children are polled for up to three seconds.
    int zombies = -1;
    for (int i = 0; i < 300 && zombies != 0; ++i) {
        zombies = zombieChildren();
        if (zombies) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(zombies, 0);
}

TEST(Notifications, TheProcessOwnFolderIsSearchedByDefault) {
    // The test executable's folder holds no notifier.
    auto path = UserNotifier().notifierPath();
    EXPECT_FALSE(path);
}
