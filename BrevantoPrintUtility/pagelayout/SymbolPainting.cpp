/*
 * Looks up a symbol's glyph, tints it once and paints the kept image centred in a box. Icons take
 * the same path, with a transparent pixmap as the target. The kept images are shared by both
 * without a lock, so calls belong on one thread.
 */
#include "BrevantoPrintUtility/pagelayout/SymbolPainting.h"

#include <QHash>
#include <QPixmap>

#include <cmath>

#include "BrevantoPrintUtility/icons/SymbolCatalogue.h"

namespace brevanto::utility {

namespace {

// Black glyphs tinted: the glyph's alpha with the colour.
const QImage& tinted(const QString& name, int size, const QColor& colour) {
    static QHash<QString, QImage> cache;
    // The colour's alpha is part of the key, so two opacities of one colour get separate images.
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + colour.name(QColor::HexArgb);
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    QImage image;
    if (auto glyph = systemSymbolImage(name, size)) {
        image = glyph->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), colour);
    }
    // A symbol that isn't found is kept as a null image, which the caller skips. The reference
    // points into the hash, so use it before the next insertion.
    return *cache.insert(key, image);
}

} // namespace

void drawSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& colour) {
    const int size = std::max(4, static_cast<int>(std::lround(std::min(box.width(), box.height()))));
    const QImage& image = tinted(name, size, colour);
    if (image.isNull()) return;
    QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                             fitted.width(), fitted.height()),
                      image);
}

QIcon symbolIcon(const QString& name, const QColor& colour, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        drawSymbol(p, name, QRectF(0, 0, size * 2, size * 2), colour);
    }
    // Set only after painting, so the drawing above counts in pixels: size 16 fills 32 × 32 of
    // them and then shows as 16 points.
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

} // namespace brevanto::utility
