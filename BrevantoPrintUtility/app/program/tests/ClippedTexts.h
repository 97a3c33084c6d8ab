#pragma once
// Texts a window cuts off. Each label's text is laid out as the label lays
// it out: on one line, broken into lines at the label's width, or in the
// label's own text document (rich text, links, text that can be selected).
// It is cut off when that layout is taller than the box the label gives it,
// or when its ink, drawn in the label, covers fewer pixel rows than the same
// layout drawn with room all round: the accent of "É" or the dots of "Ä" lost
// above the box, a tail or a last line lost below it. Drawn at the window's
// device pixel ratio, so 200 % is checked as it shows.
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QtMath>
#include <QWidget>

#include "BrevantoPrintUtility/mainwindow/pieces/ElidedLabel.h"

namespace brevanto::utility::test {

// The rows of `image` that hold any ink.
inline int inkRows(const QImage& image) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > 0) {
                ++rows;
                break;
            }
    }
    return rows;
}

// A transparent image of `size` logical pixels at `ratio` device pixels each.
inline QImage canvas(QSize size, qreal ratio) {
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

inline int widgetInkRows(QWidget* w, qreal ratio) {
    QImage image = canvas(w->size(), ratio);
    w->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return inkRows(image);
}

// Plain `text` in `font` laid out in a box `width` wide with `flags`, drawn
// with room all round.
inline int freeInkRows(const QString& text, const QFont& font, int flags, int width, int height, qreal ratio) {
    const int room = QFontMetrics(font).height() * 2;
    QImage image = canvas(QSize(width + 2 * room, height + 2 * room), ratio);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(room, room, width, height), flags, text);
    p.end();
    return inkRows(image);
}

// A text document drawn whole, with room all round.
inline int freeInkRows(QTextDocument* doc, const QFont& font, qreal ratio) {
    const int room = QFontMetrics(font).height() * 2;
    const QSize size = doc->size().toSize();
    QImage image = canvas(QSize(size.width() + 2 * room, size.height() + 2 * room), ratio);
    QPainter p(&image);
    p.translate(room, room);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    doc->documentLayout()->draw(&p, context);
    p.end();
    return inkRows(image);
}

// The document a label draws its text through; none where QLabel draws plain
// text itself.
inline QTextDocument* labelDocument(const QLabel* l) { return l->findChild<QTextDocument*>(); }

// The box QLabel lays its text out in: inside its contents margins, its
// margin and its indent.
inline QRect textBox(const QLabel* l) {
    QRect box = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    const Qt::Alignment align = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
    int indent = l->indent();
    if (indent < 0 && l->frameWidth()) indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - l->margin();
    if (indent > 0) {
        if (align & Qt::AlignLeft) box.setLeft(box.left() + indent);
        if (align & Qt::AlignRight) box.setRight(box.right() - indent);
        if (align & Qt::AlignTop) box.setTop(box.top() + indent);
        if (align & Qt::AlignBottom) box.setBottom(box.bottom() - indent);
    }
    return box;
}

// One line per clipped text of `window`'s visible labels.
inline QStringList clippedTexts(QWidget* window) {
    // Layouts settle first: a text set just now has its label's new size
    // waiting in the event queue.
    for (int i = 0; i < 8; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const qreal ratio = window->devicePixelRatioF();
    QStringList out;
    auto report = [&](QWidget* w, const QString& text, const QString& why) {
        out << QStringLiteral("%1 “%2”: %3").arg(w->objectName(), text, why);
    };
    auto inkReport = [](int shown, int whole, int height) {
        return QStringLiteral("%1 of %2 rows of ink in %3 px").arg(shown).arg(whole).arg(height);
    };
    for (QLabel* l : window->findChildren<QLabel*>()) {
        const QString text = l->text();
        if (!l->isVisibleTo(window) || text.isEmpty() || !l->pixmap().isNull()) continue;
        // A label squeezed narrower than its one line loses its end, not its
        // height: the screen-fit test's matter.
        if (!l->wordWrap() && l->width() < l->sizeHint().width()) continue;
        // Drawn first: the label lays its text out as it paints.
        const int shown = widgetInkRows(l, ratio);
        const QRect box = textBox(l);
        int needed = 0;
        int whole = 0;
        if (QTextDocument* doc = labelDocument(l)) {
            needed = qCeil(doc->size().height());
            whole = freeInkRows(doc, l->font(), ratio);
        } else {
            const int flags = int(l->alignment() & Qt::AlignHorizontal_Mask) | (l->wordWrap() ? Qt::TextWordWrap : 0) |
                              (l->buddy() ? Qt::TextShowMnemonic : 0);
            needed = l->fontMetrics().boundingRect(QRect(0, 0, box.width(), 1 << 20), flags, text).height();
            whole = freeInkRows(text, l->font(), flags, box.width(), needed, ratio);
        }
        if (needed > box.height())
            report(l, text, QStringLiteral("needs %1 px, has %2").arg(needed).arg(box.height()));
        // A style sheet's background covers every row.
        else if (l->styleSheet().isEmpty() && !l->autoFillBackground() && shown < whole)
            report(l, text, inkReport(shown, whole, l->height()));
    }
    for (ElidedLabel* l : window->findChildren<ElidedLabel*>()) {
        const QString text = l->displayedText();
        if (!l->isVisibleTo(window) || text.isEmpty()) continue;
        const QFontMetrics fm(l->font());
        const int whole = freeInkRows(text, l->font(), Qt::AlignLeft | Qt::TextSingleLine, fm.horizontalAdvance(text),
                                      fm.height(), ratio);
        const int shown = widgetInkRows(l, ratio);
        if (shown < whole) report(l, text, inkReport(shown, whole, l->height()));
    }
    return out;
}

} // namespace brevanto::utility::test
