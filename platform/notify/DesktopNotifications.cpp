#include "platform/notify/DesktopNotifications.h"

#include <cstdlib>
#include <gio/gio.h>
#include <memory>
#include <sys/stat.h>

namespace brevanto::notify {

namespace {

constexpr const char* serviceName = "org.freedesktop.Notifications";
constexpr const char* objectPath = "/org/freedesktop/Notifications";
constexpr const char* interfaceName = "org.freedesktop.Notifications";

// Closed before it goes: its worker thread would otherwise keep the socket.
struct ConnectionClose {
    void operator()(GDBusConnection* c) const {
        g_dbus_connection_close_sync(c, nullptr, nullptr);
        g_object_unref(c);
    }
};
struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct CharFree {
    void operator()(gchar* s) const { g_free(s); }
};
using Connection = std::unique_ptr<GDBusConnection, ConnectionClose>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;
using CString = std::unique_ptr<gchar, CharFree>;

std::string validUTF8(std::string_view text) {
    CString valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return valid ? std::string(valid.get()) : std::string();
}

std::string describe(const Error& error, std::string_view what) {
    return std::string(what) + ": " + (error ? error->message : "unknown error");
}

int milliseconds(std::chrono::milliseconds timeout) {
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(timeout.count(), G_MAXINT));
}

bool readsBodyMarkup(GDBusConnection* connection, std::chrono::milliseconds timeout) {
    GError* raw = nullptr;
    Variant reply(g_dbus_connection_call_sync(connection, serviceName, objectPath, interfaceName, "GetCapabilities",
                                              nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                              milliseconds(timeout), nullptr, &raw));
    Error error(raw);
    if (!reply) return true; // unknown: escaped text is the safe form
    GVariantIter* caps = nullptr;
    g_variant_get(reply.get(), "(as)", &caps);
    bool markup = false;
    const gchar* cap = nullptr;
    while (g_variant_iter_loop(caps, "&s", &cap))
        if (std::string_view(cap) == "body-markup") markup = true;
    g_variant_iter_free(caps);
    return markup;
}

} // namespace

std::optional<std::string> sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return std::string(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return std::nullopt;
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    CString escaped(g_dbus_address_escape_value(socket.c_str()));
    return "unix:path=" + std::string(escaped.get());
}

std::string escapedMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::expected<std::uint32_t, std::string> postDesktopNotification(const DesktopNotification& notification,
                                                                  std::chrono::milliseconds timeout) {
    const auto address = sessionBusAddress();
    if (!address) return std::unexpected(std::string("no session bus"));

    // A connection of its own, not GLib's shared one: the bus may have been
    // restarted since the last notification (a new login), and nothing else
    // in the server speaks to the session bus.
    GError* raw = nullptr;
    Connection connection(g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw));
    Error error(raw);
    if (!connection) return std::unexpected(describe(error, "cannot reach the session bus"));

    std::string body = validUTF8(notification.body);
    if (readsBodyMarkup(connection.get(), timeout)) body = escapedMarkup(body);
    const std::string appName = validUTF8(notification.appName);
    const std::string summary = validUTF8(notification.summary);

    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", appName.c_str(), 0u, "", summary.c_str(), body.c_str(),
                                         nullptr, nullptr, -1);
    raw = nullptr;
    Variant reply(g_dbus_connection_call_sync(connection.get(), serviceName, objectPath, interfaceName, "Notify",
                                              parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                              milliseconds(timeout), nullptr, &raw));
    error.reset(raw);
    if (!reply) return std::unexpected(describe(error, "the notification service refused the notification"));
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    return id;
}

} // namespace brevanto::notify
