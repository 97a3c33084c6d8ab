/*
 * Works out which devices wait for approval from the jobs being held, and moves one into the
 * approved list on request. The functions keep no state of their own: the lists and name drafts
 * belong to the caller, and approveDevice edits them in place. Devices are matched by case-folded
 * MAC address, while name drafts are looked up under the address exactly as the pending device
 * carries it.
 */
#include "BrevantoPrintUtility/settings/PendingDevices.h"

#include <algorithm>
#include <set>

#include "shared-model/EmailAccount.h"
#include "shared-model/UUID.h"

namespace brevanto::utility {

std::string lowercasedASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<model::HeldJob> shownHeldJobs(std::vector<model::HeldJob> jobs) {
    std::erase_if(jobs, [](const model::HeldJob& j) { return j.holdReason && *j.holdReason == "offline"; });
    return jobs;
}

std::vector<PendingDevice> pendingDevices(const std::vector<model::AllowedDevice>& allowed,
                                          const std::vector<model::HeldJob>& heldJobs) {
    // Switched-off entries don't count as approved, so their held jobs make the device pending
    // again.
    std::set<std::string> approved;
    for (const auto& d : allowed)
        if (d.enabled) approved.insert(lowercasedASCII(d.mac));

    std::vector<PendingDevice> out;
    std::map<std::string, std::size_t> index;
    for (const auto& job : heldJobs) {
        if (!job.mac || job.mac->empty()) continue;
        std::string key = lowercasedASCII(*job.mac);
        if (approved.contains(key)) continue;
        // The map holds positions in `out`, which stay right while the vector grows. Jobs from
        // "AA:01", "BB:02" and "aa:01" give positions 0, 1 and 0 again, so the third job joins the
        // first device.
        auto [it, fresh] = index.try_emplace(key, out.size());
        if (fresh) {
            PendingDevice d;
            d.id = key;
            d.mac = job.mac;
            d.ip = job.ip;
            d.userName = job.userName;
            out.push_back(std::move(d));
        }
        out[it->second].jobs.push_back(job);
    }
    for (auto& d : out) {
        // Sorting first makes back() the newest job. A group is created together with its first
        // job, so back() has something to return.
        std::stable_sort(d.jobs.begin(), d.jobs.end(),
                         [](const model::HeldJob& a, const model::HeldJob& b) { return a.createdAt < b.createdAt; });
        d.lastSeen = d.jobs.back().createdAt;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const PendingDevice& a, const PendingDevice& b) { return a.lastSeen > b.lastSeen; });
    return out;
}

std::vector<model::HeldJob> unidentifiedJobs(const std::vector<model::HeldJob>& heldJobs) {
    std::vector<model::HeldJob> out;
    for (const auto& job : heldJobs)
        if (!job.mac || job.mac->empty()) out.push_back(job);
    return out;
}

std::string nameDraftKey(const PendingDevice& device) { return device.mac.value_or(std::string()); }

std::string pendingDeviceName(const PendingDevice& device, const std::map<std::string, std::string>& nameDrafts) {
    // A draft wins even when it is empty, so a cleared name field doesn't spring back to the user
    // name.
    if (auto it = nameDrafts.find(nameDraftKey(device)); it != nameDrafts.end()) return it->second;
    return device.userName.value_or(std::string());
}

bool approveDevice(std::vector<model::AllowedDevice>& allowed, std::map<std::string, std::string>& nameDrafts,
                   const PendingDevice& device) {
    if (!device.mac || device.mac->empty()) return false;
    const std::string& mac = *device.mac;
    // A name that trims to nothing leaves an existing entry's name alone, but a new entry is added
    // with it empty.
    const std::string name(model::trimmingBlanksAndTabs(pendingDeviceName(device, nameDrafts)));
    const std::string key = lowercasedASCII(mac);
    auto it = std::find_if(allowed.begin(), allowed.end(),
                           [&](const model::AllowedDevice& d) { return lowercasedASCII(d.mac) == key; });
    if (it != allowed.end()) {
        it->enabled = true;
        if (!name.empty()) it->name = name;
    } else {
        model::AllowedDevice d;
        d.id = model::makeUUIDString();
        d.mac = mac;
        d.name = name;
        d.enabled = true;
        d.lastSeen = device.lastSeen;
        allowed.push_back(std::move(d));
    }
    nameDrafts.erase(mac);
    return true;
}

} // namespace brevanto::utility
