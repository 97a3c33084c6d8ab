/*
 * Drives PrinterInstaller down its two roads, the privileged helper and the local queue tools, and
 * checks which road runs, with what arguments, and what result the caller gets. Most tests use a
 * fixture of fakes that record every call and answer as set, with the background work run inline,
 * so a result is there when the call returns. The last test swaps them for the real bus connection
 * and the real tools against a private print service. The version check of PrivilegedInstaller is
 * exercised through the same fixture.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "BrevantoPrintHelper/request/HelperInstallRequest.h"
#include "BrevantoPrintHelper/testsupport/PrivateCupsd.h"
#include "BrevantoPrintHelper/testsupport/PrivateSystemBus.h"
#include "BrevantoPrintUtility/queues/PrinterInstaller.h"
#include "platform/files/Files.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;

namespace {

// Records the pauses asked for and returns at once, so the retry schedule can be compared exactly
// without the test taking that long.
class FakeClock : public Clock {
public:
    std::vector<std::chrono::milliseconds> sleeps;
    void sleep(std::chrono::milliseconds d) override { sleeps.push_back(d); }
};

// A helper whose answers the test sets.
class FakeHelper : public HelperConnection {
public:
    // While set, the helper counts as missing and this is the reason given; empty means it can be
    // used.
    std::optional<HelperOutcome> unavailable;
    std::deque<std::optional<std::string>> versions; // answered in turn; then the last forever
    // One entry for each question about the version, so an empty list proves that no version check
    // took place.
    std::vector<std::chrono::milliseconds> versionTimeouts;
    // Given to installations and removals alike. The queue in its text is deliberately not the one
    // under test, so a result that carries this text must have come from here.
    HelperOutcome reply{HelperOutcome::Kind::success, "Installed printer queue 'Q'."};
    std::vector<std::string> installs, uninstalls;

    std::optional<HelperOutcome> availability() override { return unavailable; }
    std::optional<std::string> version(std::chrono::milliseconds t) override {
        versionTimeouts.push_back(t);
        // Must equal helper::helperVersion: otherwise every installation that sets no versions
        // would go through all the retries and log lines.
        auto v = versions.empty() ? std::optional<std::string>("1.1.0") : versions.front();
        // The last answer is never taken out, so a list of one answers the same for good.
        if (versions.size() > 1) versions.pop_front();
        return v;
    }
    HelperOutcome install(const std::string& json) override {
        installs.push_back(json);
        return reply;
    }
    HelperOutcome uninstall(const std::string& q) override {
        uninstalls.push_back(q);
        return reply;
    }
};

// Local queue tools that record their runs and answer as the test says.
class RecordingTools : public helper::QueueTools {
public:
    // One line for each run: the tool's file name without its folder, then its arguments.
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> ppds; // the PPD of each run given one, read while it runs
    // The answer to every lpadmin run, whether it adds or removes a queue; the other tools succeed
    // whatever this says.
    helper::ToolResult lpadmin{0, ""};
    helper::ToolResult run(const std::string& path, const std::vector<std::string>& args) override {
        std::vector<std::string> line{std::filesystem::path(path).filename().string()};
        line.insert(line.end(), args.begin(), args.end());
        runs.push_back(line);
        // The PPD has to be read during the run, because the installer deletes its temporary file
        // afterwards. The bound keeps a "-P" without a value from reading past the end.
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-P") ppds.push_back(files::readFile(args[i + 1]).value_or("<unreadable>"));
        return line[0] == "lpadmin" ? lpadmin : helper::ToolResult{0, ""};
    }
};

// The print service's queues as the test sets them: name → device URI.
class FakeLookup : public helper::QueueLookup {
public:
    std::map<std::string, std::string> queues;
    std::expected<std::optional<helper::ExistingQueue>, std::string> find(const std::string& name) override {
        auto it = queues.find(name);
        // An empty value means the print service answered and has no such queue; the error side,
        // which this fake never uses, would mean that the question itself failed.
        if (it == queues.end()) return std::nullopt;
        return helper::ExistingQueue{it->second};
    }
};

// The installer is declared last because it is built from references to the members above it, and
// so it is also destroyed before them.
struct Fixture {
    FakeClock clock;
    FakeHelper helper;
    RecordingTools tools;
    FakeLookup lookup;
    std::vector<std::string> logLines;
    // The services are given by position, so the folder and the three tool paths have to be
    // spelled out, at their default values, to reach the lookup at the end. The executor runs its
    // work on the spot, which makes the helper's road synchronous too.
    PrinterInstaller installer{{helper, clock, tools, [](std::function<void()> work) { work(); },
                                [this](const std::string& l) { logLines.push_back(l); }, "/tmp", "/usr/sbin/lpadmin",
                                "/usr/sbin/cupsenable", "/usr/sbin/cupsaccept", &lookup}};

    InstallResult install(const model::PrinterConfig& p, const std::string& previous = {}) {
        std::optional<InstallResult> result;
        // The local result can be captured by reference because the inline executor lets the
        // completion run before this call returns.
        installer.installWithCompletion(p, previous, [&](InstallResult r) { result = r; });
        EXPECT_TRUE(result);
        return result.value_or(InstallResult{});
    }
    InstallResult uninstall(const std::string& q) {
        std::optional<InstallResult> result;
        installer.uninstall(q, [&](InstallResult r) { result = r; });
        // A completion that never ran gives a default result, without success and with an empty
        // queue name, which the comparisons in the tests don't match.
        return result.value_or(InstallResult{});
    }
};

// These values come back in the expectations: the id at the end of the device URI, the location
// after "-L", and the sharing as "printer-is-shared=false".
model::PrinterConfig printer(std::string name, std::string id = "P1") {
    model::PrinterConfig p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.location = "Lager";
    p.shared = false;
    return p;
}

} // namespace

TEST(PrinterInstaller, QueueNames) {
    // Each character outside the allowed set becomes one underscore, so the space and the bracket
    // in the third row give two. Letters that can be written in ASCII are transliterated, and the
    // name falls back to the printer's id when nothing is left of it. The long row's 123
    // characters make 127 with "-dev".
    const std::pair<std::string, std::string> rows[] = {
        {"", "BrevantoPrinter"},
        {"   ", "___"},
        {"Zebra ZD420 (Lager)", "Zebra_ZD420__Lager_"},
        {"a-b_c.d", "a-b_c.d"},
        {std::string(200, 'x'), std::string(123, 'x')}, // short enough for the helper with "-dev"
        {"\xC3\x89tiquettes Entrep\xC3\xB4t", "Etiquettes_Entrepot"},
        {"\xE3\x83\xA9\xE3\x83\x99\xE3\x83\xAB", "raberu"},
        {"Stra\xC3\x9F" "e 5", "Strasse_5"},
        {"\xE2\x98\x85\xE2\x98\x85", "P1"}, // nothing of it in ASCII: the printer's id
        {"\xF0\x9F\x98\x80", "P1"},
    };
    for (const auto& [name, queue] : rows) EXPECT_EQ(PrinterInstaller::queueName(printer(name)), queue) << name;
    // 200 accented letters take 400 bytes. Expecting 123 times "e" shows that the length is cut
    // after the transliteration: cutting the bytes first would leave about 61 letters.
    std::string longAccented;
    for (int i = 0; i < 100; ++i) longAccented += "\xC3\xA9\xC3\xA8";
    const std::string q = PrinterInstaller::queueName(printer(longAccented));
    EXPECT_EQ(q, std::string(123, 'e'));
    EXPECT_TRUE(helper::isValidQueueName(PrinterInstaller::queueName(printer("\xC3\x89tiquettes Entrep\xC3\xB4t"))));
    // The id goes into the URI untouched, with its space, slash and accented letter.
    EXPECT_EQ(PrinterInstaller::deviceURI(printer("x", "id with space/\xC3\xA9")),
              "ipp://localhost:8632/ipp/print/id with space/\xC3\xA9");
}

TEST(PrinterInstaller, TheRequestCarriesThePrinterAndItsIcon) {
    // Without a home of its own, the test could pick up an icon from the user's real configuration
    // folder.
    test::TempHome home;
    Fixture f;
    model::PrinterConfig p = printer("Zebra ZD420");
    p.shared = true;
    p.usbSerial = "SER1";
    p.usbBackendQueue = "USBQ";
    auto result = f.install(p, "Old_Name");
    // The message is the fake's text word for word, although it speaks of queue 'Q', while the
    // queue name is the installer's own.
    EXPECT_EQ(result, (InstallResult{true, "Zebra_ZD420", "Installed printer queue 'Q'.", true}));
    ASSERT_EQ(f.helper.installs.size(), 1u);
    // Decoding the recorded JSON checks what the helper would read, not the object it was built
    // from.
    auto request = helper::HelperInstallRequest::fromJSON(f.helper.installs[0]);
    ASSERT_TRUE(request);
    // The queue name is the sanitised form, while the description keeps the printer's name with
    // its space.
    EXPECT_EQ(request->queueName, "Zebra_ZD420");
    EXPECT_EQ(request->description, "Zebra ZD420");
    EXPECT_EQ(request->location, "Lager");
    EXPECT_EQ(request->deviceURI, "ipp://localhost:8632/ipp/print/P1");
    EXPECT_TRUE(request->shared);
    EXPECT_EQ(request->model, "everywhere");
    // On this road the old queue's name only travels along; the installer doesn't run "lpadmin -x"
    // for it itself.
    EXPECT_EQ(request->previousQueueName, "Old_Name");
    EXPECT_EQ(request->usbSerial, "SER1");
    EXPECT_EQ(request->usbBackendQueue, "USBQ");
    EXPECT_FALSE(request->iconFileName);
    EXPECT_EQ(request->ppd.find("APPrinterIconPath"), std::string::npos);
    EXPECT_TRUE(request->isValid());
    EXPECT_TRUE(f.tools.runs.empty()) << "no local tools on the helper's road";

    // With an icon file: it travels, and the PPD names where the helper puts it.
    const auto icons = home.dataHome() / "Brevanto/BrevantoPrintColour/icons";
    std::filesystem::create_directories(icons);
    // The eight bytes are the PNG signature. What follows is no real picture, so passing this test
    // takes the signature only and no decoding.
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
    ASSERT_TRUE(files::atomicWrite(icons / "P1.png", png));
    f.install(p);
    request = helper::HelperInstallRequest::fromJSON(f.helper.installs.back());
    ASSERT_TRUE(request);
    // The file is read under the printer's id, P1.png, but sent under the queue's name, and the
    // PPD below has to point at that second name in the helper's folder.
    EXPECT_EQ(request->iconFileName, "Zebra_ZD420.png");
    EXPECT_EQ(request->iconData, png);
    EXPECT_NE(request->ppd.find("*APPrinterIconPath: \"/var/lib/brevanto-print/icons/Zebra_ZD420.png\""), std::string::npos);

    // An icon that is neither PNG nor ICNS stays home, and the PPD names no
    // icon: the queue has none installed.
    ASSERT_TRUE(files::atomicWrite(icons / "P1.png", "GIF89a"));
    f.install(p);
    request = helper::HelperInstallRequest::fromJSON(f.helper.installs.back());
    EXPECT_FALSE(request->iconFileName);
    EXPECT_FALSE(request->iconData);
    EXPECT_EQ(request->ppd.find("APPrinterIconPath"), std::string::npos) << request->ppd;
}

// The icons folder is anyone's with the user's rights: a FIFO there is not
// waited on, a link (to /dev/zero or to a picture elsewhere) is not read
// through and a file past what the helper takes is not read at all. The
// queue is installed without the icon, by the helper or by lpadmin, its PPD
// naming none, and an icon refused is told once however often the printer is
// installed; a real icon travels (or is named) again after.
TEST(PrinterInstaller, AnIconThatIsNoPlainFileStaysHomeAndTheQueueIsStillInstalled) {
    test::TempHome home;
    Fixture f;
    const model::PrinterConfig p = printer("Zebra ZD420");
    const HelperOutcome notInstalled{HelperOutcome::Kind::unavailable, "The privileged helper is not installed."};
    const auto icons = home.dataHome() / "Brevanto/BrevantoPrintColour/icons";
    std::filesystem::create_directories(icons);
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
    // A picture that would be accepted in its proper place, so the link to it in the cases below
    // can only be refused for being a link.
    ASSERT_TRUE(files::atomicWrite(home.path() / "elsewhere.png", png));
    // `make` puts the case's file at the icon path and returns whether it could; `told` says
    // whether the log must name the refusal once or not at all.
    struct Case {
        std::string name;
        std::function<bool(const std::filesystem::path&)> make;
        bool told;
    };
    const auto hostile = [](test::HostileFile kind) {
        // One byte above the limit, the smallest size that must be refused.
        return [kind](const std::filesystem::path& path) {
            return test::makeHostileFile(kind, path, helper::maxIconBytes + 1);
        };
    };
    // Only the oversized file and the link to a picture are expected in the log; for the other
    // three the queue goes without its icon silently.
    const std::vector<Case> cases = {
        {"neither PNG nor ICNS", [](const std::filesystem::path& path) { return bool(files::atomicWrite(path, "GIF89a")); },
         false},
        {"a FIFO", hostile(test::HostileFile::fifo), false},
        {"a link to /dev/zero", hostile(test::HostileFile::linkToDevZero), false},
        {"an oversized file", hostile(test::HostileFile::oversized), true},
        {"a link to a picture elsewhere",
         [&](const std::filesystem::path& path) {
             std::error_code ec;
             std::filesystem::create_symlink(home.path() / "elsewhere.png", path, ec);
             return !ec;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto icon = icons / "P1.png";
        // Removing a link takes away the link and not what it points at, so elsewhere.png survives
        // for the later steps. In the first case there is nothing to remove, which is no error.
        std::filesystem::remove(icon);
        ASSERT_TRUE(c.make(icon));
        // Only the log is emptied between cases; the installer and its icon reader stay the same.
        // A refusal told in one case must therefore be told again in a later one, after a good
        // icon was read in between.
        f.logLines.clear();
        // Two installations through the helper and one through lpadmin below try the same bad icon
        // three times, for at most one line in the log.
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(f.install(p).success);
            const auto request = helper::HelperInstallRequest::fromJSON(f.helper.installs.back());
            ASSERT_TRUE(request);
            EXPECT_FALSE(request->iconFileName);
            EXPECT_FALSE(request->iconData);
            EXPECT_EQ(request->ppd.find("APPrinterIconPath"), std::string::npos) << request->ppd;
        }
        // Without the helper, lpadmin's queue names no icon either: none was
        // taken, and its PPD would point the print dialogs at the file.
        f.helper.unavailable = notInstalled;
        EXPECT_TRUE(f.install(p).success);
        // Stops the test here if lpadmin was never given a PPD, since back() on an empty list is
        // undefined.
        ASSERT_FALSE(f.tools.ppds.empty());
        EXPECT_EQ(f.tools.ppds.back().find("APPrinterIconPath"), std::string::npos) << f.tools.ppds.back();
        f.helper.unavailable.reset();
        // Only the lines about this icon count, so other log lines can't spoil the number; the
        // failure message prints the whole log.
        std::vector<std::string> told;
        for (const auto& line : f.logLines)
            if (line.starts_with("[PrinterInstaller] Couldn't read " + icon.string() + ": ")) told.push_back(line);
        EXPECT_EQ(told.size(), c.told ? 1u : 0u) << ::testing::PrintToString(f.logLines);

        // Taking the bad file away first means that nothing of the FIFO or the link is left when
        // the real picture is written.
        std::filesystem::remove(icon);
        ASSERT_TRUE(files::atomicWrite(icon, png));
        f.install(p);
        const auto request = helper::HelperInstallRequest::fromJSON(f.helper.installs.back());
        ASSERT_TRUE(request);
        EXPECT_EQ(request->iconData, png);
        // A real icon is named where it is on the local road.
        f.helper.unavailable = notInstalled;
        EXPECT_TRUE(f.install(p).success);
        // Locally nothing copies the picture, so the PPD names the user's own file, where the
        // helper's road names the copy under /var/lib/brevanto-print/icons.
        EXPECT_NE(f.tools.ppds.back().find("*APPrinterIconPath: \"" + icon.string() + "\""), std::string::npos)
            << f.tools.ppds.back();
        // The next case starts on the helper's road again.
        f.helper.unavailable.reset();
    }
}

// The helper's outcomes and what the installer makes of them.
TEST(PrinterInstaller, OutcomesAndTheLocalFallback) {
    const HelperOutcome notInstalled{HelperOutcome::Kind::unavailable, "The privileged helper is not installed."};
    {
        // Not there: the local tools install the queue, with the same lists.
        Fixture f;
        f.helper.unavailable = notInstalled;
        auto r = f.install(printer("Desk"), "Old");
        EXPECT_EQ(r, (InstallResult{true, "Desk", "Installed printer queue 'Desk'.", false}));
        ASSERT_EQ(f.tools.runs.size(), 4u);
        // The queue under the previous name is removed before the new one is made. The lookup
        // knows no queue "Old", and a name without a queue may be touched.
        EXPECT_EQ(f.tools.runs[0], (std::vector<std::string>{"lpadmin", "-x", "Old"}));
        // Eight entries up to and including the PPD's path and six after it make 14. The check
        // comes first because the ranges and the index below would otherwise run past the end.
        ASSERT_GE(f.tools.runs[1].size(), 14u);
        EXPECT_EQ(std::vector<std::string>(f.tools.runs[1].begin(), f.tools.runs[1].begin() + 7),
                  (std::vector<std::string>{"lpadmin", "-p", "Desk", "-E", "-v", "ipp://localhost:8632/ipp/print/P1", "-P"}));
        // The entry at index 7 is skipped, as the temporary PPD's path isn't known in advance.
        EXPECT_EQ(std::vector<std::string>(f.tools.runs[1].begin() + 8, f.tools.runs[1].end()),
                  (std::vector<std::string>{"-D", "Desk", "-L", "Lager", "-o", "printer-is-shared=false"}));
        EXPECT_FALSE(std::filesystem::exists(f.tools.runs[1][7])) << "the temporary PPD is gone";
        EXPECT_EQ(f.tools.runs[2], (std::vector<std::string>{"cupsenable", "Desk"}));
        EXPECT_EQ(f.tools.runs[3], (std::vector<std::string>{"cupsaccept", "Desk"}));
        EXPECT_TRUE(f.helper.installs.empty());
        EXPECT_TRUE(f.helper.versionTimeouts.empty()) << "no version check when the helper is not there";
    }
    {
        // Not there, and the local lpadmin fails: both texts.
        Fixture f;
        f.helper.unavailable = notInstalled;
        // The first text is what lpadmin itself printed; the reason the helper couldn't be used
        // follows it in brackets, so the user sees both causes.
        f.tools.lpadmin = {1, "lpadmin: Forbidden"};
        auto r = f.install(printer("Desk"));
        EXPECT_EQ(r.message, "lpadmin failed (exit 1): lpadmin: Forbidden\n(Privileged helper unavailable: "
                             "The privileged helper is not installed.)");
        EXPECT_FALSE(r.success);
        EXPECT_FALSE(r.usedHelper);
        // With nothing printed, an installation says "no output" so that its message doesn't break
        // off after the colon.
        f.tools.lpadmin = {1, ""};
        EXPECT_EQ(f.install(printer("Desk")).message,
                  "lpadmin failed (exit 1): no output\n(Privileged helper unavailable: The privileged helper is not installed.)");
    }
    {
        // The helper refuses: its text, and no local installation.
        Fixture f;
        f.helper.reply = {HelperOutcome::Kind::failure,
                          "Helper: rejected install request (invalid queue name, model, or device URI)."};
        auto r = f.install(printer("Desk"));
        EXPECT_EQ(r, (InstallResult{false, "Desk",
                                    "Helper: rejected install request (invalid queue name, model, or device URI).", true}));
        EXPECT_TRUE(f.tools.runs.empty());
    }
    {
        // The connection fails on the way (the helper ended before it
        // answered): the local tools are tried, and their failure carries
        // the helper's text.
        Fixture f;
        // Here availability() raised no objection and the request was sent; only the reply says
        // "unavailable". The fallback therefore has to look at the reply as well as at the check
        // before it.
        f.helper.reply = {HelperOutcome::Kind::unavailable, "Helper connection error: The connection is closed"};
        f.tools.lpadmin = {1, "lpadmin: Forbidden"};
        auto r = f.install(printer("Desk"));
        EXPECT_EQ(r.message, "lpadmin failed (exit 1): lpadmin: Forbidden\n(Privileged helper unavailable: Helper "
                             "connection error: The connection is closed)");
        // The helper was asked, but the result is that of the local tools.
        EXPECT_FALSE(r.usedHelper);
    }
    {
        // The helper refused the caller: that is the result, nothing local.
        Fixture f;
        f.helper.reply = {HelperOutcome::Kind::failure, "Not allowed: changing the system's printer queues was not authorised."};
        EXPECT_EQ(f.install(printer("Desk")),
                  (InstallResult{false, "Desk", "Not allowed: changing the system's printer queues was not authorised.", true}));
        // A refused removal is as final as a refused installation.
        EXPECT_EQ(f.uninstall("Desk").message, "Not allowed: changing the system's printer queues was not authorised.");
        EXPECT_TRUE(f.tools.runs.empty());
    }
    {
        // The local tools keep the helper's rule: another program's queue of
        // that name is neither replaced nor removed, nor is another
        // program's queue under the previous name; ours are.
        Fixture f;
        f.helper.unavailable = notInstalled;
        // The last queue belongs to printer P9, while the printers here have the id P1. It still
        // counts as ours, because the server's address decides and not the printer's id.
        f.lookup.queues = {{"Desk", "usb://Zebra/ZD420?serial=1"}, {"Old", "socket://192.0.2.9:9100"},
                           {"Ours", "ipp://localhost:8632/ipp/print/P9"}};
        EXPECT_EQ(f.install(printer("Desk")),
                  (InstallResult{false, "Desk",
                                 "The queue 'Desk' was not installed by Brevanto Print; it was left unchanged.\n"
                                 "(Privileged helper unavailable: The privileged helper is not installed.)",
                                 false}));
        // A removal gives the refusal alone, without the line about the unavailable helper that an
        // installation adds.
        EXPECT_EQ(f.uninstall("Desk"),
                  (InstallResult{false, "Desk", "The queue 'Desk' was not installed by Brevanto Print; it was left unchanged.",
                                 false}));
        EXPECT_TRUE(f.tools.runs.empty());
        // Another program's queue under the previous name doesn't make the installation fail; only
        // its removal is left out, so the first run is already "lpadmin -p".
        EXPECT_TRUE(f.install(printer("New"), "Old").success);
        EXPECT_EQ(f.tools.runs.front()[1], "-p") << "the other program's queue under the previous name stays";
        // Emptied so that the last line checked below can only come from the queue that is ours.
        f.tools.runs.clear();
        EXPECT_TRUE(f.install(printer("Ours"), "Old").success);
        EXPECT_TRUE(f.uninstall("Ours").success);
        EXPECT_EQ(f.tools.runs.back(), (std::vector<std::string>{"lpadmin", "-x", "Ours"}));
    }
    {
        // Removal: through the helper without a version check, or locally.
        Fixture f;
        f.helper.reply = {HelperOutcome::Kind::success, "Removed printer queue 'Desk'."};
        EXPECT_EQ(f.uninstall("Desk"), (InstallResult{true, "Desk", "Removed printer queue 'Desk'.", true}));
        EXPECT_EQ(f.helper.uninstalls, std::vector<std::string>{"Desk"});
        // An empty list here means that the removal went out without asking the helper's version.
        EXPECT_TRUE(f.helper.versionTimeouts.empty());
        f.helper.unavailable = notInstalled;
        EXPECT_EQ(f.uninstall("Desk"), (InstallResult{true, "Desk", "Removed printer queue 'Desk'.", false}));
        f.tools.lpadmin = {1, ""};
        // Unlike an installation, a removal puts nothing in the place of missing output, so the
        // message ends after the colon and a space.
        EXPECT_EQ(f.uninstall("Desk"), (InstallResult{false, "Desk", "lpadmin -x failed (exit 1): ", false}));
        // Exit code -1 with a text stands for a tool that couldn't be started at all; it is
        // reported in the same form as a failing one.
        f.tools.lpadmin = {-1, "Couldn't start /usr/sbin/lpadmin: No such file or directory"};
        EXPECT_EQ(f.uninstall("Desk").message,
                  "lpadmin -x failed (exit -1): Couldn't start /usr/sbin/lpadmin: No such file or directory");
    }
}

TEST(PrivilegedInstaller, VersionCheckWaitsAndRetriesOnTheClock) {
    {
        Fixture f; // the right version at once
        f.install(printer("Desk"));
        // A matching first answer costs one question with the long timeout, and neither a pause
        // nor a log line.
        EXPECT_EQ(f.helper.versionTimeouts, std::vector<std::chrono::milliseconds>{4s});
        EXPECT_TRUE(f.clock.sleeps.empty());
        EXPECT_TRUE(f.logLines.empty());
    }
    {
        Fixture f; // an older helper, replaced on the third attempt
        // The first answer belongs to the opening question, the next three to the retries. The
        // third retry matches and returns before its pause, so one pause of 1 s and two of 500 ms
        // remain.
        f.helper.versions = {"1.0.9", "1.0.9", "1.0.9", "1.1.0"};
        EXPECT_TRUE(f.install(printer("Desk")).success);
        EXPECT_EQ(f.helper.versionTimeouts, (std::vector<std::chrono::milliseconds>{4s, 2s, 2s, 2s}));
        EXPECT_EQ(f.clock.sleeps, (std::vector<std::chrono::milliseconds>{1000ms, 500ms, 500ms}));
        EXPECT_EQ(f.logLines,
                  std::vector<std::string>{"[PrivilegedInstaller] helper reports 1.0.9, expected 1.1.0; waiting for it to restart"});
        EXPECT_EQ(f.helper.installs.size(), 1u);
    }
    {
        Fixture f; // never an answer: ten attempts, then the request all the same
        // The single empty answer is repeated for good.
        f.helper.versions = {std::nullopt};
        EXPECT_TRUE(f.install(printer("Desk")).success);
        // One opening question and ten retries make 11. The pauses add up to 1 s + 10 × 500 ms = 6
        // s, as the last retry is followed by a pause too.
        EXPECT_EQ(f.helper.versionTimeouts.size(), 11u);
        std::vector<std::chrono::milliseconds> sleeps{1000ms};
        sleeps.insert(sleeps.end(), 10, 500ms);
        EXPECT_EQ(f.clock.sleeps, sleeps);
        EXPECT_EQ(f.logLines, (std::vector<std::string>{
                                  "[PrivilegedInstaller] helper reports no answer, expected 1.1.0; waiting for it to restart",
                                  "[PrivilegedInstaller] helper still isn't answering with the expected version after "
                                  "waiting for it to restart"}));
        // The version check only delays the request: it is sent once, and its reply is the result
        // even though the expected version never answered.
        EXPECT_EQ(f.helper.installs.size(), 1u);
    }
}

// The real connection on a system bus that has no helper, and with no system
// bus at all: the queue comes from the local tools (root's here, so the
// private cupsd takes it).
TEST(PrinterInstaller, WithoutTheHelperTheLocalToolsInstall) {
    helper::testsupport::PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.running());
    // Made once and used both on the private bus and, at the end, without any bus, so
    // availability() has to look at the bus as it is at the time of each call.
    SystemBusHelperConnection connection;
    {
        helper::testsupport::PrivateSystemBus bus({}, false);
        ASSERT_TRUE(bus.running()) << bus.failure();
        EXPECT_EQ(connection.availability(),
                  (HelperOutcome{HelperOutcome::Kind::unavailable, "The privileged helper is not installed."}));
        // The real clock costs no waiting here: with the helper missing, the installation goes to
        // the local tools without a version check.
        SystemClock clock;
        helper::ProcessQueueTools tools;
        // Without an executor, work for the helper would get a thread of its own. The assertion on
        // the result below holds because the local road doesn't use it. No lookup is given either,
        // so the rule about other programs' queues is checked against the private print service.
        PrinterInstaller installer({connection, clock, tools, {}, {}});
        std::optional<InstallResult> result;
        installer.installWithCompletion(printer("Local Desk"), "", [&](InstallResult r) { result = r; });
        ASSERT_TRUE(result) << "a local installation completes on the calling thread";
        EXPECT_EQ(*result, (InstallResult{true, "Local_Desk", "Installed printer queue 'Local_Desk'.", false}));
        EXPECT_EQ(cupsd.deviceURI("Local_Desk"), "ipp://localhost:8632/ipp/print/P1");
        // Cleared before each call, so a result left from the last one can't pass for a new one.
        result.reset();
        installer.uninstall("Local_Desk", [&](InstallResult r) { result = r; });
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, (InstallResult{true, "Local_Desk", "Removed printer queue 'Local_Desk'.", false}));
        EXPECT_TRUE(cupsd.queues().empty());

        // A queue of the print service's own under that name stays as it is.
        ASSERT_EQ(cupsd.tool({"lpadmin", "-p", "Local_Desk", "-E", "-v", "socket://192.0.2.9:9100", "-m", "raw"}).first, 0);
        const std::string refusal = "The queue 'Local_Desk' was not installed by Brevanto Print; it was left unchanged.";
        result.reset();
        installer.installWithCompletion(printer("Local Desk"), "", [&](InstallResult r) { result = r; });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->message, refusal + "\n(Privileged helper unavailable: The privileged helper is not installed.)");
        result.reset();
        installer.uninstall("Local_Desk", [&](InstallResult r) { result = r; });
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, (InstallResult{false, "Local_Desk", refusal, false}));
        // Asked of the print service itself after both refusals: the queue is still there and
        // prints where it did before.
        EXPECT_EQ(cupsd.deviceURI("Local_Desk"), "socket://192.0.2.9:9100");
    }
    // A bus address that leads nowhere must give the same kind of outcome as a bus without the
    // helper, so that the local tools take over in both cases.
    test::ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    auto outcome = connection.availability();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, HelperOutcome::Kind::unavailable);
    // Only the start of the message is compared, because the rest is the reason the connection
    // failed.
    EXPECT_TRUE(outcome->message.starts_with("Could not register the privileged helper: ")) << outcome->message;
}
