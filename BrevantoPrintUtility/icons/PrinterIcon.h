#pragma once
// A printer's icon drawn from its stored icon fields, and the two icon files
// kept for it in the folder "icons" of the configuration directory: ID.png
// (512 px, what the server hands to IPP clients) and ID.icns (the system
// queue's icon, 16 to 1024 px). Nothing here reports errors: a failure
// leaves the previous file, or, for the ICNS, no file at all.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <filesystem>
#include <optional>

namespace brevanto::utility {

class PrinterSettings;

// The largest symbol scale the size slider offers: 100 for "plain", 148 for
// every other style (148 % of the 0.68 box just exceeds the icon, which the
// drawing then limits to the icon's edge).
int maxIconScale(const QString& style);

// Custom images are the user's files: those whose header announces more
// pixels than this are not decoded at all.
inline constexpr qint64 maxIconImagePixels = 64LL * 1024 * 1024;

// The custom image's bytes decoded, or none when they are not an image this
// build can read or announce more than `maxIconImagePixels`.
std::optional<QImage> decodeIconImage(const QByteArray& bytes);

// A copy in which every pixel with coverage takes `colour` (alpha kept).
QImage tintedImage(const QColor& colour, const QImage& image);
// Draws the image scaled to fit `rect`, centred; nothing for an empty image.
void drawAspectFit(QPainter& painter, const QImage& image, const QRectF& rect);

// The icon at S × S pixels on a transparent background.
QImage renderPrinterIcon(const PrinterSettings& printer, double size);
// PNG bytes of renderPrinterIcon, or none when encoding fails.
std::optional<QByteArray> printerIconPNGData(const PrinterSettings& printer, double size);
// The ICNS bytes of the ten icon-set members, or none when one fails.
std::optional<QByteArray> printerIconICNSData(const PrinterSettings& printer);

// <configuration directory>/icons
std::filesystem::path printerIconFolder();

// Writes ID.png and ID.icns (creating the folder). When neither the full
// icon set nor a single 512 px member can be written, ID.icns is deleted.
void writePrinterIconFiles(const PrinterSettings& printer);
// Writes an ICNS: the full set, else a single 512 px member; false (and no
// file at `path`) when neither can be written.
bool writePrinterIconICNS(const PrinterSettings& printer, const std::filesystem::path& path);

// ID.icns when it exists, else ID.png when it exists, else none.
std::optional<std::filesystem::path> existingIconPath(const QString& printerID);

} // namespace brevanto::utility
