/*
 * Builds the menus and the row visibility from a printer's stored codes, and turns a picked raster
 * quality back into a resolution and a flag. No state is kept here: each result comes from the
 * arguments and from the code lists of printing::ColourQuality. A menu entry pairs a translated
 * title with the code to store, and the empty code stands for the printer's own setting. Only
 * copySpotColourList() touches the disk; it gives back either a path or a translated message to
 * show.
 */
#include "BrevantoPrintUtility/printerpage/colour/ColourQualityChoices.h"

#include <system_error>

#include "BrevantoPrintUtility/app/Localised.h"
#include "platform/files/Files.h"

namespace brevanto::utility::ColourQualityChoices {

namespace {

QString printersSetting() { return localised("Printer’s setting"); }

QString q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

printing::ColourQuality quality(const QString& text) { return printing::ColourQuality::fromJSON(text.toStdString()); }

QString json(const printing::ColourQuality& quality) { return q(quality.jsonText()); }

// The last return takes whatever code is not named above it, an empty one included. A code added
// to mediaTypeCodes() needs its own line here, or it shows up as a second "High-gloss paper".
QString mediaTypeName(const QString& code) {
    if (code == u"P1") return localised("Plain paper");
    if (code == u"M1") return localised("Matte paper");
    if (code == u"S1") return localised("Synthetic");
    if (code == u"T1") return localised("Textured paper");
    if (code == u"G1") return localised("Glossy paper");
    if (code == u"GS1") return localised("Glossy film");
    return localised("High-gloss paper");
}

// As in mediaTypeName(), a code not named here falls through to the last title.
QString printQualityName(const QString& code) {
    if (code == u"D") return localised("Max speed");
    if (code == u"S") return localised("Speed");
    if (code == u"N") return localised("Normal");
    if (code == u"Q") return localised("Quality");
    return localised("Max quality");
}

std::vector<MenuOption> mediaTypeOptions() {
    std::vector<MenuOption> out{{printersSetting(), QString()}};
    for (const std::string& code : printing::ColourQuality::mediaTypeCodes())
        out.push_back({mediaTypeName(q(code)), q(code)});
    return out;
}

std::vector<MenuOption> printQualityOptions(const QString& mediaType) {
    std::vector<MenuOption> out{{printersSetting(), QString()}};
    for (const std::string& code : printing::ColourQuality::printQualityCodes(mediaType.toStdString()))
        out.push_back({printQualityName(q(code)), q(code)});
    return out;
}

std::vector<MenuOption> directionOptions() {
    return {{printersSetting(), QString()},
            {localised("Both directions"), QStringLiteral("B")},
            {localised("One direction (sharper, slower)"), QStringLiteral("U")}};
}

// A code has meaning only within its own menu: "N" is preferred colour here but Normal in
// printQualityName(), and "D" is None here but Max speed there.
std::vector<MenuOption> correctionOptions() {
    return {{printersSetting(), QString()},
            {localised("Epson preferred colour"), QStringLiteral("N")},
            {localised("Epson standard colour"), QStringLiteral("E")},
            {localised("Epson vivid colour"), QStringLiteral("V")},
            {localised("None"), QStringLiteral("D")}};
}

std::vector<MenuOption> speedOptions() {
    return {{printersSetting(), QString()},
            {QStringLiteral("300 mm/s"), QStringLiteral("300")},
            {QStringLiteral("150 mm/s"), QStringLiteral("150")}};
}

// A stored quality that the media type does not offer yields "", which selects the first menu
// entry. The stored value itself is left alone, so it shows again once a media type that offers it
// is picked.
QString printQualityChoice(const printing::ColourQuality& quality) {
    for (const std::string& code : printing::ColourQuality::printQualityCodes(quality.mediaType))
        if (code == quality.printQuality) return q(code);
    return QString();
}

std::vector<RasterOption> rasterQualityOptions() {
    const QString lowDPI = QStringLiteral(" (360 × 360 dpi)");
    const QString highDPI = QStringLiteral(" (720 × 360 dpi)");
    return {{localised("Speed") + lowDPI, RasterQuality::speed},
            {localised("Quality") + highDPI, RasterQuality::quality},
            {localised("Quality, less banding") + highDPI, RasterQuality::banding}};
}

// Only the first number of the resolution counts. {720, 360} gives quality or banding by the flag;
// any other first number, or an empty list, gives speed whatever lessBanding says.
RasterQuality rasterQualityChoice(const QList<qint64>& resolution, const printing::ColourQuality& quality) {
    if (!resolution.empty() && resolution.front() == 720)
        return quality.lessBanding ? RasterQuality::banding : RasterQuality::quality;
    return RasterQuality::speed;
}

// The inverse of rasterQualityChoice(): banding stores {720, 360} and true, which reads back as
// banding. Picking speed or quality also clears lessBanding, so no old flag stays behind.
void applyRasterQuality(RasterQuality choice, QList<qint64>& resolution, printing::ColourQuality& quality) {
    resolution = choice == RasterQuality::speed ? QList<qint64>{360, 360} : QList<qint64>{720, 360};
    quality.lessBanding = choice == RasterQuality::banding;
}

// For ESC/Label a chosen profile swaps the correction menu for the note, so the two are never
// shown together. The other branch looks at neither the profile nor the model. sharpEdges is not
// set here and keeps its default of true.
Rows rows(bool escLabel, bool profileChosen, const QString& model, const printing::ColourQuality& quality,
          const QString& edgeSensing) {
    Rows r;
    if (escLabel) {
        r.mediaType = true;
        r.printQuality = printing::ColourQuality::takesQualityCommands(model.toStdString());
        r.correctionOffNote = profileChosen;
        r.correction = !profileChosen;
        // With no profile, correction "V" shows the adjustments, while "D" or the empty code shows
        // the correction menu without them.
        r.adjustments = !profileChosen &&
                        (quality.correction == "N" || quality.correction == "E" || quality.correction == "V");
        r.speed = true;
        r.spotColourList = true;
        r.spotWithProfileWarning = !quality.spotColourList.empty() && profileChosen;
        r.preferQuality = true;
        r.edgeCorrection = true;
    } else {
        r.rasterQuality = true;
        r.borderless = true;
        r.blackMarkAdvice = quality.borderless && edgeSensing != u"BlackMark";
    }
    return r;
}

std::expected<std::filesystem::path, QString> copySpotColourList(const std::filesystem::path& chosen,
                                                                 const std::filesystem::path& configurationDirectory) {
    const auto unusable = [] { return std::unexpected(localised("That file couldn’t be used.")); };
    // Only a regular file (a link is followed to one), its size looked at
    // before a byte is read: a FIFO would hold up the window, a huge file
    // would be read only to be refused.
    const auto bytes = files::readRegularFileFollowingLinks(chosen, maxSpotColourListBytes);
    // An unreadable file, one over the limit and an empty one all end in the same message, before
    // any folder is made.
    if (!bytes || bytes->empty()) return unusable();
    const std::filesystem::path folder = configurationDirectory / "SpotColours";
    // Only the last part of the chosen path is kept, so lists named brand.ucl from two different
    // folders share one destination.
    const std::filesystem::path destination = folder / chosen.filename();
    if (!files::createDirectories(folder) || !files::atomicWrite(destination, *bytes)) return unusable();
    return destination;
}

} // namespace brevanto::utility::ColourQualityChoices
