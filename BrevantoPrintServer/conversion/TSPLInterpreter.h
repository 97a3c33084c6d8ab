#pragma once
// Reads the TSPL commands that size a label, place text, barcodes, bars and
// boxes, and set the quantity, into one RawLabel; other lines are passed over.
#include <cstdint>
#include <optional>
#include <string_view>

#include "BrevantoPrintServer/conversion/RawLabel.h"

namespace brevanto::server {

// The label, with numbers taken at dpiX × dpiY; none when the text places
// nothing (or more than RawLabel::maxElements fields).
std::optional<RawLabel> parseTSPL(std::string_view text, std::int64_t dpiX, std::int64_t dpiY);

// A SIZE value in dots: "mm" rounded, "dot" as it is, else inches
// (truncated); none when it holds no number.
std::optional<std::int64_t> parseTSPLDimension(std::string_view value, std::int64_t resolution);

// The height in dots of a built-in font "1" … "8"; 24 for any other font.
std::int64_t tsplFontHeight(std::string_view fontName);

RawLabel::Barcode tsplBarcodeSymbology(std::string_view codeType);

} // namespace brevanto::server
