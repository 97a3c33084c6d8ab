/*
 * Turns files into images for the editors and copies chosen watermarks into their folder. Reads go
 * through one bounded reader; a "pdf" extension then selects the PDF renderer, and for other files
 * the leading bytes decide between the HEIF decoder and Qt's readers. Failure comes back as a null
 * image or an empty optional.
 */
#include "BrevantoPrintUtility/actions/PageImage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QUuid>

#include <cstring>
#include <system_error>

#include "platform/files/Files.h"
#include "platform/graphics/HEIFImage.h"
#include "platform/graphics/ImageFile.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/Render.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

namespace {

// A sample page is drawn at twice its point size, as on a high-density screen.
constexpr double pageScale = 2;

QImage fromBGRA(const graphics::Image& p) {
    QImage image(p.width, p.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    // Copied row by row because the two images may pad their rows differently.
    for (int y = 0; y < p.height; ++y)
        std::memcpy(image.scanLine(y), p.row(y), static_cast<std::size_t>(p.width) * 4);
    return image;
}

// The bytes of a picture or sample page the user chose or the watermarks
// folder holds: only a regular file (a link is followed to one), never a
// FIFO or device, which would hold up the window, and within the bound.
std::optional<std::string> pictureBytes(const QString& path) {
    auto bytes = files::readRegularFileFollowingLinks(path.toStdString(), graphics::maxImageFileBytes);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// `points` is written as soon as the page size is known, even if no image follows, so callers have
// to test the image.
QImage firstPDFPage(const QString& path, QSizeF* points) {
    const auto bytes = pictureBytes(path);
    if (!bytes) return {};
    // The document gets a view of `bytes`, which is declared first and so outlives it.
    auto document = pdf::Document::open(std::string_view(*bytes));
    if (!document || document->pageCount() < 1) return {};
    auto size = document->pageSize(0);
    if (!size) return {};
    *points = QSizeF(size->width, size->height);
    pdf::RenderOptions options;
    // 72 dpi is one pixel per point. A page of 595 by 842 points becomes 1190 by 1684 pixels, and
    // the pixel ratio of 2 set below brings it back to its point size.
    options.dpiX = options.dpiY = 72 * pageScale;
    options.format = graphics::PixelFormat::BGRA8Premultiplied;
    if (auto rendered = pdf::renderPage(*document, 0, options)) {
        QImage image = fromBGRA(*rendered).convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(pageScale);
        return image;
    }
    // A page too large to draw still has its size: a blank page stands in.
    const auto px = pdf::pixelSize(*size, 72, 72);
    // The blank page is made at one pixel per point and keeps the ratio 1. If even that is over
    // the limit, there is no image.
    if (!pdf::fitsPixelLimit(px)) return {};
    QImage blank(px.width, px.height, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
}

bool isPDFPath(const QString& path) { return QFileInfo(path).suffix().toLower() == QLatin1String("pdf"); }

} // namespace

QImage readPicture(const QString& path) {
    if (isPDFPath(path)) {
        QSizeF points;
        return firstPDFPage(path, &points);
    }
    const auto bytes = pictureBytes(path);
    if (!bytes) return {};
    // Only the leading bytes are examined; a file shorter than 64 bytes simply gives a shorter
    // view.
    if (graphics::isHEIF(std::string_view(*bytes).substr(0, 64))) {
        auto decoded = graphics::decodeHEIF(*bytes, pdf::maxPagePixels);
        return decoded ? fromBGRA(*decoded) : QImage();
    }
    // The array refers to `bytes` without copying, so `bytes` has to outlive the buffer and the
    // reader.
    QByteArray data = QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size()));
    QBuffer file(&data);
    file.open(QIODevice::ReadOnly);
    QImageReader reader(&file);
    // Applies the orientation stored in the file, so a photo taken sideways comes out upright.
    reader.setAutoTransform(true);
    return reader.read();
}

std::optional<LoadedPage> loadPageImage(const QString& path) {
    LoadedPage page;
    if (isPDFPath(path)) {
        page.image = firstPDFPage(path, &page.points);
    } else {
        page.image = readPicture(path);
        page.points = QSizeF(page.image.size());
    }
    if (page.image.isNull()) return std::nullopt;
    return page;
}

std::filesystem::path watermarkFolder() { return model::ConfigStore::shared().directory() / "watermarks"; }

QImage loadWatermarkImage(const QString& name, const std::filesystem::path& folder) {
    const std::string plain = name.toStdString();
    // Checked before the path is joined, since joining an absolute path would replace the folder
    // altogether.
    if (!model::ConfigStore::isPlainFileName(plain)) return {};
    return readPicture(QString::fromStdString((folder / plain).string()));
}

QString importedWatermarkName(const QString& chosenPath) {
    const QString name = QFileInfo(chosenPath).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // "logo.JPG" keeps "JPG", while "logo", "logo." and ".logo" all get "png".
    const QString extension = dot > 0 && dot + 1 < name.size() ? name.mid(dot + 1) : QStringLiteral("png");
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + extension;
}

std::optional<QString> importWatermark(const QString& chosenPath, const std::filesystem::path& folder) {
    std::error_code ignored;
    // An error needs no handling here: without the folder, creating the file below fails and
    // reports it.
    std::filesystem::create_directories(folder, ignored);
    const QString name = importedWatermarkName(chosenPath);
    const auto bytes = pictureBytes(chosenPath);
    // The bytes are stored as they are and not decoded, so a name does not mean that the picture
    // can be read.
    if (!bytes || !files::createNewFile(folder / name.toStdString(), *bytes)) return std::nullopt;
    return name;
}

} // namespace brevanto::utility
