#pragma once
// A desktop notification service for tests: python3-dbusmock's
// notification daemon on a private session bus (PrivateSessionBus), which
// records every Notify call it answers. Make one per test process.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/PrivateSessionBus.h"

namespace brevanto::test {

class FakeNotificationService {
public:
    // `capabilities`: what GetCapabilities answers, blank-separated; none
    // gives dbusmock's defaults, which include "body-markup".
    explicit FakeNotificationService(std::optional<std::string> capabilities = std::nullopt);

    bool running() const { return running_; }
    const std::string& failure() const { return failure_; }

    struct Call {
        std::string appName;
        std::uint32_t replacesID = 0;
        std::string icon, summary, body;
        std::vector<std::string> actions;
        std::int32_t expireTimeout = 0;
    };
    // The Notify calls so far, oldest first.
    std::vector<Call> calls() const;
    // Waits until there are at least `count` calls (or time runs out).
    std::vector<Call> waitForCalls(std::size_t count,
                                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    PrivateSessionBus bus_;
    bool running_ = false;
    std::string failure_;
};

} // namespace brevanto::test
