// The notifier program itself against a real notification service
// (python3-dbusmock's notification daemon on a session bus of the test's
// own). Each test runs a copy of the program in a folder of its own, beside
// a stand-in for the configuration app that records how it was started.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <thread>

#include "BrevantoPrintNotifier/Notifier.h"
#include "platform/notify/DesktopNotifications.h"
#include "platform/testing/ArgumentRecorder.h"
#include "platform/testing/FakeNotificationService.h"
#include "platform/testing/TempHome.h"
#include "platform/testing/TestChild.h"

using namespace brevanto;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* devicesLink = "brevantoprintcolour://devices";
// The action list of a clickable notification as the service records it: the key "default"
// followed by its empty label.
const std::vector<std::string> clickable = {"default", ""};

// The notifier looks for the app beside the file /proc/self/exe points to, so the program is
// copied here: a symbolic link would resolve to the folder of the real one. `dir` stays the first
// member, because the two paths are initialised from it.
struct NotifierFolder {
    test::TempDir dir;
    fs::path program = dir.path() / "BrevantoPrintNotifier";
    fs::path app = dir.path() / "BrevantoPrintUtility";

    NotifierFolder() {
        fs::copy_file(NOTIFIER_PATH, program);
        test::writeArgumentRecorder(app);
    }
    // Takes the arguments by value so that the program's path can go in front as argument 0
    // without changing the caller's list.
    test::TestChild start(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), program.string());
        return test::TestChild(arguments);
    }
};

// The service's record of the notification titled `summary`, once it has one.
std::optional<test::FakeNotificationService::Call> waitForNotification(const test::FakeNotificationService& service,
                                                                       const std::string& summary,
                                                                       std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // Looks once before checking the clock, so even a limit of zero finds a notification that is
    // already recorded.
    do {
        for (const auto& call : service.calls())
            if (call.summary == summary) return call;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    // Time ran out. Callers assert on the result, as a slow or failed notifier shows up only here.
    return std::nullopt;
}

// Another client on the bus sends the service's signal under its own name.
void emitFromAnotherClient(const std::string& address, std::uint32_t id, const char* action) {
    GError* error = nullptr;
    // Opens a separate connection that registers with the bus as a client, so it gets a unique
    // name different from the service's. That sender name is the one thing that sets its signal
    // apart.
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // A failure here leaves only this helper; the calling test goes on, marked as failed.
    ASSERT_TRUE(c) << error->message;
    // With no destination the signal is broadcast, under the same path, interface and member a
    // real click would have.
    EXPECT_TRUE(g_dbus_connection_emit_signal(c, nullptr, "/org/freedesktop/Notifications",
                                              "org.freedesktop.Notifications", "ActionInvoked",
                                              g_variant_new("(us)", id, action), nullptr));
    // Emitting only queues the message, so it is flushed before the connection closes; otherwise
    // the signal might never leave and the test would prove nothing.
    g_dbus_connection_flush_sync(c, nullptr, nullptr);
    g_dbus_connection_close_sync(c, nullptr, nullptr);
    g_object_unref(c);
}

// A notifier showing the notification "Held" with the devices link.
struct ShownWithLink {
    // The order of these members matters twice: the tests unpack them by position with a
    // structured binding, and `run` is destroyed before the folder and the service it uses.
    test::FakeNotificationService service;
    NotifierFolder folder;
    test::TestChild run;
    std::optional<test::FakeNotificationService::Call> call;

    // A constructor cannot use the ASSERT macros, so a failed start just leaves `call` empty; each
    // test asserts on it first and prints failure().
    explicit ShownWithLink(const std::string& capabilities = "body actions", bool withApp = true)
        : service(capabilities) {
        if (!withApp) fs::remove(folder.app);
        if (!service.running()) return;
        run = folder.start({"--title", "Held", "--body", "B", "--open", devicesLink});
        call = waitForNotification(service, "Held");
    }
    // Why there is nothing shown.
    std::string failure() const { return service.running() ? "no notification" : service.failure(); }
};

} // namespace

// The notifiers run side by side, so their waits of 2 and 10 seconds overlap instead of adding up.
// `runs` and `cases` share their indexes, which the numbered checks at the end rely on: inserting
// a case means adjusting them.
TEST(NotifierProgram, EachCommandLineShowsWhatItAsksFor) {
    test::FakeNotificationService service("body actions");
    ASSERT_TRUE(service.running()) << service.failure();
    NotifierFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> title; // none: nothing is shown
        std::string body;
        std::vector<std::string> actions = {};
    };
    const std::vector<Case> cases = {
        {{"--title", "T1", "--body", ""}, "T1", ""},
        {{"--body", "B2"}, std::nullopt, ""},
        {{"--title", "T3", "--body"}, std::nullopt, ""},
        {{"--title", "T4a", "--title", "T4b", "--body", "B4"}, "T4a", "B4"},
        {{"--title", "T5", "--body", "B5", "--open"}, "T5", "B5"},
        {{"--title", "Caf\xE9 T6", "--body", "B\xFF\xFE 6"}, "Caf\uFFFD T6", "B\uFFFD\uFFFD 6"},
        {{"stray", "--title", "T7", "--body", "B7", "extra"}, "T7", "B7"},
        // Only the app's own links make the notification clickable.
        {{"--title", "T8", "--body", "B8", "--open", devicesLink}, "T8", "B8", clickable},
        {{"--title", "T9", "--body", "B9", "--open", "https://example.com/x"}, "T9", "B9"},
        {{"--title", "T10", "--body", "B10", "--open", "not a url"}, "T10", "B10"},
    };
    std::vector<test::TestChild> runs;
    for (const auto& c : cases) {
        runs.push_back(folder.start(c.arguments));
        ASSERT_TRUE(runs.back().started()) << runs.back().error();
    }
    for (const auto& c : cases) {
        if (!c.title) continue;
        // Found by title rather than by position, because processes started together may post in
        // any order; hence the distinct titles.
        const auto call = waitForNotification(service, *c.title);
        ASSERT_TRUE(call) << *c.title;
        EXPECT_EQ(call->body, c.body) << *c.title;
        EXPECT_EQ(call->actions, c.actions) << *c.title;
    }
    // Without both texts nothing is shown, and the program waits a while
    // before it ends (as it would for a click delivered to it).
    std::this_thread::sleep_for(500ms);
    // Cases 1 and 2 lack a title or a body value, so they sit out missingArgumentsWait, 10 seconds
    // by default, and must still be alive here.
    EXPECT_TRUE(runs[1].running());
    EXPECT_TRUE(runs[2].running());
    // Ten cases less the two that show nothing.
    EXPECT_EQ(service.calls().size(), 8u);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].actions == clickable) continue; // waits for the user
        // The limit leaves room for the longest of these waits, the 10 seconds without a title or
        // body.
        EXPECT_EQ(runs[i].waitForExit(20s), 0) << "case " << i;
    }
    // Index 7 is T8, the one case with an app link; its linkWait is ten minutes.
    EXPECT_TRUE(runs[7].running()) << "the clickable one waits for its click";
    EXPECT_FALSE(test::recordedArguments(folder.app));
}

// The service announces markup here, so the body arrives escaped, while the title is found under
// its raw text, "<i>" included. The second notifier has no link and shows that a service with
// actions alone does not make a notification clickable.
TEST(NotifierProgram, TheNotificationCarriesTheEditionTheSoundAndTheClick) {
    test::FakeNotificationService service("body body-markup actions sound");
    ASSERT_TRUE(service.running()) << service.failure();
    NotifierFolder folder;
    const std::string body = "<b>Anna</b> & co isn't approved to print.";
    auto run = folder.start({"--title", "Print job held <i>", "--body", body, "--open", devicesLink});
    auto plain = folder.start({"--title", "Printed", "--body", "Label → Desk"});
    const auto call = waitForNotification(service, "Print job held <i>");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->appName, "Brevanto Print Colour");
    EXPECT_EQ(call->body, "&lt;b&gt;Anna&lt;/b&gt; &amp; co isn't approved to print.") << "this service reads markup";
    EXPECT_EQ(call->actions, clickable);
    EXPECT_EQ(call->hints, (std::map<std::string, std::string>{{"sound-name", "message-new-instant"}}));
    // Zero asks for a new notification instead of replacing one, and the time-out of -1 below
    // leaves the display time to the service.
    EXPECT_EQ(call->replacesID, 0u);
    EXPECT_EQ(call->icon, "");
    EXPECT_EQ(call->expireTimeout, -1);

    const auto other = waitForNotification(service, "Printed");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->actions.empty());
    EXPECT_EQ(other->hints.at("sound-name"), "message-new-instant");
}

// What reaches the bus is shown text: the isolates around the server's
// names stay, every other control character (and direction control) is
// replaced, and markup stays text where the service reads it.
TEST(NotifierProgram, TheTextsGoOutOnTheBusAsShownText) {
    // The UTF-8 bytes of U+2068 and U+2069, which open and close an isolate, and of U+202E, a
    // right-to-left override.
    const std::string fsi = "\xE2\x81\xA8", pdi = "\xE2\x81\xA9", rlo = "\xE2\x80\xAE";
    // The title has one expected form, because it is not escaped even where the service reads
    // markup; the body has one form for each kind of service.
    struct Case {
        std::string title, body;
        std::string summary, plainBody, markupBody;
    };
    // A title stays on one line: in T3 each line break character or tab becomes a space, so "\r\n"
    // leaves two. In a body "\r\n" and a lone "\r" each become one "\n". T4 shows the low control
    // characters turning into their visible symbols, such as U+241B for escape, and others into
    // U+FFFD. In T5 the closed isolate survives but the one never closed is replaced.
    const Case cases[] = {
        {"T1", "Printed " + fsi + "\xD7\xA9.pdf" + pdi + " \xE2\x86\x92 Desk", "T1",
         "Printed " + fsi + "\xD7\xA9.pdf" + pdi + " \xE2\x86\x92 Desk",
         "Printed " + fsi + "\xD7\xA9.pdf" + pdi + " \xE2\x86\x92 Desk"},
        {"T2", "Printed name " + rlo + "txt.exe", "T2", "Printed name \uFFFDtxt.exe", "Printed name \uFFFDtxt.exe"},
        {"T3\nsecond\tline\r\n", "two\r\nlines\rthree", "T3 second line  ", "two\nlines\nthree",
         "two\nlines\nthree"},
        {"T4\x1B[2J\x07", "tab\there bell\x07 c1\xC2\x9B nul\x01", "T4\u241B[2J\u2407",
         "tab here bell\u2407 c1\uFFFD nul\u2401", "tab here bell\u2407 c1\uFFFD nul\u2401"},
        {"T5 " + fsi + "<i>" + pdi, "<b>x</b> & " + fsi + "<i>" + pdi + " " + fsi + "open", "T5 " + fsi + "<i>" + pdi,
         "<b>x</b> & " + fsi + "<i>" + pdi + " \uFFFDopen",
         "&lt;b&gt;x&lt;/b&gt; &amp; " + fsi + "&lt;i&gt;" + pdi + " \uFFFDopen"},
        // A surrogate written as UTF-8 is no character: one replacement a byte.
        {"T6 \xED\xA0\x80", "lone \xED\xB0\x80 low", "T6 \uFFFD\uFFFD\uFFFD", "lone \uFFFD\uFFFD\uFFFD low",
         "lone \uFFFD\uFFFD\uFFFD low"},
    };
    // Each round has a service and folder of its own, so the same titles can be used again without
    // finding the previous round's record.
    for (const bool markup : {false, true}) {
        test::FakeNotificationService service(markup ? "body body-markup" : "body");
        ASSERT_TRUE(service.running()) << service.failure();
        NotifierFolder folder;
        std::vector<test::TestChild> runs;
        for (const Case& c : cases) {
            runs.push_back(folder.start({"--title", c.title, "--body", c.body}));
            ASSERT_TRUE(runs.back().started()) << runs.back().error();
        }
        for (const Case& c : cases) {
            const auto call = waitForNotification(service, c.summary);
            ASSERT_TRUE(call) << c.summary;
            EXPECT_EQ(call->body, markup ? c.markupBody : c.plainBody) << c.summary;
        }
        for (auto& run : runs) EXPECT_EQ(run.waitForExit(20s), 0);
    }
}

// Only a close that carries the notification's own id ends the loop; the first one sent here has
// another id and must change nothing.
TEST(NotifierProgram, WithALinkItLivesUntilTheNotificationIsClosed) {
    ShownWithLink shown;
    ASSERT_TRUE(shown.call) << shown.failure();
    auto& [service, folder, run, call] = shown;
    // Well past the 2 s a notification without a link gets.
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(run.running());
    // A close of some other notification is not its own.
    ASSERT_TRUE(service.emitNotificationClosed(call->id + 7));
    // That nothing happens can only be seen by waiting: the signal needs time to arrive before the
    // check means anything.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(run.running());

    ASSERT_TRUE(service.emitNotificationClosed(call->id));
    EXPECT_EQ(run.waitForExit(5s), 0);
    EXPECT_FALSE(test::recordedArguments(folder.app));
}

TEST(NotifierProgram, AClickStartsTheAppWithTheLinkAndEndsTheNotifier) {
    ShownWithLink shown;
    ASSERT_TRUE(shown.call) << shown.failure();
    auto& [service, folder, run, call] = shown;
    ASSERT_TRUE(service.emitActionInvoked(call->id, "default"));
    // The app is launched detached and writes its record in its own time, so the test waits for
    // the record instead of reading it at once.
    EXPECT_EQ(test::waitForRecordedArguments(folder.app), std::vector<std::string>{devicesLink});
    EXPECT_EQ(run.waitForExit(5s), 0);
}

// Three signals that must not launch anything: the right id from the wrong sender, the right
// sender with another id, and the right id with another action. The first two leave the notifier
// waiting; the third ends it.
TEST(NotifierProgram, NoOtherClickOpensTheApp) {
    ShownWithLink shown;
    ASSERT_TRUE(shown.call) << shown.failure();
    auto& [service, folder, run, call] = shown;

    // Anyone on the bus can send a signal in the service's name; only the
    // service's own count.
    emitFromAnotherClient(service.bus().address(), call->id, "default");
    // A click on some other notification.
    ASSERT_TRUE(service.emitActionInvoked(call->id + 1, "default"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(run.running());
    EXPECT_FALSE(test::recordedArguments(folder.app));

    // Something other than the notification itself was chosen.
    ASSERT_TRUE(service.emitActionInvoked(call->id, "dismiss"));
    // The id matches, so the loop quits although the action is not "default" and nothing is
    // launched.
    EXPECT_EQ(run.waitForExit(5s), 0);
    // A detached app could outlive the notifier, so its exit alone does not prove that none was
    // started; this gives a record time to appear.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(test::recordedArguments(folder.app));
}

// The result of the launch is ignored and the loop quits after it either way, so a missing app
// cannot leave the notifier running until linkWait ends.
TEST(NotifierProgram, WithoutTheAppAClickStillEndsIt) {
    ShownWithLink shown("body actions", false);
    ASSERT_TRUE(shown.call) << shown.failure();
    auto& [service, folder, run, call] = shown;
    ASSERT_TRUE(service.emitActionInvoked(call->id, "default"));
    EXPECT_EQ(run.waitForExit(5s), 0);
}

// The link is the app's own, but without the "actions" capability no click could be reported. The
// notifier therefore treats it as one without a link and leaves after postedWait, 2 seconds, not
// ten minutes.
TEST(NotifierProgram, AServiceWithoutActionsGetsANotificationThatEndsByItself) {
    ShownWithLink shown("body");
    ASSERT_TRUE(shown.call) << shown.failure();
    auto& [service, folder, run, call] = shown;
    EXPECT_TRUE(call->actions.empty());
    EXPECT_EQ(run.waitForExit(10s), 0);
}

// The signal is handled as an event of the main loop, not in a signal handler, so the notifier can
// still make the bus call that closes the notification before it quits.
TEST(NotifierProgram, EndingItTakesTheNotificationAway) {
    ShownWithLink shown;
    ASSERT_TRUE(shown.call) << shown.failure();
    auto& [service, folder, run, call] = shown;
    run.stop(); // SIGTERM
    EXPECT_EQ(service.closeRequests(), std::vector<std::uint32_t>{call->id});
}

// With the bus gone neither a click nor a close can arrive; the `disconnected` callback is what
// ends the loop before linkWait.
TEST(NotifierProgram, ASessionThatEndsEndsTheNotifier) {
    NotifierFolder folder;
    // Declared outside the block so that the child outlives the service and can be watched
    // afterwards.
    test::TestChild run;
    {
        test::FakeNotificationService service("body actions");
        ASSERT_TRUE(service.running()) << service.failure();
        run = folder.start({"--title", "Held", "--body", "B", "--open", devicesLink});
        ASSERT_TRUE(waitForNotification(service, "Held"));
    } // the service and its bus go, as at the end of a login
    EXPECT_EQ(run.waitForExit(5s), 0);
}

// Covers two ways to have no service: a bus on which nobody provides notifications, and no bus to
// be found. The second run has no link, as the session is opened before links are looked at and
// the status is the same.
TEST(NotifierProgram, WithoutANotificationServiceItEndsAtOnceWithItsStatus) {
    NotifierFolder folder;
    {
        test::PrivateSessionBus bus; // nothing answers for notifications
        ASSERT_TRUE(bus.running()) << bus.failure();
        auto run = folder.start({"--title", "T", "--body", "B", "--open", devicesLink});
        EXPECT_EQ(run.waitForExit(15s), notify::noNotificationServiceStatus);
    }
    // Unsetting the address is not enough: GDBus then tries the socket "bus" in XDG_RUNTIME_DIR,
    // so that is pointed at an empty folder too.
    test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    test::TempDir runtime;
    test::ScopedEnv noRuntimeBus("XDG_RUNTIME_DIR", runtime.path().string());
    auto run = folder.start({"--title", "T", "--body", "B"});
    EXPECT_EQ(run.waitForExit(5s), notify::noNotificationServiceStatus);
}

// A session bus that takes the connection and never says a word: the
// notifier gives up on it with its status, rather than waiting for ever.
TEST(NotifierProgram, ABusThatNeverAnswersDoesNotHoldIt) {
    NotifierFolder folder;
    test::TempDir dir;
    const auto socketPath = dir.path() / "bus";
    // Never accepted from: the kernel completes the connection by itself, so the notifier connects
    // and then gets no reply to its first bytes.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and the copy leaves out its last byte, so the path always ends in a
    // null.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0); // connections wait in the backlog, unanswered
    test::ScopedEnv silentBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socketPath.string());
    auto run = folder.start({"--title", "T", "--body", "B", "--open", devicesLink});
    EXPECT_EQ(run.waitForExit(30s), notify::noNotificationServiceStatus);
    ::close(listener);
}

// Runs the notifier inside the test process, because linkWait is an option of the class and not of
// the command line. The signal option stays off, so the test program's own SIGTERM and SIGINT
// handling is left alone.
TEST(Notifier, AnUnclickedNotificationIsWithdrawnWhenTheWaitIsOver) {
    test::FakeNotificationService service("body actions");
    ASSERT_TRUE(service.running()) << service.failure();
    test::TempDir dir;
    notifier::Notifier::Options options;
    options.app = dir.path() / "BrevantoPrintUtility";
    options.linkWait = 300ms;
    test::writeArgumentRecorder(options.app);
    const std::vector<std::string> arguments = {"BrevantoPrintNotifier", "--title", "Held", "--body", "B", "--open",
                                                devicesLink};
    // Returns only when the loop has ended, so the service's records can be read without polling
    // for them.
    EXPECT_EQ(notifier::Notifier(options).run(arguments), 0);
    const auto calls = service.calls();
    ASSERT_EQ(calls.size(), 1u);
    // Exactly one request, for the id that was posted: the time-out calls `withdraw` before it
    // quits the loop.
    EXPECT_EQ(service.closeRequests(), std::vector<std::uint32_t>{calls[0].id});
    EXPECT_FALSE(test::recordedArguments(options.app));
}
