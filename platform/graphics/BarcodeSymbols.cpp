/*
 * Has zint encode the message, then builds the image itself from zint's module matrix, without
 * zint's own drawing. Each module becomes one pixel across, and only PDF417 rows may be more than
 * one pixel high. A refused message, a failed encoding or a matrix outside the expected bounds
 * ends in nullopt.
 */
#include "platform/graphics/BarcodeSymbols.h"

#include <cmath>
#include <algorithm>
#include <memory>
#include <vector>
#include <zint.h>

namespace brevanto::graphics {

namespace {

// Lets unique_ptr free the symbol through zint's own function on every early return.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

int zintSymbology(BarcodeKind kind) {
    switch (kind) {
    case BarcodeKind::code128: return BARCODE_CODE128;
    case BarcodeKind::pdf417: return BARCODE_PDF417;
    case BarcodeKind::qr: return BARCODE_QRCODE;
    case BarcodeKind::aztec: return BARCODE_AZTEC;
    }
    return BARCODE_CODE128;
}

// Any other character, a lower-case 'm' included, gives 0, which is none of the four levels.
int qrLevel(char level) {
    switch (level) {
    case 'L': return 1;
    case 'M': return 2;
    case 'Q': return 3;
    case 'H': return 4;
    default: return 0;
    }
}

bool moduleIsSet(const zint_symbol& s, int row, int column) {
    // Eight modules share a byte, lowest bit first: column 10 is bit 2 of byte 1.
    return (s.encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

} // namespace

std::optional<Image> encodeBarcode(BarcodeKind kind, std::span<const std::uint8_t> message,
                                   const BarcodeOptions& options) {
    // zint takes a length of 0 as "measure a NUL-terminated string", which a span need not be. The
    // upper limit also keeps the cast to int in range.
    if (message.empty() || message.size() > maxBarcodeMessageBytes) return std::nullopt;
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) return std::nullopt;
    symbol->symbology = zintSymbology(kind);
    symbol->input_mode = DATA_MODE;
    symbol->show_hrt = 0;
    symbol->whitespace_width = 0;
    symbol->whitespace_height = 0;
    symbol->border_width = 0;
    symbol->output_options |= BARCODE_NO_QUIET_ZONES;
    if (kind == BarcodeKind::qr && options.qrCorrectionLevel) symbol->option_1 = qrLevel(*options.qrCorrectionLevel);

    const int status = ZBarcode_Encode(symbol.get(), message.data(), static_cast<int>(message.size()));
    // Codes below ZINT_ERROR are warnings, and the symbol is still usable.
    if (status >= ZINT_ERROR) return std::nullopt;
    const zint_symbol& s = *symbol;
    // A row is read as at most 144 bytes of eight modules, so 1152 columns; these limits keep
    // moduleIsSet inside them.
    if (s.rows < 1 || s.width < 1 || s.rows > 200 || s.width > 144 * 8) return std::nullopt;

    // Linear symbols are one pixel high; stacked rows keep their proportions.
    const bool linear = s.rows == 1;
    int height = 0;
    std::vector<int> rowHeights(static_cast<std::size_t>(s.rows), 1);
    // zint leaves a stacked symbol's rows at 0 when they share its height.
    const float shared = s.rows > 0 ? s.height / static_cast<float>(s.rows) : 1.0f;
    for (int r = 0; r < s.rows; ++r) {
        if (!linear && kind == BarcodeKind::pdf417) {
            // A symbol of height 30 with ten unset rows gives each row 3 pixels.
            const float h = s.row_height[r] >= 1 ? s.row_height[r] : shared;
            // A height that is not finite or is below 1 leaves the preset 1. The cap of 100 limits
            // the image to 200 * 100 = 20000 pixel rows.
            if (std::isfinite(h) && h >= 1)
                rowHeights[static_cast<std::size_t>(r)] = static_cast<int>(std::lround(std::min(h, 100.0f)));
        }
        height += rowHeights[static_cast<std::size_t>(r)];
    }
    Image image = Image::make(s.width, height, PixelFormat::Grey8, 255);
    int y = 0;
    for (int r = 0; r < s.rows; ++r) {
        // y runs on across module rows: heights 3 and 3 fill pixel rows 0 to 2, then 3 to 5. It
        // stops at the image height, which is the sum of the same values.
        for (int k = 0; k < rowHeights[static_cast<std::size_t>(r)]; ++k, ++y) {
            std::uint8_t* row = image.row(y);
            for (int x = 0; x < s.width; ++x)
                if (moduleIsSet(s, r, x)) row[x] = 0;
        }
    }
    return image;
}

} // namespace brevanto::graphics
