#pragma once
// An ICC output profile for the colour path. An RGB profile re-renders each
// page into the printer's RGB space before the ESC/Label or ESC/P2 raster
// generator encodes it; a CMYK profile gives the ink separation of the ESC/P2
// raster generator. Pages come from the rasteriser in sRGB, which stands for
// device RGB here.
//
// A profile is immutable and shares its opened ICC data between copies; it
// may be used from any thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/colour/Colour.h"
#include "platform/graphics/Image.h"

namespace brevanto::printing {

struct ColourProfile {
    enum class Kind { rgb, cmyk };

    // The rendering intent the user chose, stored in the printer's settings
    // by its raw value.
    enum class Intent { perceptual, relative, saturation, absolute };

    colour::Profile space;
    Kind kind;

    // The kind from the header alone: at least 129 bytes, "acsp" at bytes 36
    // to 39, and "RGB " or "CMYK" at bytes 16 to 19 (byte for byte). Nothing
    // else of the header is looked at, and no profile is opened.
    static std::optional<Kind> kindOf(std::span<const std::uint8_t> iccData);

    // A usable output profile: the header check passes, the engine opens the
    // data as a profile of the same colour space, the profile serves as an
    // output (destination) profile for at least one intent, and the engine
    // can link sRGB to it. Anything else gives nothing.
    static std::optional<ColourProfile> fromICCData(std::span<const std::uint8_t> iccData);
    // The largest profile file read: device profiles are kilobytes to a
    // few megabytes.
    static constexpr std::uintmax_t maxFileBytes = std::uintmax_t(32) << 20;
    // The whole file through fromICCData; nothing when it cannot be read.
    // Only a regular file (a link is followed to one) of at most
    // maxFileBytes is read, without blocking; a file refused is told once
    // on standard output ("[ColourProfile] Couldn't read <path>: <why>").
    static std::optional<ColourProfile> fromFile(const std::filesystem::path& path);

    // RGB profiles only: the page drawn over the profile's white and
    // re-rendered into the profile's RGB values, returned as an opaque
    // device-RGB image of the same size (BGRA8Premultiplied, alpha 255), so
    // later stages pass the values on without a second conversion.
    // Transparent parts come out white; partly transparent ones are blended
    // with white by their alpha. Nothing for a CMYK profile, an empty page,
    // or a page too large to hold.
    std::optional<graphics::Image> convert(const graphics::Image& image, Intent intent) const;

    // CMYK profiles only: the page's ink amounts, four bytes a pixel (cyan,
    // magenta, yellow, black; 0 = no ink), top row first. Where the page is
    // transparent the ink is 0, and partly transparent pixels get their ink
    // scaled by their alpha. Nothing for an RGB profile, an empty page, or a
    // page too large to hold.
    std::optional<std::vector<std::uint8_t>> separate(const graphics::Image& image, Intent intent) const;

    // The intents in their listed order.
    static constexpr std::array<Intent, 4> allIntents = {Intent::perceptual, Intent::relative, Intent::saturation,
                                                         Intent::absolute};
    // "Perceptual", "Relative Colorimetric", "Saturation", "Absolute Colorimetric".
    static std::string_view rawValue(Intent intent);
    // The intent whose raw value is exactly `raw`; nothing for any other text
    // (other capitalisation and shortened names included).
    static std::optional<Intent> intentFromRawValue(std::string_view raw);
    // The engine's rendering intent of the same name.
    static colour::RenderingIntent renderingIntent(Intent intent);
};

} // namespace brevanto::printing
