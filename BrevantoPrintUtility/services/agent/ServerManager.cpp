/*
 * Drives a ServerAgentBackend through registration, port probing and repair. The work is done by
 * Shared; ServerManager's methods either call it on the calling thread or hand it to
 * env.background. Work items hold Shared by shared pointer, so they may finish after the manager
 * is gone. The constructor replaces each empty Environment function with a default, so the rest
 * calls them unchecked; the backend has no default and must be supplied.
 */
#include "BrevantoPrintUtility/services/agent/ServerManager.h"

#include <cstdio>
#include <thread>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/services/agent/PortProbe.h"
#include "platform/log/SystemLog.h"
#include "shared-model/Edition.h"

namespace brevanto::utility {

using localisation::Translator;

struct ServerManager::Shared {
    Environment env;

    void log(std::string_view line) const { env.log(line); }
    void sleep(std::chrono::milliseconds d) const { env.sleep(d); }

    // Up to `tries` probes with a pause after every failed one (the last too).
    bool probeSeries(int tries) const {
        // At 500 ms a pause, 8 failed tries spend 4 s sleeping and 20 spend 10 s, plus the time of
        // the probes.
        for (int i = 0; i < tries; ++i) {
            if (env.probe()) return true;
            sleep(tryPause);
        }
        return false;
    }

    void verifyAnswering() const {
        // Leaves a server that has only just been started time to open its port before anything is
        // torn down.
        if (probeSeries(firstSeriesTries)) return;
        log("[ServerManager] agent is enabled but the server isn't answering on port " +
            std::to_string(model::Edition::ippPort) + "; re-registering");
        (void)env.backend->unregisterAgent();
        sleep(reRegisterPause);
        // The unregister result above is ignored because this one decides: without a registration
        // there is nothing to probe for.
        if (auto registered = env.backend->registerAgent(); !registered) {
            log("[ServerManager] re-register failed: " + registered.error().description);
            return;
        }
        // A successful registration does not yet prove that the port is open, hence a second and
        // longer series.
        if (probeSeries(secondSeriesTries)) {
            log("[ServerManager] server is back after re-registering");
            return;
        }
        log("[ServerManager] server still isn't answering after re-registering (status " +
            std::to_string(static_cast<int>(env.backend->status())) + ")");
    }

    // The same repair as in verifyAnswering, but with no probes and nothing logged.
    void reRegister() const {
        (void)env.backend->unregisterAgent();
        sleep(reRegisterPause);
        (void)env.backend->registerAgent();
    }

    std::atomic<bool> verificationStarted{false};

    static void verifyInBackground(const std::shared_ptr<Shared>& self) {
        // exchange reads and sets the flag in one step, so of two simultaneous callers only one
        // sees false and goes on. The flag is not reset; a later check has to call verifyAnswering
        // directly.
        if (self->verificationStarted.exchange(true)) return;
        self->env.background([self] { self->verifyAnswering(); });
    }

    static std::string registerAgent(const std::shared_ptr<Shared>& self) {
        auto& backend = *self->env.backend;
        // Only notRegistered and notFound go on to register. An enabled agent is not registered
        // again here, just verified, and one awaiting approval gets instructions instead.
        switch (backend.status()) {
        case AgentStatus::requiresApproval:
            return Translator::tr(
                "The print server isn't allowed to start with your login session: allow its user unit with "
                "systemctl --user unmask com.brevanto.print.server.colour.service.");
        case AgentStatus::enabled:
            verifyInBackground(self);
            return Translator::tr("Server agent is enabled.");
        case AgentStatus::notRegistered:
        // notFound is attempted as well, so that the backend's own error text reaches the user.
        case AgentStatus::notFound: break;
        }
        if (auto registered = backend.registerAgent(); !registered)
            return Translator::tr("Could not register the server agent: %@", registered.error().description);
        // The status is asked again after registering, so the message shows the state reached, for
        // example 1 for enabled. This path starts no verification.
        return Translator::tr("Registered server agent (status %lld).",
                              static_cast<long long>(static_cast<int>(backend.status())));
    }

    void restart() const {
        if (auto restarted = env.backend->restart(); !restarted)
            log("[ServerManager] reload failed: " + restarted.error().description);
    }
};

ServerManager::ServerManager(Environment environment) : shared_(std::make_shared<Shared>()) {
    Environment& env = shared_->env;
    env = std::move(environment);
    if (!env.background)
        env.background = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    if (!env.probe) env.probe = [] { return serverPortAnswers(); };
    if (!env.sleep) env.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    if (!env.log) {
        // The newline is joined on first so that each line goes out in a single fputs call; stdio
        // locks the stream per call, which keeps lines of different threads from mixing.
        env.log = [system = log::SystemLog("com.brevanto.print.utility", "ServerManager")](std::string_view line) {
            system.write(line);
            std::string out(line);
            out += '\n';
            std::fputs(out.c_str(), stderr);
        };
    }
}

ServerManager& ServerManager::shared() {
    // Built on the first call, and only once even with several threads. That first call also
    // chooses the backend, so its caller waits for the systemctl check.
    static ServerManager manager(Environment{makeServerAgentBackend(serverProgramPath()), {}, {}, {}, {}});
    return manager;
}

AgentStatus ServerManager::status() { return shared_->env.backend->status(); }

std::string ServerManager::registerAgent() { return Shared::registerAgent(shared_); }

void ServerManager::registerAgentInBackground(std::function<void(std::string message)> done) {
    shared_->env.background([shared = shared_, done = std::move(done)] { done(Shared::registerAgent(shared)); });
}

void ServerManager::kickstart() {
    // The status is asked on the calling thread here, whereas restartInBackground asks it inside
    // the work item.
    if (status() != AgentStatus::enabled) return;
    shared_->env.background([shared = shared_] { shared->restart(); });
}

void ServerManager::restartInBackground() {
    shared_->env.background([shared = shared_] {
        // Asked when the work item runs, so the choice follows the state at that time and not at
        // the request.
        if (shared->env.backend->status() == AgentStatus::enabled) shared->restart();
        else (void)Shared::registerAgent(shared);
    });
}

void ServerManager::reRegisterInBackground() {
    shared_->env.background([shared = shared_] { shared->reRegister(); });
}

void ServerManager::verifyInBackground() { Shared::verifyInBackground(shared_); }

bool ServerManager::verificationStarted() const { return shared_->verificationStarted.load(); }

void ServerManager::verifyAnswering() { shared_->verifyAnswering(); }

void ServerManager::reRegister() { shared_->reRegister(); }

} // namespace brevanto::utility
