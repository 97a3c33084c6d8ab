/*
 * Breaks items into lines by their wished-for widths and reports the height this takes. One
 * routine, place, both measures and positions, so heightForWidth and setGeometry cannot disagree
 * on where lines break. Empty items, such as hidden widgets, take neither room nor a gap. FlowRow
 * wraps the layout in a widget and asks for a new layout pass when a width change alters the
 * height.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/FlowLayout.h"

#include <QResizeEvent>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace brevanto::utility {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

// The layout owns the item from here on; the destructor deletes what takeAt has not handed out.
void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

// Out of range must give null, since Qt walks a layout's items until it meets one.
QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// A spacing of 0 or more serves both directions. Otherwise the style's gap between two push
// buttons counts, then its general layout spacing if that is negative; without a style to ask, it
// is 6.
int FlowLayout::gap(Qt::Orientation orientation) const {
    if (spacing() >= 0) return spacing();
    const QWidget* owner = parentWidget();
    QStyle* style = owner ? owner->style() : nullptr;
    if (!style) return 6;
    const int between = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation, nullptr, owner);
    return between >= 0 ? between
                        : style->pixelMetric(orientation == Qt::Horizontal ? QStyle::PM_LayoutHorizontalSpacing
                                                                           : QStyle::PM_LayoutVerticalSpacing,
                                             nullptr, owner);
}

int FlowLayout::heightForWidth(int width) const {
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    QSize least;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) least = least.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return least + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    int width = 0, height = 0, shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    // The width is that of everything on one line: items of 80, 60 and 40 with a gap of 8 need 180
    // + 16 = 196, plus margins.
    return {width + std::max(0, shown - 1) * gap(Qt::Horizontal) + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const {
    const QRect room = rect.marginsRemoved(contentsMargins());
    const int across = gap(Qt::Horizontal), down = gap(Qt::Vertical);
    // The items of each line, each item at its wished-for size where the
    // line has room for it, at most the line's width.
    std::vector<std::vector<QLayoutItem*>> lines(1);
    int x = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const int width = std::min(item->sizeHint().width(), room.width());
        // With room for 200 and a gap of 8, widths 90 and 90 reach 188, and a further 50 would
        // reach 246, so it starts a new line. The check for an empty line keeps an item as wide as
        // the room from leaving a blank line before it.
        if (!lines.back().empty() && x + across + width > room.width()) {
            lines.emplace_back();
            x = 0;
        }
        x += (lines.back().empty() ? 0 : across) + width;
        lines.back().push_back(item);
    }
    int y = room.top();
    // The last line is empty only if no item is shown; the height is then 0, without margins.
    if (lines.back().empty()) return 0;
    for (const auto& line : lines) {
        if (line.empty()) continue;
        int height = 0;
        for (QLayoutItem* item : line) height = std::max(height, item->sizeHint().height());
        // The leading items from the left; the trailing ones after them at
        // the line's far end.
        int lead = room.left(), trailing = 0;
        for (QLayoutItem* item : line)
            if (item->alignment() & (Qt::AlignRight | Qt::AlignTrailing))
                trailing += std::min(item->sizeHint().width(), room.width()) + across;
        // The sum holds one gap too many, taken off here. QRect's right() is one short of the
        // edge, hence the + 1: in a room of 200 from 0, a single trailing item of 50 starts at
        // 150.
        int tail = room.right() + 1 - std::max(0, trailing - across);
        for (QLayoutItem* item : line) {
            const int width = std::min(item->sizeHint().width(), room.width());
            const bool atEnd = item->alignment() & (Qt::AlignRight | Qt::AlignTrailing);
            int& at = atEnd ? tail : lead;
            if (apply) {
                const int h = item->sizeHint().height();
                // Positions are worked out left to right and mirrored here for right-to-left
                // layouts. A lower item is centred in its line: 22 high in a line of 30 sits 4
                // down.
                item->setGeometry(QStyle::visualRect(parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight,
                                                     rect, QRect(at, y + (height - h) / 2, width, h)));
            }
            at += width + across;
        }
        y += height + down;
    }
    // Drops the gap added after the last line: two lines of 30 with a gap of 8 leave y at 76 and
    // give 68, plus margins.
    return y - down - room.top() + contentsMargins().top() + contentsMargins().bottom();
}

FlowRow::FlowRow(int spacing, QWidget* parent) : QWidget(parent), flow_(new FlowLayout(this, spacing)) {}

QSize FlowRow::sizeHint() const {
    const QSize oneLine = flow_->sizeHint();
    // Before the first resize the width is only a new widget's default, so the height of one line
    // is given.
    return {oneLine.width(), width() > 0 && testAttribute(Qt::WA_Resized) ? flow_->heightForWidth(width()) : oneLine.height()};
}

void FlowRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // More or fewer lines at the new width: the column asks again.
    const int height = flow_->heightForWidth(width());
    // Only a changed height asks for a new layout pass, as asking on every resize would repeat
    // passes for nothing. The initial -1 makes the first resize count as a change.
    if (height != linesHeight_) {
        linesHeight_ = height;
        updateGeometry();
    }
}

} // namespace brevanto::utility
