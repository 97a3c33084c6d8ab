/*
 * Keeps one process-wide set of transports behind a mutex; current hands out a copy, so a later
 * install leaves copies already taken as they were.
 */
#include "BrevantoPrintServer/delivery/Transports.h"

#include <mutex>

namespace brevanto::server {

namespace {
std::mutex& transportsMutex() {
    static std::mutex m;
    return m;
}
Transports& installed() {
    static Transports t;
    return t;
}
} // namespace

Transports Transports::current() {
    std::lock_guard lock(transportsMutex());
    return installed();
}

void Transports::install(Transports transports) {
    std::lock_guard lock(transportsMutex());
    installed() = std::move(transports);
}

} // namespace brevanto::server
