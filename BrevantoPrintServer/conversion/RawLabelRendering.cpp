/*
 * Takes a raw label program to a finished image in three steps: interpret, optionally rescale,
 * draw. Each step can stop the chain, and its failure code is returned unchanged to the caller. No
 * state is kept between calls, so rawLabelFailureReason interprets the program again when its
 * message needs the label's size.
 */
#include "BrevantoPrintServer/conversion/RawLabelRendering.h"

#include "BrevantoPrintServer/conversion/EPLInterpreter.h"
#include "BrevantoPrintServer/conversion/RawLabelDrawing.h"
#include "BrevantoPrintServer/conversion/TSPLInterpreter.h"
#include "BrevantoPrintServer/conversion/ZPLInterpreter.h"
#include "platform/text/Numbers.h"

namespace brevanto::server {

std::expected<RawLabel, RawLabelFailure> parseRawLabel(std::string_view language, std::string_view text,
                                                       Resolution at) {
    std::optional<RawLabel> label;
    // The names are compared exactly, so "zpl" in lower case ends as noInterpreter. The resolution
    // goes to the interpreter, which expresses the label's coordinates at it.
    if (language == "ZPL") label = parseZPL(text, at.x, at.y);
    else if (language == "TSPL") label = parseTSPL(text, at.x, at.y);
    else if (language == "EPL") label = parseEPL(text, at.x, at.y);
    else return std::unexpected(RawLabelFailure::noInterpreter);
    if (!label) return std::unexpected(RawLabelFailure::noLabel);
    return std::move(*label);
}

std::expected<graphics::Image, RawLabelFailure> renderRawLabel(std::string_view language, std::string_view text,
                                                               Resolution parseAt,
                                                               std::optional<Resolution> rescaleTo) {
    auto label = parseRawLabel(language, text, parseAt);
    if (!label) return std::unexpected(label.error());
    // Rescaling acts on the elements before drawing, not on the finished image, so bars keep
    // whole-dot widths: a module of 2 going from 203 to 300 dpi becomes 2.96, rounded to 3.
    if (rescaleTo) *label = label->scaled(rescaleTo->x, rescaleTo->y);
    auto image = renderRawLabelImage(label->widthDots, label->heightDots, label->elements);
    if (!image) return std::unexpected(RawLabelFailure::noBitmap);
    return std::move(*image);
}

// The arguments must be those of the failed renderRawLabel call; with others the size reported
// could belong to a different label.
std::string rawLabelFailureReason(RawLabelFailure failure, std::string_view language, std::string_view text,
                                  Resolution parseAt, std::optional<Resolution> rescaleTo) {
    using numbers::toString;
    switch (failure) {
    case RawLabelFailure::noInterpreter:
        return "there is no interpreter for " + std::string(language) + " programs.";
    case RawLabelFailure::noLabel:
        return "the program places no text, barcode or shape the interpreter reads, or more than " +
               toString(static_cast<std::uint64_t>(RawLabel::maxElements)) + " of them.";
    case RawLabelFailure::noBitmap:
        break;
    }
    auto label = parseRawLabel(language, text, parseAt);
    if (label && rescaleTo) *label = label->scaled(rescaleTo->x, rescaleTo->y);
    // Uses the same minimum of 1 as renderRawLabelImage. A label that fits the limits failed for
    // some other reason, so the message then names no size.
    if (!label || rawLabelFitsLimits(std::max<std::int64_t>(label->widthDots, 1),
                                     std::max<std::int64_t>(label->heightDots, 1)))
        return "the label could not be drawn.";
    // The size shown is the one after rescaling, as that is what was tested. Both limits are named
    // because a label can exceed the total with each side within bounds.
    return "the label is " + toString(label->widthDots) + " × " + toString(label->heightDots) +
           " dots, more than the " + toString(maxRawLabelSide) + " dots a side and " + toString(maxRawLabelPixels) +
           " dots in all that a label may have.";
}

} // namespace brevanto::server
