/*
 * Each request to the helper goes out in blocking steps on the calling thread. An installation
 * first gives a helper of the wrong version time to restart, then asks whether the helper is
 * available, and only then encodes and sends the request; a removal is sent straight away. Every
 * pause goes through the injected clock, so whoever owns the clock decides how long a wait really
 * lasts.
 */
#include "BrevantoPrintUtility/queues/PrivilegedInstaller.h"

#include <thread>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintHelper/request/HelperProtocol.h"
#include "platform/log/SystemLog.h"

namespace brevanto::utility {

using namespace std::chrono_literals;
using localisation::Translator;

void SystemClock::sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

PrivilegedInstaller::PrivilegedInstaller(HelperConnection& helper, Clock& clock, Log log)
    : helper_(helper), clock_(clock), log_(std::move(log)) {
    if (!log_) {
        // The system log is opened by the first line written and then shared by every instance
        // that was given no log of its own.
        log_ = [](const std::string& line) {
            static const log::SystemLog systemLog("com.brevanto.print.utility.colour", "PrivilegedInstaller");
            systemLog.write(line);
        };
    }
}

void PrivilegedInstaller::ensureExpectedVersion() {
    const std::string expected(helper::helperVersion);
    auto answer = helper_.version(4s);
    if (answer == expected) return;
    // A helper of another version is an older program still running: it ends
    // once idle, and the next call starts the installed one.
    log_("[PrivilegedInstaller] helper reports " + (answer ? *answer : std::string("no answer")) + ", expected " +
         expected + "; waiting for it to restart");
    clock_.sleep(1s);
    // With timeouts kept to, the longest wait is 4 s + 1 s + 10 × (2 s + 0.5 s) = 30 s. No answer
    // compares unequal to the expected version, so it is retried like a wrong one.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (helper_.version(2s) == expected) return;
        clock_.sleep(500ms);
    }
    log_("[PrivilegedInstaller] helper still isn't answering with the expected version after waiting for it to restart");
}

HelperOutcome PrivilegedInstaller::install(const helper::HelperInstallRequest& request) {
    ensureExpectedVersion();
    if (auto outcome = helper_.availability()) return *outcome;
    auto json = request.toJSON();
    if (!json) return {HelperOutcome::Kind::failure, Translator::tr("Could not encode the install request.")};
    return helper_.install(*json);
}

HelperOutcome PrivilegedInstaller::uninstall(const std::string& queueName) { return helper_.uninstall(queueName); }

} // namespace brevanto::utility
