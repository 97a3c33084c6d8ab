#include "BrevantoPrintUtility/actions/PageImage.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUuid>

#include <cstring>
#include <system_error>

#include "platform/graphics/HEIFImage.h"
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
    for (int y = 0; y < p.height; ++y)
        std::memcpy(image.scanLine(y), p.row(y), static_cast<std::size_t>(p.width) * 4);
    return image;
}

QImage firstPDFPage(const QString& path, QSizeF* points) {
    auto document = pdf::Document::openFile(std::filesystem::path(path.toStdString()));
    if (!document || document->pageCount() < 1) return {};
    auto size = document->pageSize(0);
    if (!size) return {};
    *points = QSizeF(size->width, size->height);
    pdf::RenderOptions options;
    options.dpiX = options.dpiY = 72 * pageScale;
    options.format = graphics::PixelFormat::BGRA8Premultiplied;
    if (auto rendered = pdf::renderPage(*document, 0, options)) {
        QImage image = fromBGRA(*rendered).convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(pageScale);
        return image;
    }
    // A page too large to draw still has its size: a blank page stands in.
    const auto px = pdf::pixelSize(*size, 72, 72);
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = file.peek(64);
    if (graphics::isHEIF(std::string_view(head.constData(), static_cast<std::size_t>(head.size())))) {
        const QByteArray bytes = file.readAll();
        auto decoded = graphics::decodeHEIF(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                            pdf::maxPagePixels);
        return decoded ? fromBGRA(*decoded) : QImage();
    }
    QImageReader reader(&file);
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
    if (!model::ConfigStore::isPlainFileName(plain)) return {};
    return readPicture(QString::fromStdString((folder / plain).string()));
}

QString importedWatermarkName(const QString& chosenPath) {
    const QString name = QFileInfo(chosenPath).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 && dot + 1 < name.size() ? name.mid(dot + 1) : QStringLiteral("png");
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + extension;
}

std::optional<QString> importWatermark(const QString& chosenPath, const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const QString name = importedWatermarkName(chosenPath);
    if (!QFile::copy(chosenPath, QString::fromStdString((folder / name.toStdString()).string()))) return std::nullopt;
    return name;
}

} // namespace brevanto::utility
