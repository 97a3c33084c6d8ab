#pragma once
// What the colour-quality rows of a colour printer offer: the menus of the
// ESC/Label options and of ESC/P Colour's print quality, which rows the
// printer's command set, model, profile and options call for, and the copy
// of a spot colour list into the configuration directory. Every edit goes
// through the printer's colour-quality JSON, so the members a row does not
// edit keep their values. Texts are translated here.
#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "BrevantoPrinting/colour/ColourQuality.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourProfileChoices.h"

namespace brevanto::utility::ColourQualityChoices {

printing::ColourQuality quality(const QString& json);
// "" when every member has its default, else compact JSON of all members.
QString json(const printing::ColourQuality& quality);

QString mediaTypeName(const QString& code);
QString printQualityName(const QString& code);

// "Printer’s setting" first in each menu.
std::vector<MenuOption> mediaTypeOptions();
// Only the codes the media type allows.
std::vector<MenuOption> printQualityOptions(const QString& mediaType);
std::vector<MenuOption> directionOptions();
std::vector<MenuOption> correctionOptions();
std::vector<MenuOption> speedOptions();

// The stored print quality when the media type offers it, else "".
QString printQualityChoice(const printing::ColourQuality& quality);

// ESC/P Colour's print quality: a resolution, and at 720 dpi the print
// method with less banding.
enum class RasterQuality { speed, quality, banding };
struct RasterOption {
    QString title;
    RasterQuality value;
};
std::vector<RasterOption> rasterQualityOptions();
RasterQuality rasterQualityChoice(const QList<qint64>& resolution, const printing::ColourQuality& quality);
// The resolution first, then less banding.
void applyRasterQuality(RasterQuality choice, QList<qint64>& resolution, printing::ColourQuality& quality);

// The rows shown, in form order.
struct Rows {
    // ESC/Label
    bool mediaType = false;
    bool printQuality = false;      // with Print Direction
    bool correctionOffNote = false; // a profile is chosen
    bool correction = false;
    bool adjustments = false; // brightness, saturation, contrast
    bool speed = false;
    bool spotColourList = false;
    bool spotWithProfileWarning = false;
    bool preferQuality = false;
    bool edgeCorrection = false;
    // ESC/P Colour
    bool rasterQuality = false;
    bool borderless = false;
    bool blackMarkAdvice = false;
    // both
    bool sharpEdges = true;
};
Rows rows(bool escLabel, bool profileChosen, const QString& model, const printing::ColourQuality& quality,
          const QString& edgeSensing);

// The largest spot colour list taken.
inline constexpr std::uintmax_t maxSpotColourListBytes = 1'999'999;
// Copies the chosen list into <configuration directory>/SpotColours under its
// own name (replacing one of that name); the copy's path. Fails for a file
// that cannot be read, is empty or larger than maxSpotColourListBytes, or a
// copy that cannot be written.
std::expected<std::filesystem::path, QString> copySpotColourList(const std::filesystem::path& chosen,
                                                                 const std::filesystem::path& configurationDirectory);

} // namespace brevanto::utility::ColourQualityChoices
