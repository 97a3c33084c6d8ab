/*
 * Guards the printer state and its reason with one mutex: setState replaces both under a single
 * lock, and the getters return copies, so callers hold no reference into the guarded fields.
 */
#include "BrevantoPrintServer/jobs/PrinterState.h"

namespace brevanto::server {

std::optional<PrinterState::State> PrinterState::stateFromRaw(std::int32_t raw) {
    switch (raw) {
    case 3: return State::idle;
    case 4: return State::processing;
    case 5: return State::stopped;
    default: return std::nullopt;
    }
}

PrinterState::State PrinterState::state() {
    std::lock_guard lock(mutex_);
    return state_;
}

std::string PrinterState::reason() {
    std::lock_guard lock(mutex_);
    return reason_;
}

void PrinterState::setState(State state, std::string reason) {
    std::lock_guard lock(mutex_);
    state_ = state;
    reason_ = std::move(reason);
}

} // namespace brevanto::server
