/*
 * Draws a printer's icon into a premultiplied image and turns it into PNG and ICNS bytes and
 * files. Custom image bytes are decoded according to their content and kept with halved copies
 * behind a mutex; without a usable picture the stored symbol is looked up instead. The renderer
 * lays background, shadow and tinted glyph over each other, or draws the picture alone when it is
 * no template. The encoders render anew for each size, and the file functions fall back to a
 * single member when the full set fails.
 */
#include "BrevantoPrintUtility/icons/PrinterIcon.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "BrevantoPrintUtility/icons/IcnsWriter.h"
#include "BrevantoPrintUtility/icons/SymbolPickerCatalogue.h"
#include "BrevantoPrintUtility/model/PrinterIconWriter.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "platform/files/Files.h"
#include "platform/graphics/HEIFImage.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/Render.h"
#include "shared-model/PrinterIconFiles.h"

namespace brevanto::utility {

namespace fs = std::filesystem;

namespace {

// The factors are shares of the icon's edge, so these parts grow with it; smallestScale is a
// percentage and smallestSymbol is in pixels.
constexpr double cornerRadiusFactor = 0.22;
constexpr double symbolBoxFactor = 0.68;
constexpr qint64 smallestScale = 10;
constexpr double smallestSymbol = 8;
constexpr double shadowOpacity = 0.35;
constexpr double shadowBlurFactor = 0.04;
constexpr double shadowDropFactor = 0.02;
// The edge an SVG is drawn at: vector images have no size of their own worth
// keeping, and the largest icon member is 1024 px.
constexpr int svgEdge = 1024;

QColor colourOf(const ColorComponents& c) {
    return QColor::fromRgbF(std::clamp(c.red, 0.f, 1.f), std::clamp(c.green, 0.f, 1.f), std::clamp(c.blue, 0.f, 1.f), 1.f);
}

// Three box-blur passes over the alpha of a black image approximate a
// Gaussian of sigma `radius` / 2, as a shadow's blur radius is meant.
void blurAlpha(QImage& image, double radius) {
    // Three box passes of width w have the variance 3 * (w² - 1) / 12, so w = sqrt(4 * sigma² + 1)
    // gives the wanted sigma. A 512 px icon has radius 20.48, sigma 10.24 and box 21; a 16 px icon
    // has sigma 0.32 and keeps its shadow unblurred.
    const double sigma = radius / 2;
    if (sigma < 0.5) return;
    const int box = std::max(1, int(std::lround(std::sqrt(4 * sigma * sigma + 1))));
    // The window is 2 * half + 1 wide, so an even box grows by one: 2 becomes 3.
    const int half = box / 2;
    const int w = image.width();
    const int h = image.height();
    std::vector<int> a(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) a[std::size_t(y) * w + x] = qAlpha(line[x]);
    }
    std::vector<int> tmp(a.size());
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> int& {
                return horizontal ? a[std::size_t(l) * w + i] : a[std::size_t(i) * w + l];
            };
            // The sum slides along the line, losing one sample and gaining one per step, so the
            // cost does not grow with the radius. Samples beyond the ends count as 0 while the
            // divisor stays the full width, which lets the alpha fade out there.
            long sum = 0;
            for (int i = -half; i <= half; ++i) sum += (i >= 0 && i < n) ? at(i) : 0;
            for (int i = 0; i < n; ++i) {
                const std::size_t out = horizontal ? std::size_t(l) * w + i : std::size_t(i) * w + l;
                // Results go to a second buffer because the sum still has to subtract the
                // unblurred samples when they leave the window.
                tmp[out] = int(sum / (2 * half + 1));
                const int leaving = i - half;
                const int entering = i + half + 1;
                if (leaving >= 0) sum -= at(leaving);
                if (entering < n) sum += at(entering);
            }
        }
        a.swap(tmp);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Premultiplied black has colour 0 at every alpha, so the pixel stays valid whatever alpha
        // is written.
        for (int x = 0; x < w; ++x) line[x] = qRgba(0, 0, 0, a[std::size_t(y) * w + x]);
    }
}

std::optional<QByteArray> encodePNG(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty()) return std::nullopt;
    return bytes;
}

std::string_view view(const QByteArray& b) {
    // The view borrows the array's bytes: the array must outlive it and stay unchanged.
    return {b.constData(), std::size_t(b.size())};
}

std::optional<QImage> qImageOf(const graphics::Image& image) {
    if (image.empty() || image.format != graphics::PixelFormat::BGRA8Premultiplied) return std::nullopt;
    // ARGB32 is stored B, G, R, A on this little-endian machine.
    QImage out(image.width, image.height, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return std::nullopt;
    // Copied row by row, so the two images need not have the same stride.
    for (int y = 0; y < image.height; ++y) std::memcpy(out.scanLine(y), image.row(y), std::size_t(image.width) * 4);
    return out;
}

// A PDF's header may follow up to 1024 bytes of other matter.
bool isPDF(const QByteArray& bytes) {
    return bytes.left(1024).contains("%PDF-");
}

// The first page as a picture without paper, its longer edge at the size an
// SVG is drawn at.
std::optional<QImage> firstPDFPage(const QByteArray& bytes) {
    auto document = pdf::Document::open(view(bytes));
    if (!document || document->pageCount() < 1) return std::nullopt;
    const auto page = document->pageSize(0);
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!page || !(page->width > 0) || !(page->height > 0)) return std::nullopt;
    pdf::RenderOptions options;
    // At 72 points to the inch, a page of 595 x 842 points gets 72 * 1024 / 842 = 87.6 dpi, which
    // makes its longer edge 1024 px.
    options.dpiX = options.dpiY = 72.0 * svgEdge / std::max(page->width, page->height);
    options.format = graphics::PixelFormat::BGRA8Premultiplied;
    options.background = pdf::Background::transparent;
    options.maxPixels = maxIconImagePixels;
    auto rendered = pdf::renderPage(*document, 0, options);
    return rendered ? qImageOf(*rendered) : std::nullopt;
}

// The picture decoded for the last render, with copies halved in size as
// smaller icons need them: the editor draws the preview again for every
// step of a slider, and a phone's photo takes far longer to decode, tint
// and scale down than a frame lasts.
std::optional<QImage> iconPicture(const QByteArray& bytes, double drawnEdge) {
    static std::mutex mutex;
    static QByteArray lastBytes;
    static std::vector<QImage> levels; // levels[0] as decoded, each next half as large
    std::lock_guard lock(mutex);
    if (bytes.isEmpty() || lastBytes.isEmpty() || bytes != lastBytes) {
        levels.clear();
        if (auto decoded = decodeIconImage(bytes)) levels.push_back(std::move(*decoded));
        // The bytes are remembered even when decoding failed: `levels` then stays empty, and the
        // same broken image is not decoded again at the next redraw.
        lastBytes = bytes;
    }
    if (levels.empty()) return std::nullopt;
    // The smallest copy still at least twice the drawn size keeps the
    // smooth scaling's quality.
    std::size_t i = 0;
    for (;;) {
        const QImage& level = levels[i];
        const int longEdge = std::max(level.width(), level.height());
        // A 4000 x 3000 picture drawn at 512 px moves on to 2000 x 1500, as 2000 is not below
        // 1024, and stops there, as 1000 is. The second test ends the halving before a side would
        // reach 0.
        if (longEdge / 2 < 2 * drawnEdge || std::min(level.width(), level.height()) < 2) break;
        if (i + 1 == levels.size()) {
            // The scaled copy is complete before push_back may move the vector's storage; after
            // that `level` must not be used.
            levels.push_back(level.scaled(level.width() / 2, level.height() / 2, Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation));
        }
        ++i;
    }
    return levels[i];
}

} // namespace

int maxIconScale(const QString& style) {
    return style == QLatin1String("plain") ? 100 : 148;
}

std::optional<QImage> decodeIconImage(const QByteArray& bytes) {
    if (bytes.isEmpty()) return std::nullopt;
    if (graphics::isHEIF(view(bytes))) {
        auto heif = graphics::decodeHEIF(view(bytes), maxIconImagePixels);
        return heif ? qImageOf(*heif) : std::nullopt;
    }
    if (isPDF(bytes)) return firstPDFPage(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    // Applies the orientation stored in a photo, so that it is drawn upright.
    reader.setAutoTransform(true);
    // Qt's own ceiling on one image's allocation, as a second fence behind
    // the pixel count read from the header.
    QImageReader::setAllocationLimit(int(maxIconImagePixels * 4 / (1024 * 1024)));
    // The size comes from the header without decoding the pixels. A format that cannot tell it
    // gives an invalid size, and the check after reading then applies the pixel limit.
    const QSize announced = reader.size();
    if (announced.isValid()) {
        if (qint64(announced.width()) * announced.height() > maxIconImagePixels) return std::nullopt;
        if (reader.format() == "svg" || reader.format() == "svgz") {
            reader.setScaledSize(announced.scaled(svgEdge, svgEdge, Qt::KeepAspectRatio));
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    if (qint64(image.width()) * image.height() > maxIconImagePixels) return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage tintedImage(const QColor& colour, const QImage& image) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (copy.isNull()) return image;
    QPainter p(&copy);
    // SourceAtop paints only where the copy has coverage and keeps its alpha; an opaque colour
    // thus replaces the old one entirely.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(copy.rect(), colour);
    return copy;
}

void drawAspectFit(QPainter& painter, const QImage& image, const QRectF& rect) {
    if (image.width() <= 0 || image.height() <= 0) return;
    // The smaller ratio wins so that both sides fit: 200 x 100 in a 100 x 100 box gives 0.5, drawn
    // 100 x 50 with 25 free above and below.
    const double factor = std::min(rect.height() / image.height(), rect.width() / image.width());
    const QSizeF drawn(image.width() * factor, image.height() * factor);
    QRectF target(QPointF(), drawn);
    target.moveCenter(rect.center());
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

QImage renderPrinterIcon(const PrinterSettings& printer, double size) {
    const double S = std::max(size, 0.0);
    // A fractional size is rounded up, so 15.5 gets 16 pixels. A size of 0 or less yields one
    // transparent pixel instead of a null image, which could not be encoded.
    const int edge = int(std::ceil(S));
    QImage icon(std::max(edge, 1), std::max(edge, 1), QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    if (edge <= 0) return icon;
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);

    // Empty both without a custom image and when its bytes cannot be decoded; either way the
    // symbol is drawn below.
    const auto custom = printer.iconImage() ? iconPicture(*printer.iconImage(), S) : std::nullopt;
    if (custom && !printer.iconImageTemplate()) {
        drawAspectFit(p, *custom, QRectF(0, 0, S, S));
        return icon;
    }

    double box = S;
    if (printer.iconStyle() != QLatin1String("plain")) {
        QPainterPath shape;
        if (printer.iconStyle() == QLatin1String("circle")) {
            shape.addEllipse(QRectF(0, 0, S, S));
        } else {
            shape.addRoundedRect(QRectF(0, 0, S, S), cornerRadiusFactor * S, cornerRadiusFactor * S);
        }
        const QColor background = colourOf(printer.iconBackgroundColor());
        if (printer.iconGradient()) {
            QLinearGradient gradient(QPointF(0, 0), QPointF(0, S));
            gradient.setColorAt(0, background);
            gradient.setColorAt(1, colourOf(printer.iconGradientColor()));
            p.fillPath(shape, gradient);
        } else {
            p.fillPath(shape, background);
        }
        box = symbolBoxFactor * S;
    }

    // At 512 px with a background the box is 348.16: scale 100 gives that size, and 148 gives
    // 515.28, limited to 512. The lower bound comes last and therefore wins: scale 10 at 16 px
    // gives 1.09, raised to 8.
    double G = double(std::max(printer.iconScale(), smallestScale)) * box / 100;
    G = std::min(G, S);
    G = std::max(G, smallestSymbol);

    // The picture is asked for again at the glyph's size, which may pick a smaller copy from the
    // cached levels.
    std::optional<QImage> glyph =
        custom ? iconPicture(*printer.iconImage(), G) : storedSymbolImage(printer.iconSymbol(), G, true);
    if (!glyph) return icon;
    const QImage tinted = tintedImage(colourOf(printer.iconColor()), *glyph);
    const QRectF target(S / 2 - G / 2, S / 2 - G / 2, G, G);

    if (printer.iconShadow()) {
        const double blur = shadowBlurFactor * S;
        // The margin keeps the blur from being cut off at the icon's edge. At 512 px it is 41, so
        // the shadow image is 594 px wide; the glyph is shifted by it here and back when the
        // shadow is drawn, 10.24 px lower.
        const int pad = int(std::ceil(blur * 2));
        QImage shadow(icon.size() + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            // This painter must end before blurAlpha works on the pixels directly, hence the scope
            // of its own.
            QPainter sp(&shadow);
            sp.setRenderHint(QPainter::Antialiasing);
            drawAspectFit(sp, tintedImage(QColor(0, 0, 0), tinted), target.translated(pad, pad));
        }
        blurAlpha(shadow, blur);
        p.save();
        p.setOpacity(shadowOpacity);
        p.drawImage(QPointF(-pad, -pad + shadowDropFactor * S), shadow);
        p.restore();
    }
    drawAspectFit(p, tinted, target);
    return icon;
}

std::optional<QByteArray> printerIconPNGData(const PrinterSettings& printer, double size) {
    return encodePNG(renderPrinterIcon(printer, size));
}

std::optional<QByteArray> printerIconICNSData(const PrinterSettings& printer) {
    QList<std::pair<QByteArray, QByteArray>> members;
    for (const auto& m : iconSetMembers()) {
        // Each member is drawn at its own pixel size instead of being scaled from a larger one,
        // and a single failure gives up the set.
        auto png = printerIconPNGData(printer, m.pixels);
        if (!png) return std::nullopt;
        members.push_back({QByteArray(m.type), *png});
    }
    return makeIcns(members);
}

bool writePrinterIconICNS(const PrinterSettings& printer, const fs::path& path) {
    // The fallback below serves both cases, a set that cannot be built and one that cannot be
    // written.
    if (auto full = printerIconICNSData(printer); full && files::atomicWrite(path, view(*full))) return true;
    // A single 512 px image, as a set that cannot be made still leaves the
    // queue an icon.
    if (auto png = printerIconPNGData(printer, 512)) {
        if (auto single = makeIcns({{QByteArray("ic09"), *png}}); single && files::atomicWrite(path, view(*single))) {
            return true;
        }
    }
    std::error_code ec;
    // With the error code the removal does not throw, and a file that is already absent is no
    // error.
    fs::remove(path, ec); // no stale or broken file stays
    return false;
}

void writePrinterIconFiles(const PrinterSettings& printer) {
    const fs::path folder = model::printerIconFolder();
    const auto id = model::iconFileBase(printer.id().toStdString());
    if (!id) return;
    (void)files::createDirectories(folder);
    // A failed PNG does not keep the ICNS from being written.
    if (auto png = printerIconPNGData(printer, 512)) (void)files::atomicWrite(folder / (*id + ".png"), view(*png));
    writePrinterIconICNS(printer, folder / (*id + ".icns"));
}

namespace {

class PrinterIconFileWriter final : public PrinterIconWriter {
public:
    void writeIconFiles(const PrinterSettings& printer) override { writePrinterIconFiles(printer); }
};

} // namespace

PrinterIconWriter& printerIconFileWriter() {
    // The writer has no state, and the reference stays valid until the program's statics are
    // destroyed.
    static PrinterIconFileWriter writer;
    return writer;
}

} // namespace brevanto::utility
