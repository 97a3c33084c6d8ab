#pragma once
// A cell of the symbol picker's grid: the glyph at 22 points in a 44-point
// rounded square, tinted in the text colour, highlighted when its reference
// is the one chosen. Glyph images are made once per reference and kept.
#include <QCache>
#include <QImage>
#include <QStyledItemDelegate>

#include <functional>

namespace brevanto::utility {

class SymbolGlyphDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `selection` gives the reference to highlight.
    SymbolGlyphDelegate(std::function<QString()> selection, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The glyph image drawn for a reference (null when nothing draws it).
    QImage glyph(const QString& stored) const;

    static constexpr int cellEdge = 44;
    static constexpr int gridEdge = 52;
    static constexpr double glyphSize = 22;

private:
    QImage tintedGlyph(const QString& stored, const QColor& colour) const;

    std::function<QString()> selection_;
    mutable QCache<QString, QImage> glyphs_{4096};
    mutable QCache<QString, QImage> tinted_{4096};
};

} // namespace brevanto::utility
