#include "BrevantoPrintServer/conversion/RawLabelRendering.h"

#include "BrevantoPrintServer/conversion/EPLInterpreter.h"
#include "BrevantoPrintServer/conversion/RawLabelDrawing.h"
#include "BrevantoPrintServer/conversion/TSPLInterpreter.h"
#include "BrevantoPrintServer/conversion/ZPLInterpreter.h"

namespace brevanto::server {

std::expected<RawLabel, RawLabelFailure> parseRawLabel(std::string_view language, std::string_view text,
                                                       Resolution at) {
    std::optional<RawLabel> label;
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
    if (rescaleTo) *label = label->scaled(rescaleTo->x, rescaleTo->y);
    auto image = renderRawLabelImage(label->widthDots, label->heightDots, label->elements);
    if (!image) return std::unexpected(RawLabelFailure::noBitmap);
    return std::move(*image);
}

} // namespace brevanto::server
