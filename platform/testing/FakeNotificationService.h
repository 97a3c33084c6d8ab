#pragma once
// A desktop notification service for tests: python3-dbusmock's
// notification daemon on a private session bus (PrivateSessionBus), which
// records every Notify call it answers. Make one per test process.
#include <chrono>
#include <cstdint>
#include <map>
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
        // String hints as they are; others in GVariant's text form.
        std::map<std::string, std::string> hints;
        std::int32_t expireTimeout = 0;
        // The id the service answered: it numbers new notifications 1, 2, ...
        std::uint32_t id = 0;
    };
    // The Notify calls so far, oldest first.
    std::vector<Call> calls() const;
    // Waits until there are at least `count` calls (or time runs out).
    std::vector<Call> waitForCalls(std::size_t count,
                                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // The service reports a click on notification `id` (`action` "default"
    // for the notification itself), or that it was closed (reason 2: by the
    // user). The signals come from the service's own connection.
    bool emitActionInvoked(std::uint32_t id, const std::string& action) const;
    bool emitNotificationClosed(std::uint32_t id, std::uint32_t reason = 2) const;
    // The CloseNotification calls so far: the ids asked to be closed.
    std::vector<std::uint32_t> closeRequests() const;

    const PrivateSessionBus& bus() const { return bus_; }

private:
    PrivateSessionBus bus_;
    bool running_ = false;
    std::string failure_;
};

} // namespace brevanto::test
