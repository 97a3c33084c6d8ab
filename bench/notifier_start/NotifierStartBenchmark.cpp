// From starting the notifier program to its notification reaching the
// desktop's notification service: what the server's "start the notifier"
// costs before the user sees anything. The service is this benchmark's own,
// on a session bus of its own, and notes the moment each Notify arrives.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gio/gio.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

#include "platform/process/Process.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// GDBus checks incoming calls against this description before the handler sees them, so the
// argument types must match what a notification client sends.
constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
  </interface>
</node>)";

// A session bus of its own with a notification service on it, for as long as
// it lives; DBUS_SESSION_BUS_ADDRESS points at it.
class BenchDesktop {
public:
    // Sets up folder, configuration, daemon and service thread in that order, each needing the one
    // before. A failure returns early with owned_ still false, which the caller learns from
    // ready().
    BenchDesktop() {
        char pattern[] = "/tmp/brevanto-bench-notifier-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        dir_ = pattern;
        std::ofstream(dir_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << (dir_ / "bus").string()
            << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
               "</busconfig>\n";
        // --nofork keeps the daemon in the process started here, so that resetting daemon_ ends
        // it. The address is printed to descriptor 1, its standard output, where exchange() picks
        // it up.
        auto daemon = brevanto::process::ResidentProcess::start(
            {"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + (dir_ / "bus.conf").string()});
        if (!daemon) return;
        daemon_.emplace(std::move(*daemon));
        std::string address;
        // Reads until a whole line has arrived or ten seconds have passed. Without the newline the
        // address may be cut short, so it isn't used.
        daemon_->exchange({}, address, [](std::string_view out) { return out.find('\n') != std::string_view::npos; },
                          Clock::now() + std::chrono::seconds(10));
        if (address.find('\n') == std::string::npos) return;
        address.resize(address.find('\n'));
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // The address is captured by value because the thread outlives this constructor's local
        // string.
        service_ = std::thread([this, address] { serve(address); });
        std::unique_lock lock(mutex_);
        // Waits until the service has its bus name, so that no notifier is started before there is
        // something to answer it. If the name isn't obtained, this runs the full ten seconds.
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return owned_; });
    }
    // The order matters: the loop is stopped and the thread joined first, as the thread still
    // closes its bus connection on the way out. Then the daemon ends, and last goes the folder
    // holding its socket and configuration.
    ~BenchDesktop() {
        if (loop_) g_main_loop_quit(loop_);
        if (service_.joinable()) service_.join();
        daemon_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    bool ready() {
        std::lock_guard lock(mutex_);
        return owned_;
    }
    // The time the next Notify arrives, waiting at most `limit`.
    std::optional<Clock::time_point> nextNotify(std::size_t seen, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // `seen` is the count taken before the launch, so a Notify that comes before this wait
        // isn't lost: with seen 3 and count_ already 4 it returns at once. If several have come,
        // the time is that of the latest.
        if (!cv_.wait_for(lock, limit, [&] { return count_ > seen; })) return std::nullopt;
        return last_;
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    void serve(const std::string& address) {
        // GDBus delivers calls to the context that is the thread's default when the object is
        // registered. Pushing a private one first makes the handler run on this thread, in the
        // loop below.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        GDBusConnection* c = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        // The handler is a C callback and can't capture anything, so the object reaches it through
        // the user data given at registration.
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
               GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<BenchDesktop*>(data);
                const std::string_view name(method);
                if (name == "Notify") {
                    // Taken before the lock and the reply, so neither adds to the measured time.
                    const auto now = Clock::now();
                    std::uint32_t id = 0;
                    {
                        std::lock_guard lock(self->mutex_);
                        self->last_ = now;
                        // Incremented before use, so the first id is 1; the notification protocol
                        // doesn't allow 0 as an id.
                        id = static_cast<std::uint32_t>(++self->count_);
                    }
                    self->cv_.notify_all();
                    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
                } else if (name == "GetCapabilities") {
                    const gchar* caps[] = {"body", "actions", "sound", nullptr};
                    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
                } else {
                    // Only CloseNotification gets here, as the description has no other method. A
                    // null value sends an empty reply.
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                }
            },
            nullptr, nullptr, {}};
        if (c && node) {
            // Registered before the name is requested, so whoever finds the name also finds the
            // object.
            g_dbus_connection_register_object(c, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply) g_variant_unref(reply);
            {
                // The loop and the flag are set under one lock: when the constructor wakes on
                // owned_, loop_ is there too for the destructor to quit.
                std::lock_guard lock(mutex_);
                loop_ = g_main_loop_new(context, FALSE);
                owned_ = reply != nullptr;
            }
            cv_.notify_all();
            // Blocks here, answering calls, until the destructor quits the loop.
            g_main_loop_run(loop_);
            g_main_loop_unref(loop_);
        }
        // Reached after a failed connection as well, so each object is checked before it is
        // released.
        g_clear_error(&error);
        if (node) g_dbus_node_info_unref(node);
        if (c) {
            g_dbus_connection_close_sync(c, nullptr, nullptr);
            g_object_unref(c);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    fs::path dir_;
    std::optional<brevanto::process::ResidentProcess> daemon_;
    std::thread service_;
    // Stays null when the connection failed; the destructor then has no loop to quit and just
    // joins the thread.
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool owned_ = false;
    // Notify calls since the bus started. It never goes back, so it serves both as the
    // notification id and as the mark nextNotify() compares with. Guarded by mutex_, like owned_
    // and last_.
    std::size_t count_ = 0;
    Clock::time_point last_{};
};

void startToNotify(benchmark::State& state, std::vector<std::string> arguments) {
    // One bus serves the whole run, so its start isn't part of the measured times.
    BenchDesktop desktop;
    if (!desktop.ready()) {
        state.SkipWithError("no private session bus with a notification service");
        return;
    }
    arguments.insert(arguments.begin(), NOTIFIER_PATH);
    for (auto _ : state) {
        const std::size_t seen = desktop.count();
        // A promise can be fulfilled once, so each pass has its own. The exit callback refers to
        // it, so the pass must not end before the callback has run.
        std::promise<void> ended;
        auto done = ended.get_future();
        const auto started = Clock::now();
        auto pid = brevanto::process::launchDetached(arguments, [&](const brevanto::process::RunResult&) {
            ended.set_value();
        });
        if (!pid) {
            state.SkipWithError("the notifier did not start");
            return;
        }
        const auto notified = desktop.nextNotify(seen, std::chrono::seconds(10));
        // It would wait for a click or its 2 s; the next run starts afresh.
        ::kill(*pid, SIGTERM);
        // Also waited for when no notification came: the callback still has to set this pass's
        // promise, and the old process must be gone before the next one starts.
        done.wait();
        if (!notified) {
            state.SkipWithError("no notification arrived");
            return;
        }
        // Counts from just before the launch to the arrival of Notify, in seconds; stopping the
        // process is left out. An arrival 40 ms after the start is reported as 0.04.
        state.SetIterationTime(std::chrono::duration<double>(*notified - started).count());
    }
}

void BM_NotifierStartToNotify(benchmark::State& state) {
    startToNotify(state, {"--title", "Printed", "--body", "Order 7 → Desk"});
}
// UseManualTime makes the library take the value from SetIterationTime. The count is fixed because
// the library would otherwise choose it from those times, which leave out the stop and wait in
// each pass.
BENCHMARK(BM_NotifierStartToNotify)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_NotifierStartToNotifyWithLink(benchmark::State& state) {
    startToNotify(state, {"--title", "Print job held", "--body", "Anna isn't approved to print.", "--open",
                          "brevantoprintcolour://devices"});
}
BENCHMARK(BM_NotifierStartToNotifyWithLink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
