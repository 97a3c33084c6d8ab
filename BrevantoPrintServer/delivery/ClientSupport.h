#pragma once
// Small pieces the network clients share.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/delivery/Transports.h"

namespace brevanto::server::clientsupport {

// The moment a limit in seconds runs out; a limit of zero or less is now.
inline std::chrono::steady_clock::time_point deadlineAfter(Seconds limit) {
    if (!(limit.count() > 0)) return std::chrono::steady_clock::now();
    // Beyond a day is as good as no limit, and cannot overflow.
    const Seconds capped = std::min(limit, Seconds(86'400.0));
    return std::chrono::steady_clock::now() + std::chrono::ceil<std::chrono::milliseconds>(capped);
}

inline std::string trimmedWhiteSpace(std::string_view s) {
    constexpr std::string_view white = " \t\r\n\v\f";
    auto b = s.find_first_not_of(white);
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(white) - b + 1));
}

inline std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace brevanto::server::clientsupport
