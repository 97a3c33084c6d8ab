/*
 * Switches one box layout between a row and a column. On each resize the width is compared with a
 * threshold, either the one given or the sum of the parts' wished-for widths, unless a caller has
 * taken over through setStacked. Spacers and empty items, such as hidden widgets, count neither as
 * parts nor towards the spacing.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/SideBySide.h"

#include <QResizeEvent>
#include <QStyle>

#include <algorithm>

namespace brevanto::utility {

SideBySide::SideBySide(QWidget* parent) : QWidget(parent), row_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    // The least size is this widget's own (the widest part), not the sum of
    // the parts side by side that the layout would otherwise enforce.
    row_->setSizeConstraint(QLayout::SetNoConstraint);
}

void SideBySide::setStacked(bool stacked) {
    // Set before the early return, so even a call that changes nothing ends the automatic
    // switching; it is never cleared.
    steered_ = true;
    const auto wanted = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (row_->direction() == wanted) return;
    row_->setDirection(wanted);
    updateGeometry();
}

int SideBySide::sideBySideMinimum(int comfortable) const { return sideBySideWidth(true, comfortable); }

QSize SideBySide::minimumSizeHint() const {
    int widest = 0;
    for (int i = 0; i < row_->count(); ++i)
        if (QLayoutItem* item = row_->itemAt(i); !item->spacerItem() && !item->isEmpty())
            widest = std::max(widest, item->minimumSize().width());
    const QMargins m = row_->contentsMargins();
    // The width is the same in both directions: were it the row's sum, a parent honouring it could
    // not make the widget narrow enough to stack. The height follows the current direction.
    return {widest + m.left() + m.right(), row_->minimumSize().height()};
}

void SideBySide::resizeEvent(QResizeEvent* event) {
    if (!steered_) {
        const int least = stackBelow_ >= 0 ? stackBelow_ : sideBySideWidth(false);
        const auto wanted = width() >= least ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (row_->direction() != wanted) {
            row_->setDirection(wanted);
            updateGeometry();
        }
    }
    QWidget::resizeEvent(event);
}

int SideBySide::sideBySideWidth(bool least, int comfortable) const {
    const QMargins m = row_->contentsMargins();
    int width = m.left() + m.right(), parts = 0;
    for (int i = 0; i < row_->count(); ++i)
        if (QLayoutItem* item = row_->itemAt(i); !item->spacerItem() && !item->isEmpty()) {
            const int wished = item->sizeHint().width();
            // With parts wishing for 300 and 200, minimums of 80 and 180, and a spacing of 10, the
            // wished-for width is 510. The least width with `comfortable` at 150 is 150 + 180 + 10
            // = 340.
            width += least ? std::max(item->minimumSize().width(), std::min(wished, comfortable)) : wished;
            ++parts;
        }
    int spacing = row_->spacing();
    // A negative spacing means the layout leaves it to the style, which may itself answer with a
    // negative number, hence the floor of 0 below.
    if (spacing < 0) spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    return width + std::max(0, parts - 1) * std::max(0, spacing);
}

} // namespace brevanto::utility
