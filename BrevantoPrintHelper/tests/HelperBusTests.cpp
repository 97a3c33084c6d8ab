// The helper as installed: activated on a system bus of the test's own, asking
// polkit (a mock on that bus), changing queues of a private cupsd.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "BrevantoPrintHelper/request/HelperInstallRequest.h"
#include "BrevantoPrintHelper/request/HelperProtocol.h"
#include "BrevantoPrintHelper/testsupport/PrivateCupsd.h"
#include "BrevantoPrintHelper/testsupport/PrivateSystemBus.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::helper;
using namespace brevanto::helper::testsupport;
using namespace std::chrono_literals;

namespace {

const char* const ppdText =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"BREVANTO.PPD\"\n*Manufacturer: \"Brevanto Group\"\n*Product: \"(Label)\"\n"
    "*cupsVersion: 2.3\n*cupsManualCopies: False\n*cupsModelNumber: 0\n"
    "*cupsFilter2: \"application/pdf application/pdf 0 -\"\n"
    "*ModelName: \"Label\"\n*ShortNickName: \"Label\"\n*NickName: \"Label\"\n*PSVersion: \"(3010.000) 0\"\n"
    "*LanguageLevel: \"3\"\n*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
    "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n*DefaultResolution: 203dpi\n\n"
    "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: w288h432\n"
    "*PageSize w288h432/4x6: \"<</PageSize[288 432]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageSize\n\n"
    "*OpenUI *PageRegion/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: w288h432\n"
    "*PageRegion w288h432/4x6: \"<</PageSize[288 432]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageRegion\n\n"
    "*DefaultImageableArea: w288h432\n*ImageableArea w288h432/4x6: \"0.0 0.0 288 432\"\n\n"
    "*DefaultPaperDimension: w288h432\n*PaperDimension w288h432/4x6: \"288 432\"\n\n*% End of BREVANTO.PPD\n";

HelperInstallRequest request(const std::string& queue) {
    HelperInstallRequest r;
    r.queueName = queue;
    r.description = "Label printer";
    r.location = "Desk";
    r.deviceURI = "ipp://localhost:8632/ipp/print/P1";
    r.model = "everywhere";
    r.ppd = ppdText;
    return r;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// A cupsd and a system bus with polkit, the helper's environment pointing at
// the cupsd and at a temporary icon folder.
struct Machine {
    test::TempDir icons;
    PrivateCupsd cupsd;
    PrivateSystemBus bus{{{"CUPS_SERVER", cupsd.socket()}, {"BREVANTO_HELPER_ICON_FOLDER", (icons.path() / "icons").string()}}};
    bool ready() {
        return cupsd.running() && bus.running() && bus.startPolkit();
    }
};

std::string helperVersionOn(GDBusConnection* c) {
    std::string error;
    GVariant* reply = callHelper(c, std::string(versionMethod).c_str(), nullptr, &error);
    if (!reply) return "error " + error;
    const gchar* v = nullptr;
    g_variant_get(reply, "(&s)", &v);
    std::string version = v;
    g_variant_unref(reply);
    return version;
}

} // namespace

TEST(HelperBus, ActivatedAsRootAnswersItsVersionAndInstallsAndRemovesAQueue) {
    Machine m;
    ASSERT_TRUE(m.ready()) << m.bus.failure();
    ASSERT_TRUE(m.bus.allow(true));
    GDBusConnection* c = m.bus.connect();
    EXPECT_EQ(helperVersionOn(c), "1.1.0");
    auto owner = m.bus.ownerPid(std::string(busName));
    ASSERT_TRUE(owner);
    g_object_unref(c);

    auto r = request("Label_Q");
    r.iconFileName = "Label_Q.png";
    r.iconData = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
    EXPECT_EQ(installThroughHelper(*r.toJSON()), std::make_pair(true, std::string("Installed printer queue 'Label_Q'.")));
    EXPECT_EQ(m.cupsd.deviceURI("Label_Q"), "ipp://localhost:8632/ipp/print/P1");
    EXPECT_TRUE(std::filesystem::exists(m.icons.path() / "icons" / "Label_Q.png"));
    const std::string options = m.cupsd.options("Label_Q");
    EXPECT_NE(options.find("PageSize/Media Size: *w288h432"), std::string::npos) << options;

    // Renamed: the new queue comes, the old one goes.
    r.queueName = "Label_R";
    r.previousQueueName = "Label_Q";
    r.iconFileName = "Label_R.png";
    EXPECT_TRUE(installThroughHelper(*r.toJSON()).first);
    EXPECT_EQ(m.cupsd.queues(), std::vector<std::string>{"Label_R"});
    EXPECT_FALSE(std::filesystem::exists(m.icons.path() / "icons" / "Label_Q.png"));
    EXPECT_TRUE(std::filesystem::exists(m.icons.path() / "icons" / "Label_R.png"));

    EXPECT_EQ(uninstallThroughHelper("Label_R"), std::make_pair(true, std::string("Removed printer queue 'Label_R'.")));
    EXPECT_TRUE(m.cupsd.queues().empty());
}

// Requests that must change nothing at all: the print service's queues and
// their device URIs are the same after each.
TEST(HelperBus, HostileRequestsChangeNothing) {
    Machine m;
    ASSERT_TRUE(m.ready()) << m.bus.failure();
    ASSERT_EQ(m.cupsd.tool({"lpadmin", "-p", "Office", "-E", "-v", "socket://192.0.2.9:9100", "-m", "raw"}).first, 0);
    ASSERT_TRUE(m.bus.allow(true));
    ASSERT_TRUE(installThroughHelper(*request("Ours").toJSON()).first);
    const auto before = m.cupsd.queues();
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(m.cupsd.queues(), before) << what;
        EXPECT_EQ(m.cupsd.deviceURI("Office"), "socket://192.0.2.9:9100") << what;
        EXPECT_EQ(m.cupsd.deviceURI("Ours"), "ipp://localhost:8632/ipp/print/P1") << what;
    };

    auto withFilter = request("Ours");
    withFilter.ppd += "*cupsFilter: \"application/pdf 0 /bin/sh\"\n";
    EXPECT_EQ(installThroughHelper(*withFilter.toJSON()).second,
              "Helper: rejected install request (invalid queue name, model, or device URI).");
    unchanged("a PPD with a filter line");

    EXPECT_EQ(installThroughHelper(*request("-hlocalhost").toJSON()).second,
              "Helper: rejected install request (invalid queue name, model, or device URI).");
    EXPECT_EQ(uninstallThroughHelper("-hlocalhost").second, "Helper: invalid queue name.");
    unchanged("the queue name -hlocalhost");

    auto office = request("Office");
    EXPECT_EQ(installThroughHelper(*office.toJSON()).second,
              "Helper: the queue 'Office' was not installed by Brevanto Print Colour; it was left unchanged.");
    EXPECT_EQ(uninstallThroughHelper("Office").second,
              "Helper: the queue 'Office' was not installed by Brevanto Print Colour; it was left unchanged.");
    unchanged("a queue that is not ours");

    // Queues that would print elsewhere are not made, and ours are not
    // repointed; URIs and models that are no argument lpadmin should get
    // are refused before it runs.
    for (const char* uri : {"ipp://192.0.2.9/ipp/print", "socket://192.0.2.9:9100", "usb://Zebra/ZD420",
                            "lpd://192.0.2.9/q", "http://192.0.2.9/", "dnssd://Zebra._ipp._tcp.local/",
                            "ipp://localhost:8632/ipp/print/P1\n-hx", "ipp://localhost:8632/ipp/print/P 1"}) {
        for (const char* queue : {"Ours", "Elsewhere"}) {
            auto elsewhere = request(queue);
            elsewhere.deviceURI = uri;
            EXPECT_EQ(installThroughHelper(*elsewhere.toJSON()).second,
                      "Helper: rejected install request (invalid queue name, model, or device URI).") << uri;
        }
    }
    auto longURI = request("Ours");
    longURI.deviceURI += std::string(100000, 'u');
    EXPECT_FALSE(installThroughHelper(*longURI.toJSON()).first);
    auto climbing = request("Elsewhere");
    climbing.ppd.clear();
    climbing.model = "../../../../etc/passwd";
    EXPECT_FALSE(installThroughHelper(*climbing.toJSON()).first);
    unchanged("a device elsewhere, a long URI, a model climbing out");

    auto huge = request("Ours");
    huge.usbSerial = std::string(20 * 1024 * 1024, 'x');
    auto answer = installThroughHelper(*huge.toJSON());
    EXPECT_FALSE(answer.first) << answer.second;
    unchanged("a 20 MB request");

    // polkit says no: a D-Bus error, and nothing runs.
    ASSERT_TRUE(m.bus.allow(false));
    auto denied = installThroughHelper(*request("New").toJSON());
    EXPECT_FALSE(denied.first);
    EXPECT_EQ(denied.second, std::string(notAuthorizedError) + ": Not authorised to manage printer queues.");
    EXPECT_FALSE(uninstallThroughHelper("Ours").first);
    unchanged("polkit denied");

    // A caller that is not root, refused by polkit; and the bus lets only
    // root own the helper's name.
    auto [status, output] = callAsNobody(m.bus.address(), std::string(uninstallMethod), "Ours");
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find(std::string(notAuthorizedError)), std::string::npos) << output;
    unchanged("nobody");
    process::RunOptions quiet;
    quiet.mergeErrorIntoOutput = true;
    quiet.timeLimit = 10s;
    auto own = process::run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env",
                             "DBUS_SYSTEM_BUS_ADDRESS=" + m.bus.address(), "gdbus", "call", "--system", "--dest",
                             "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                             "org.freedesktop.DBus.RequestName", std::string(busName), "4"},
                            quiet);
    ASSERT_TRUE(own);
    EXPECT_NE(own->exitCode, 0) << own->output;
    EXPECT_NE(own->output.find("AccessDenied"), std::string::npos) << own->output;
}

// ctest takes a test for ended once its output closes: a helper started by the
// test's bus that held that output would make a test that ended look like one
// that hangs. It writes to the bus's log, and it is gone once the bus is.
TEST(HelperBus, TheActivatedHelperHoldsNoneOfTheTestsOutputAndEndsWithTheBus) {
    std::optional<Machine> m;
    m.emplace();
    ASSERT_TRUE(m->ready()) << m->bus.failure();
    GDBusConnection* c = m->bus.connect();
    EXPECT_EQ(helperVersionOn(c), "1.1.0");
    const auto pid = m->bus.ownerPid(std::string(busName));
    ASSERT_TRUE(pid);
    const int helper = static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0));
    ASSERT_GE(helper, 0);
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat ours {}, its {};
        ASSERT_EQ(::fstat(fd, &ours), 0);
        ASSERT_EQ(::stat(("/proc/" + std::to_string(*pid) + "/fd/" + std::to_string(fd)).c_str(), &its), 0);
        EXPECT_FALSE(ours.st_dev == its.st_dev && ours.st_ino == its.st_ino) << "the helper holds the test's fd " << fd;
    }
    g_object_unref(c);
    m.reset();
    pollfd ended{helper, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 0), 1) << "the helper outlived its bus";
    ::close(helper);
}

TEST(HelperBus, StartedAloneItEndsAfterTenSeconds) {
    Machine m;
    ASSERT_TRUE(m.ready()) << m.bus.failure();
    GDBusConnection* c = m.bus.connect();
    EXPECT_EQ(helperVersionOn(c), "1.1.0");
    const auto pid = m.bus.ownerPid(std::string(busName));
    ASSERT_TRUE(pid);
    g_dbus_connection_close_sync(c, nullptr, nullptr);
    g_object_unref(c);
    std::this_thread::sleep_for(6s);
    EXPECT_TRUE(alive(*pid)) << "gone before its 10 seconds";
    for (int i = 0; i < 100 && alive(*pid); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(alive(*pid));
    EXPECT_FALSE(m.bus.ownerPid(std::string(busName)));
}

TEST(HelperBus, AClientOnTheBusKeepsIt) {
    Machine m;
    ASSERT_TRUE(m.ready()) << m.bus.failure();
    GDBusConnection* c = m.bus.connect();
    EXPECT_EQ(helperVersionOn(c), "1.1.0");
    const auto pid = m.bus.ownerPid(std::string(busName));
    ASSERT_TRUE(pid);
    std::this_thread::sleep_for(13s);
    EXPECT_TRUE(alive(*pid)) << "ended while its client was still on the bus";
    g_dbus_connection_close_sync(c, nullptr, nullptr);
    g_object_unref(c);
    std::this_thread::sleep_for(5s);
    EXPECT_TRUE(alive(*pid)) << "the countdown starts when the client leaves";
    for (int i = 0; i < 100 && alive(*pid); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(alive(*pid));
}

TEST(HelperBus, VersionIsAnsweredWhileAnInstallationWaits) {
    Machine m;
    ASSERT_TRUE(m.ready()) << m.bus.failure();
    ASSERT_TRUE(m.bus.allow(true));
    ASSERT_TRUE(m.bus.setPolkitDelay(3));
    std::atomic<bool> installed{false};
    std::thread install([&] {
        EXPECT_TRUE(installThroughHelper(*request("Slow").toJSON()).first);
        installed = true;
    });
    std::this_thread::sleep_for(500ms);
    GDBusConnection* c = m.bus.connect();
    EXPECT_EQ(helperVersionOn(c), "1.1.0");
    EXPECT_FALSE(installed) << "the version waited for the installation";
    g_object_unref(c);
    install.join();
    EXPECT_EQ(m.cupsd.deviceURI("Slow"), "ipp://localhost:8632/ipp/print/P1");
}

namespace {

// The process's peak resident memory (VmHWM) in kB and its thread count now.
struct ProcessFigures {
    long peakKB = 0;
    int threads = 0;
};
ProcessFigures figuresOf(pid_t pid) {
    ProcessFigures f;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) f.peakKB = std::stol(line.substr(6));
        if (line.starts_with("Threads:")) f.threads = std::stoi(line.substr(8));
    }
    return f;
}

// HelperFlood run as "nobody" from a folder anyone may enter: its tally.
std::string floodAsNobody(const test::TempDir& folder, const std::string& address, const std::string& requestJSON,
                          int count, int window, int timeoutMillis) {
    const auto program = folder.path() / "HelperFlood";
    if (!std::filesystem::exists(program)) {
        std::filesystem::copy_file(HELPER_FLOOD_PROGRAM, program);
        std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                        std::filesystem::perms::group_exec |
                                                        std::filesystem::perms::others_exec);
    }
    process::RunOptions options;
    options.input = requestJSON;
    options.timeLimit = std::chrono::milliseconds(timeoutMillis) + 30s;
    auto r = process::run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env",
                           "DBUS_SYSTEM_BUS_ADDRESS=" + address, program.string(), std::to_string(count),
                           std::to_string(window), std::to_string(timeoutMillis)},
                          options);
    if (!r) return "not run: " + r.error().message;
    return r->output.empty() ? r->errorOutput : r->output.substr(0, r->output.find('\n'));
}

} // namespace

// An unprivileged user floods the helper while polkit holds its answers (a
// password dialog left open). Requests too large are answered at once, before
// polkit is asked; of many small ones only a few wait and the rest are
// answered "busy"; the helper's memory and threads stay small; root's own
// request, made during the flood, waits for polkit and is carried out.
TEST(HelperBus, AFloodFromOneUserIsBoundedAndRootIsStillServed) {
    Machine m;
    ASSERT_TRUE(m.ready()) << m.bus.failure();
    ASSERT_EQ(m.cupsd.tool({"lpadmin", "-p", "Office", "-E", "-v", "socket://192.0.2.9:9100", "-m", "raw"}).first, 0);
    ASSERT_TRUE(m.bus.allow(true));
    GDBusConnection* c = m.bus.connect();
    EXPECT_EQ(helperVersionOn(c), "1.1.0"); // started, and kept while this client stays
    const auto pid = m.bus.ownerPid(std::string(busName));
    ASSERT_TRUE(pid);
    ASSERT_TRUE(m.bus.holdPolkit(true));
    test::TempDir folder;

    // 128 calls of 16 MiB, eight on the way at a time: each refused at once.
    auto huge = request("Office");
    huge.usbSerial = std::string(16 * 1024 * 1024, 'x');
    ProcessFigures peak;
    std::atomic<bool> flooding{true};
    std::thread watch([&] {
        while (flooding) {
            const auto now = figuresOf(*pid);
            peak.peakKB = std::max(peak.peakKB, now.peakKB);
            peak.threads = std::max(peak.threads, now.threads);
            std::this_thread::sleep_for(5ms);
        }
    });
    EXPECT_EQ(floodAsNobody(folder, m.bus.address(), *huge.toJSON(), 128, 8, 15000),
              "success=0 failure=128 notAuthorized=0 busy=0 other=0");

    // 128 small calls at once: four wait for polkit, the rest are busy.
    std::string tally;
    std::thread small([&] { tally = floodAsNobody(folder, m.bus.address(), *request("Office").toJSON(), 128, 128, 30000); });
    std::this_thread::sleep_for(2s);
    // Root's request during the flood waits for polkit like the others.
    std::pair<bool, std::string> rootAnswer;
    std::chrono::steady_clock::duration rootWait{};
    std::thread root([&] {
        rootAnswer = installThroughHelper(*request("RootQueue").toJSON());
    });
    std::this_thread::sleep_for(1s);
    const auto released = std::chrono::steady_clock::now();
    ASSERT_TRUE(m.bus.holdPolkit(false));
    ASSERT_TRUE(m.bus.releasePolkit());
    root.join();
    rootWait = std::chrono::steady_clock::now() - released;
    small.join();
    flooding = false;
    watch.join();

    EXPECT_EQ(tally, "success=0 failure=4 notAuthorized=0 busy=124 other=0");
    EXPECT_EQ(rootAnswer, std::make_pair(true, std::string("Installed printer queue 'RootQueue'.")));
    EXPECT_EQ(m.cupsd.deviceURI("RootQueue"), "ipp://localhost:8632/ipp/print/P1");
    EXPECT_EQ(m.cupsd.deviceURI("Office"), "socket://192.0.2.9:9100");
    EXPECT_LT(peak.threads, 16) << "a thread per waiting request";
    EXPECT_LT(peak.peakKB, 512 * 1024) << "the requests were held";
    std::cout << "[ figures  ] helper under the flood: peak " << peak.peakKB / 1024 << " MiB resident, "
              << peak.threads << " threads at most; root answered "
              << std::chrono::duration_cast<std::chrono::milliseconds>(rootWait).count()
              << " ms after polkit answered" << std::endl;
    g_object_unref(c);
}
