/*
 * Runs SystemdServerAgent against a shell script called systemctl, so the tests need no real user
 * manager. The agent starts the script as a process; the script logs its arguments and answers
 * from marker files beside it, which the tests create and remove to steer it. Unit files land in a
 * temporary folder through XDG_CONFIG_HOME. The tests compare the exact order of calls, the unit's
 * text and the messages ServerManager makes of the results, and then check path quoting, the
 * choice of backend and the lookup of the server program.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BrevantoPrintUtility/services/agent/ServerAgent.h"
#include "BrevantoPrintUtility/services/agent/ServerManager.h"
#include "BrevantoPrintUtility/services/agent/SystemdServerAgent.h"
#include "platform/files/Files.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::utility;

namespace {

// A systemctl of the test's own, first on PATH: it appends each call's
// arguments (one line, separated by "|") to calls.log, keeps the unit's
// enablement in a file, and fails what the test names in fail-<verb>.
constexpr const char* fakeSystemctl = R"(#!/bin/sh
dir=$(dirname "$0")
(IFS='|'; printf '%s\n' "$*") >> "$dir/calls.log"
[ "$1" = "--user" ] || exit 64
shift
if [ -e "$dir/fail-$1" ]; then cat "$dir/fail-$1" >&2; exit 1; fi
case "$1" in
  show-environment) [ -e "$dir/no-manager" ] && { echo "Failed to connect to bus: No medium found" >&2; exit 1; }; echo HOME=/x ;;
  is-enabled) if [ -e "$dir/enabled" ]; then echo enabled; else echo disabled; exit 1; fi ;;
  enable) touch "$dir/enabled" ;;
  disable) rm -f "$dir/enabled" ;;
esac
exit 0
)";

// Member order matters: config must exist before configHome takes its path, and destruction runs
// in reverse, so the environment settings end before the folders go. path is optional because PATH
// is changed only once the script is in place.
struct FakeSystemctl {
    test::TempDir dir;
    test::TempDir config;
    std::optional<test::ScopedEnv> path;
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().string()};

    FakeSystemctl() {
        const auto tool = dir.path() / "systemctl";
        // The temporary stream closes at the end of this statement. Linux refuses to start a
        // program that is still open for writing, so a named stream living on here would break the
        // calls.
        std::ofstream(tool) << fakeSystemctl;
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        // The system folders stay on PATH because the script itself needs dirname, cat, touch and
        // rm.
        path.emplace("PATH", dir.path().string() + ":/usr/bin:/bin");
    }
    // Makes a marker the script looks for. For fail-<verb> the text is what the script prints to
    // stderr before it exits with 1.
    void touch(const std::string& name, const std::string& text = "") const {
        std::ofstream(dir.path() / name) << text;
    }
    // Gives one entry per call, oldest first. A log not yet written, or removed by clearCalls,
    // reads as no calls.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        std::ifstream in(dir.path() / "calls.log");
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    void clearCalls() const { std::filesystem::remove(dir.path() / "calls.log"); }
    // The tool is given by its bare name, so it is looked up on PATH and the script is found.
    SystemdServerAgent agent(const std::filesystem::path& program = "/opt/brevanto/bin/BrevantoPrintServer") const {
        return SystemdServerAgent({program, "systemctl", {}});
    }
};

const std::string unit = "com.brevanto.print.server.colour.service";

// Work runs at once on the caller's thread, the probe answers on the first try, and pauses and log
// lines are dropped. A verification therefore ends without a repair and adds no systemctl calls to
// those the tests list.
ServerManager managerOver(std::shared_ptr<ServerAgentBackend> backend) {
    return ServerManager({std::move(backend), [](std::function<void()> work) { work(); }, [] { return true; },
                          [](std::chrono::milliseconds) {}, [](std::string_view) {}});
}

} // namespace

TEST(SystemdServerAgent, RegisterOnAFreshAccountWritesAndEnablesTheUnit) {
    FakeSystemctl fake;
    auto agent = std::make_shared<SystemdServerAgent>(fake.agent("/opt/Brevanto Print/BrevantoPrintServer"));
    auto manager = managerOver(agent);
    EXPECT_EQ(manager.registerAgent(), "Registered server agent (status 1).");

    // is-enabled fails for a disabled unit, so show-environment is asked next to tell an
    // unregistered unit from a missing user manager. daemon-reload comes before enable so that
    // systemd knows the file just written. The last query supplies the status in the message.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                                "--user|is-enabled|" + unit,
                                "--user|show-environment",
                                "--user|daemon-reload",
                                "--user|enable|--now|" + unit,
                                "--user|is-enabled|" + unit,
                            }));
    const auto path = fake.config.path() / "systemd/user" / unit;
    EXPECT_EQ(agent->unitPath(), path);
    auto text = files::readFile(path);
    ASSERT_TRUE(text);
    // The path with a space is quoted in ExecStart, which systemd splits into words, but stands
    // bare in the condition, which takes a single path.
    EXPECT_EQ(*text, "[Unit]\n"
                     "Description=Brevanto Print Colour server\n"
                     "ConditionFileIsExecutable=/opt/Brevanto Print/BrevantoPrintServer\n"
                     "\n"
                     "[Service]\n"
                     "ExecStart=\"/opt/Brevanto Print/BrevantoPrintServer\"\n"
                     "Restart=on-failure\n"
                     "\n"
                     "[Install]\n"
                     "WantedBy=default.target\n");
}

TEST(SystemdServerAgent, StatusMapsWhatSystemctlAnswers) {
    FakeSystemctl fake;
    auto agent = fake.agent();
    EXPECT_EQ(agent.status(), AgentStatus::notRegistered);
    fake.touch("enabled");
    EXPECT_EQ(agent.status(), AgentStatus::enabled);
    // The script's is-enabled doesn't look at no-manager, so this marker must go first or the
    // status would still be enabled.
    std::filesystem::remove(fake.dir.path() / "enabled");
    fake.touch("no-manager");
    EXPECT_EQ(agent.status(), AgentStatus::notFound);
    EXPECT_FALSE(SystemdServerAgent::userManagerAnswers("systemctl"));

    // No systemctl at all.
    test::ScopedEnv emptyPath("PATH", fake.config.path().string());
    // A tool that can't be started gives the same status as a user manager that doesn't answer.
    EXPECT_EQ(agent.status(), AgentStatus::notFound);
    EXPECT_FALSE(SystemdServerAgent::userManagerAnswers("systemctl"));
}

TEST(SystemdServerAgent, FailedEnableIsTheRegistrationMessage) {
    FakeSystemctl fake;
    fake.touch("fail-enable", "Failed to enable unit: Access denied\n");
    auto manager = managerOver(std::make_shared<SystemdServerAgent>(fake.agent()));
    // The script's error ends in a line break and the message doesn't: the text is trimmed and
    // joined to the failed command by a colon.
    EXPECT_EQ(manager.registerAgent(), "Could not register the server agent: systemctl --user enable --now " + unit +
                                           ": Failed to enable unit: Access denied");
}

TEST(SystemdServerAgent, KickstartRestartsAndReRegistrationDisablesThenEnables) {
    FakeSystemctl fake;
    auto agent = std::make_shared<SystemdServerAgent>(fake.agent());
    auto manager = managerOver(agent);

    manager.kickstart(); // not enabled: nothing but the status query
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{"--user|is-enabled|" + unit, "--user|show-environment"}));

    fake.touch("enabled");
    fake.clearCalls();
    manager.kickstart();
    // An enabled unit is settled by the first query, so show-environment isn't asked and the
    // restart follows directly.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{"--user|is-enabled|" + unit, "--user|restart|" + unit}));

    // Registers through the agent itself, so that a unit file exists before the manager is told to
    // register anew.
    ASSERT_TRUE(agent->registerAgent());
    ASSERT_TRUE(std::filesystem::exists(agent->unitPath()));
    fake.clearCalls();
    manager.reRegister();
    // The first reload belongs to unregistering and the second to registering. No status is asked
    // in between.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                                "--user|disable|--now|" + unit,
                                "--user|daemon-reload",
                                "--user|daemon-reload",
                                "--user|enable|--now|" + unit,
                            }));
    EXPECT_TRUE(std::filesystem::exists(agent->unitPath()));
    EXPECT_EQ(agent->status(), AgentStatus::enabled);
}

TEST(ServerAgentQuoting, PathsSurviveBothFileFormats) {
    struct Case {
        std::string path, systemd, desktop, desktopString;
    };
    // The "$" case shows how the rules differ. A systemd unit doubles "%" and "$". A desktop Exec
    // value doubles "%" too, but is escaped twice, as a quoted argument and then as a string: "$"
    // first gets one backslash, which the second step doubles. By the same two steps one backslash
    // in a path becomes four. A plain desktop string only has its backslash doubled.
    const Case cases[] = {
        {"/usr/bin/BrevantoPrintServer", "\"/usr/bin/BrevantoPrintServer\"", "\"/usr/bin/BrevantoPrintServer\"",
         "/usr/bin/BrevantoPrintServer"},
        {"/opt/A B/server", "\"/opt/A B/server\"", "\"/opt/A B/server\"", "/opt/A B/server"},
        {"/x/100%/$HOME", "\"/x/100%%/$$HOME\"", "\"/x/100%%/\\\\$HOME\"", "/x/100%/$HOME"},
        {"/x/a\"b\\c", "\"/x/a\\\"b\\\\c\"", "\"/x/a\\\\\"b\\\\\\\\c\"", "/x/a\"b\\\\c"},
        {"/x/`id`", "\"/x/`id`\"", "\"/x/\\\\`id\\\\`\"", "/x/`id`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(systemdQuoted(c.path), c.systemd) << c.path;
        EXPECT_EQ(desktopExecQuoted(c.path), c.desktop) << c.path;
        EXPECT_EQ(desktopStringEscaped(c.path), c.desktopString) << c.path;
    }
    // Control characters become two-character escapes, so a path holding a line break can't begin
    // a new line in the desktop file.
    EXPECT_EQ(desktopStringEscaped("/x/tab\there\nnext\r"), "/x/tab\\there\\nnext\\r");
}

TEST(ServerAgentBackendChoice, WithoutAUserManagerTheServerIsStartedDirectly) {
    FakeSystemctl fake;
    auto systemd = makeServerAgentBackend("/opt/x/BrevantoPrintServer");
    // The cast gives null for a backend of another type. Only the no-manager marker changes
    // between the two calls, so the choice rests on whether the user manager answers.
    EXPECT_NE(dynamic_cast<SystemdServerAgent*>(systemd.get()), nullptr);
    fake.touch("no-manager");
    auto direct = makeServerAgentBackend("/opt/x/BrevantoPrintServer");
    EXPECT_EQ(dynamic_cast<SystemdServerAgent*>(direct.get()), nullptr);
}

TEST(ServerProgram, TheEnvironmentFirstThenTheBuildTree) {
    {
        test::ScopedEnv program("BREVANTO_SERVER_PROGRAM", "/opt/x/BrevantoPrintServer");
        EXPECT_EQ(serverProgramPath(), "/opt/x/BrevantoPrintServer");
    }
    // Takes the variable away, so that one set in the shell running the tests can't decide the
    // result. Both paths are then made canonical, and a symlink or ".." in one of them makes no
    // difference.
    test::ScopedEnv none("BREVANTO_SERVER_PROGRAM", std::nullopt);
    // These tests run from the build tree, where the program is built too.
    EXPECT_EQ(std::filesystem::weakly_canonical(serverProgramPath()), std::filesystem::weakly_canonical(SERVER_PATH));
}
