#pragma once
// Commands that act on the printer itself rather than print a page: ask it
// for its settings and read the reply, store darkness, speed, media and
// direction in its own memory, and calibrate, reset or print its
// configuration. Only bytes are built and parsed here; the caller sends them
// over the printer's connection and hands back whatever the printer replied.
// A language without such a command gives nothing, and the caller tells the
// user the printer does not offer the action.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

struct PrinterReadback {
    std::optional<std::int64_t> density;
    std::optional<std::int64_t> speed;
    std::optional<std::string> media;   // no parser fills it yet
    std::optional<std::string> model;
    std::optional<std::string> serial;
    std::string raw;                    // the whole reply as UTF-8, invalid bytes as U+FFFD
    bool understood = false;            // at least one field above was found

    bool operator==(const PrinterReadback&) const = default;
};

namespace PrinterConfigCodec {

// The request that makes the printer report its settings (ZPL, EPL, TSPL,
// TPCL), or none.
std::optional<Bytes> readbackRequest(std::string_view language);

// Reads what the printer sent back. The reply comes from a device: any bytes,
// of any length, are taken without failing.
PrinterReadback parseReadback(std::string_view language, std::span<const std::uint8_t> reply);

// Stores the settings in the printer (ZPL, EPL, TSPL); empty bytes for other
// languages. `edgeSensing` and `orientation` take the option values
// ("Continuous", "Flipped"; anything else is the default).
Bytes storeSettingsCommand(std::string_view language, std::int64_t density, std::int64_t speed,
                           std::string_view edgeSensing, bool ribbon, std::string_view orientation);

// `action` is "calibrate", "reset" or "printConfig", exactly; none when the
// language has no command for it.
std::optional<Bytes> maintenanceCommand(std::string_view action, std::string_view language);

} // namespace PrinterConfigCodec

} // namespace brevanto::printing
