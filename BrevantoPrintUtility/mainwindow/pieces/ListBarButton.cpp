/*
 * Shows a symbol as a tool button's icon and passes each click to a stored function. The icon is a
 * set of pixmaps already coloured from the palette, so it is rebuilt whenever the symbol or the
 * palette changes.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/ListBarButton.h"

#include <QEvent>
#include <QIcon>

#include <algorithm>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

namespace {
constexpr int kSymbolSize = 14;
constexpr int kMinimumSide = 16;
} // namespace

ListBarButton::ListBarButton(QString symbol, const QString& title, std::function<void()> action, QWidget* parent)
    : QToolButton(parent), symbol_(std::move(symbol)), action_(std::move(action)) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(kSymbolSize, kSymbolSize));
    setMinimumSize(kMinimumSide, kMinimumSide);
    setFocusPolicy(Qt::TabFocus);
    setTitle(title);
    updateIcon();
    // Reads action_ at the time of the click, so a later setAction needs no new connection; with
    // an empty function the click does nothing.
    connect(this, &QToolButton::clicked, this, [this] {
        if (action_) action_();
    });
}

void ListBarButton::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    updateIcon();
}

void ListBarButton::setTitle(const QString& title) {
    title_ = title;
    setToolTip(plainToolTip(title));
    setAccessibleName(title);
}

QSize ListBarButton::sizeHint() const {
    const QSize s = QToolButton::sizeHint();
    return {std::max(s.width(), kMinimumSide), std::max(s.height(), kMinimumSide)};
}

QSize ListBarButton::minimumSizeHint() const { return sizeHint(); }

void ListBarButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    // The pixmaps hold fixed colours: without this the icon would keep those of the old palette.
    if (event->type() == QEvent::PaletteChange) updateIcon();
}

void ListBarButton::updateIcon() {
    QIcon icon;
    const QColor normal = palette().color(QPalette::ButtonText);
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::ButtonText);
    // One pixmap for each state at both pixel ratios, so that QIcon has a dense one to pick on a
    // high-resolution screen.
    for (qreal dpr : {1.0, 2.0}) {
        icon.addPixmap(symbolPixmap(symbol_, kSymbolSize, normal, dpr), QIcon::Normal);
        icon.addPixmap(symbolPixmap(symbol_, kSymbolSize, disabled, dpr), QIcon::Disabled);
    }
    setIcon(icon);
}

} // namespace brevanto::utility
