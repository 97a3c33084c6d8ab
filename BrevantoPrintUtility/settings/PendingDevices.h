#pragma once
// The devices whose jobs wait for approval, worked out from the held jobs on
// every display and never stored, and what approving one does to the list of
// approved devices.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shared-model/AllowedDevice.h"
#include "shared-model/HeldJob.h"

namespace brevanto::utility {

struct PendingDevice {
    std::string id; // the MAC address in lower case, by which its jobs are grouped
    std::optional<std::string> mac;      // as the oldest job carries it
    std::optional<std::string> ip;       // of that job
    std::optional<std::string> userName; // of that job
    std::vector<model::HeldJob> jobs;    // oldest first
    timefmt::TimePoint lastSeen;         // the newest job's createdAt
};

// The held jobs the tab shows: all but those held because their printer was
// offline (an exact, case-sensitive "offline"), in the order given.
std::vector<model::HeldJob> shownHeldJobs(std::vector<model::HeldJob> jobs);

// Held jobs grouped by MAC address (case folded), leaving out addresses of
// enabled approved devices; newest device first.
std::vector<PendingDevice> pendingDevices(const std::vector<model::AllowedDevice>& allowed,
                                          const std::vector<model::HeldJob>& heldJobs);

// The jobs whose device has no MAC address (missing or empty), in order.
std::vector<model::HeldJob> unidentifiedJobs(const std::vector<model::HeldJob>& heldJobs);

// The name field of a pending device: its draft, else its user name, else "".
std::string pendingDeviceName(const PendingDevice& device, const std::map<std::string, std::string>& nameDrafts);
// The key of its draft: its MAC address as shown, "" without one.
std::string nameDraftKey(const PendingDevice& device);

// Approves the device into `allowed`: switches on an entry with the same MAC
// address (case folded), naming it when the name is not blank, or appends a
// new one. Removes the device's draft. False (and nothing changes) for a
// device without a MAC address.
bool approveDevice(std::vector<model::AllowedDevice>& allowed, std::map<std::string, std::string>& nameDrafts,
                   const PendingDevice& device);

// "a.b.c" → the ASCII letters in lower case (MAC addresses are ASCII).
std::string lowercasedASCII(std::string text);

} // namespace brevanto::utility
