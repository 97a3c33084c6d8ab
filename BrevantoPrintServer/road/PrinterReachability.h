#pragma once
// Can this printer take a job right now? Asked by the IPP service (printer
// attributes, Print-Job), by the server monitor's status snapshot and by the
// release of jobs held for an offline printer. A USB printer is asked
// directly whether its device is attached; a network or Bonjour printer is
// probed with a short TCP connection (at most 2.0 s), and that answer serves
// for 15 s so a burst of jobs or queries does not probe it each time; every
// other connection ("PDF", "RawToFile", "Bluetooth", or any other text,
// compared exactly) counts as reachable. With each probe goes a detail text
// that says why a printer is unreachable.
//
// The process has one instance, shared(); safe from any thread. The lock
// guards only the cache and is never held while probing, so a slow probe
// never blocks another caller's cached answer. Two callers that find the
// same stale entry both probe; the later finished probe's entry stays.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

class PrinterReachability final {
public:
    using Clock = std::chrono::steady_clock;
    using Probe = std::function<bool(const model::PrinterConfig&, double timeoutSeconds)>;
    using AttachCheck = std::function<bool(const model::PrinterConfig&)>;

    struct Answer {
        bool reachable = true;
        std::string detail; // "" when reachable
        bool operator==(const Answer&) const = default;
    };

    // How long a network or Bonjour printer's answer serves (an answer
    // exactly this old is too old).
    static constexpr std::chrono::duration<double> maxAge{15.0};
    static constexpr double probeLimitSeconds = 2.0;

    // The delivery area's TCP probe (Bonjour names through the installed
    // resolver), the steady clock and the installed USB transport's attach
    // check, unless others are given (tests). A build without USB leaves the
    // failure to the delivery's own clear message.
    explicit PrinterReachability(Probe probe = {}, std::function<Clock::time_point()> now = {},
                                 AttachCheck usbAttached = {});
    PrinterReachability(const PrinterReachability&) = delete;
    PrinterReachability& operator=(const PrinterReachability&) = delete;

    // The process's one checker, created on first use.
    static const std::shared_ptr<PrinterReachability>& shared();

    // A live check, whatever the cache holds; its answer replaces the
    // printer's cache entry (for every connection type).
    Answer probePrinter(const model::PrinterConfig& printer);
    // USB: asked anew, the cache neither read nor written. Network and
    // Bonjour: the cached answer while it is younger than maxAge, else
    // probePrinter. Anything else: true.
    bool isReachable(const model::PrinterConfig& printer);
    // The detail of the printer's last probe, however old; "" when it was
    // never probed.
    std::string cachedDetail(std::string_view printerID);

private:
    struct Entry {
        bool online = true;
        Clock::time_point checked;
        std::string detail;
    };
    Probe probe_;
    std::function<Clock::time_point()> now_;
    AttachCheck usbAttached_;
    std::mutex lock_;
    std::map<std::string, Entry, std::less<>> cache_; // guarded by lock_
};

} // namespace brevanto::server
