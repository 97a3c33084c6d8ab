#pragma once
// Where raw label programs (ZPL, TSPL, EPL) meant for a printer of another
// language become one grey label image. The interpreters are not part of the
// server yet: until they are, every program is reported as giving no label,
// and the conversion sends its text unchanged.
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "platform/graphics/Image.h"

namespace brevanto::server {

enum class RawLabelFailure {
    noInterpreter, // no interpreter for the language
    noLabel,       // the interpreter found no label in the text
    noBitmap,      // the label could not be drawn
};

struct Resolution {
    std::int64_t x = 203;
    std::int64_t y = 203;
};

// Interprets `text` (upper-cased language name) at `parseAt`, rescales the
// label to `rescaleTo` when given, and renders it into an 8-bit grey image.
std::expected<graphics::Image, RawLabelFailure> renderRawLabel(std::string_view language, std::string_view text,
                                                               Resolution parseAt,
                                                               std::optional<Resolution> rescaleTo);

} // namespace brevanto::server
