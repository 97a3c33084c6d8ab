#pragma once
// Apple Raster ("image/urf", what AirPrint devices send) into PDF: one page
// per raster page, each exactly the size its pixel count and resolution give,
// its picture in 8-bit grey (γ 2.2) or sRGB as the raster's depth says.
//
// The document is outside input: every length and count is checked before
// it is used, a page's size limits apply before anything is allocated for
// it, and a document that breaks anywhere gives no PDF at all.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/road/RoadServices.h"

namespace brevanto::server {

class URFDocument {
public:
    enum class Failure {
        damaged,     // not Apple Raster, cut short, or past a limit
        unsupported, // a page of a depth other than 8 or 24 bits a pixel
    };
    // The case name, as logs show it.
    static std::string_view name(Failure failure);

    static constexpr std::uint32_t maximumSide = 20'000;                // pixels
    static constexpr std::uint64_t maximumPageBytes = 300'000'000;      // bytes a pixel × width × height

    // The whole conversion; looks at neither the job nor the printer.
    static std::expected<std::string, Failure> decodeAppleRaster(std::string_view document);
};

// The road's decoder: the failure's case name is its reason.
class URFAppleRasterDecoder final : public AppleRasterDecoder {
public:
    std::expected<std::string, std::string> decodeAppleRaster(std::string_view document) override;
};

} // namespace brevanto::server
