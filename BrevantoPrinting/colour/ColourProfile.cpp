/*
 * Turns ICC data into a checked output profile and uses it to convert sRGB pages, either to the
 * profile's RGB or to CMYK ink amounts. Loading runs from fromFile through fromICCData to kindOf
 * and gives nothing as soon as a step fails. Both conversions go row by row: straightRow undoes
 * the premultiplication into a scratch row, the engine converts that row, and the alpha kept in
 * the scratch row then blends or scales the result. The profile's kind decides which of the two
 * conversions can give a result.
 */
#include "BrevantoPrinting/colour/ColourProfile.h"

#include <cstdio>
#include <cstring>

#include "platform/files/Files.h"
#include "platform/files/GuardedFileReader.h"

namespace brevanto::printing {

namespace {

// The array type takes a four-letter literal with its closing zero, and only the four letters are
// compared. There is no bounds check, so data must hold at least at + 4 bytes; kindOf checks the
// size first for that reason.
bool bytesAre(std::span<const std::uint8_t> data, std::size_t at, const char (&text)[5]) {
    return std::memcmp(data.data() + at, text, 4) == 0;
}

// height × width × 4, or nothing when it does not fit in memory's counts.
std::optional<std::size_t> rgbaBytes(const graphics::Image& image) {
    if (image.empty()) return std::nullopt;
    std::size_t row = 0, total = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(image.width), std::size_t(4), &row) ||
        __builtin_mul_overflow(row, static_cast<std::size_t>(image.height), &total))
        return std::nullopt;
    // Rows may be padded, so the buffer is measured by bytesPerRow and not by width: bytesPerRow
    // must hold one row of pixels, and pixels must hold bytesPerRow times height. The row loops
    // rely on this when they read.
    const std::size_t minRow = static_cast<std::size_t>(image.width) * graphics::bytesPerPixel(image.format);
    std::size_t held = 0;
    if (image.bytesPerRow < minRow ||
        __builtin_mul_overflow(image.bytesPerRow, static_cast<std::size_t>(image.height), &held) ||
        image.pixels.size() < held)
        return std::nullopt;
    return total;
}

// a must not be 0; straightRow handles that case apart. Adding half of a rounds to nearest: c = 64
// and a = 128 give (16320 + 64) / 128 = 128. A colour larger than its alpha would come out above
// 255, so it is capped.
std::uint8_t unpremultiplied(unsigned c, unsigned a) {
    const unsigned v = (c * 255u + a / 2) / a;
    return static_cast<std::uint8_t>(v > 255u ? 255u : v);
}

// Row y of the page as opaque-coloured B, G, R, alpha pixels: colour no
// longer premultiplied, grey spread over the three channels.
void straightRow(const graphics::Image& image, int y, std::uint8_t* out) {
    const std::uint8_t* s = image.row(y);
    const auto w = static_cast<std::size_t>(image.width);
    if (image.format == graphics::PixelFormat::Grey8) {
        for (std::size_t x = 0; x < w; ++x, out += 4) out[0] = out[1] = out[2] = s[x], out[3] = 255;
        return;
    }
    for (std::size_t x = 0; x < w; ++x, s += 4, out += 4) {
        const unsigned a = s[3];
        if (a == 255) {
            std::memcpy(out, s, 4);
        } else if (a == 0) {
            // There is no colour to recover at alpha 0, so white stands in. The 0 kept as alpha
            // makes the callers replace whatever this white converts to.
            out[0] = out[1] = out[2] = 255, out[3] = 0;
        } else {
            out[0] = unpremultiplied(s[0], a), out[1] = unpremultiplied(s[1], a), out[2] = unpremultiplied(s[2], a);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
}

// Rounds v * a / 255 to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. With v and a up
// to 255 the result fits a byte.
std::uint8_t scaled(unsigned v, unsigned a) { return static_cast<std::uint8_t>((v * a + 127u) / 255u); }

} // namespace

std::optional<ColourProfile::Kind> ColourProfile::kindOf(std::span<const std::uint8_t> iccData) {
    if (iccData.size() < 129) return std::nullopt;
    if (!bytesAre(iccData, 36, "acsp")) return std::nullopt;
    if (bytesAre(iccData, 16, "RGB ")) return Kind::rgb;
    if (bytesAre(iccData, 16, "CMYK")) return Kind::cmyk;
    return std::nullopt;
}

std::optional<ColourProfile> ColourProfile::fromICCData(std::span<const std::uint8_t> iccData) {
    const std::optional<Kind> kind = kindOf(iccData);
    if (!kind) return std::nullopt;
    std::optional<colour::Profile> space = colour::Profile::fromICC(iccData);
    if (!space) return std::nullopt;
    const colour::ColourSpace wanted = *kind == Kind::rgb ? colour::ColourSpace::rgb : colour::ColourSpace::cmyk;
    // The header's colour space must agree with what the engine found, so that later code can go
    // by kind alone.
    if (space->colourSpace() != wanted) return std::nullopt;
    // Usable for output with some intent, and readable enough for the engine
    // to link the rasteriser's sRGB to it (the tables are read only then).
    for (Intent intent : allIntents) {
        // The first intent the profile supports decides: if its link fails, the profile is refused
        // without trying the others.
        if (!space->supportsOutput(renderingIntent(intent))) continue;
        const auto layout = *kind == Kind::rgb ? colour::PixelLayout::rgb8 : colour::PixelLayout::cmyk8;
        if (!colour::Transform::make(colour::Profile::sRGB(), colour::PixelLayout::rgb8, *space, layout,
                                     renderingIntent(intent)))
            return std::nullopt;
        return ColourProfile{std::move(*space), *kind};
    }
    return std::nullopt;
}

std::optional<ColourProfile> ColourProfile::fromFile(const std::filesystem::path& path) {
    // Profiles come from folders of the user's (the configuration's
    // ColorProfiles, ~/.local/share/icc) and from printers.json.
    static files::GuardedFileReader* reader = new files::GuardedFileReader([](const std::string& line) {
        std::fputs(("[ColourProfile] " + line + "\n").c_str(), stdout);
        std::fflush(stdout);
    });
    // Calls share one reader, which is created on first use and not destroyed at exit.
    auto text = reader->read(path, maxFileBytes, files::GuardedFileReader::Links::follow);
    if (!text) return std::nullopt;
    return fromICCData(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
}

std::optional<graphics::Image> ColourProfile::convert(const graphics::Image& image, Intent intent) const {
    if (kind != Kind::rgb) return std::nullopt;
    // Called for its checks alone; the output image gets its own size from Image::make.
    if (!rgbaBytes(image)) return std::nullopt;
    auto transform = colour::Transform::make(colour::Profile::sRGB(), colour::PixelLayout::bgrx8, space,
                                             colour::PixelLayout::bgrx8, renderingIntent(intent));
    if (!transform) return std::nullopt;
    colour::Transform::Converter converter = transform->converter();
    graphics::Image out = graphics::Image::make(image.width, image.height, graphics::PixelFormat::BGRA8Premultiplied, 255);
    const auto w = static_cast<std::size_t>(image.width);
    std::vector<std::uint8_t> row(w * 4);
    for (int y = 0; y < image.height; ++y) {
        straightRow(image, y, row.data());
        std::uint8_t* o = out.row(y);
        converter.apply(row.data(), o, w);
        // The page lies over the profile's white (255 in every channel):
        // blend each pixel's converted colour with it by the pixel's alpha.
        for (std::size_t x = 0; x < w; ++x) {
            // The alpha comes from the scratch row, as the output is to be opaque and does not
            // keep the page's alpha.
            const unsigned a = row[x * 4 + 3];
            if (a == 255) continue;
            std::uint8_t* p = o + x * 4;
            // Scales the distance from white: a converted value of 55 at alpha 128 gives 255 -
            // scaled(200, 128) = 155, and alpha 0 gives 255.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(255u - scaled(255u - p[c], a));
        }
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> ColourProfile::separate(const graphics::Image& image, Intent intent) const {
    if (kind != Kind::cmyk) return std::nullopt;
    const std::optional<std::size_t> total = rgbaBytes(image);
    if (!total) return std::nullopt;
    auto transform = colour::Transform::make(colour::Profile::sRGB(), colour::PixelLayout::bgrx8, space,
                                             colour::PixelLayout::cmyk8, renderingIntent(intent));
    if (!transform) return std::nullopt;
    colour::Transform::Converter converter = transform->converter();
    // Ink rows follow each other at w * 4 bytes without the padding image rows may have, so the
    // total from rgbaBytes is the exact size.
    std::vector<std::uint8_t> ink(*total, 0);
    const auto w = static_cast<std::size_t>(image.width);
    std::vector<std::uint8_t> row(w * 4);
    for (int y = 0; y < image.height; ++y) {
        straightRow(image, y, row.data());
        std::uint8_t* o = ink.data() + static_cast<std::size_t>(y) * w * 4;
        converter.apply(row.data(), o, w);
        // Nothing lies under the page: no ink where it is transparent, and
        // ink scaled by alpha where it is partly so. White need not convert
        // to zero ink in every profile, so this is not left to the profile.
        for (std::size_t x = 0; x < w; ++x) {
            const unsigned a = row[x * 4 + 3];
            if (a == 255) continue;
            std::uint8_t* p = o + x * 4;
            for (int c = 0; c < 4; ++c) p[c] = a == 0 ? 0 : scaled(p[c], a);
        }
    }
    return ink;
}

// Saved settings hold these texts, so changing one would leave them without a matching intent.
std::string_view ColourProfile::rawValue(Intent intent) {
    switch (intent) {
    case Intent::perceptual: return "Perceptual";
    case Intent::relative: return "Relative Colorimetric";
    case Intent::saturation: return "Saturation";
    case Intent::absolute: return "Absolute Colorimetric";
    }
    return "Perceptual";
}

// Searches through rawValue itself, so the two directions cannot drift apart. An intent left out
// of allIntents would not be found.
std::optional<ColourProfile::Intent> ColourProfile::intentFromRawValue(std::string_view raw) {
    for (Intent intent : allIntents)
        if (rawValue(intent) == raw) return intent;
    return std::nullopt;
}

colour::RenderingIntent ColourProfile::renderingIntent(Intent intent) {
    switch (intent) {
    case Intent::perceptual: return colour::RenderingIntent::perceptual;
    case Intent::relative: return colour::RenderingIntent::relativeColorimetric;
    case Intent::saturation: return colour::RenderingIntent::saturation;
    case Intent::absolute: return colour::RenderingIntent::absoluteColorimetric;
    }
    // Reached only by a value outside the enum; rawValue falls back to the same intent.
    return colour::RenderingIntent::perceptual;
}

} // namespace brevanto::printing
