// Notifications reach a real org.freedesktop.Notifications service on a
// session bus of the test's own.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/notify/DesktopNotifications.h"
#include "platform/testing/FakeNotificationService.h"

using namespace brevanto;
using namespace brevanto::notify;

namespace {

// Mixes markup, quotes, command substitution, backticks and a literal backslash followed by n, so
// a layer that interpreted the text would change it on the way.
const std::string trickyBody = "Printed \"Box <1> & 2\" → <a href=\"http://x\">$(id)</a> `x` \\n; rm -rf ~";

} // namespace

TEST(DesktopNotifications, AServiceThatReadsMarkupGetsTheBodyEscaped) {
    test::FakeNotificationService service; // its capabilities include body-markup
    ASSERT_TRUE(service.running()) << service.failure();
    // The summary starts like a command-line option and holds tags; it has to arrive as the same
    // string.
    auto id = postDesktopNotification({"Brevanto Print Colour", "--help <b>title</b>", trickyBody});
    ASSERT_TRUE(id) << id.error();
    EXPECT_GT(*id, 0u);
    const auto calls = service.waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].appName, "Brevanto Print Colour");
    EXPECT_EQ(calls[0].summary, "--help <b>title</b>") << "a summary is plain text everywhere";
    // Just the ampersand and the angle brackets change; the quotes inside the tag stay, since the
    // text lands in element content and not in an attribute.
    EXPECT_EQ(calls[0].body,
              "Printed \"Box &lt;1&gt; &amp; 2\" → &lt;a href=\"http://x\"&gt;$(id)&lt;/a&gt; `x` \\n; rm -rf ~");
    // Zero asks for a new notification rather than the replacement of an earlier one.
    EXPECT_EQ(calls[0].replacesID, 0u);
    EXPECT_TRUE(calls[0].actions.empty());
    // Minus one leaves the display time to the service.
    EXPECT_EQ(calls[0].expireTimeout, -1);
}

TEST(DesktopNotifications, AServiceWithPlainBodiesGetsTheTextAsItIs) {
    // The capability list lacks body-markup, so escaping here would show the reader literal
    // entities.
    test::FakeNotificationService service("body actions");
    ASSERT_TRUE(service.running()) << service.failure();
    ASSERT_TRUE(postDesktopNotification({"Brevanto Print Colour", "Print job held", trickyBody}));
    const auto calls = service.waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body, trickyBody);
}

TEST(DesktopNotifications, TextsThatAreNotUTF8AreMendedNotRefused) {
    test::FakeNotificationService service("body");
    ASSERT_TRUE(service.running()) << service.failure();
    // 0xFF and 0xFE occur nowhere in UTF-8. The NUL is added as a char because a string literal
    // would end at it. Each of the three becomes one U+FFFD, the NUL too, as a D-Bus string cannot
    // carry it.
    const std::string broken = std::string("Label \xFF\xFE") + '\0' + "end";
    ASSERT_TRUE(postDesktopNotification({"Brevanto Print Colour", broken, broken}));
    const auto calls = service.waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].summary, "Label \uFFFD\uFFFD\uFFFDend");
    EXPECT_EQ(calls[0].body, "Label \uFFFD\uFFFD\uFFFDend");
}

TEST(DesktopNotifications, WithoutAServiceOrABusTheFailureIsReported) {
    {
        // The bus lives in this inner scope, so it is gone before the second half tests having no
        // bus at all.
        test::PrivateSessionBus bus; // nothing owns the notification name
        ASSERT_TRUE(bus.running()) << bus.failure();
        auto id = postDesktopNotification({"Brevanto Print Colour", "T", "B"}, std::chrono::seconds(2));
        ASSERT_FALSE(id);
        EXPECT_NE(id.error().find("no notification service"), std::string::npos) << id.error();
    }
    test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // An empty folder: the variable is set, but there is no bus socket in it.
    test::TempDir runtime;
    test::ScopedEnv noRuntimeBus("XDG_RUNTIME_DIR", runtime.path().string());
    EXPECT_FALSE(sessionBusAddress());
    auto id = postDesktopNotification({"Brevanto Print Colour", "T", "B"});
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error(), "no session bus");
}

TEST(DesktopNotifications, TheBusSocketInTheRuntimeFolderIsTheSessionBus) {
    test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "");
    test::TempDir runtime;
    test::ScopedEnv env("XDG_RUNTIME_DIR", (runtime.path() / "a b").string());
    // The space in the folder name makes the address need escaping: D-Bus addresses write it as
    // %20.
    std::filesystem::create_directories(runtime.path() / "a b");
    const auto socketPath = runtime.path() / "a b" / "bus";
    // Binding creates the socket file. Nothing listens on it, which is enough because the address
    // is looked up but not connected to.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(sessionBusAddress(), "unix:path=" + runtime.path().string() + "/a%20b/bus");
    ::close(fd);
}

TEST(DesktopNotifications, EscapedMarkup) {
    EXPECT_EQ(escapedMarkup("a<b>&c \"d\" 'e'"), "a&lt;b&gt;&amp;c \"d\" 'e'");
    // Text that already looks escaped is escaped again, so the reader sees the five characters
    // that were written.
    EXPECT_EQ(escapedMarkup("&amp;"), "&amp;amp;");
}
