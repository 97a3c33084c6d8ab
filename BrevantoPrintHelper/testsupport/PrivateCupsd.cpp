/*
 * Runs a cupsd from configuration written into a temporary folder and puts questions to it through
 * the CUPS client tools and the queue lookup. The constructor writes both configuration files,
 * starts the daemon, waits until its socket accepts and only then sets CUPS_SERVER; the destructor
 * goes the other way. A daemon that does not come up leaves running() false, so callers look at
 * that first. Questions go over the socket, except the one for a queue's options, which needs the
 * loopback port.
 */
#include "BrevantoPrintHelper/testsupport/PrivateCupsd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "BrevantoPrintHelper/request/QueueLookup.h"
#include "platform/process/Process.h"
#include "platform/testing/LoopbackPort.h"

namespace brevanto::helper::testsupport {

namespace {

// A connection that succeeds is closed at once: it only shows that something listens on the path.
bool accepts(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its ending zero, which the zeroed address supplies since copy() adds
    // none. With Linux's 108 bytes, 107 is the longest that fits.
    if (path.size() >= sizeof addr.sun_path) {
        ::close(fd);
        return false;
    }
    path.copy(addr.sun_path, path.size());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace

PrivateCupsd::PrivateCupsd() {
    namespace fs = std::filesystem;
    const fs::path d = dir_.path();
    // cupsd drops to the lp user for its filters and backends, which must
    // reach the folder.
    fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
    for (const char* sub : {"spool", "cache", "state", "tmp", "ppd"}) {
        fs::create_directories(d / sub);
        // Set apart from the creation, whose mode the umask would narrow.
        fs::permissions(d / sub, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    }
    socket_ = (d / "cups.sock").string();
    // cupsd takes no port 0: the port is held for it until it listens there,
    // where one let go at once could be another test's listener by then and
    // the tools asking over it would reach that one.
    const test::LoopbackPort reserved{test::LoopbackPort::ForAServer{}};
    port_ = reserved.port();
    // The unnamed stream closes at the end of the statement, so the file is complete before cupsd
    // reads it. The policy keeps the listed queue operations for @SYSTEM and leaves the others
    // open.
    std::ofstream(d / "cupsd.conf")
        << "Listen " << socket_ << "\nListen 127.0.0.1:" << port_ << "\n"
        << "LogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType Basic\n"
           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
           "<Policy default>\n"
           "  JobPrivateAccess default\n  JobPrivateValues default\n"
           "  SubscriptionPrivateAccess default\n  SubscriptionPrivateValues default\n"
           "  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class "
           "CUPS-Set-Default Pause-Printer Resume-Printer Enable-Printer Disable-Printer CUPS-Accept-Jobs "
           "CUPS-Reject-Jobs Cancel-Jobs>\n"
           "    AuthType Default\n    Require user @SYSTEM\n    Order deny,allow\n  </Limit>\n"
           "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
           "</Policy>\n";
    // SystemGroup decides who @SYSTEM is in the policy above, here the group root. FileDevice lets
    // queues print to file: URIs.
    std::ofstream(d / "cups-files.conf")
        << "ServerRoot " << d.string() << "\nStateDir " << (d / "state").string() << "\nCacheDir "
        << (d / "cache").string() << "\nRequestRoot " << (d / "spool").string() << "\nTempDir "
        << (d / "tmp").string() << "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
        << "AccessLog " << (d / "access_log").string() << "\nErrorLog " << (d / "error_log").string()
        << "\nPageLog " << (d / "page_log").string() << "\nFileDevice Yes\nSystemGroup root\n";
    // What cupsd says before its error log opens goes to that log too, not to
    // the test's output, which a cupsd left by a test that crashed would hold
    // open for ctest until its time-out.
    daemon_ = test::TestChild({"cupsd", "-f", "-c", (d / "cupsd.conf").string(), "-s", (d / "cups-files.conf").string()},
                              (d / "error_log").string());
    if (!daemon_.started()) return;
    // Up to 200 tries 25 ms apart, about 5 s.
    for (int i = 0; i < 200 && !running_; ++i) {
        running_ = accepts(socket_);
        if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (running_) env_.emplace("CUPS_SERVER", socket_);
}

PrivateCupsd::~PrivateCupsd() {
    // Done by hand because the members' own destructors would run only after the daemon is
    // stopped, leaving CUPS_SERVER on a dead socket meanwhile.
    env_.reset();
    daemon_.stop();
}

// Empty when the log does not exist yet.
std::string PrivateCupsd::errorLog() const {
    std::ifstream in(dir_.path() / "error_log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The status is -1 both when the tool could not be run, with the reason as the text, and when it
// ended without exiting, as by a signal. LC_ALL=C keeps its messages in one language for the tests
// to compare.
std::pair<int, std::string> PrivateCupsd::tool(const std::vector<std::string>& argv) const {
    process::RunOptions options;
    options.mergeErrorIntoOutput = true;
    options.environment = {"CUPS_SERVER=" + socket_, "LC_ALL=C"};
    auto r = process::run(argv, options);
    if (!r) return {-1, r.error().message};
    return {r->exited ? r->exitCode : -1, r->output};
}

// The exit status is not looked at: when lpoptions fails, what it printed is the result.
std::string PrivateCupsd::options(const std::string& queue) const {
    process::RunOptions options;
    options.mergeErrorIntoOutput = true;
    options.environment = {"CUPS_SERVER=127.0.0.1:" + std::to_string(port_), "LC_ALL=C"};
    auto r = process::run({"lpoptions", "-p", queue, "-l"}, options);
    return r ? r->output : r.error().message;
}

std::string PrivateCupsd::deviceURI(const std::string& queue) const {
    // Two levels: the outer is unset when the lookup itself failed, the inner when there is no
    // such queue. Both give an empty text.
    auto found = CupsQueueLookup(socket_).find(queue);
    return found && *found ? (*found)->deviceURI : std::string();
}

std::vector<std::string> PrivateCupsd::queues() const {
    std::vector<std::string> names;
    std::istringstream lines(tool({"lpstat", "-e"}).second);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

} // namespace brevanto::helper::testsupport
