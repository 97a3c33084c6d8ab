/*
 * Drives ServerManager with a fake backend, a work queue run by hand and a clock that moves only
 * when the manager pauses, so timing is checked to the millisecond and no test sleeps. A test sets
 * the backend's status and the try from which the probe answers, calls the manager, then reads
 * what the backend recorded, how often the probe was asked and which lines were logged at what
 * time. Background work waits until the test calls runQueued, which separates what happens on the
 * caller's thread from what happens later.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "BrevantoPrintUtility/services/agent/ServerManager.h"
#include "BrevantoPrintUtility/services/tests/FakeAgentBackend.h"

using namespace brevanto::utility;
using namespace std::chrono_literals;

namespace {

using FakeBackend = brevanto::test::FakeAgentBackend;

// The lambdas capture this and the backend is built from now, so a Harness must stay where it was
// made: don't copy or move it. manager comes last because its environment uses the members above.
struct Harness {
    std::chrono::milliseconds now{0};
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>(now);
    // The probe answers from this try on (1-based); never when 0.
    int answersFromTry = 0;
    // Runs on across a repair instead of starting again, so answersFromTry counts from the first
    // probe of the whole test.
    int tries = 0;
    std::vector<std::pair<std::string, std::chrono::milliseconds>> lines;
    std::vector<std::function<void()>> queued; // background work, run by the test
    ServerManager manager{ServerManager::Environment{
        backend,
        [this](std::function<void()> work) { queued.push_back(std::move(work)); },
        [this] { ++tries; return answersFromTry > 0 && tries >= answersFromTry; },
        [this](std::chrono::milliseconds d) { now += d; },
        [this](std::string_view line) { lines.emplace_back(std::string(line), now); },
    }};
    void runQueued() {
        // The list is taken out before it runs, so work that queues more work can't invalidate the
        // loop. Such new work waits for the next call.
        auto work = std::move(queued);
        queued.clear();
        for (auto& w : work) w();
    }
};

} // namespace

TEST(ServerManager, RegistrationMessageForEachStatus) {
    {
        Harness h;
        h.backend->current = AgentStatus::requiresApproval;
        EXPECT_EQ(h.manager.registerAgent(),
                  "The print server isn't allowed to start with your login session: allow its user unit with "
                  "systemctl --user unmask com.brevanto.print.server.colour.service.");
        // The message is all that happens: registration is neither tried nor queued while approval
        // is lacking.
        EXPECT_TRUE(h.backend->calls.empty());
        EXPECT_TRUE(h.queued.empty());
    }
    {
        Harness h;
        EXPECT_EQ(h.manager.registerAgent(), "Registered server agent (status 1).");
        ASSERT_EQ(h.backend->calls.size(), 1u);
        EXPECT_EQ(h.backend->calls[0].first, "register");
        EXPECT_TRUE(h.queued.empty()); // a fresh registration is not verified
    }
    {
        Harness h;
        h.backend->current = AgentStatus::notFound;
        h.backend->afterRegister = AgentStatus::notFound;
        // The number is the status found after registering, so a registration that reports no
        // error can still end in notFound, shown as 3.
        EXPECT_EQ(h.manager.registerAgent(), "Registered server agent (status 3).");
    }
    {
        Harness h;
        h.backend->registerError = "systemctl --user enable --now x: Access denied";
        EXPECT_EQ(h.manager.registerAgent(),
                  "Could not register the server agent: systemctl --user enable --now x: Access denied");
    }
}

TEST(ServerManager, EnabledAgentIsVerifiedOncePerProcess) {
    Harness h;
    h.backend->current = AgentStatus::enabled;
    h.answersFromTry = 1;
    EXPECT_EQ(h.manager.registerAgent(), "Server agent is enabled.");
    EXPECT_EQ(h.manager.registerAgent(), "Server agent is enabled.");
    // Both registerAgent calls and this one share a single verification: one piece of work is
    // queued, and running it asks the probe once.
    h.manager.verifyInBackground();
    EXPECT_EQ(h.queued.size(), 1u);
    EXPECT_TRUE(h.manager.verificationStarted());
    h.runQueued();
    EXPECT_EQ(h.tries, 1);
    EXPECT_TRUE(h.lines.empty());
    EXPECT_TRUE(h.backend->calls.empty());
}

TEST(ServerManager, ServerAnsweringOnTheThirdTryEndsSilently) {
    Harness h;
    h.backend->current = AgentStatus::enabled;
    h.answersFromTry = 3;
    h.manager.verifyAnswering();
    EXPECT_EQ(h.tries, 3);
    // The tries fall at 0, 500 and 1000 ms, so two pauses lie before the answer and none follows
    // it.
    EXPECT_EQ(h.now, 1000ms);
    EXPECT_TRUE(h.lines.empty());
    EXPECT_TRUE(h.backend->calls.empty());
}

TEST(ServerManager, SilentServerIsRegisteredAnewAndReportedWhenStillSilent) {
    Harness h;
    h.backend->current = AgentStatus::enabled;
    h.backend->afterRegister = AgentStatus::enabled;
    h.manager.verifyAnswering();
    // Each failed try is followed by a 500 ms pause, the last one included: 8 x 500 = 4000 ms to
    // the first line, 1000 ms between unregister and register, then 20 x 500 = 10000 ms, which
    // puts the last line at 15000 ms.
    EXPECT_EQ(h.tries, 8 + 20);
    ASSERT_EQ(h.lines.size(), 2u);
    EXPECT_EQ(h.lines[0].first,
              "[ServerManager] agent is enabled but the server isn't answering on port 8632; re-registering");
    EXPECT_EQ(h.lines[0].second, 4000ms);
    ASSERT_EQ(h.backend->calls.size(), 2u);
    EXPECT_EQ(h.backend->calls[0], std::make_pair(std::string("unregister"), 4000ms));
    EXPECT_EQ(h.backend->calls[1], std::make_pair(std::string("register"), 5000ms));
    EXPECT_EQ(h.lines[1].first,
              "[ServerManager] server still isn't answering after re-registering (status 1)");
    EXPECT_EQ(h.lines[1].second, 15000ms);
}

TEST(ServerManager, ServerBackAfterRegisteringAnew) {
    Harness h;
    h.backend->current = AgentStatus::enabled;
    h.answersFromTry = 8 + 4; // the fourth try of the second series
    h.manager.verifyAnswering();
    ASSERT_EQ(h.lines.size(), 2u);
    EXPECT_EQ(h.lines[1].first, "[ServerManager] server is back after re-registering");
    // Registration happens at 5000 ms and the first new try follows without a pause, so the fourth
    // comes at 6500 ms.
    EXPECT_EQ(h.lines[1].second, 5000ms + 3 * 500ms);
}

TEST(ServerManager, FailedRegistrationDuringRepairIsLoggedAndEnds) {
    Harness h;
    h.backend->current = AgentStatus::enabled;
    h.backend->registerError = "no user manager";
    h.manager.verifyAnswering();
    // With the registration refused there is no second series of tries, so the count stays at 8.
    EXPECT_EQ(h.tries, 8);
    ASSERT_EQ(h.lines.size(), 2u);
    EXPECT_EQ(h.lines[1].first, "[ServerManager] re-register failed: no user manager");
}

TEST(ServerManager, KickstartOnlyRestartsAnEnabledAgent) {
    Harness h;
    h.manager.kickstart();
    // kickstart reads the status before it queues anything, so an agent that isn't enabled leaves
    // no work behind.
    EXPECT_TRUE(h.queued.empty());

    h.backend->current = AgentStatus::enabled;
    h.backend->restartError = "systemctl --user restart x: failed";
    h.manager.kickstart();
    ASSERT_EQ(h.queued.size(), 1u);
    EXPECT_TRUE(h.backend->calls.empty()); // nothing on the caller's thread
    h.runQueued();
    ASSERT_EQ(h.backend->calls.size(), 1u);
    EXPECT_EQ(h.backend->calls[0].first, "restart");
    ASSERT_EQ(h.lines.size(), 1u);
    EXPECT_EQ(h.lines[0].first, "[ServerManager] reload failed: systemctl --user restart x: failed");
}

TEST(ServerManager, ReRegistrationUnregistersPausesAndRegisters) {
    Harness h;
    h.backend->current = AgentStatus::enabled;
    h.backend->registerError = "ignored";
    h.manager.reRegisterInBackground();
    EXPECT_TRUE(h.backend->calls.empty());
    h.runQueued();
    ASSERT_EQ(h.backend->calls.size(), 2u);
    // The recorded times prove both the order and the one second pause, which moves the fake clock
    // from 0 to 1000 ms. The register error stays out of the log here, unlike in the repair after
    // a silent server.
    EXPECT_EQ(h.backend->calls[0], std::make_pair(std::string("unregister"), 0ms));
    EXPECT_EQ(h.backend->calls[1], std::make_pair(std::string("register"), 1000ms));
    EXPECT_TRUE(h.lines.empty());
}

TEST(ServerManager, TheBackgroundFormsAskNothingOnTheCallersThread) {
    Harness h;
    std::vector<std::string> messages;
    h.manager.registerAgentInBackground([&](std::string message) { messages.push_back(std::move(message)); });
    h.manager.restartInBackground();
    // Even the status query is left to the queued work, so restartInBackground queues without
    // knowing whether the agent is enabled, where kickstart decides first.
    EXPECT_EQ(h.backend->statusReads, 0);
    EXPECT_TRUE(h.backend->calls.empty());
    ASSERT_EQ(h.queued.size(), 2u);
    h.runQueued();
    EXPECT_EQ(messages, std::vector<std::string>{"Registered server agent (status 1)."});
    // The second found the agent registered by the first, and restarted it.
    EXPECT_EQ(h.backend->callNames(), (std::vector<std::string>{"register", "restart"}));
}
