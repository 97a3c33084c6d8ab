#pragma once
// Draws a sidebar row: the printer's 30-point icon, its name, and under it a
// 7-point dot in the status colour beside the status text. Names are drawn
// as plain text.
#include <QStyledItemDelegate>

namespace brevanto::utility {

class PrinterRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace brevanto::utility
