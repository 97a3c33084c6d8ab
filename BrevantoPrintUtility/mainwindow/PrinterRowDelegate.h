#pragma once
// Draws a sidebar row: the printer's 30-point icon, its name, and under it a
// 7-point dot in the status colour beside the status text. Names are drawn
// as plain text.
#include <QStyledItemDelegate>

namespace brevanto::utility {

class PrinterSettings;

class PrinterRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // `printer`'s rendered icon as the row draws it on `background`: a
    // symbol with no tile behind it, in a colour that would vanish there (the
    // default black printer on the dark sidebar), takes the row's `text`
    // colour; a picture of its own colours and a tiled icon stay as they are.
    static QImage iconOnRow(const QImage& icon, const PrinterSettings& printer, const QColor& background,
                            const QColor& text);
};

} // namespace brevanto::utility
