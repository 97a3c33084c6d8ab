#pragma once
// Desktop notifications straight through the freedesktop notification
// service (org.freedesktop.Notifications on the user's session bus), with
// GDBus. Every text goes as a D-Bus string of its own; nothing passes a
// shell or a command line.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevanto::notify {

// The exit status of the notifier program when no notification service
// answers on the session bus (the sysexits "service unavailable"), so the
// program that started it can tell the user's desktop shows nothing.
inline constexpr int noNotificationServiceStatus = 69;

struct DesktopNotification {
    std::string appName;
    // Plain text for every notification service, sent on one line with its
    // control characters shown (text::shownLine).
    std::string summary;
    // Plain text, sent as text::shownMessage shows it. Where the service
    // reads bodies as markup ("body-markup" among its capabilities), "&",
    // "<" and ">" are sent escaped, so a name from the network shows as
    // written and never becomes markup.
    std::string body;
    // Pairs of action key and label; "default" is a click on the
    // notification itself.
    std::vector<std::pair<std::string, std::string>> actions = {};
    // The freedesktop sound name the service plays with it, when it plays any.
    std::optional<std::string> soundName = std::nullopt;
};

// The user's session bus: DBUS_SESSION_BUS_ADDRESS, else the bus socket in
// XDG_RUNTIME_DIR; none when neither is there. Never starts a bus.
std::optional<std::string> sessionBusAddress();

// One connection to the session bus's notification service: post
// notifications and hear what the user did with them. Texts that are not
// UTF-8 are mended (invalid bytes become U+FFFD) so no call is refused for
// them.
class NotificationSession {
public:
    enum class Failure {
        noSessionBus, // no bus to connect to, or it refused the connection
        noService,    // nothing on the bus answers for notifications
    };
    struct Error {
        Failure failure;
        std::string message;
    };

    // Connects and asks the service for its capabilities (which starts it
    // where the bus can start one). Blocks for at most about twice `timeout`.
    // Events are delivered on the thread-default main context of the thread
    // that opens it (call listen() there too), while that context runs.
    static std::expected<std::unique_ptr<NotificationSession>, Error> open(
        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~NotificationSession();
    NotificationSession(const NotificationSession&) = delete;
    NotificationSession& operator=(const NotificationSession&) = delete;

    bool hasCapability(std::string_view capability) const { return capabilities_.contains(capability); }

    // Shows `notification` and returns the id the service gave it.
    std::expected<std::uint32_t, std::string> post(const DesktopNotification& notification,
                                                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Takes notification `id` off the screen; does not wait for the answer.
    void close(std::uint32_t id);

    // What the service reports. Only signals sent by the service itself are
    // heard: another client on the bus cannot click for the user.
    struct Handlers {
        std::function<void(std::uint32_t id, std::string_view action)> actionInvoked;
        std::function<void(std::uint32_t id, std::uint32_t reason)> closed;
        std::function<void()> disconnected; // the bus went away
    };
    void listen(Handlers handlers);

    struct State;

private:
    explicit NotificationSession(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
    std::set<std::string, std::less<>> capabilities_;
};

// Shows `notification` and returns the id the service gave it, or what went
// wrong (no session bus, no notification service, a refused call). Blocks
// for at most about twice `timeout` once connected.
std::expected<std::uint32_t, std::string> postDesktopNotification(
    const DesktopNotification& notification, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// "&" → "&amp;", "<" → "&lt;", ">" → "&gt;".
std::string escapedMarkup(std::string_view text);

// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string validUTF8(std::string_view text);

} // namespace brevanto::notify
