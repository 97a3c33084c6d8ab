#pragma once
// Reads the part of ZPL that places text, barcodes and boxes, and the label's
// size and quantity, into one RawLabel. Everything else is passed over: there
// are no label boundaries, so the fields of all labels of a text land on one.
#include <cstdint>
#include <optional>
#include <string_view>

#include "BrevantoPrintServer/conversion/RawLabel.h"

namespace brevanto::server {

// The label, with numbers taken at dpiX × dpiY; none when the text places
// nothing (or more than RawLabel::maxElements fields).
std::optional<RawLabel> parseZPL(std::string_view text, std::int64_t dpiX, std::int64_t dpiY);

// "N" 0, "R" 90, "I" 180, "B" 270; anything else 0.
std::int64_t zplOrientationDegrees(char orientation);

} // namespace brevanto::server
