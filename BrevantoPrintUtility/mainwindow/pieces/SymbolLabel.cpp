/*
 * Draws one tinted symbol centred in a small widget and has assistive technologies pass over such
 * widgets. The setters only store a value and ask for a repaint; the colour is resolved against
 * the palette while painting. The mark as decoration is a dynamic property, which the
 * accessibility factory reads when Qt asks for a widget's interface.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <cmath>

namespace brevanto::utility {

namespace {

const char* const kDecorationProperty = "brevantoDecoration";

// Decoration reports itself invisible and without a name or role, so a
// screen reader passes over it.
class DecorationAccessible : public QAccessibleWidget {
public:
    explicit DecorationAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

// Returning null for an unmarked object lets Qt go on to its other factories, so those widgets
// keep their usual interface.
QAccessibleInterface* decorationFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kDecorationProperty).toBool()) return new DecorationAccessible(widget);
    return nullptr;
}

} // namespace

void hideFromAccessibility(QWidget* widget) {
    // The static initialiser runs once, so the factory is installed a single time however many
    // widgets are marked.
    static const bool installed = [] {
        QAccessible::installFactory(decorationFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kDecorationProperty, true);
    widget->setFocusPolicy(Qt::NoFocus);
}

bool isHiddenFromAccessibility(const QWidget* widget) { return widget->property(kDecorationProperty).toBool(); }

SymbolLabel::SymbolLabel(QString symbol, qreal pointSize, ViewColour colour, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), pointSize_(pointSize), colour_(colour) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hideFromAccessibility(this);
}

void SymbolLabel::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void SymbolLabel::setPointSize(qreal pointSize) {
    if (pointSize == pointSize_) return;
    pointSize_ = pointSize;
    // The size hint follows the point size, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void SymbolLabel::setColour(const ViewColour& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

QSize SymbolLabel::sizeHint() const {
    // Rounded up so that a fraction is not cut off: 15.3 gives a side of 16.
    const int side = int(std::ceil(pointSize_));
    return {side, side};
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    const QPixmap pm = symbolPixmap(symbol_, pointSize_, colour_.resolve(palette()), devicePixelRatioF());
    if (pm.isNull()) return;
    QPainter p(this);
    const QSizeF s = pm.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), pm);
}

} // namespace brevanto::utility
