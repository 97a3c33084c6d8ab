#include "BrevantoPrintServer/conversion/RawLabelRendering.h"

namespace brevanto::server {

std::expected<graphics::Image, RawLabelFailure> renderRawLabel(std::string_view language, std::string_view,
                                                               Resolution, std::optional<Resolution>) {
    // The ZPL, TSPL and EPL interpreters plug in here: parse, rescale when
    // asked, render. Until they exist, no label comes out of any program.
    if (language == "ZPL" || language == "TSPL" || language == "EPL")
        return std::unexpected(RawLabelFailure::noLabel);
    return std::unexpected(RawLabelFailure::noInterpreter);
}

} // namespace brevanto::server
