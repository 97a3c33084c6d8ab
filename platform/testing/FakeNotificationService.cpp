/*
 * Runs dbusmock's notification daemon on a private session bus and turns its call log into typed
 * records. Each query or signal opens its own bus connection, makes one call on the mock's control
 * interface and closes again, so no connection is kept between them. The constructor sets running_
 * as its last step; until then queries return empty lists and signals return false. Logged
 * arguments arrive boxed in variants, which the small helpers unwrap, with an empty or zero result
 * for an unexpected type.
 */
#include "platform/testing/FakeNotificationService.h"

#include <gio/gio.h>
#include <thread>

namespace brevanto::test {

namespace {

// Debian's python3-dbusmock is a module of the system's Python.
constexpr const char* python = "/usr/bin/python3";

// Escapes quotes and backslashes only, so s must hold no control characters: JSON does not allow
// them raw. The text a"b becomes "a\"b".
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Child i is a variant around the real value. Both getters return a new reference, hence the two
// unrefs, and the text is copied first because g_variant_get_string points into the value. The
// index must be below the number of children.
std::string stringAt(GVariant* args, gsize i) {
    GVariant* boxed = g_variant_get_child_value(args, i);
    GVariant* value = g_variant_get_variant(boxed);
    std::string out = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
    g_variant_unref(value);
    g_variant_unref(boxed);
    return out;
}

// Accepts either 32-bit type whatever T is. An INT32 of -1 stays -1 with a signed T, but would
// turn into 4294967295 with std::uint32_t, so T has to match the argument's meaning.
template <class T>
T numberAt(GVariant* args, gsize i) {
    GVariant* boxed = g_variant_get_child_value(args, i);
    GVariant* value = g_variant_get_variant(boxed);
    T out = 0;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) out = static_cast<T>(g_variant_get_uint32(value));
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) out = static_cast<T>(g_variant_get_int32(value));
    g_variant_unref(value);
    g_variant_unref(boxed);
    return out;
}

std::vector<std::string> stringsAt(GVariant* args, gsize i) {
    GVariant* boxed = g_variant_get_child_value(args, i);
    GVariant* value = g_variant_get_variant(boxed);
    std::vector<std::string> out;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize n = 0;
        // The array is ours, but its strings still belong to value: they are copied before value
        // is released, and g_free takes the array alone.
        const gchar** items = g_variant_get_strv(value, &n);
        for (gsize k = 0; k < n; ++k) out.emplace_back(items[k]);
        g_free(items);
    }
    g_variant_unref(value);
    g_variant_unref(boxed);
    return out;
}

std::map<std::string, std::string> hintsAt(GVariant* args, gsize i) {
    GVariant* boxed = g_variant_get_child_value(args, i);
    GVariant* value = g_variant_get_variant(boxed);
    std::map<std::string, std::string> out;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE("a{sv}"))) {
        GVariantIter iter;
        g_variant_iter_init(&iter, value);
        const gchar* key = nullptr;
        GVariant* hint = nullptr;
        // The loop call releases the previous hint on each round, and key is only borrowed.
        // Leaving the loop early would therefore leak the current hint.
        while (g_variant_iter_loop(&iter, "{&sv}", &key, &hint)) {
            if (g_variant_is_of_type(hint, G_VARIANT_TYPE_STRING)) {
                out[key] = g_variant_get_string(hint, nullptr);
            } else {
                // FALSE leaves out type annotations: a byte of 2 is stored as 0x02, not as "byte
                // 0x02".
                gchar* text = g_variant_print(hint, FALSE);
                out[key] = text;
                g_free(text);
            }
        }
    }
    g_variant_unref(value);
    g_variant_unref(boxed);
    return out;
}

// A connection of its own to the bus, closed when it goes.
struct BusConnection {
    GDBusConnection* c = nullptr;
    explicit BusConnection(const std::string& address) {
        GError* error = nullptr;
        // MESSAGE_BUS_CONNECTION makes GIO say Hello to the bus, without which the bus would not
        // route calls. On failure c stays null, a state that mock() and the destructor both check
        // for.
        c = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_clear_error(&error);
    }
    ~BusConnection() {
        if (!c) return;
        g_dbus_connection_close_sync(c, nullptr, nullptr);
        g_object_unref(c);
    }
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    // A call on the mock's own interface; its reply (none on failure).
    GVariant* mock(const char* method, GVariant* parameters, const GVariantType* reply) const {
        if (!c) {
            // The call below consumes a floating parameters value. Without a connection it is sunk
            // and released here, so callers hand it over in both cases and never free it.
            if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
            return nullptr;
        }
        GError* error = nullptr;
        // Waits up to 5000 ms. A reply whose type differs from the one asked for is a failure too,
        // and a non-null result belongs to the caller.
        GVariant* out = g_dbus_connection_call_sync(c, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                    "org.freedesktop.DBus.Mock", method, parameters, reply,
                                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_clear_error(&error);
        return out;
    }
};

// The argument lists of the mock's recorded calls of `method`, oldest first.
template <class Each>
void eachCall(const std::string& address, const char* method, Each&& each) {
    BusConnection bus(address);
    GVariant* reply = bus.mock("GetMethodCalls", g_variant_new("(s)", method), G_VARIANT_TYPE("(a(tav))"));
    if (!reply) return;
    GVariant* list = g_variant_get_child_value(reply, 0);
    for (gsize i = 0, n = g_variant_n_children(list); i < n; ++i) {
        GVariant* entry = g_variant_get_child_value(list, i);
        // An entry is (t, av): the time of the call, then its arguments. The callback only borrows
        // args, so it has to copy what it keeps.
        GVariant* args = g_variant_get_child_value(entry, 1);
        each(args);
        g_variant_unref(args);
        g_variant_unref(entry);
    }
    g_variant_unref(list);
    g_variant_unref(reply);
}

bool emit(const std::string& address, const char* signal, GVariant* args) {
    BusConnection bus(address);
    // The mock needs the signal's D-Bus signature to type the arguments: "us" for an id with an
    // action, "uu" for an id with a reason. A signal of another shape needs its own case here.
    // "@av" takes args as a finished value and consumes its floating reference.
    GVariant* reply = bus.mock("EmitSignal",
                               g_variant_new("(sss@av)", "org.freedesktop.Notifications", signal,
                                             std::string_view(signal) == "ActionInvoked" ? "us" : "uu", args),
                               nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

} // namespace

FakeNotificationService::FakeNotificationService(std::optional<std::string> capabilities) {
    if (!bus_.running()) {
        failure_ = bus_.failure();
        return;
    }
    std::vector<std::string> argv = {python, "-m", "dbusmock", "--session", "-t", "notification_daemon"};
    if (capabilities) {
        argv.emplace_back("-p");
        // The template's parameters are passed as one JSON object: the capabilities "body actions"
        // give {"capabilities": "body actions"}.
        argv.push_back("{\"capabilities\": " + jsonString(*capabilities) + "}");
    }
    if (!bus_.startService(argv, "org.freedesktop.Notifications")) {
        failure_ = "python3-dbusmock's notification daemon did not start";
        return;
    }
    running_ = true;
}

std::vector<FakeNotificationService::Call> FakeNotificationService::calls() const {
    std::vector<Call> out;
    if (!running_) return out;
    // The log holds arguments but not answers, so ids are worked out again by counting from the
    // first call. Three calls with replacesID 0, 1 and 0 get the ids 1, 1 and 2: a replacement
    // keeps its id and uses up no number.
    std::uint32_t next = 1;
    eachCall(bus_.address(), "Notify", [&](GVariant* args) {
        if (g_variant_n_children(args) < 8) return;
        Call call;
        call.appName = stringAt(args, 0);
        call.replacesID = numberAt<std::uint32_t>(args, 1);
        call.icon = stringAt(args, 2);
        call.summary = stringAt(args, 3);
        call.body = stringAt(args, 4);
        call.actions = stringsAt(args, 5);
        call.hints = hintsAt(args, 6);
        call.expireTimeout = numberAt<std::int32_t>(args, 7);
        call.id = call.replacesID ? call.replacesID : next++;
        out.push_back(std::move(call));
    });
    return out;
}

std::vector<std::uint32_t> FakeNotificationService::closeRequests() const {
    std::vector<std::uint32_t> out;
    if (!running_) return out;
    eachCall(bus_.address(), "CloseNotification", [&](GVariant* args) {
        if (g_variant_n_children(args) >= 1) out.push_back(numberAt<std::uint32_t>(args, 0));
    });
    return out;
}

bool FakeNotificationService::emitActionInvoked(std::uint32_t id, const std::string& action) const {
    if (!running_) return false;
    // EmitSignal takes an array of variants, so each argument is boxed. The array takes over the
    // floating references, and nothing is left to release here.
    GVariant* args[] = {g_variant_new_variant(g_variant_new_uint32(id)),
                        g_variant_new_variant(g_variant_new_string(action.c_str()))};
    return emit(bus_.address(), "ActionInvoked", g_variant_new_array(G_VARIANT_TYPE_VARIANT, args, 2));
}

bool FakeNotificationService::emitNotificationClosed(std::uint32_t id, std::uint32_t reason) const {
    if (!running_) return false;
    GVariant* args[] = {g_variant_new_variant(g_variant_new_uint32(id)),
                        g_variant_new_variant(g_variant_new_uint32(reason))};
    return emit(bus_.address(), "NotificationClosed", g_variant_new_array(G_VARIANT_TYPE_VARIANT, args, 2));
}

std::vector<FakeNotificationService::Call> FakeNotificationService::waitForCalls(std::size_t count,
                                                                                 std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto got = calls();
    // Each round reads the whole log again. When time runs out the shorter list is returned, so
    // the caller has to check its size. A service that is not running yields empty lists for the
    // full limit.
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        got = calls();
    }
    return got;
}

} // namespace brevanto::test
