/*
 * Runs a dbus-daemon on a socket in a temporary folder, with a polkit mock beside it, and makes
 * the calls that tests send to the helper. The constructor writes the bus configuration, sets the
 * address in the environment, starts the daemon and waits until it answers; startPolkit() must
 * succeed before the calls that steer the mock can. The questions and steering calls each use a
 * connection of their own. The install and uninstall functions take no bus object: they find the
 * bus through the environment variable the constructor set. The destructor also sees to it that
 * the activated helper does not outlive the bus.
 */
#include "BrevantoPrintHelper/testsupport/PrivateSystemBus.h"

#include <gio/gio.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "BrevantoPrintHelper/request/HelperProtocol.h"
#include "platform/process/Process.h"

namespace brevanto::helper::testsupport {

namespace {

// A private connection, not the one GDBus shares in a process. The message bus flag makes it greet
// the daemon, so a result means that the daemon really answered. Null on failure, with the reason
// dropped; the caller unrefs it.
GDBusConnection* connectTo(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// Makes one blocking call and takes over floating parameters. A null replyType accepts a reply of
// any type. On failure the result is null and the error reads "name: message"; the name is empty
// when the error arose on this side, as with a time-out, so the text then begins with ": ".
GVariant* callOn(GDBusConnection* bus, const char* dest, const char* path, const char* iface, const char* method,
                 GVariant* parameters, const char* replyType, std::string* error, int timeout) {
    GError* e = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, dest, path, iface, method, parameters,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, timeout, nullptr, &e);
    if (!reply && e) {
        if (error) {
            // Read before the stripping, which removes from the message the prefix that an
            // unregistered error's name is read from. Without the stripping the name would stand
            // in the text twice.
            gchar* remote = g_dbus_error_get_remote_error(e);
            g_dbus_error_strip_remote_error(e);
            *error = std::string(remote ? remote : "") + ": " + e->message;
            g_free(remote);
        }
        g_error_free(e);
    }
    return reply;
}

// Takes over the reply and unrefs it. The message only points into the reply, so it is copied into
// the result first.
std::pair<bool, std::string> answer(GVariant* reply, const std::string& error) {
    if (!reply) return {false, error};
    gboolean ok = FALSE;
    const gchar* message = nullptr;
    g_variant_get(reply, "(b&s)", &ok, &message);
    std::pair<bool, std::string> result{ok != FALSE, message};
    g_variant_unref(reply);
    return result;
}

} // namespace

PrivateSystemBus::PrivateSystemBus(const std::vector<std::pair<std::string, std::string>>& daemonEnvironment,
                                   bool withHelper) {
    const auto d = dir_.path();
    // Callers that are not root must reach the socket inside.
    std::filesystem::permissions(d, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                        std::filesystem::perms::others_exec);
    const auto socket = d / "system_bus_socket";
    address_ = "unix:path=" + socket.string();
    std::filesystem::create_directories(d / "services");
    if (withHelper)
        std::filesystem::copy_file(HELPER_TEST_SERVICE_FILE, d / "services" / "com.brevanto.print.helper.colour.service");
    // Method calls are denied by default, then opened again for the bus itself and for polkit. In
    // a bus policy the last matching rule wins, so the helper's own policy is included at the end,
    // where it can open the helper past the general denial. Only root may own polkit's name, so
    // the mock has to run as root.
    std::ofstream(d / "system.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n<type>system</type>\n<listen>"
        << address_ << "</listen>\n<auth>EXTERNAL</auth>\n<servicedir>" << (d / "services").string()
        << "</servicedir>\n"
           "<policy context=\"default\">\n"
           "  <allow user=\"*\"/>\n  <deny own=\"*\"/>\n  <deny send_type=\"method_call\"/>\n"
           "  <allow send_type=\"signal\"/>\n"
           "  <allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
           "  <allow send_requested_reply=\"true\" send_type=\"error\"/>\n"
           "  <allow receive_type=\"method_call\"/>\n  <allow receive_type=\"method_return\"/>\n"
           "  <allow receive_type=\"error\"/>\n  <allow receive_type=\"signal\"/>\n"
           "  <allow send_destination=\"org.freedesktop.DBus\" send_interface=\"org.freedesktop.DBus\"/>\n"
           "  <allow send_destination=\"org.freedesktop.DBus\" send_interface=\"org.freedesktop.DBus.Introspectable\"/>\n"
           "  <allow send_destination=\"org.freedesktop.PolicyKit1\"/>\n"
           "</policy>\n"
           "<policy user=\"root\">\n  <allow own=\"org.freedesktop.PolicyKit1\"/>\n</policy>\n"
           "<include>"
        << HELPER_BUS_POLICY << "</include>\n</busconfig>\n";

    // Set before this process's first connection starts GDBus's thread.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    // "env" gives the variables to the daemon alone and leaves this process's environment as it
    // is: the pair CUPS_SERVER and /tmp/c.sock becomes "env CUPS_SERVER=/tmp/c.sock dbus-daemon
    // ...". As env turns into the daemon and --nofork keeps that in the foreground, the child held
    // here is the daemon itself.
    std::vector<std::string> argv = {"env"};
    for (const auto& [name, value] : daemonEnvironment) argv.push_back(name + "=" + value);
    argv.insert(argv.end(), {"dbus-daemon", "--nofork", "--config-file=" + (d / "system.conf").string()});
    daemon_ = test::TestChild(argv, (d / "bus.log").string());
    if (!daemon_.started()) {
        failure_ = "dbus-daemon did not start: " + daemon_.error();
        return;
    }
    // About 5 s of tries at 25 ms each. A full connection is tried, since the socket file alone
    // would not show that the daemon answers.
    for (int i = 0; i < 200 && !running_; ++i) {
        if (GDBusConnection* c = connectTo(address_)) {
            g_object_unref(c);
            running_ = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    if (!running_) failure_ = "dbus-daemon did not answer on " + address_ + "\n" + log();
}

PrivateSystemBus::~PrivateSystemBus() {
    // Asked while the bus still runs: the helper is found as the owner of its name, which nobody
    // can look up afterwards.
    const int helper = running_ ? helperProcess() : -1;
    polkit_.stop();
    daemon_.stop();
    if (helper < 0) return;
    // Without its bus the helper ends at once; one that stays would run on
    // into the tests after this one.
    pollfd ended{helper, POLLIN, 0};
    int ready = 0;
    // A pidfd turns readable when its process ends. 100 waits of 100 ms make 10 s; ready stays 0
    // only if all of them ran out, so a failed poll ends the loop without a kill.
    for (int i = 0; i < 100 && (ready = ::poll(&ended, 1, 100)) == 0; ++i) {}
    if (ready == 0) {
        std::fprintf(stderr, "BrevantoPrintHelper still ran 10 s after its bus ended; killed. The bus's log:\n%s\n",
                     log().c_str());
        ::syscall(SYS_pidfd_send_signal, helper, SIGKILL, nullptr, 0);
    }
    ::close(helper);
}

std::string PrivateSystemBus::log() const {
    std::ifstream in(dir_.path() / "bus.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Does not start a helper that is not running. The caller closes the descriptor.
int PrivateSystemBus::helperProcess() const {
    // The id alone could pass to another process between this answer and the opening, hence the
    // second question below.
    const auto pid = ownerPid(std::string(busName));
    if (!pid) return -1;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0));
    // Still the owner's once the pidfd is held: the name had an owner after
    // the process was opened, so it had not ended before.
    if (fd >= 0 && ownerPid(std::string(busName)) == pid) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

GDBusConnection* PrivateSystemBus::connect() const { return connectTo(address_); }

// Asks the bus itself, which answers with an error for a name without an owner, so asking starts
// no service. None also stands for a bus that cannot be reached within the call's 5 s.
std::optional<pid_t> PrivateSystemBus::ownerPid(const std::string& name) const {
    GDBusConnection* bus = connect();
    if (!bus) return std::nullopt;
    GVariant* reply = callOn(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)", nullptr, 5000);
    std::optional<pid_t> pid;
    if (reply) {
        guint32 p = 0;
        g_variant_get(reply, "(u)", &p);
        pid = static_cast<pid_t>(p);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return pid;
}

bool PrivateSystemBus::startPolkit() {
    if (!running_) return false;
    polkit_ = test::TestChild({"env", "DBUS_SYSTEM_BUS_ADDRESS=" + address_, "/usr/bin/python3", "-m", "dbusmock",
                               "--template", "polkitd", "--system"},
                              (dir_.path() / "bus.log").string());
    // Waits for the mock to own polkit's name, up to 400 pauses of 25 ms or about 10 s, so that
    // the calls that follow find it there.
    for (int i = 0; i < 400; ++i) {
        if (ownerPid("org.freedesktop.PolicyKit1")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    failure_ = "the polkit mock did not come up\n" + log();
    return false;
}

namespace {
// Steers the mock through dbusmock's own interface. What is set stays in the mock after this
// connection has gone. The reply's content is dropped: true means only that the mock took the
// call.
bool mockCall(const std::string& address, const char* method, GVariant* parameters) {
    GDBusConnection* bus = connectTo(address);
    if (!bus) return false;
    GVariant* reply = callOn(bus, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
                             "org.freedesktop.DBus.Mock", method, parameters, nullptr, nullptr, 5000);
    g_object_unref(bus);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}
} // namespace

bool PrivateSystemBus::allow(bool allowed) {
    GVariantBuilder actions;
    // The definite type is needed for the denial: an empty array could not be closed without
    // knowing its element type.
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The list names the actions that are allowed, so denying sends an empty one.
    if (allowed) g_variant_builder_add(&actions, "s", std::string(manageQueuesAction).c_str());
    return mockCall(address_, "SetAllowed", g_variant_new("(as)", &actions));
}

bool PrivateSystemBus::setPolkitDelay(double seconds) {
    return mockCall(address_, "SetDelay", g_variant_new("(d)", seconds));
}

bool PrivateSystemBus::holdPolkit(bool held) {
    return mockCall(address_, "SimulateHang", g_variant_new("(b)", held));
}

bool PrivateSystemBus::releasePolkit() { return mockCall(address_, "ReleaseHangingCalls", nullptr); }

// False also when the bus or the mock does not answer, so only true tells something for certain.
// It makes its own call because mockCall() drops the reply.
bool PrivateSystemBus::polkitHolding() const {
    GDBusConnection* bus = connectTo(address_);
    if (!bus) return false;
    GVariant* reply = callOn(bus, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
                             "org.freedesktop.DBus.Mock", "HaveHangingCalls", nullptr, "(b)", nullptr, 5000);
    g_object_unref(bus);
    if (!reply) return false;
    gboolean holding = FALSE;
    g_variant_get(reply, "(b)", &holding);
    g_variant_unref(reply);
    return holding != FALSE;
}

// The std::string copies end the names with a zero and last until the blocking call returns.
GVariant* callHelper(GDBusConnection* bus, const char* method, GVariant* parameters, std::string* error,
                     int timeoutMillis) {
    return callOn(bus, std::string(busName).c_str(), std::string(objectPath).c_str(),
                  std::string(interfaceName).c_str(), method, parameters, nullptr, error, timeoutMillis);
}

namespace {
// Takes over the parameters on both paths. Without a bus no call would consume their floating
// reference, so it is sunk and released here.
std::pair<bool, std::string> callFresh(const char* method, GVariant* parameters) {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    GDBusConnection* bus = address ? connectTo(address) : nullptr;
    if (!bus) {
        g_variant_unref(g_variant_ref_sink(parameters));
        return {false, "no bus"};
    }
    std::string error;
    GVariant* reply = callHelper(bus, method, parameters, &error);
    // Closed before the answer is handed back, so the test's client does not linger on the bus.
    // The reply holds its own data and outlives the connection.
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return answer(reply, error);
}
} // namespace

std::pair<bool, std::string> installThroughHelper(const std::string& requestJSON) {
    // The JSON travels as a byte array, copied here, so it need not be valid UTF-8 to be sent,
    // unlike the queue name below, which goes as a D-Bus string.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, requestJSON.data(), requestJSON.size(), 1);
    return callFresh(std::string(installMethod).c_str(), g_variant_new_tuple(&bytes, 1));
}

std::pair<bool, std::string> uninstallThroughHelper(const std::string& queueName) {
    return callFresh(std::string(uninstallMethod).c_str(), g_variant_new("(s)", queueName.c_str()));
}

// A separate process is needed because the bus judges a caller by the user its connection comes
// from. Changing the user takes root. gdbus reads the argument as GVariant text. The status is
// gdbus's own, or -1 when the command could not be run or did not exit by itself.
std::pair<int, std::string> callAsNobody(const std::string& address, const std::string& method,
                                         const std::string& argument) {
    process::RunOptions options;
    options.mergeErrorIntoOutput = true;
    auto r = process::run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env",
                           "DBUS_SYSTEM_BUS_ADDRESS=" + address, "gdbus", "call", "--system", "--dest",
                           std::string(busName), "--object-path", std::string(objectPath), "--method",
                           std::string(interfaceName) + "." + method, argument},
                          options);
    if (!r) return {-1, r.error().message};
    return {r->exited ? r->exitCode : -1, r->output};
}

} // namespace brevanto::helper::testsupport
