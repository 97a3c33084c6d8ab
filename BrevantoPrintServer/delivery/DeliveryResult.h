#pragma once
// What a delivery reports: it never throws, and its message is the text the
// job history shows — on success what was written, on failure what went wrong.
#include <string>

namespace brevanto::server {

struct DeliveryResult {
    bool success = false;
    std::string message;
    bool operator==(const DeliveryResult&) const = default;
};

struct RetriedDelivery {
    bool success = false;
    std::string message; // of the last attempt
    int attempts = 0;    // made, 1 or more
    bool operator==(const RetriedDelivery&) const = default;
};

} // namespace brevanto::server
