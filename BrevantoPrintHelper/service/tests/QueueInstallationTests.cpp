#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "BrevantoPrintHelper/request/HelperInstallRequest.h"
#include "BrevantoPrintHelper/service/IdleExit.h"
#include "BrevantoPrintHelper/service/QueueInstallation.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::helper;
using namespace std::chrono_literals;

namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Queue tools that are small scripts: each run appends "name|arg|arg|…" to
// a log, answers with the status and output a test sets, and keeps a copy of
// a PPD it is given with the mode of its folder.
class FakeTools {
public:
    FakeTools() {
        std::ofstream(dir_.path() / "fake.sh")
            << "name=$1; shift\n"
               "d=" << dir_.path().string() << "\n"
               "line=$name; for a in \"$@\"; do line=\"$line|$a\"; done\n"
               "printf '%s\\n' \"$line\" >> $d/log\n"
               "prev=; for a in \"$@\"; do if [ \"$prev\" = -P ]; then cp \"$a\" $d/ppd-copy; "
               "stat -c %a \"$(dirname \"$a\")\" > $d/ppd-folder-mode; stat -c %a \"$a\" > $d/ppd-mode; "
               "echo \"$a\" > $d/ppd-path; fi; prev=$a; done\n"
               "[ -f $d/$name.output ] && cat $d/$name.output\n"
               "[ -f $d/$name.status ] && exit $(cat $d/$name.status)\n"
               "exit 0\n";
        for (const char* tool : {"lpadmin", "cupsenable", "cupsaccept"}) {
            const auto p = dir_.path() / tool;
            std::ofstream(p) << "#!/bin/sh\nexec /bin/sh " << (dir_.path() / "fake.sh").string() << " " << tool
                             << " \"$@\"\n";
            std::filesystem::permissions(p, std::filesystem::perms::owner_all);
        }
    }
    QueueInstallationPaths paths() const {
        return {(dir_.path() / "lpadmin").string(), (dir_.path() / "cupsenable").string(),
                (dir_.path() / "cupsaccept").string(), (dir_.path() / "icons").string(), dir_.path().string()};
    }
    void answer(const std::string& tool, int status, const std::string& output = {}) {
        std::ofstream(dir_.path() / (tool + ".status")) << status;
        if (!output.empty()) std::ofstream(dir_.path() / (tool + ".output")) << output;
    }
    std::vector<std::string> runs() const {
        std::vector<std::string> lines;
        std::istringstream in(readFile(dir_.path() / "log"));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    std::filesystem::path path(const std::string& name) const { return dir_.path() / name; }

private:
    test::TempDir dir_;
};

class FakeLookup : public QueueLookup {
public:
    std::map<std::string, std::string> queues; // name → device URI
    std::optional<std::string> failure;
    std::expected<std::optional<ExistingQueue>, std::string> find(const std::string& name) override {
        if (failure) return std::unexpected(*failure);
        auto it = queues.find(name);
        if (it == queues.end()) return std::nullopt;
        return ExistingQueue{it->second};
    }
};

const char* const ppd = "*PPD-Adobe: \"4.3\"\n*NickName: \"\xC3\x89tiquettes\"\n";

HelperInstallRequest request(const std::string& queue = "Q") {
    HelperInstallRequest r;
    r.queueName = queue;
    r.description = "Zebra; rm -rf /";
    r.location = "$(id)";
    r.deviceURI = "ipp://localhost:8632/ipp/print/P1";
    r.shared = false;
    r.model = "everywhere";
    r.ppd = ppd;
    return r;
}

struct Fixture {
    FakeTools fake;
    FakeLookup lookup;
    ProcessQueueTools tools;
    QueueInstallation queues{tools, lookup, fake.paths()};
    HelperReply install(const HelperInstallRequest& r) { return queues.install(*r.toJSON()); }
};

} // namespace

TEST(QueueInstallation, ArgumentListsAndThePrivatePPDFile) {
    Fixture f;
    auto reply = f.install(request());
    EXPECT_TRUE(reply.success);
    EXPECT_EQ(reply.message, "Installed printer queue 'Q'.");
    const auto runs = f.fake.runs();
    ASSERT_EQ(runs.size(), 3u);
    const std::string ppdPath = [&] { auto p = readFile(f.fake.path("ppd-path")); return p.substr(0, p.size() - 1); }();
    EXPECT_EQ(runs[0], "lpadmin|-p|Q|-E|-v|ipp://localhost:8632/ipp/print/P1|-P|" + ppdPath +
                           "|-D|Zebra; rm -rf /|-L|$(id)|-o|printer-is-shared=false");
    EXPECT_EQ(runs[1], "cupsenable|Q");
    EXPECT_EQ(runs[2], "cupsaccept|Q");
    // Written in the Latin-1 it declares, in a folder only its owner enters,
    // and gone with its folder after the run.
    EXPECT_EQ(readFile(f.fake.path("ppd-copy")), "*PPD-Adobe: \"4.3\"\n*NickName: \"\xC9tiquettes\"\n");
    EXPECT_EQ(readFile(f.fake.path("ppd-folder-mode")), "700\n");
    EXPECT_EQ(readFile(f.fake.path("ppd-mode")), "600\n");
    EXPECT_FALSE(std::filesystem::exists(ppdPath));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ppdPath).parent_path()));

    auto withoutPPD = request();
    withoutPPD.ppd.clear();
    withoutPPD.shared = true;
    Fixture g;
    EXPECT_TRUE(g.install(withoutPPD).success);
    EXPECT_EQ(g.fake.runs()[0], "lpadmin|-p|Q|-E|-v|ipp://localhost:8632/ipp/print/P1|-m|everywhere|-D|Zebra; rm -rf "
                                "/|-L|$(id)|-o|printer-is-shared=true");
    EXPECT_FALSE(std::filesystem::exists(g.fake.path("ppd-path")));
}

// Every reply of an installation and a removal, by what the tools do.
TEST(QueueInstallation, MessageTable) {
    struct Row {
        const char* what;
        std::function<void(Fixture&)> setUp;
        std::function<HelperReply(Fixture&)> act;
        bool success;
        std::string message;
    };
    const Row rows[] = {
        {"undecodable request", [](Fixture&) {}, [](Fixture& f) { return f.queues.install("{\"queueName\":1}"); },
         false, "Helper: could not decode install request."},
        {"rejected request", [](Fixture&) {}, [](Fixture& f) { return f.install(request("-hlocalhost")); },
         false, "Helper: rejected install request (invalid queue name, model, or device URI)."},
        {"lpadmin fails without output", [](Fixture& f) { f.fake.answer("lpadmin", 1); },
         [](Fixture& f) { return f.install(request()); }, false, "lpadmin failed (exit 1): no output"},
        {"lpadmin fails with output", [](Fixture& f) { f.fake.answer("lpadmin", 2, "  lpadmin: Bad device-uri.\n"); },
         [](Fixture& f) { return f.install(request()); }, false, "lpadmin failed (exit 2): lpadmin: Bad device-uri."},
        {"lpadmin writes invalid UTF-8", [](Fixture& f) { f.fake.answer("lpadmin", 3, "\xFF\xFE"); },
         [](Fixture& f) { return f.install(request()); }, false, "lpadmin failed (exit 3): no output"},
        {"cupsenable and cupsaccept fail",
         [](Fixture& f) { f.fake.answer("cupsenable", 1, "x"); f.fake.answer("cupsaccept", 1, "y"); },
         [](Fixture& f) { return f.install(request()); }, true, "Installed printer queue 'Q'."},
        {"a queue of another program", [](Fixture& f) { f.lookup.queues["Q"] = "usb://Zebra/ZD420"; },
         [](Fixture& f) { return f.install(request()); }, false,
         "Helper: the queue 'Q' was not installed by Brevanto Print Colour; it was left unchanged."},
        {"our own queue is replaced", [](Fixture& f) { f.lookup.queues["Q"] = "ipp://localhost:8632/ipp/print/OLD"; },
         [](Fixture& f) { return f.install(request()); }, true, "Installed printer queue 'Q'."},
        {"print service not answering", [](Fixture& f) { f.lookup.failure = "the print service is not answering"; },
         [](Fixture& f) { return f.install(request()); }, false,
         "Helper: could not check the existing queue 'Q': the print service is not answering"},
        {"removal of a bad name", [](Fixture&) {}, [](Fixture& f) { return f.queues.remove("a b"); }, false,
         "Helper: invalid queue name."},
        {"removal of a leading -", [](Fixture&) {}, [](Fixture& f) { return f.queues.remove("-hlocalhost"); }, false,
         "Helper: invalid queue name."},
        {"removal fails without output", [](Fixture& f) { f.fake.answer("lpadmin", 1); },
         [](Fixture& f) { return f.queues.remove("Q"); }, false, "lpadmin -x failed (exit 1): "},
        {"removal fails with output", [](Fixture& f) { f.fake.answer("lpadmin", 1, "lpadmin: The printer or class does not exist.\n"); },
         [](Fixture& f) { return f.queues.remove("Q"); }, false,
         "lpadmin -x failed (exit 1): lpadmin: The printer or class does not exist."},
        {"removal of another program's queue", [](Fixture& f) { f.lookup.queues["Q"] = "socket://10.0.0.5"; },
         [](Fixture& f) { return f.queues.remove("Q"); }, false,
         "Helper: the queue 'Q' was not installed by Brevanto Print Colour; it was left unchanged."},
        {"removal done", [](Fixture& f) { f.lookup.queues["Q"] = "ipp://localhost:8632/ipp/print/P1"; },
         [](Fixture& f) { return f.queues.remove("Q"); }, true, "Removed printer queue 'Q'."},
    };
    for (const Row& row : rows) {
        Fixture f;
        row.setUp(f);
        const HelperReply reply = row.act(f);
        EXPECT_EQ(reply.success, row.success) << row.what;
        EXPECT_EQ(reply.message, row.message) << row.what;
        if (!row.success && std::string(row.what).find("lpadmin") == std::string::npos &&
            std::string(row.what).find("removal fails") == std::string::npos) {
            EXPECT_TRUE(f.fake.runs().empty()) << row.what << ": a refused request ran a tool";
        }
    }

    // A tool that cannot start at all.
    FakeLookup lookup;
    ProcessQueueTools tools;
    FakeTools fake;
    auto paths = fake.paths();
    paths.lpadmin = "/nonexistent/lpadmin";
    QueueInstallation queues(tools, lookup, paths);
    EXPECT_EQ(queues.install(*request().toJSON()).message,
              "lpadmin failed (exit -1): Couldn't start /nonexistent/lpadmin: No such file or directory");
    EXPECT_EQ(queues.remove("Q").message,
              "lpadmin -x failed (exit -1): Couldn't start /nonexistent/lpadmin: No such file or directory");
}

TEST(QueueInstallation, RenameRemovesTheOldQueueOnlyAfterTheNewOne) {
    {
        Fixture f;
        f.lookup.queues["Old"] = "ipp://localhost:8632/ipp/print/P1";
        auto r = request("New");
        r.previousQueueName = "Old";
        EXPECT_TRUE(f.install(r).success);
        const auto runs = f.fake.runs();
        ASSERT_EQ(runs.size(), 4u);
        EXPECT_TRUE(runs[0].starts_with("lpadmin|-p|New|"));
        EXPECT_EQ(runs[3], "lpadmin|-x|Old");
    }
    {
        // The new queue fails: the old one stays.
        Fixture f;
        f.lookup.queues["Old"] = "ipp://localhost:8632/ipp/print/P1";
        f.fake.answer("lpadmin", 1);
        auto r = request("New");
        r.previousQueueName = "Old";
        EXPECT_FALSE(f.install(r).success);
        ASSERT_EQ(f.fake.runs().size(), 1u);
        EXPECT_TRUE(f.fake.runs()[0].starts_with("lpadmin|-p|New|"));
    }
    for (const char* previous : {"Q", "Gone", "Foreign"}) {
        // The same name, a queue that no longer exists and another program's
        // queue are all left alone.
        Fixture f;
        f.lookup.queues["Foreign"] = "lpd://printserver/queue";
        auto r = request("Q");
        r.previousQueueName = previous;
        EXPECT_TRUE(f.install(r).success) << previous;
        EXPECT_EQ(f.fake.runs().size(), 3u) << previous;
    }
}

TEST(QueueInstallation, IconsGoToARootOwnedFolderOrIntoTheNote) {
    if (!test::isRoot()) GTEST_SKIP() << "the icon folder is root's";
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "data";
    {
        Fixture f;
        auto r = request("Desk");
        r.iconFileName = "Desk.png";
        r.iconData = png;
        EXPECT_EQ(f.install(r).message, "Installed printer queue 'Desk'.");
        const auto icon = f.fake.path("icons") / "Desk.png";
        EXPECT_EQ(readFile(icon), png);
        struct stat st {};
        ASSERT_EQ(::stat(icon.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(st.st_uid, 0u);
        ASSERT_EQ(::stat(f.fake.path("icons").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        // Again, as ICNS: replaced in place, the PNG stays, no temporary file.
        r.iconData = std::string("icns") + "new";
        r.iconFileName = "Desk.icns";
        EXPECT_TRUE(f.install(r).success);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(f.fake.path("icons")))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Desk.icns", "Desk.png"}));
    }
    const std::string insecure = " isn\u2019t a secure root-owned folder)";
    {
        Fixture f;
        std::filesystem::create_directories(f.fake.path("icons"));
        ::chmod(f.fake.path("icons").c_str(), 0775);
        auto r = request("Desk");
        r.iconFileName = "Desk.png";
        r.iconData = png;
        const auto reply = f.install(r);
        EXPECT_TRUE(reply.success);
        EXPECT_EQ(reply.message, "Installed printer queue 'Desk'. (icon not installed: " + f.fake.path("icons").string() + insecure);
        EXPECT_FALSE(std::filesystem::exists(f.fake.path("icons") / "Desk.png"));
    }
    {
        Fixture f;
        std::filesystem::create_directories(f.fake.path("elsewhere"));
        std::filesystem::create_directory_symlink(f.fake.path("elsewhere"), f.fake.path("icons"));
        auto r = request("Desk");
        r.iconFileName = "Desk.png";
        r.iconData = png;
        const auto reply = f.install(r);
        EXPECT_TRUE(reply.success);
        EXPECT_EQ(reply.message, "Installed printer queue 'Desk'. (icon not installed: " + f.fake.path("icons").string() + insecure);
        EXPECT_TRUE(std::filesystem::is_empty(f.fake.path("elsewhere")));
    }
}

// The delay is long against the steps between the checks, so a loaded
// machine does not blur which side of a deadline a check falls on.
TEST(IdleExit, CountsDownOnlyWhileNothingIsBusy) {
    constexpr auto delay = 600ms;
    std::atomic<int> exits{0};
    {
        IdleExit idle(delay, [&] { ++exits; });
        std::this_thread::sleep_for(delay / 3);
        EXPECT_EQ(exits, 0);
        std::this_thread::sleep_for(delay * 2);
        EXPECT_EQ(exits, 1) << "started alone, it ends after the delay";
    }
    exits = 0;
    {
        IdleExit idle(delay, [&] { ++exits; });
        idle.begin(); // a client
        std::this_thread::sleep_for(delay * 2);
        EXPECT_EQ(exits, 0);
        idle.begin(); // a second one
        idle.end();
        std::this_thread::sleep_for(delay * 2);
        EXPECT_EQ(exits, 0) << "one client is still there";
        idle.end();
        std::this_thread::sleep_for(delay / 3);
        EXPECT_EQ(exits, 0) << "the countdown starts again when the last one leaves";
        idle.begin(); // a new client within the countdown cancels it
        std::this_thread::sleep_for(delay * 2);
        EXPECT_EQ(exits, 0);
        idle.end();
        std::this_thread::sleep_for(delay * 2);
        EXPECT_EQ(exits, 1);
    }
}

TEST(IdleExit, ARunningToolKeepsTheHelper) {
    std::atomic<int> exits{0};
    IdleExit idle(300ms, [&] { ++exits; });
    ProcessQueueTools tools([&] { idle.begin(); }, [&] { idle.end(); });
    std::thread run([&] { tools.run("/bin/sleep", {"1.5"}); });
    std::this_thread::sleep_for(900ms);
    EXPECT_EQ(exits, 0) << "a tool is running";
    EXPECT_EQ(idle.busy(), 1);
    run.join();
    std::this_thread::sleep_for(900ms);
    EXPECT_EQ(exits, 1);
}
