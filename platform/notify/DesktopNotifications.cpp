#include "platform/notify/DesktopNotifications.h"

#include <algorithm>
#include <cstdlib>
#include <gio/gio.h>
#include <sys/stat.h>

#include "platform/text/ShownText.h"

namespace brevanto::notify {

namespace {

constexpr const char* serviceName = "org.freedesktop.Notifications";
constexpr const char* objectPath = "/org/freedesktop/Notifications";
constexpr const char* interfaceName = "org.freedesktop.Notifications";

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct CharFree {
    void operator()(gchar* s) const { g_free(s); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using GErrorPtr = std::unique_ptr<GError, ErrorFree>;
using CString = std::unique_ptr<gchar, CharFree>;

std::string describe(const GErrorPtr& error, std::string_view what) {
    return std::string(what) + ": " + (error ? error->message : "unknown error");
}

int milliseconds(std::chrono::milliseconds timeout) {
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, G_MAXINT));
}

Variant call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
             const char* method, GVariant* parameters, const GVariantType* replyType,
             std::chrono::milliseconds timeout, GErrorPtr& error) {
    GError* raw = nullptr;
    Variant reply(g_dbus_connection_call_sync(connection, destination, path, interface, method, parameters, replyType,
                                              G_DBUS_CALL_FLAGS_NONE, milliseconds(timeout), nullptr, &raw));
    error.reset(raw);
    return reply;
}

Variant callService(GDBusConnection* connection, const char* method, GVariant* parameters,
                    const GVariantType* replyType, std::chrono::milliseconds timeout, GErrorPtr& error) {
    return call(connection, serviceName, objectPath, interfaceName, method, parameters, replyType, timeout, error);
}

// The thread's default main context for a while: its own when it has one (the
// notifier's loop), else a private one, so nothing iterates a context that
// another thread runs.
class ThreadContext {
public:
    ThreadContext() {
        if (g_main_context_get_thread_default()) return;
        own_ = g_main_context_new();
        g_main_context_push_thread_default(own_);
    }
    ~ThreadContext() {
        if (!own_) return;
        g_main_context_pop_thread_default(own_);
        g_main_context_unref(own_);
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

private:
    GMainContext* own_ = nullptr;
};

// Runs the thread-default main context until `done` or the deadline, so an
// asynchronous step gets a time limit without another thread. The context
// stays the one the connection is made in: GDBus delivers the connection's
// own signals there.
void iterateUntil(const bool& done, std::chrono::milliseconds timeout) {
    GMainContext* context = g_main_context_ref_thread_default();
    bool late = false;
    GSource* deadline = g_timeout_source_new(static_cast<guint>(milliseconds(timeout)));
    g_source_set_callback(
        deadline, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &late,
        nullptr);
    g_source_attach(deadline, context);
    while (!done && !late) g_main_context_iteration(context, TRUE);
    g_source_destroy(deadline);
    g_source_unref(deadline);
    g_main_context_unref(context);
}

// Connects to the bus at `address` within `timeout`: a socket that accepts
// and never answers the handshake is given up, not waited on for ever.
GDBusConnection* connectWithin(const std::string& address, std::chrono::milliseconds timeout, GErrorPtr& error) {
    struct Pending {
        bool done = false;
        bool abandoned = false; // given up: the late callback cleans up
        GDBusConnection* connection = nullptr;
        GError* error = nullptr;
    };
    ThreadContext context;
    auto* pending = new Pending;
    GCancellable* cancellable = g_cancellable_new();
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            p->connection = g_dbus_connection_new_for_address_finish(result, &p->error);
            p->done = true;
            if (!p->abandoned) return;
            if (p->connection) g_object_unref(p->connection);
            if (p->error) g_error_free(p->error);
            delete p;
        },
        pending);
    iterateUntil(pending->done, timeout);
    if (!pending->done) {
        pending->abandoned = true;
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        error.reset(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "the bus did not answer in time"));
        return nullptr;
    }
    g_object_unref(cancellable);
    GDBusConnection* connection = pending->connection;
    error.reset(pending->error);
    delete pending;
    return connection;
}

} // namespace

struct NotificationSession::State {
    GDBusConnection* connection = nullptr;
    std::string serviceOwner;        // the service's unique name
    Handlers handlers;
    std::vector<guint> subscriptions;
    gulong closedHandler = 0;

    ~State() {
        for (guint s : subscriptions) g_dbus_connection_signal_unsubscribe(connection, s);
        if (closedHandler) g_signal_handler_disconnect(connection, closedHandler);
        // Closed before it goes: GDBus's worker thread would otherwise keep
        // the socket open. Not waited for: a bus that stopped reading must
        // not hold up the end.
        g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        g_object_unref(connection);
    }

    static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                         GVariant* parameters, gpointer data) {
        auto* state = static_cast<State*>(data);
        const std::string_view name(signal);
        if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            guint32 id = 0;
            const gchar* action = nullptr;
            g_variant_get(parameters, "(u&s)", &id, &action);
            if (state->handlers.actionInvoked) state->handlers.actionInvoked(id, action);
        } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            guint32 id = 0, reason = 0;
            g_variant_get(parameters, "(uu)", &id, &reason);
            if (state->handlers.closed) state->handlers.closed(id, reason);
        }
    }

    static void onClosed(GDBusConnection*, gboolean, GError*, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (state->handlers.disconnected) state->handlers.disconnected();
    }
};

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

std::string validUTF8(std::string_view text) {
    CString valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return valid ? std::string(valid.get()) : std::string();
}

NotificationSession::NotificationSession(std::unique_ptr<State> state) : state_(std::move(state)) {}

NotificationSession::~NotificationSession() = default;

std::expected<std::unique_ptr<NotificationSession>, NotificationSession::Error> NotificationSession::open(
    std::chrono::milliseconds timeout) {
    const auto address = sessionBusAddress();
    if (!address) return std::unexpected(Error{Failure::noSessionBus, "no session bus"});

    // A connection of its own, not GLib's shared one: the bus may have been
    // restarted since the last notification (a new login).
    GErrorPtr error;
    GDBusConnection* connection = connectWithin(*address, timeout, error);
    if (!connection) return std::unexpected(Error{Failure::noSessionBus, describe(error, "cannot reach the session bus")});
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    auto state = std::make_unique<State>();
    state->connection = connection;

    Variant caps = callService(connection, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), timeout, error);
    if (!caps) return std::unexpected(Error{Failure::noService, describe(error, "no notification service")});
    // Signals carry the sender's unique name; the service's is asked for once
    // it runs (the call above started it where the bus activates services).
    Variant owner = call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetNameOwner", g_variant_new("(s)", serviceName), G_VARIANT_TYPE("(s)"), timeout, error);
    if (!owner) return std::unexpected(Error{Failure::noService, describe(error, "no notification service")});
    const gchar* unique = nullptr;
    g_variant_get(owner.get(), "(&s)", &unique);
    state->serviceOwner = unique;

    std::unique_ptr<NotificationSession> session(new NotificationSession(std::move(state)));
    GVariantIter* iter = nullptr;
    g_variant_get(caps.get(), "(as)", &iter);
    const gchar* cap = nullptr;
    while (g_variant_iter_loop(iter, "&s", &cap)) session->capabilities_.emplace(cap);
    g_variant_iter_free(iter);
    return session;
}

std::expected<std::uint32_t, std::string> NotificationSession::post(const DesktopNotification& notification,
                                                                    std::chrono::milliseconds timeout) {
    // What the desktop draws is shown text: names from the network arrive
    // with their direction isolated (by whoever put them in the sentence)
    // and any control character replaced, so none reorders or splits the
    // notification; only then is the body made markup, where it is read so.
    std::string body = text::shownMessage(validUTF8(notification.body));
    if (hasCapability("body-markup")) body = escapedMarkup(body);
    const std::string appName = text::shownLine(validUTF8(notification.appName));
    const std::string summary = text::shownLine(validUTF8(notification.summary));

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    for (const auto& [key, label] : notification.actions) {
        g_variant_builder_add(&actions, "s", validUTF8(key).c_str());
        g_variant_builder_add(&actions, "s", validUTF8(label).c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (notification.soundName)
        g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(validUTF8(*notification.soundName).c_str()));

    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", appName.c_str(), 0u, "", summary.c_str(), body.c_str(),
                                         &actions, &hints, -1);
    GErrorPtr error;
    Variant reply = callService(state_->connection, "Notify", parameters, G_VARIANT_TYPE("(u)"), timeout, error);
    if (!reply) return std::unexpected(describe(error, "the notification service refused the notification"));
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    return id;
}

void NotificationSession::close(std::uint32_t id) {
    g_dbus_connection_call(state_->connection, serviceName, objectPath, interfaceName, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr, nullptr);
    // Sent before the caller goes on (it may be ending), for two seconds at
    // most; a flush that ends later finds only its own flag.
    ThreadContext context;
    auto flushed = std::make_shared<bool>(false);
    g_dbus_connection_flush(
        state_->connection, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<bool>> done(static_cast<std::shared_ptr<bool>*>(data));
            g_dbus_connection_flush_finish(G_DBUS_CONNECTION(source), result, nullptr);
            **done = true;
        },
        new std::shared_ptr<bool>(flushed));
    iterateUntil(*flushed, std::chrono::seconds(2));
}

void NotificationSession::listen(Handlers handlers) {
    state_->handlers = std::move(handlers);
    if (!state_->subscriptions.empty()) return;
    for (const char* signal : {"ActionInvoked", "NotificationClosed"})
        state_->subscriptions.push_back(g_dbus_connection_signal_subscribe(
            state_->connection, state_->serviceOwner.c_str(), interfaceName, signal, objectPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &State::onSignal, state_.get(), nullptr));
    state_->closedHandler = g_signal_connect(state_->connection, "closed", G_CALLBACK(&State::onClosed), state_.get());
}

std::expected<std::uint32_t, std::string> postDesktopNotification(const DesktopNotification& notification,
                                                                  std::chrono::milliseconds timeout) {
    auto session = NotificationSession::open(timeout);
    if (!session) return std::unexpected(session.error().message);
    return (*session)->post(notification, timeout);
}

} // namespace brevanto::notify
