/*
 * Draws one cell of the symbol grid from the reference the model gives under StoredRole. paint()
 * asks tintedGlyph() for the image, which falls back on glyph() for the untinted one, so two
 * caches stand in a row: by reference, then by reference and colour. The selection callback is
 * asked at each paint, so no copy of the choice is held here.
 */
#include "BrevantoPrintUtility/icons/sheets/SymbolGlyphDelegate.h"

#include <QPainter>
#include <QPainterPath>

#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/icons/SymbolPickerCatalogue.h"
#include "BrevantoPrintUtility/icons/sheets/SymbolPickerModel.h"

namespace brevanto::utility {

// paint() calls the callback without a check, so it must not be empty.
SymbolGlyphDelegate::SymbolGlyphDelegate(std::function<QString()> selection, QObject* parent)
    : QStyledItemDelegate(parent), selection_(std::move(selection)) {}

QImage SymbolGlyphDelegate::glyph(const QString& stored) const {
    if (const QImage* kept = glyphs_.object(stored)) return *kept;
    // A reference that nothing draws is kept as a null image, so the failed lookup is not repeated
    // while the entry stays cached.
    auto* image = new QImage(storedSymbolImage(stored, glyphSize, false).value_or(QImage()));
    // Copied before insert(), which hands the image to the cache and lets it delete it; the copy
    // shares the pixels.
    const QImage out = *image;
    glyphs_.insert(stored, image);
    return out;
}

// An opaque black glyph has a key such as "printer.fill|ff000000", so a new palette colour makes
// new entries beside the old ones.
QImage SymbolGlyphDelegate::tintedGlyph(const QString& stored, const QColor& colour) const {
    // Hover, scrolling and selection repaint every visible cell: each glyph is
    // tinted once per text colour, not on every paint.
    const QString key = stored + u'|' + QString::number(colour.rgba(), 16);
    if (const QImage* kept = tinted_.object(key)) return *kept;
    const QImage plain = glyph(stored);
    auto* image = new QImage(plain.isNull() ? QImage() : tintedImage(colour, plain));
    const QImage out = *image;
    tinted_.insert(key, image);
    return out;
}

void SymbolGlyphDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString stored = index.data(SymbolCatalogueModel::StoredRole).toString();
    QRectF cell(0, 0, cellEdge, cellEdge);
    // In a 52-pixel square this leaves 4 on each side, enough for the half of the focus ring's 1.5
    // width that falls outside the edge.
    cell.moveCenter(QRectF(option.rect).center());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(cell, 8, 8);
    const bool chosen = stored == selection_();
    QColor fill = chosen ? option.palette.color(QPalette::Highlight) : QColor(Qt::gray);
    fill.setAlphaF(chosen ? 0.25f : 0.12f);
    painter->fillPath(shape, fill);
    if (option.state & QStyle::State_HasFocus) {
        QColor ring = option.palette.color(QPalette::Highlight);
        painter->setPen(QPen(ring, 1.5));
        painter->drawPath(shape);
    }
    const QImage image = tintedGlyph(stored, option.palette.color(QPalette::Text));
    if (!image.isNull()) {
        QRectF box(0, 0, glyphSize, glyphSize);
        box.moveCenter(cell.center());
        drawAspectFit(*painter, image, box);
    }
    painter->restore();
}

QSize SymbolGlyphDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {gridEdge, gridEdge};
}

} // namespace brevanto::utility
