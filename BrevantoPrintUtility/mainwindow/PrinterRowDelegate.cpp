#include "BrevantoPrintUtility/mainwindow/PrinterRowDelegate.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

namespace {
constexpr int kMargin = 4;
constexpr int kSide = 8;
constexpr int kIcon = PrinterListModel::iconSize;
constexpr int kGap = 10;
constexpr int kDot = 7;
} // namespace

QSize PrinterRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int text = QFontMetrics(option.font).height() + 3 + QFontMetrics(textStyleFont(TextStyle::caption)).height();
    return {200, std::max(kIcon, text) + 2 * kMargin + 4};
}

void PrinterRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    const QRect r = option.rect.adjusted(kSide, kMargin + 2, -kSide, -kMargin - 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QImage icon = index.data(PrinterListModel::IconRole).value<QImage>();
    const QRect iconRect(r.left(), r.center().y() - kIcon / 2, kIcon, kIcon);
    if (!icon.isNull()) painter->drawImage(iconRect, icon);

    const QFont nameFont = option.font;
    const QFont caption = textStyleFont(TextStyle::caption);
    const QFontMetrics nm(nameFont), cm(caption);
    const int textLeft = iconRect.right() + 1 + kGap;
    const int textWidth = r.right() - textLeft;
    const int block = nm.height() + 3 + cm.height();
    int y = r.center().y() - block / 2;
    painter->setFont(nameFont);
    painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    painter->drawText(QRect(textLeft, y, textWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    y += nm.height() + 3;
    const ViewColour dotColour{ViewColour::Kind(index.data(PrinterListModel::StatusColourRole).toInt())};
    painter->setPen(Qt::NoPen);
    painter->setBrush(dotColour.resolve(pal));
    painter->drawEllipse(QRectF(textLeft, y + (cm.height() - kDot) / 2.0, kDot, kDot));
    painter->setFont(caption);
    painter->setPen(selected ? pal.color(QPalette::HighlightedText) : secondaryColour(pal));
    const int statusLeft = textLeft + kDot + 5;
    painter->drawText(QRect(statusLeft, y, r.right() - statusLeft, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      cm.elidedText(index.data(PrinterListModel::StatusTextRole).toString(), Qt::ElideRight,
                                    r.right() - statusLeft));
    painter->restore();
}

} // namespace brevanto::utility
