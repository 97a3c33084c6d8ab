#pragma once
// A system symbol on a tinted rounded square, the app's icon beside a
// heading or an item. Exactly `size` × `size`; decoration, skipped by
// screen readers.
//   new IconBadge("printer.fill", 34, ViewColour::blue);            // tint symbol on tint at 14 %
//   new IconBadge("printer.fill", 84, ViewColour::accent, true);    // white symbol on a tint gradient
// The symbol is drawn at size × 0.48, the corners at size × 0.26.
#include <QWidget>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

class IconBadge : public QWidget {
    Q_OBJECT
public:
    IconBadge(QString symbol, qreal size = 34, ViewColour tint = ViewColour::accent, bool filled = false,
              QWidget* parent = nullptr);

    static constexpr qreal symbolSize(qreal size) { return size * 0.48; }
    static constexpr qreal cornerRadius(qreal size) { return size * 0.26; }

    const QString& symbol() const { return symbol_; }
    qreal badgeSize() const { return size_; }
    const ViewColour& tint() const { return tint_; }
    bool filled() const { return filled_; }
    void setSymbol(const QString& symbol);
    void setTint(const ViewColour& tint);
    void setFilled(bool filled);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    qreal size_;
    ViewColour tint_;
    bool filled_;
};

} // namespace brevanto::utility
