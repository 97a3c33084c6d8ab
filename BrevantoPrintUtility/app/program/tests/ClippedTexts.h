#pragma once
// Texts a window cuts off: a one-line label whose ink, drawn in its own box,
// covers fewer pixel rows than the same text drawn with room all round (the
// accent of "É" or the dots of "Ä" lost above the box, a tail below it).
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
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

// `text` in `font` with room all round, as a label shows it.
inline int freeInkRows(const QString& text, const QFont& font, int flags) {
    const QFontMetrics fm(font);
    QImage image(fm.horizontalAdvance(text) + 40, fm.height() * 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(20, fm.height() * 3 / 2, image.width() - 40, fm.height()), Qt::AlignLeft | Qt::AlignVCenter | flags,
               text);
    p.end();
    return inkRows(image);
}

inline int widgetInkRows(QWidget* w) {
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return inkRows(image);
}

// One line per clipped text of `window`'s visible one-line labels.
inline QStringList clippedTexts(QWidget* window) {
    QStringList out;
    auto report = [&](QWidget* w, const QString& text, int shown, int whole) {
        out << QStringLiteral("%1 “%2”: %3 of %4 rows of ink in %5 px").arg(w->objectName(), text).arg(shown).arg(whole).arg(w->height());
    };
    for (QLabel* l : window->findChildren<QLabel*>()) {
        const QString text = l->text();
        if (!l->isVisibleTo(window) || text.isEmpty() || text.contains(QLatin1Char('\n')) || l->wordWrap() ||
            !l->pixmap().isNull() || l->textFormat() == Qt::RichText || l->textFormat() == Qt::MarkdownText ||
            (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)) || !l->styleSheet().isEmpty() ||
            l->width() < l->sizeHint().width())
            continue;
        const int whole = freeInkRows(text, l->font(), l->buddy() ? Qt::TextShowMnemonic : 0);
        const int shown = widgetInkRows(l);
        if (shown < whole) report(l, text, shown, whole);
    }
    for (ElidedLabel* l : window->findChildren<ElidedLabel*>()) {
        const QString text = l->displayedText();
        if (!l->isVisibleTo(window) || text.isEmpty()) continue;
        const int whole = freeInkRows(text, l->font(), 0);
        const int shown = widgetInkRows(l);
        if (shown < whole) report(l, text, shown, whole);
    }
    return out;
}

} // namespace brevanto::utility::test
