#pragma once
// Printer make names that code outside the model catalogue has to recognise.
// The catalogue's rows use these same constants, so a rename stays in step.
#include <string_view>

namespace brevanto::printing {

// The postage service whose printers are listed under their own make (its
// models speak TSPL). Jobs for its language name are refused until it has a
// generator of its own.
inline constexpr std::string_view postageServiceMake = "PostagePort.example";

} // namespace brevanto::printing
