#pragma once
// Barcode symbols encoded by zint, at one pixel per module: no quiet zone, no
// human-readable text, nothing scaled. What size to print them at is the
// caller's business.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/graphics/Image.h"

namespace brevanto::graphics {

enum class BarcodeKind {
    code128,
    pdf417,
    qr,
    aztec,
};

struct BarcodeOptions {
    // QR error correction: 'L', 'M', 'Q' or 'H'; the encoder's choice when absent.
    std::optional<char> qrCorrectionLevel;
};

// Longer messages are refused before the encoder sees them; every symbology
// here holds far less.
inline constexpr std::size_t maxBarcodeMessageBytes = 8192;

// The message bytes as they are (no character set conversion), as a Grey8
// image, 0 for a bar or dark cell and 255 for a space. A linear symbol is one
// pixel high; a stacked or matrix symbol has one pixel row per module row.
// nullopt when the data cannot be encoded in the symbology.
std::optional<Image> encodeBarcode(BarcodeKind kind, std::span<const std::uint8_t> message,
                                   const BarcodeOptions& options = {});

} // namespace brevanto::graphics
