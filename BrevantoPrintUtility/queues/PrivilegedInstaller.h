#pragma once
// The app's client of the privileged helper: makes sure the running helper
// answers the expected version (giving an older one time to end and be
// started anew), sends install and removal requests, and turns every way a
// call can end into one HelperOutcome. What to do with it, including the
// local installation when the helper is unavailable, is PrinterInstaller's.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "BrevantoPrintHelper/request/HelperInstallRequest.h"
#include "BrevantoPrintUtility/queues/HelperConnection.h"

namespace brevanto::utility {

// Waiting, behind an interface so tests run the version check's retries
// without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

class SystemClock : public Clock {
public:
    void sleep(std::chrono::milliseconds duration) override;
};

class PrivilegedInstaller {
public:
    using Log = std::function<void(const std::string&)>;
    // `log` receives the "[PrivilegedInstaller]" lines (default: the system
    // log).
    PrivilegedInstaller(HelperConnection& helper, Clock& clock, Log log = {});

    // None when the helper can be used; else the outcome to give (unavailable).
    std::optional<HelperOutcome> registration() { return helper_.availability(); }

    // Returns when the helper answers the expected version or the attempts
    // are spent; never fails: a wrong or missing answer is logged and the
    // installation goes on.
    void ensureExpectedVersion();

    // Blocking: the version check, the availability, then the request.
    HelperOutcome install(const helper::HelperInstallRequest& request);
    // Blocking, without a version check.
    HelperOutcome uninstall(const std::string& queueName);

private:
    HelperConnection& helper_;
    Clock& clock_;
    Log log_;
};

} // namespace brevanto::utility
