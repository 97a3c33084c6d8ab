/*
 * Arranges child widgets in rows, starting a new row when the next item would pass the width. One
 * walk over the items both measures and moves them: the size hints run it without applying, while
 * a resize or a layout request runs it to set geometries. Hidden items take no space. Row height
 * is that of the tallest item so far, so the total height follows from the width.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/WrappingRow.h"

#include <QEvent>

#include <algorithm>

namespace brevanto::utility {

namespace {
constexpr int gap = 6;
} // namespace

WrappingRow::WrappingRow(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingRow::addWidget(QWidget* widget) {
    widget->setParent(this);
    items_.push_back(widget);
    if (isVisible()) widget->show();
    updateGeometry();
}

int WrappingRow::place(int width, bool apply) const {
    const bool leftToRight = layoutDirection() == Qt::LeftToRight;
    int x = 0, y = 0, rowHeight = 0;
    for (QWidget* w : items_) {
        if (w->isHidden()) continue;
        const QSize s = w->sizeHint().expandedTo(w->minimumSizeHint());
        // An item wider than the whole row stays at x = 0 without an empty row above it. At width
        // 100, items 60 and 40 wide part, since 66 + 40 passes 100.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        // Right to left, x counts from the right edge.
        if (apply) w->setGeometry(leftToRight ? x : width - x - s.width(), y, s.width(), s.height());
        x += s.width() + gap;
        rowHeight = std::max(rowHeight, s.height());
    }
    return y + rowHeight;
}

int WrappingRow::heightForWidth(int width) const { return place(width, false); }

QSize WrappingRow::sizeHint() const {
    int width = 0;
    for (QWidget* w : items_)
        if (!w->isHidden()) width += w->sizeHint().width() + (width > 0 ? gap : 0);
    return {width, place(width, false)};
}

QSize WrappingRow::minimumSizeHint() const {
    int widest = 0;
    for (QWidget* w : items_)
        if (!w->isHidden()) widest = std::max(widest, w->sizeHint().width());
    return {widest, place(widest, false)};
}

void WrappingRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(width(), true);
}

bool WrappingRow::event(QEvent* event) {
    // An item's new size (a language's longer title) places the row again.
    if (event->type() == QEvent::LayoutRequest) {
        place(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

} // namespace brevanto::utility
