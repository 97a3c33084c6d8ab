#pragma once
// Desktop notifications straight through the freedesktop notification
// service (org.freedesktop.Notifications on the user's session bus), with
// GDBus. Every text goes as a D-Bus string of its own; nothing passes a
// shell or a command line.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brevanto::notify {

struct DesktopNotification {
    std::string appName;
    std::string summary; // plain text for every notification service
    // Plain text. Where the service reads bodies as markup ("body-markup"
    // among its capabilities), "&", "<" and ">" are sent escaped, so a name
    // from the network shows as written and never becomes markup.
    std::string body;
};

// The user's session bus: DBUS_SESSION_BUS_ADDRESS, else the bus socket in
// XDG_RUNTIME_DIR; none when neither is there. Never starts a bus.
std::optional<std::string> sessionBusAddress();

// Shows `notification` and returns the id the service gave it, or what went
// wrong (no session bus, no notification service, a refused call). Blocks
// for at most about twice `timeout` once connected. Texts that are not UTF-8
// are mended (invalid bytes become U+FFFD) so the call cannot be refused.
std::expected<std::uint32_t, std::string> postDesktopNotification(
    const DesktopNotification& notification, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// "&" → "&amp;", "<" → "&lt;", ">" → "&gt;".
std::string escapedMarkup(std::string_view text);

} // namespace brevanto::notify
