#include "BrevantoPrintServer/conversion/ColourPages.h"

#include <cstdio>
#include <optional>

#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrinting/colour/ColourProfile.h"
#include "BrevantoPrinting/colour/ESCLabelGenerator.h"
#include "BrevantoPrinting/colour/EpsonProfiles.h"
#include "BrevantoPrinting/colour/EpsonRasterGenerator.h"
#include "platform/files/Files.h"
#include "platform/files/GuardedFileReader.h"

namespace brevanto::server {

namespace {

using printing::ColourProfile;
using printing::ESCLabelGenerator;
using printing::EpsonRasterGenerator;
namespace EpsonProfiles = printing::EpsonProfiles;

// The profile file to use: the printer's setting as it stands, or, for
// exactly "auto", the installed Epson profile that fits it, the user's own
// imported profiles first. Empty for no profile.
std::expected<std::string, ColourProfileError> profilePath(const model::PrinterConfig& printer,
                                                           const printing::ColourQuality& quality) {
    if (printer.colourProfile != "auto") return printer.colourProfile;
    const EpsonProfiles::Wanted wanted{printer.model, quality.mediaType, quality.blackInk, quality.speed};
    auto found = EpsonProfiles::bestProfile(wanted, EpsonProfiles::foldersToSearch(files::configurationDirectory()));
    if (!found) return std::unexpected(ColourProfileError::noAutomatic(found.error()));
    return found->string();
}

// The whole spot-colour list, read no further than the limit: a file that
// cannot be read, an empty one or one of the limit or more is refused, and
// so is anything but a regular file (a link is followed to one), which is
// never waited on; a refusal is told once in the server's output.
std::expected<printing::Bytes, ColourProfileError> readSpotColourList(const std::string& path) {
    static files::GuardedFileReader* reader = new files::GuardedFileReader([](const std::string& line) {
        std::fputs(("[ColourPages] " + line + "\n").c_str(), stdout);
        std::fflush(stdout);
    });
    auto text = reader->read(path, spotColourListLimit - 1, files::GuardedFileReader::Links::follow);
    if (!text || text->empty()) return std::unexpected(ColourProfileError::spotList(path));
    return printing::Bytes(text->begin(), text->end());
}

} // namespace

std::expected<ColourPages, ConversionError> prepareColourPages(const printing::ColourPrinterGenerator& generator,
                                                               const model::PrinterConfig& printer,
                                                               const printing::ColourQuality& quality,
                                                               PageImages pages) {
    const auto* epson = dynamic_cast<const EpsonRasterGenerator*>(&generator);
    const auto* escLabel = dynamic_cast<const ESCLabelGenerator*>(&generator);
    // Wherever an intent is needed, an unknown name counts as perceptual.
    const ColourProfile::Intent intent =
        ColourProfile::intentFromRawValue(printer.colourIntent).value_or(ColourProfile::Intent::perceptual);

    ColourPages out;
    auto path = profilePath(printer, quality);
    if (!path) return std::unexpected(ConversionError(path.error()));

    // The RGB profile the server renders every page into.
    std::optional<ColourProfile> applied;
    if (!path->empty()) {
        auto profile = ColourProfile::fromFile(*path);
        if (!profile) return std::unexpected(ConversionError(ColourProfileError::unreadable(*path)));
        if (profile->kind == ColourProfile::Kind::cmyk) {
            // Only the ESC/P2 raster generator separates pages itself.
            if (!epson) return std::unexpected(ConversionError(ColourProfileError::needsRGB(*path)));
            out.rebuilt = std::make_shared<EpsonRasterGenerator>(profile, intent, quality);
        } else {
            applied = std::move(profile);
        }
        serverLog("[Print] colour profile " + lastPathComponent(*path) + ", " +
                  printer.colourIntent);
    }

    if (epson && !out.rebuilt) {
        out.rebuilt = std::make_shared<EpsonRasterGenerator>(quality);
    } else if (escLabel) {
        std::optional<printing::Bytes> spotColours;
        if (!quality.spotColourList.empty()) {
            auto list = readSpotColourList(quality.spotColourList);
            if (!list) return std::unexpected(ConversionError(list.error()));
            spotColours = std::move(*list);
        }
        out.rebuilt = std::make_shared<ESCLabelGenerator>(!applied, quality, std::move(spotColours));
    }

    out.pages.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::optional<graphics::Image> converted;
        if (applied) {
            converted = applied->convert(pages[i], intent);
            if (!converted) return std::unexpected(ConversionError(ColourProfileError::unreadable(*path)));
            pages[i] = graphics::Image();
        }
        auto page = printing::ColourImage::fromImage(converted ? *converted : pages[i]);
        if (!page)
            return std::unexpected(
                ConversionError(printing::GeneratorError::imageEncodingFailed(static_cast<std::int64_t>(i))));
        out.pages.push_back(std::move(*page));
        // A colour bitmap is four bytes a dot: let it go once it is encoded.
        pages[i] = graphics::Image();
    }
    return out;
}

} // namespace brevanto::server
