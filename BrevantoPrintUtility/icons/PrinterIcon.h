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
class PrinterIconWriter;

// The largest symbol scale the size slider offers: 100 for "plain", 148 for
// every other style (148 % of the 0.68 box just exceeds the icon, which the
// drawing then limits to the icon's edge).
int maxIconScale(const QString& style);

// Custom images are the user's files: those whose header announces more
// pixels than this are not decoded at all.
inline constexpr qint64 maxIconImagePixels = 64LL * 1024 * 1024;

// The custom image's bytes decoded: any format Qt's image plugins read (SVG
// at 1024 px), HEIC, and a PDF's first page without paper (its longer edge
// at 1024 px). None when they are not such an image or announce more than
// `maxIconImagePixels`.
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

// Writes ID.png and ID.icns in model::printerIconFolder() (creating it).
// When neither the full icon set nor a single 512 px member can be written,
// ID.icns is deleted. A printer whose id is no plain file name gets none.
void writePrinterIconFiles(const PrinterSettings& printer);
// Writes an ICNS: the full set, else a single 512 px member; false (and no
// file at `path`) when neither can be written.
bool writePrinterIconICNS(const PrinterSettings& printer, const std::filesystem::path& path);

// The app's writer of icon files for applying a printer's changes
// (ChangeServices::icons): writePrinterIconFiles for each printer.
PrinterIconWriter& printerIconFileWriter();

} // namespace brevanto::utility
