#pragma once
// The server's status (status.json): a heartbeat renewed every second and the
// state of each configured printer. The configuration app reads it to decide
// whether the server runs and what to show per printer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoPrintServer/history/JobRecord.h"
#include "platform/json/Json.h"

namespace brevanto::server {

struct PrinterStatus {
    enum class State { ready, offline, error };

    std::string printerID;
    State state = State::ready;
    std::string message; // "" when ready
    WallTime updated{};

    bool operator==(const PrinterStatus&) const = default;

    json::Json toJSON() const;
    static std::optional<PrinterStatus> fromJSON(const json::Json& value);
};

std::string_view toRaw(PrinterStatus::State state);
std::optional<PrinterStatus::State> printerStateFromRaw(std::string_view raw);

struct ServerStatus {
    WallTime heartbeat{};
    std::int32_t pid = 0;
    std::vector<PrinterStatus> printers; // configuration order; may be empty

    // A heartbeat this old means the server is gone.
    static constexpr std::chrono::seconds heartbeatLimit{12};
    // More printers than anyone configures; the server writes one entry each.
    static constexpr std::size_t maxPrinters = 10000;

    bool operator==(const ServerStatus&) const = default;

    // Younger than heartbeatLimit (strictly); a heartbeat in the future counts as fresh.
    bool isFresh(WallTime now = std::chrono::system_clock::now()) const;

    json::Json toJSON() const;
    // Fails when the heartbeat, the pid or the list itself fails; an entry
    // of `printers` that does not decode (a state this program does not
    // know) is left out, and so is every entry after the first maxPrinters.
    // Two entries may share a printerID (two printers configured with one
    // id); both are kept.
    static std::optional<ServerStatus> fromJSON(const json::Json& value);
};

} // namespace brevanto::server

template <>
struct std::hash<brevanto::server::PrinterStatus> {
    std::size_t operator()(const brevanto::server::PrinterStatus& s) const noexcept;
};
