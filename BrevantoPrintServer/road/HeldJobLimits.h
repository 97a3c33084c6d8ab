#pragma once
// How much the server holds for devices: a job from a device that is not
// approved, or for a printer that is offline, is kept in the "held" folder
// until it can print, and only the configuration app can discard one. So
// the held jobs are bounded per device and in all; past a bound the job is
// refused (the sender may try again later) and nothing is held.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "BrevantoPrintServer/ipp/DeviceIdentity.h"
#include "BrevantoPrintServer/ipp/ReplyLanguage.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::server {

class HeldJobLimits {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t jobsPerDevice = 100;
        std::uint64_t bytesPerDevice = std::uint64_t{1} << 30; // 1 GiB
        std::size_t jobs = 1000;
        std::uint64_t bytes = std::uint64_t{4} << 30;          // 4 GiB
    };
    // A device's refusals are logged once in this time.
    static constexpr std::chrono::seconds logInterval{60};

    static constexpr std::string_view tooManyForDevice =
        ipp::replyKey("Too many jobs of this device are waiting to print.");
    static constexpr std::string_view tooManyInAll = ipp::replyKey("Too many jobs are waiting to print.");

    HeldJobLimits();
    explicit HeldJobLimits(Limits limits, std::function<Clock::time_point()> now = Clock::now);

    // The process's one set of limits.
    static std::shared_ptr<HeldJobLimits> shared();

    // Held across the check and the save, so that jobs arriving together
    // cannot all pass the same last place.
    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

    struct Refusal {
        std::string message;  // one of the two texts above
        std::string detail;   // what is held, for the log
        bool log = false;     // the first refusal of the device in logInterval
    };
    // None when a job of `documentBytes` more from `identity` fits the
    // held jobs `store` keeps now. Called with lock() held.
    std::optional<Refusal> check(model::ConfigStore& store, const ipp::DeviceIdentity& identity,
                                 std::uint64_t documentBytes);

    // The key a device's held jobs count under: its MAC, else its IP.
    static std::string deviceKey(const std::optional<std::string>& mac, const std::optional<std::string>& ip);

private:
    Limits limits_;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> lastLogged_; // guarded by mutex_
};

} // namespace brevanto::server
