#pragma once
// The pictures the print-action editors draw on: a sample page (the first
// page of a PDF, drawn at twice its point size on white, or an image file)
// and the watermark images kept in the configuration's "watermarks" folder.
#include <QImage>
#include <QSizeF>
#include <QString>

#include <filesystem>
#include <optional>

namespace brevanto::utility {

struct LoadedPage {
    QImage image;  // device pixel ratio 2 for a PDF page, 1 for an image
    QSizeF points; // the space the watermark rectangle is measured in
};

// The file's extension, lower-cased, decides: "pdf" opens it as a PDF (none
// when it does not open or has no page); anything else is read as an image
// (PNG, JPEG, GIF, BMP, TIFF, HEIC), whose pixels count as points.
std::optional<LoadedPage> loadPageImage(const QString& path);

// A picture file as an image: Qt's readers, HEIF through libheif, a PDF's
// first page. Null when it cannot be read.
QImage readPicture(const QString& path);

// The configuration's "watermarks" folder.
std::filesystem::path watermarkFolder();
// The image named `name` in `folder`; null for an empty name, a name that is
// not one plain file name (so nothing outside the folder is opened), or a
// file that cannot be read.
QImage loadWatermarkImage(const QString& name, const std::filesystem::path& folder = watermarkFolder());

// The file name an imported watermark gets: a new upper-case UUID, ".", and
// the chosen file's extension as spelled ("png" when it has none).
QString importedWatermarkName(const QString& chosenPath);
// Copies the chosen file into the folder (made first, with its parents) under
// a new name; the name, or none when the copy fails.
std::optional<QString> importWatermark(const QString& chosenPath, const std::filesystem::path& folder = watermarkFolder());

} // namespace brevanto::utility
