/*
 * Paints a sidebar row in layers: the style draws the row's panel, then the printer's icon, name,
 * status dot and status text are placed over it by hand. The contents come from the model through
 * its roles, and the icon passes through a contrast check against the row's background before it
 * is drawn. The size hint and the painting add up the same margins and line heights separately, so
 * a change to one needs the same change in the other.
 */
#include "BrevantoPrintUtility/mainwindow/PrinterRowDelegate.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

#include "BrevantoPrintUtility/app/TextRoom.h"
#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"

namespace brevanto::utility {

namespace {
// The size hint adds 2 * 4 + 4 = 12 points of height around the content, and painting takes them
// off again as 4 + 2 = 6 at the top and 6 at the bottom.
constexpr int kMargin = 4;
constexpr int kSide = 8;
constexpr int kIcon = PrinterListModel::iconSize;
constexpr int kGap = 10;
constexpr int kDot = 7;
} // namespace

QImage PrinterRowDelegate::iconOnRow(const QImage& icon, const PrinterSettings& printer, const QColor& background,
                                     const QColor& text) {
    if (icon.isNull() || printer.iconStyle() != QLatin1String("plain")) return icon;
    // A picture that is no template has colours of its own, which a tint would flatten to one.
    if (printer.iconImage() && !printer.iconImageTemplate()) return icon;
    const ColorComponents c = printer.iconColor();
    const QColor colour = QColor::fromRgbF(std::clamp(c.red, 0.f, 1.f), std::clamp(c.green, 0.f, 1.f),
                                           std::clamp(c.blue, 0.f, 1.f));
    if (contrastRatio(colour, background) >= symbolContrast) return icon;
    // The tint needs an alpha channel: SourceIn keeps the icon's alpha and replaces its colour, so
    // the shape and its soft edges survive the fill.
    QImage tinted = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&tinted);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), text);
    p.end();
    return tinted;
}

QSize PrinterRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int text = lineHeight(option.font) + 3 + lineHeight(textStyleFont(TextStyle::caption));
    // As wide as the icon and a little text: the list gives each row its
    // whole width, and a narrower sidebar shortens the names rather than
    // making the rows scroll sideways under a cut-off text.
    return {2 * kSide + kIcon + kGap + 24, std::max(kIcon, text) + 2 * kMargin + 4};
}

void PrinterRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // initStyleOption has just filled both from the model; they are emptied so that the style has
    // nothing but the panel to draw.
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
    QImage icon = index.data(PrinterListModel::IconRole).value<QImage>();
    if (auto* printer = index.data(PrinterListModel::PrinterRole).value<PrinterSettings*>())
        icon = iconOnRow(icon, *printer, pal.color(selected ? QPalette::Highlight : QPalette::Base),
                           pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect iconRect(r.left(), r.center().y() - kIcon / 2, kIcon, kIcon);
    if (!icon.isNull()) painter->drawImage(iconRect, icon);

    const QFont nameFont = option.font;
    const QFont caption = textStyleFont(TextStyle::caption);
    const QFontMetrics nm(nameFont), cm(caption);
    // QRect::right() is the last column inside, hence the + 1: in a row starting at 0 the icon
    // covers 8 to 37 and the text starts at 48.
    const int textLeft = iconRect.right() + 1 + kGap;
    const int textWidth = r.right() - textLeft;
    const InkRoom nameRoom = inkRoom(nameFont), captionRoom = inkRoom(caption);
    const int block = lineHeight(nameFont) + 3 + lineHeight(caption);
    // The name, gap and caption are centred as one block; y is then the top of the text's own box,
    // below the room its ink may need above.
    int y = r.center().y() - block / 2 + nameRoom.above;
    painter->setFont(nameFont);
    painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    painter->drawText(QRect(textLeft, y, textWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    y += nm.height() + nameRoom.below + 3 + captionRoom.above;
    const ViewColour dotColour{ViewColour::Kind(index.data(PrinterListModel::StatusColourRole).toInt())};
    painter->setPen(Qt::NoPen);
    painter->setBrush(dotColour.resolve(pal));
    // The dot is centred on the caption line: with a caption 15 high it starts (15 - 7) / 2 = 4
    // below y.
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
