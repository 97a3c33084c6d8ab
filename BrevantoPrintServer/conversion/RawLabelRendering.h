#pragma once
// Where raw label programs (ZPL, TSPL, EPL) meant for a printer of another
// language become one label: interpreted, rescaled when asked, and rendered
// into one grey image.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/conversion/RawLabel.h"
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

// The label of `text` in `language` (upper-cased: "ZPL", "TSPL", "EPL") with
// its numbers taken at `at`.
std::expected<RawLabel, RawLabelFailure> parseRawLabel(std::string_view language, std::string_view text,
                                                       Resolution at);

// Why the label of `text` could not be had, in a sentence for the job's
// record: "there is no interpreter for DPL programs", the label's size in
// dots when it is too large to draw, …
std::string rawLabelFailureReason(RawLabelFailure failure, std::string_view language, std::string_view text,
                                  Resolution parseAt, std::optional<Resolution> rescaleTo);

// Interprets `text` (upper-cased language name) at `parseAt`, rescales the
// label to `rescaleTo` when given, and renders it into an 8-bit grey image.
std::expected<graphics::Image, RawLabelFailure> renderRawLabel(std::string_view language, std::string_view text,
                                                               Resolution parseAt,
                                                               std::optional<Resolution> rescaleTo);

} // namespace brevanto::server
