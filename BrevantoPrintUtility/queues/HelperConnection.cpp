/*
 * Carries requests to a root-owned D-Bus service and turns replies and errors into values the
 * callers can branch on. `install` and `uninstall` pack their argument into a GVariant tuple for
 * `helperCall`, which opens a `Bus`, resolves the peer with `rootOwner` and only then sends the
 * request. `version` takes the same steps but reduces a failure to none, while `availability`
 * questions the bus daemon alone and starts nothing. The calls block the calling thread. What they
 * share is one GCancellable, handed to each `Bus`; once it is cancelled, `unavailable` reports a
 * failure instead.
 */
#include "BrevantoPrintUtility/queues/HelperConnection.h"

#include <gio/gio.h>

#include <climits>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintHelper/request/HelperProtocol.h"

namespace brevanto::utility {

namespace {

using localisation::Translator;

// Takes ownership of `e` and frees it, so the caller must not touch it afterwards.
std::string errorText(GError* e, std::string* remoteName = nullptr) {
    if (remoteName) {
        // The remote name must be read before the strip below: for an error GLib has no registered
        // code for, the name exists only as the prefix of the message, which the strip cuts off.
        // The result is null for local failures such as a timeout or a cancellation, and these
        // give an empty name.
        gchar* remote = g_dbus_error_get_remote_error(e);
        *remoteName = remote ? remote : "";
        g_free(remote);
    }
    g_dbus_error_strip_remote_error(e);
    std::string text = e->message;
    g_error_free(e);
    return text;
}

// One connection of its own, closed when done. Every step of it ends once
// `cancellable` is cancelled.
class Bus {
public:
    explicit Bus(GCancellable* cancellable) : cancellable_(cancellable) {
        GError* e = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, cancellable_, &e);
        if (address) {
            // A private connection rather than the shared one of g_bus_get_sync, because the
            // destructor closes it and a shared one must not be closed by one of its users. The
            // message bus flag makes GDBus send the initial Hello, which gives the connection its
            // unique name.
            connection_ = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, cancellable_, &e);
            g_free(address);
        }
        // `e` comes from whichever of the two steps failed; the second runs only if the first gave
        // an address, so it is never set twice.
        if (!connection_) error_ = e ? errorText(e) : "no system bus";
    }
    ~Bus() {
        if (!connection_) return;
        // Closed without the cancellable, so that a cancelled connection still gets closed before
        // its reference is dropped.
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    // A copy would close and release the same connection twice.
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Null when the constructor failed; callers test this before `call`, which uses the connection
    // unchecked.
    GDBusConnection* get() const { return connection_; }
    const std::string& error() const { return error_; }

    // A call; the reply, or none with `error` set.
    // `remoteName`, when given, receives the D-Bus name of an error the
    // other side answered with (empty for any other failure).
    GVariant* call(const char* dest, const char* path, const char* iface, const char* method, GVariant* params,
                   const char* replyType, int timeoutMillis, std::string& error,
                   std::string* remoteName = nullptr) const {
        GError* e = nullptr;
        // A floating `params` is consumed here, while one the caller has sunk stays the caller's
        // to release. A reply whose type differs from `replyType` comes back as an error, so
        // callers can unpack with the matching format string without checking. The reply belongs
        // to the caller.
        GVariant* reply = g_dbus_connection_call_sync(connection_, dest, path, iface, method, params,
                                                      G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                                                      timeoutMillis, cancellable_, &e);
        if (!reply) error = e ? errorText(e, remoteName) : "no reply";
        return reply;
    }
    GVariant* callBus(const char* method, GVariant* params, const char* replyType, std::string& error) const {
        return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, params,
                    replyType, 25000, error);
    }

    // Starts the helper when it is not running and answers the unique name
    // of its owner, which must be root's; none with `error` set otherwise.
    std::optional<std::string> rootOwner(std::string& error) const {
        const std::string name(helper::busName);
        // Starting comes first because a service that is not running has no owner to look up. A
        // service already running also answers with success; the code in the reply is not needed,
        // only that there was one.
        if (GVariant* r = callBus("StartServiceByName", g_variant_new("(su)", name.c_str(), 0u), "(u)", error))
            g_variant_unref(r);
        else
            return std::nullopt;
        GVariant* owner = callBus("GetNameOwner", g_variant_new("(s)", name.c_str()), "(s)", error);
        if (!owner) return std::nullopt;
        const gchar* unique = nullptr;
        g_variant_get(owner, "(&s)", &unique);
        // `unique` points into `owner`, so it is copied before the unref.
        std::string result = unique;
        g_variant_unref(owner);
        // The user is asked for by unique name, not by the well-known one: the answer then
        // concerns the very connection that is returned, even if the well-known name moves to
        // another process meanwhile.
        GVariant* uid = callBus("GetConnectionUnixUser", g_variant_new("(s)", result.c_str()), "(u)", error);
        if (!uid) return std::nullopt;
        // Starts as a user that is not root, so only a uid of 0 read from the reply can pass the
        // check.
        guint32 value = 1;
        g_variant_get(uid, "(u)", &value);
        g_variant_unref(uid);
        if (value != 0) {
            error = Translator::tr("The privileged helper's bus name is not owned by root.");
            return std::nullopt;
        }
        return result;
    }

private:
    GCancellable* cancellable_;
    GDBusConnection* connection_ = nullptr;
    std::string error_;
};

// The outcome of a call that could not be made or answered: the helper is
// unavailable, unless the call was cancelled, which is no reason to go
// around it.
HelperOutcome unavailable(const std::string& text, GCancellable* cancellable) {
    // Tested on the cancellable rather than on the error text, so a cancellation at any step, from
    // connecting to waiting for the reply, gives the same outcome.
    if (g_cancellable_is_cancelled(cancellable))
        return {HelperOutcome::Kind::failure, Translator::tr("The installation was stopped as the app quit.")};
    return {HelperOutcome::Kind::unavailable, text};
}

HelperOutcome helperCall(const char* method, GVariant* params, GCancellable* cancellable) {
    // Sinking the floating reference gives this function one of its own, which each path below
    // must release, including those that return before `params` is sent.
    g_variant_ref_sink(params);
    Bus bus(cancellable);
    if (!bus.get()) {
        g_variant_unref(params);
        return unavailable(Translator::tr("Helper connection error: %@", bus.error()), cancellable);
    }
    std::string error;
    auto owner = bus.rootOwner(error);
    if (!owner) {
        g_variant_unref(params);
        return unavailable(Translator::tr("Helper connection error: %@", error), cancellable);
    }
    // No time limit: polkit may be waiting for the user's password.
    std::string remoteName;
    // Addressed to the unique name that `rootOwner` checked. G_MAXINT is GDBus's value for no
    // timeout; cancelling still ends the wait.
    GVariant* reply = bus.call(owner->c_str(), std::string(helper::objectPath).c_str(),
                               std::string(helper::interfaceName).c_str(), method, params, "(bs)", G_MAXINT, error,
                               &remoteName);
    g_variant_unref(params);
    // The helper answered: a refusal is the answer, never a reason to go
    // around the helper with the user's own rights.
    if (remoteName == helper::notAuthorizedError)
        return {HelperOutcome::Kind::failure,
                Translator::tr("Not allowed: changing the system's printer queues was not authorised.")};
    if (remoteName == helper::busyError)
        return {HelperOutcome::Kind::failure,
                Translator::tr("The privileged helper is busy with other requests. Try again in a moment.")};
    if (!reply) return unavailable(Translator::tr("Helper connection error: %@", error), cancellable);
    gboolean ok = FALSE;
    const gchar* message = nullptr;
    g_variant_get(reply, "(b&s)", &ok, &message);
    // `ok` picks the kind and the text is kept either way. `message` is borrowed from `reply`, so
    // the outcome has to copy it before the unref.
    HelperOutcome outcome{ok ? HelperOutcome::Kind::success : HelperOutcome::Kind::failure, message};
    g_variant_unref(reply);
    return outcome;
}

} // namespace

SystemBusHelperConnection::SystemBusHelperConnection() : cancellable_(g_cancellable_new()) {}

SystemBusHelperConnection::~SystemBusHelperConnection() { g_object_unref(cancellable_); }

// GCancellable may be cancelled from another thread while a call waits on it. It is not reset
// here, so later calls fail as soon as they use it.
void SystemBusHelperConnection::cancel() { g_cancellable_cancel(cancellable_); }

std::optional<HelperOutcome> SystemBusHelperConnection::availability() {
    Bus bus(cancellable_);
    auto notRegistered = [this](const std::string& why) {
        return unavailable(Translator::tr("Could not register the privileged helper: %@", why), cancellable_);
    };
    if (!bus.get()) return notRegistered(bus.error());
    std::string error;
    const std::string name(helper::busName);
    // NameHasOwner only looks, so asking for availability does not launch the helper. If nobody
    // owns the name, the list of activatable names tells a helper that is installed but idle from
    // one that is absent.
    GVariant* owned = bus.callBus("NameHasOwner", g_variant_new("(s)", name.c_str()), "(b)", error);
    if (!owned) return notRegistered(error);
    gboolean has = FALSE;
    g_variant_get(owned, "(b)", &has);
    g_variant_unref(owned);
    if (has) return std::nullopt;
    GVariant* names = bus.callBus("ListActivatableNames", nullptr, "(as)", error);
    if (!names) return notRegistered(error);
    GVariantIter* iter = nullptr;
    g_variant_get(names, "(as)", &iter);
    bool activatable = false;
    const gchar* n = nullptr;
    // "&s" lends each string from `names` without a copy, so nothing is freed per step and `names`
    // must outlive the loop.
    while (g_variant_iter_next(iter, "&s", &n))
        if (name == n) activatable = true;
    g_variant_iter_free(iter);
    g_variant_unref(names);
    if (activatable) return std::nullopt;
    return unavailable(Translator::tr("The privileged helper is not installed."), cancellable_);
}

std::optional<std::string> SystemBusHelperConnection::version(std::chrono::milliseconds timeout) {
    Bus bus(cancellable_);
    if (!bus.get()) return std::nullopt;
    std::string error;
    auto owner = bus.rootOwner(error);
    if (!owner) return std::nullopt;
    // The timeout is clamped before narrowing to int: 5000 ms passes as it is, while 3000000000 ms
    // becomes INT_MAX instead of wrapping to a negative number.
    GVariant* reply = bus.call(owner->c_str(), std::string(helper::objectPath).c_str(),
                               std::string(helper::interfaceName).c_str(), std::string(helper::versionMethod).c_str(),
                               nullptr, "(s)", static_cast<int>(std::min<long long>(timeout.count(), INT_MAX)), error);
    if (!reply) return std::nullopt;
    const gchar* v = nullptr;
    g_variant_get(reply, "(&s)", &v);
    std::string result = v;
    g_variant_unref(reply);
    return result;
}

HelperOutcome SystemBusHelperConnection::install(const std::string& requestJSON) {
    // Sent as a byte array, whose length is explicit, so the JSON does not have to pass GVariant's
    // rules for strings. The data is copied, and the tuple takes over the floating array, leaving
    // `helperCall` a single reference to manage.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, requestJSON.data(), requestJSON.size(), 1);
    return helperCall(std::string(helper::installMethod).c_str(), g_variant_new_tuple(&bytes, 1), cancellable_);
}

HelperOutcome SystemBusHelperConnection::uninstall(const std::string& queueName) {
    return helperCall(std::string(helper::uninstallMethod).c_str(), g_variant_new("(s)", queueName.c_str()),
                      cancellable_);
}

} // namespace brevanto::utility
