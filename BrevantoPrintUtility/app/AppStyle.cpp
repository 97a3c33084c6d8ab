#include "BrevantoPrintUtility/app/AppStyle.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>

namespace brevanto::utility {

namespace {

// A tool button that shows a title and opens its menu at a click (no
// separate arrow part to press).
bool titledMenuButton(const QStyleOption* option) {
    const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    return tool && (tool->features & QStyleOptionToolButton::HasMenu) &&
           !(tool->features & QStyleOptionToolButton::MenuButtonPopup) &&
           tool->toolButtonStyle != Qt::ToolButtonIconOnly && !tool->text.isEmpty();
}

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::install() { QApplication::setStyle(new AppStyle); }

int AppStyle::menuArrowSide(const QStyleOption* option, const QWidget* widget) const {
    if (!titledMenuButton(option)) return 0;
    // As large as the arrow Fusion draws in the corner, at least half the
    // title's x-height so that it reads at any font size.
    const int corner = pixelMetric(PM_MenuButtonIndicator, option, widget) - 6;
    return std::max({corner, option->fontMetrics.xHeight(), 4});
}

int AppStyle::menuArrowRoom(const QStyleOption* option, const QWidget* widget) const {
    const int side = menuArrowSide(option, widget);
    return side == 0 ? 0 : side + option->fontMetrics.averageCharWidth();
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                 const QWidget* widget) const {
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    if (type == CT_ToolButton) {
        size.rwidth() += menuArrowRoom(option, widget);
        return size;
    }
    if (type != CT_PushButton) return size;
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    // A button of symbol alone and a flat link-like one keep their size; so
    // does a short title, which Fusion's least width leaves room around.
    if (!button || button->text.isEmpty() || (button->features & QStyleOptionButton::Flat)) return size;
    // Fusion adds one button margin and both frames to the title, half of
    // each on a side, and the default button's ring where it has one.
    int wanted = contents.width() + pixelMetric(PM_ButtonMargin, option, widget) +
                 2 * pixelMetric(PM_DefaultFrameWidth, option, widget) + 2 * extraButtonRoom;
    if (button->features & QStyleOptionButton::AutoDefaultButton)
        wanted += 2 * pixelMetric(PM_ButtonDefaultIndicator, option, widget);
    size.setWidth(std::max(size.width(), wanted));
    return size;
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
    if (control != CC_ToolButton || !titledMenuButton(option)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    // The button's face as Fusion draws it, without its title or its arrow.
    QStyleOptionToolButton face = *tool;
    face.features &= ~QStyleOptionToolButton::HasMenu;
    face.text.clear();
    face.icon = QIcon();
    QProxyStyle::drawComplexControl(control, &face, painter, widget);
    // The title in the room before the arrow, then the arrow after it,
    // centred on the title's line.
    const int frame = pixelMetric(PM_DefaultFrameWidth, option, widget);
    const QRect inner = tool->rect.adjusted(frame, frame, -frame, -frame);
    const int side = menuArrowSide(option, widget);
    QStyleOptionToolButton label = *tool;
    label.features &= ~QStyleOptionToolButton::HasMenu;
    label.rect = visualRect(tool->direction, tool->rect, inner.adjusted(0, 0, -menuArrowRoom(option, widget), 0));
    drawControl(CE_ToolButtonLabel, &label, painter, widget);
    // The title's line stands in the middle of the button: its small
    // letters' middle is the arrow's.
    const QFontMetrics& metrics = tool->fontMetrics;
    const qreal baseline = inner.top() + (inner.height() - metrics.height()) / 2.0 + metrics.ascent();
    const int middle = qRound(baseline - metrics.xHeight() / 2.0);
    QStyleOption arrow = *tool;
    const QRect at(inner.right() - (menuArrowRoom(option, widget) - side) / 2 - side + 1, middle - side / 2, side, side);
    arrow.rect = visualRect(tool->direction, tool->rect, at);
    drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
}

} // namespace brevanto::utility
