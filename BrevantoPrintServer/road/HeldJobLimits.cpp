/*
 * Decides whether one more job may be held, by counting afresh from the store's held jobs and the
 * file sizes in the held folder. No running totals are kept, so a discarded job frees its place at
 * the next check. The only state carried between checks is when each device's refusal was last
 * marked for the log.
 */
#include "BrevantoPrintServer/road/HeldJobLimits.h"

#include <unordered_map>

#include "platform/files/Files.h"
#include "platform/text/Numbers.h"

namespace brevanto::server {

HeldJobLimits::HeldJobLimits() : HeldJobLimits(Limits{}) {}

// An empty function falls back to the real clock, since calling an empty std::function throws.
HeldJobLimits::HeldJobLimits(Limits limits, std::function<Clock::time_point()> now)
    : limits_(limits), now_(now ? std::move(now) : std::function<Clock::time_point()>(Clock::now)) {}

std::shared_ptr<HeldJobLimits> HeldJobLimits::shared() {
    static const auto limits = std::make_shared<HeldJobLimits>();
    return limits;
}

// Devices with neither a MAC nor an IP all count as one device under "unknown" and share its
// bounds.
std::string HeldJobLimits::deviceKey(const std::optional<std::string>& mac, const std::optional<std::string>& ip) {
    if (mac) return *mac;
    if (ip) return *ip;
    return "unknown";
}

std::optional<HeldJobLimits::Refusal> HeldJobLimits::check(model::ConfigStore& store,
                                                           const ipp::DeviceIdentity& identity,
                                                           std::uint64_t documentBytes) {
    std::unordered_map<std::string, std::uint64_t> sizes;
    if (auto entries = files::listDirectory(store.heldFolder()))
        for (const auto& entry : *entries)
            if (entry.isRegularFile) sizes[entry.name] = entry.size;
    const std::string key = deviceKey(identity.mac, identity.ip);
    std::size_t deviceJobs = 0, allJobs = 0;
    std::uint64_t deviceBytes = 0, allBytes = 0;
    for (const auto& held : store.heldJobs()) {
        const auto size = sizes.find(held.documentFile);
        // A held job whose file is not in the listing counts as 0 bytes but still takes up a
        // place.
        const std::uint64_t bytes = size == sizes.end() ? 0 : size->second;
        ++allJobs;
        allBytes += bytes;
        if (deviceKey(held.mac, held.ip) == key) {
            ++deviceJobs;
            deviceBytes += bytes;
        }
    }
    // The bounds are inclusive: with jobsPerDevice at 100, a device holding 99 jobs may add one,
    // and one holding 100 may not. When both bounds are passed, the device's message is the one
    // given.
    const bool deviceFull =
        deviceJobs + 1 > limits_.jobsPerDevice || deviceBytes + documentBytes > limits_.bytesPerDevice;
    const bool allFull = allJobs + 1 > limits_.jobs || allBytes + documentBytes > limits_.bytes;
    if (!deviceFull && !allFull) return std::nullopt;

    Refusal refusal;
    refusal.message = std::string(deviceFull ? tooManyForDevice : tooManyInAll);
    refusal.detail = "held: " + numbers::toString(static_cast<std::uint64_t>(deviceJobs)) + " job(s), " +
                     numbers::toString(deviceBytes) + " bytes of the device; " +
                     numbers::toString(static_cast<std::uint64_t>(allJobs)) + " job(s), " +
                     numbers::toString(allBytes) + " bytes in all";
    const auto now = now_();
    auto last = lastLogged_.find(key);
    refusal.log = last == lastLogged_.end() || now - last->second >= logInterval;
    // The time moves only when a refusal is marked for the log. Refusals at 0, 30 and 60 seconds
    // give true, false, true; moving it each time would silence a device that keeps trying.
    if (refusal.log) lastLogged_[key] = now;
    return refusal;
}

} // namespace brevanto::server
