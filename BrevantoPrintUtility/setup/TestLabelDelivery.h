#pragma once
// Where the assistant's test label goes: over a raw TCP connection for a
// network printer (a Bonjour one is refused there: its address is only
// known once the printer exists), through the app's direct sender for a USB
// printer. Blocking: called on a background thread with a copy of the
// built printer's device; the status text it returns is translated.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "BrevantoPrintUtility/services/devices/DirectSender.h"
#include "BrevantoPrintUtility/services/devices/PrinterDevice.h"
#include "BrevantoPrintUtility/setup/RawTCPSender.h"

namespace brevanto::utility {

std::string deliverTestLabel(std::span<const std::uint8_t> bytes, const PrinterDevice& device,
                             const DirectSender::Transports& transports = {},
                             std::chrono::milliseconds timeout = rawTCPSendTimeout);

} // namespace brevanto::utility
