#pragma once
// The one IPP printer state of the whole server: every virtual printer reports
// the pair that the latest job or reachability check set.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>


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
    // Every job and every Get-Printer-Attributes passes here: a lock held
    // for a copy, not a hop to a thread of its own.
    std::mutex mutex_;
    State state_ = State::idle;   // guarded by mutex_
    std::string reason_ = "none"; // guarded by mutex_
};

} // namespace brevanto::server
