// HelperFlood COUNT WINDOW TIMEOUT_MS: sends COUNT install requests (the bytes
// read from standard input) to the helper on DBUS_SYSTEM_BUS_ADDRESS, at most
// WINDOW of them unanswered at a time, each given TIMEOUT_MS for its answer,
// and prints how they were answered:
// "success=N failure=N notAuthorized=N busy=N other=N". The tests run it as
// an unprivileged user to flood the helper.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "BrevantoPrintHelper/request/HelperProtocol.h"

using namespace brevanto::helper;

namespace {

// One Flood is shared by every pending call through its user data pointer. The callbacks run on
// the main loop in the thread that sends, so plain counters are enough. It lives in main's frame,
// which is left only once nothing is outstanding.
struct Flood {
    GDBusConnection* bus = nullptr;
    GMainLoop* loop = nullptr;
    GVariant* bytes = nullptr;
    int toSend = 0, window = 0, timeout = 0, outstanding = 0;
    int success = 0, failure = 0, notAuthorized = 0, busy = 0, other = 0;
};

void sendMore(Flood& f);

void answered(GObject* source, GAsyncResult* result, gpointer data) {
    auto& f = *static_cast<Flood*>(data);
    --f.outstanding;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        gboolean ok = FALSE;
        const gchar* message = nullptr;
        // "&s" lends the text from the reply, so nothing is freed for it.
        g_variant_get(reply, "(b&s)", &ok, &message);
        ++(ok ? f.success : f.failure);
        g_variant_unref(reply);
    } else {
        // Null for an error raised on this side, such as a call that ran out of its time; those
        // count as other.
        gchar* remote = g_dbus_error_get_remote_error(error);
        const std::string name = remote ? remote : "";
        if (name == notAuthorizedError) ++f.notAuthorized;
        else if (name == busyError) ++f.busy;
        else ++f.other;
        g_free(remote);
        g_error_free(error);
    }
    // With COUNT 5 and WINDOW 2, two go out at first, the first three answers each send one more,
    // and the fifth finds both counts at 0 and ends the loop.
    sendMore(f);
    if (f.toSend == 0 && f.outstanding == 0) g_main_loop_quit(f.loop);
}

void sendMore(Flood& f) {
    while (f.toSend > 0 && f.outstanding < f.window) {
        --f.toSend;
        ++f.outstanding;
        // Each tuple takes its own reference to the shared bytes. A reply that is not "(bs)"
        // arrives as an error.
        g_dbus_connection_call(f.bus, std::string(busName).c_str(), std::string(objectPath).c_str(),
                               std::string(interfaceName).c_str(), std::string(installMethod).c_str(),
                               g_variant_new_tuple(&f.bytes, 1), G_VARIANT_TYPE("(bs)"), G_DBUS_CALL_FLAGS_NONE,
                               f.timeout, nullptr, answered, &f);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: HelperFlood COUNT WINDOW TIMEOUT_MS < request\n";
        return 2;
    }
    const std::string request{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    Flood f;
    f.toSend = std::atoi(argv[1]);
    // A window of 0 would send nothing.
    f.window = std::max(1, std::atoi(argv[2]));
    f.timeout = std::atoi(argv[3]);
    GError* error = nullptr;
    f.bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!f.bus) {
        std::cerr << "no system bus: " << error->message << "\n";
        return 1;
    }
    GBytes* data = g_bytes_new(request.data(), request.size());
    // Sinking the floating reference keeps the bytes alive for all the tuples; the first would
    // otherwise take them over.
    f.bytes = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("ay"), data, TRUE));
    g_bytes_unref(data);
    f.loop = g_main_loop_new(nullptr, FALSE);
    sendMore(f);
    // With nothing sent, no callback would ever end the loop.
    if (f.outstanding > 0) g_main_loop_run(f.loop);
    std::cout << "success=" << f.success << " failure=" << f.failure << " notAuthorized=" << f.notAuthorized
              << " busy=" << f.busy << " other=" << f.other << std::endl;
    return 0;
}
