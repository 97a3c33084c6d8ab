#pragma once
// Reads the EPL commands that size a label, place text, barcodes and bars,
// and set the quantity, into one RawLabel; other lines are passed over.
#include <cstdint>
#include <optional>
#include <string_view>

#include "BrevantoPrintServer/conversion/RawLabel.h"

namespace brevanto::server {

// The label, with numbers taken at dpiX × dpiY; none when the text places
// nothing (or more than RawLabel::maxElements fields).
std::optional<RawLabel> parseEPL(std::string_view text, std::int64_t dpiX, std::int64_t dpiY);

RawLabel::Barcode eplBarcodeSymbology(std::string_view selection);

} // namespace brevanto::server
