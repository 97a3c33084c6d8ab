/*
 * Builds a selectable tile from a symbol and one of two title labels, in a row or a column, and
 * keeps both in step with the selection. The constructor creates just one label and the other
 * pointer stays null, which later methods use to tell the forms apart. Size hints combine the
 * layout's size with a least height and the surface margins.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"

#include <QBoxLayout>
#include <QLabel>

#include <algorithm>

#include "BrevantoPrintUtility/mainwindow/pieces/ElidedLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

TileChoice::TileChoice(QString icon, const QString& title, bool selected, bool compact,
                       std::function<void()> action, QWidget* parent)
    : SurfaceButton(compact ? 8 : 12, compact ? 6 : 8, std::move(action), parent), compact_(compact),
      symbol_(new SymbolLabel(std::move(icon),
                              QFontMetricsF(textStyleFont(compact ? TextStyle::callout : TextStyle::title2)).height() *
                                  (compact ? 0.85 : 0.95),
                              ViewColour::secondary)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button itself has to receive the clicks, so its children let the mouse through.
    symbol_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QBoxLayout* box = compact_ ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    // Equal stretches at both ends keep the content centred when the tile is larger than it.
    box->addStretch(1);
    if (compact_) {
        compactTitle_ = new QLabel;
        compactTitle_->setTextFormat(Qt::PlainText);
        compactTitle_->setFont(textStyleFont(TextStyle::callout));
        compactTitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
        compactTitle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        box->addWidget(symbol_, 0, Qt::AlignVCenter);
        box->addWidget(compactTitle_, 0, Qt::AlignVCenter);
    } else {
        regularTitle_ = new ElidedLabel({}, Qt::ElideRight);
        regularTitle_->setFont(textStyleFont(TextStyle::callout));
        regularTitle_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        regularTitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The ignored width keeps a long title from widening the tile; the label shortens it
        // instead.
        regularTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        box->addWidget(symbol_, 0, Qt::AlignHCenter);
        box->addWidget(regularTitle_);
    }
    box->addStretch(1);
    setTitle(title);
    setSelected(selected);
    // Called directly so that symbol and title get their first look even if setting the selection
    // changes nothing.
    selectionUpdated();
}

void TileChoice::setIcon(const QString& icon) { symbol_->setSymbol(icon); }

void TileChoice::setTitle(const QString& title) {
    titleText_ = title;
    if (compactTitle_) compactTitle_->setText(title);
    if (regularTitle_) regularTitle_->setText(title);
    setText(title);
    // Assistive technologies get the full title, also where the drawn one is shortened.
    setAccessibleName(title);
    updateGeometry();
}

QString TileChoice::displayedTitle() const {
    return compactTitle_ ? compactTitle_->text() : regularTitle_->displayedText();
}

QSize TileChoice::sizeHint() const {
    QSize s = layout()->sizeHint();
    // A layout height of 40 in the regular form becomes 62, and with margins of 8 above and below
    // the hint is 78.
    const int least = compact_ ? compactContentHeight : regularContentHeight;
    const QMargins m = contentsMargins();
    return {s.width() + m.left() + m.right(), std::max(s.height(), least) + m.top() + m.bottom()};
}

QSize TileChoice::minimumSizeHint() const {
    QSize s = layout()->minimumSize();
    const int least = compact_ ? compactContentHeight : regularContentHeight;
    const QMargins m = contentsMargins();
    return {s.width() + m.left() + m.right(), std::max(s.height(), least) + m.top() + m.bottom()};
}

void TileChoice::selectionUpdated() {
    symbol_->setColour(selected() ? ViewColour::accent : ViewColour::secondary);
    QFont f = textStyleFont(TextStyle::callout, selected() ? QFont::DemiBold : QFont::Normal);
    if (compactTitle_) compactTitle_->setFont(f);
    if (regularTitle_) regularTitle_->setFont(f);
}

} // namespace brevanto::utility
