#pragma once
// Keeps the print server registered as the user's agent: registers it at
// the app's launch, checks once per app process that an enabled agent's
// server really answers on its port (and registers it anew when it does
// not), and restarts or re-registers it on request. The probes, sleeps and
// re-registrations run on background threads; the caller never waits.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "BrevantoPrintUtility/services/agent/ServerAgent.h"

namespace brevanto::utility {

class ServerManager {
public:
    using Executor = std::function<void(std::function<void()>)>;
    struct Environment {
        std::shared_ptr<ServerAgentBackend> backend;
        // Runs one work item in the background; a new detached thread when empty.
        Executor background;
        // One try of the port probe; 127.0.0.1:8632 when empty.
        std::function<bool()> probe;
        // Blocks the working thread; a thread sleep when empty.
        std::function<void(std::chrono::milliseconds)> sleep;
        // The manager's log lines; the system log and standard error when empty.
        std::function<void(std::string_view)> log;
    };

    static constexpr int firstSeriesTries = 8;
    static constexpr int secondSeriesTries = 20;
    static constexpr std::chrono::milliseconds tryPause{500};
    static constexpr std::chrono::milliseconds reRegisterPause{1000};

    explicit ServerManager(Environment environment);
    ServerManager(const ServerManager&) = delete;
    ServerManager& operator=(const ServerManager&) = delete;

    // The app's one manager, over the backend of this session and the
    // server program beside the app.
    static ServerManager& shared();

    AgentStatus status();
    // Registers the agent unless it is enabled already (then verifies it
    // once in the background) or awaits approval; the translated message.
    // systemctl --user may take its time-out to answer: the app's windows
    // use the background forms.
    std::string registerAgent();
    // registerAgent in the background; `done` gets its message there.
    void registerAgentInBackground(std::function<void(std::string message)> done);
    // Restarts an enabled agent in the background; does nothing otherwise.
    void kickstart();
    // In the background: restarts the agent when it is enabled, else
    // registers it (the Server menu's and the banner's Restart).
    void restartInBackground();
    void reRegisterInBackground();
    // The first call per manager starts verifyAnswering in the background.
    void verifyInBackground();
    // On the calling thread: the two probe series with the repair between.
    void verifyAnswering();
    // Unregister (errors ignored), pause, register (errors ignored).
    void reRegister();

    bool verificationStarted() const;

private:
    struct Shared; // what background work holds on to
    std::shared_ptr<Shared> shared_;
};

} // namespace brevanto::utility
