#pragma once
// The process's resident size from /proc, for benchmarks that report how
// far one run raises the peak.
#include <cstdint>
#include <fstream>
#include <string>

namespace brevanto::benchsupport {

// A "VmRSS:"-style field of /proc/self/status, in KiB; -1 when missing.
inline std::int64_t statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size()));
    return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

} // namespace brevanto::benchsupport
