#pragma once
// The one IPP printer state of the whole server: every virtual printer reports
// the pair that the latest job or reachability check set.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/dispatch/Dispatch.h"

namespace brevanto::server {

class PrinterState {
public:
    // Raw values are the IPP printer-state codes.
    enum class State : std::int32_t { idle = 3, processing = 4, stopped = 5 };

    // Exactly 3, 4 and 5; anything else is no state.
    static std::optional<State> stateFromRaw(std::int32_t raw);

    PrinterState() = default;
    PrinterState(const PrinterState&) = delete;
    PrinterState& operator=(const PrinterState&) = delete;

    State state();
    std::string reason();
    // Replaces both at once; a reader never sees half of it.
    void setState(State state, std::string reason);

private:
    dispatch::SerialQueue queue_{"printer.state.queue"};
    State state_ = State::idle;   // guarded by queue_
    std::string reason_ = "none"; // guarded by queue_
};

} // namespace brevanto::server
