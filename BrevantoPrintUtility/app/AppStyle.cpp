#include "BrevantoPrintUtility/app/AppStyle.h"

#include <QApplication>

#include <algorithm>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace brevanto::utility {

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::install() { QApplication::setStyle(new AppStyle); }

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                 const QWidget* widget) const {
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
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

} // namespace brevanto::utility
