#pragma once
// A system symbol drawn at a point size in a colour role, as a small widget
// of its own, for rows that put a symbol beside a text:
//   auto* s = new SymbolLabel("cable.connector", 16, ViewColour::accent);
//   s->setFixedWidth(22); // a frame wider than the glyph, symbol centred
// Decoration only: hidden from assistive technologies, which read the text
// beside it.
#include <QWidget>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(QString symbol, qreal pointSize, ViewColour colour = ViewColour::accent, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    qreal pointSize() const { return pointSize_; }
    const ViewColour& colour() const { return colour_; }
    void setSymbol(const QString& symbol);
    void setPointSize(qreal pointSize);
    void setColour(const ViewColour& colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    qreal pointSize_;
    ViewColour colour_;
};

// Marks a widget as decoration: assistive technologies skip it.
void hideFromAccessibility(QWidget* widget);
bool isHiddenFromAccessibility(const QWidget* widget);

} // namespace brevanto::utility
