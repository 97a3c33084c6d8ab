// The direct backend starts the real server program, which listens on the
// server's own port 8632: these tests hold that port's resource lock.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>

#include "BrevantoPrintServer/history/ServerStatus.h"
#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "BrevantoPrintUtility/services/agent/DirectServerAgent.h"
#include "BrevantoPrintUtility/services/agent/PortProbe.h"
#include "BrevantoPrintUtility/services/agent/ServerManager.h"
#include "platform/files/Files.h"
#include "platform/json/Json.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;
using server::testsupport::waitFor;

namespace {

struct DirectAgentFixture : ::testing::Test {
    test::TempHome home;
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", (home.path() / ".config").string()};

    DirectServerAgent::Options options() const {
        DirectServerAgent::Options o;
        o.serverProgram = SERVER_PATH;
        return o;
    }
    std::shared_ptr<DirectServerAgent> agent = std::make_shared<DirectServerAgent>(options());

    void SetUp() override {
        if (serverPortAnswers()) GTEST_SKIP() << "something else listens on port 8632";
    }
    void TearDown() override {
        // Whatever the test left running goes, by the pid it was found under.
        DirectServerAgent cleanup(options());
        cleanup.stopServer();
    }

    // The pid of a fresh heartbeat in status.json.
    std::optional<pid_t> heartbeatPid() const {
        auto text = files::readFile(files::configurationDirectory() / "status.json");
        if (!text) return std::nullopt;
        auto parsed = json::parse(*text);
        if (!parsed) return std::nullopt;
        auto status = server::ServerStatus::fromJSON(*parsed);
        if (!status || !status->isFresh()) return std::nullopt;
        return status->pid;
    }
};

} // namespace

TEST_F(DirectAgentFixture, RegisteringStartsAServerThatAnswersAndIsFoundAgain) {
    EXPECT_EQ(agent->status(), AgentStatus::notRegistered);
    ServerManager manager({agent, [](std::function<void()> work) { work(); }, {}, {}, [](std::string_view) {}});
    EXPECT_EQ(manager.registerAgent(), "Registered server agent (status 1).");

    auto entry = files::readFile(home.path() / ".config/autostart/com.brevanto.print.server.colour.desktop");
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->find("Exec=\"" + std::string(SERVER_PATH) + "\"\n"), std::string::npos) << *entry;
    EXPECT_NE(entry->find("\nTryExec=" + std::string(SERVER_PATH) + "\n"), std::string::npos) << *entry;

    ASSERT_TRUE(waitFor([] { return serverPortAnswers(); }, 20s)) << "the server never answered on 127.0.0.1:8632";
    ASSERT_TRUE(waitFor([&] { return heartbeatPid().has_value(); }, 10s));
    const pid_t first = *heartbeatPid();
    // A session of its own, and no child of the app's.
    EXPECT_NE(::getsid(first), ::getsid(0));
    EXPECT_NE(::getpgid(first), ::getpgid(0));
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // A new app process finds it by the pid of status.json and does not
    // start a second one.
    auto again = std::make_shared<DirectServerAgent>(options());
    EXPECT_EQ(again->status(), AgentStatus::enabled);
    EXPECT_EQ(again->runningServer(), first);
    ASSERT_TRUE(again->registerAgent());
    EXPECT_EQ(again->runningServer(), first);

    // Restarting stops it and starts a new one that answers.
    ServerManager secondManager({again, [](std::function<void()> work) { work(); }, {}, {}, [](std::string_view) {}});
    secondManager.kickstart();
    EXPECT_FALSE(DirectServerAgent::runsProgram(first, "BrevantoPrintServer"));
    ASSERT_TRUE(waitFor([&] { auto p = heartbeatPid(); return p && *p != first; }, 20s));
    EXPECT_TRUE(waitFor([] { return serverPortAnswers(); }, 20s));

    // Unregistering removes the entry and stops the server.
    const pid_t second = *heartbeatPid();
    ASSERT_TRUE(again->unregisterAgent());
    EXPECT_EQ(again->status(), AgentStatus::notRegistered);
    EXPECT_FALSE(DirectServerAgent::runsProgram(second, "BrevantoPrintServer"));
    EXPECT_TRUE(waitFor([] { return !serverPortAnswers(); }, 5s));
}

TEST_F(DirectAgentFixture, AStalePidInStatusJsonIsNoServer) {
    // A heartbeat left by a server long gone, whose pid now names this test.
    files::createDirectories(files::configurationDirectory());
    server::ServerStatus stale;
    stale.pid = ::getpid();
    stale.heartbeat = std::chrono::system_clock::now();
    ASSERT_TRUE(files::atomicWrite(files::configurationDirectory() / "status.json", json::writeCompact(stale.toJSON())));
    EXPECT_EQ(agent->runningServer(), std::nullopt);
    EXPECT_TRUE(agent->stopServer()); // and nothing is signalled
}

TEST_F(DirectAgentFixture, AMissingProgramFailsTheRegistrationWithItsPath) {
    DirectServerAgent::Options o = options();
    o.serverProgram = home.path() / "nowhere/BrevantoPrintServer";
    auto missing = std::make_shared<DirectServerAgent>(o);
    ServerManager manager({missing, [](std::function<void()> work) { work(); }, {}, {}, [](std::string_view) {}});
    const std::string message = manager.registerAgent();
    EXPECT_TRUE(message.starts_with("Could not register the server agent: The server program " +
                                    o.serverProgram.string() + " cannot be run"))
        << message;
}
