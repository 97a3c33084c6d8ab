/*
 * Stands in for the system's service manager: each request is logged with the clock's time and
 * then succeeds or fails as the test has set it up, and status() reports the state the last
 * successful request left.
 */
#pragma once
// A server agent backend that records what it is asked, with the time of a
// clock the test moves.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BrevantoPrintUtility/services/agent/ServerAgent.h"

namespace brevanto::test {

struct FakeAgentBackend final : utility::ServerAgentBackend {
    using AgentStatus = utility::AgentStatus;
    using AgentError = utility::AgentError;

    explicit FakeAgentBackend(const std::chrono::milliseconds& clock) : now(clock) {}
    // A reference, not a copy, so entries carry the time at the moment of the call. The clock must
    // outlive this object.
    const std::chrono::milliseconds& now;
    AgentStatus current = AgentStatus::notRegistered;
    // Set this to another status to play a registration that succeeds without leaving the agent
    // enabled.
    AgentStatus afterRegister = AgentStatus::enabled;
    std::optional<std::string> registerError, restartError;
    std::vector<std::pair<std::string, std::chrono::milliseconds>> calls;

    // Each status() asks systemd too.
    int statusReads = 0;
    AgentStatus status() override {
        ++statusReads;
        return current;
    }
    std::expected<void, AgentError> registerAgent() override {
        // Logged before the error check, so failed attempts count too; a failure leaves current as
        // it was.
        calls.emplace_back("register", now);
        if (registerError) return std::unexpected(AgentError{*registerError});
        current = afterRegister;
        return {};
    }
    std::expected<void, AgentError> unregisterAgent() override {
        calls.emplace_back("unregister", now);
        current = AgentStatus::notRegistered;
        return {};
    }
    std::expected<void, AgentError> restart() override {
        calls.emplace_back("restart", now);
        if (restartError) return std::unexpected(AgentError{*restartError});
        return {};
    }
    std::vector<std::string> callNames() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.first);
        return out;
    }
};

} // namespace brevanto::test
