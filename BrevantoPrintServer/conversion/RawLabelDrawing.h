#pragma once
// Turns a RawLabel's elements into pixels or PDF marks: text in "Helvetica"
// (Nimbus Sans through fontconfig), barcodes encoded at one pixel per module
// and scaled by whole dots, solid rectangles and outlines, all black.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/conversion/RawLabel.h"
#include "platform/graphics/BarcodeSymbols.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Image.h"

namespace brevanto::server {

// A label larger than this, on either side or in pixels, is not drawn: its
// program gets the "no label" treatment instead of gigabytes of memory.
inline constexpr std::int64_t maxRawLabelSide = graphics::DrawingContext::maxBitmapSide;
inline constexpr std::int64_t maxRawLabelPixels = std::int64_t(64) << 20;
// A barcode image larger than this becomes the placeholder box.
inline constexpr std::int64_t maxSymbolPixels = std::int64_t(16) << 20;

bool rawLabelFitsLimits(std::int64_t widthDots, std::int64_t heightDots);

// Draws the elements in black into a context whose origin is the label's
// bottom-left corner, y pointing up, one unit per dot; label y coordinates
// are flipped from `labelHeight`.
void drawLabelElements(std::span<const RawLabel::Element> elements, graphics::DrawingContext& context,
                       std::int64_t labelHeight);

// The label as an 8-bit grey image (at least 1 × 1, white paper); none when
// the bitmap cannot be made or the label exceeds the limits above.
std::optional<graphics::Image> renderRawLabelImage(std::int64_t widthDots, std::int64_t heightDots,
                                                   std::span<const RawLabel::Element> elements);

// A linear or stacked symbol: `module` dots per module across, and never
// shorter than `height` nor than the encoder's own height.
std::optional<graphics::Image> makeLinearBarcodeImage(graphics::BarcodeKind kind, std::string_view data,
                                                      std::int64_t module, std::int64_t height);
// A matrix symbol with square cells of max(module, 2) dots.
std::optional<graphics::Image> makeMatrixBarcodeImage(graphics::BarcodeKind kind, std::string_view data,
                                                      std::int64_t module, const graphics::BarcodeOptions& options);
// Code 39 of "*" + the data in upper case + "*", no check character;
// characters outside the 43 of the symbology's table print as "-".
std::optional<graphics::Image> makeCode39Image(std::string_view data, std::int64_t module, std::int64_t height);

} // namespace brevanto::server
