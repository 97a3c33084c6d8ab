/*
 * Builds a selectable card from a badge, a text column and a checkmark on top of SurfaceButton,
 * which takes the action and supplies the selection state and its progress. The badge reads that
 * progress from its owner whenever it paints, so it holds no selection state that could drift. The
 * child widgets let mouse events through, so that a click on them reaches the card.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/ChoiceCard.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

namespace {

constexpr int kBadge = 36;

// The circular badge: accent at 12 % with an accent symbol, blending to a
// white symbol on the accent.
class CircleBadge : public QWidget {
public:
    // The owner is only stored here, because the card is still under construction when it passes
    // itself in; it is first read when painting. The badge must not outlive it.
    CircleBadge(QString symbol, const SurfaceButton* owner) : symbol_(std::move(symbol)), owner_(owner) {
        setFixedSize(kBadge, kBadge);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hideFromAccessibility(this);
    }
    void setSymbol(const QString& s) {
        symbol_ = s;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal t = owner_->selectionProgress();
        const QColor accent = accentColour(palette());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Circle and symbol blend in opposite directions with the same progress: at 0 a faint
        // circle carries an accent symbol, at 1 an accent circle carries a white one.
        p.setBrush(mixColours(withOpacity(accent, 0.12), accent, t));
        p.drawEllipse(QRectF(0, 0, kBadge, kBadge));
        const qreal glyph = QFontMetricsF(textStyleFont(TextStyle::title3)).height() * 0.9;
        const QPixmap pm = symbolPixmap(symbol_, glyph, mixColours(accent, Qt::white, t), devicePixelRatioF());
        // Centres the glyph: one of 18 in the 36-wide badge starts at 9. A null pixmap leaves just
        // the circle.
        if (!pm.isNull()) p.drawPixmap(QPointF((kBadge - glyph) / 2, (kBadge - glyph) / 2), pm);
    }

private:
    QString symbol_;
    const SurfaceButton* owner_;
};

} // namespace

ChoiceCard::ChoiceCard(QString icon, const QString& title, std::optional<QString> subtitle, bool selected,
                       std::function<void()> action, QWidget* parent)
    : SurfaceButton(12, 10, std::move(action), parent), badge_(new CircleBadge(std::move(icon), this)),
      title_(new QLabel), subtitle_(new QLabel),
      checkmark_(new SymbolLabel(QStringLiteral("checkmark.circle.fill"),
                                 QFontMetricsF(font()).height(), ViewColour::accent)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QFont medium = font();
    medium.setWeight(QFont::Medium);
    title_->setFont(medium);
    subtitle_->setFont(textStyleFont(TextStyle::caption));
    setForeground(subtitle_, ViewColour::secondary);
    for (QLabel* l : {title_, subtitle_}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(l);
    }
    row->addLayout(column, 1);
    checkmark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(checkmark_, 0, Qt::AlignVCenter);
    setTitle(title);
    // Comes after the labels are in the layout, since making a label visible while it has no
    // parent would open it as a window.
    setSubtitle(subtitle);
    setSelected(selected);
    // Called directly so that the checkmark starts out right whether or not setSelected acts on an
    // unchanged value; an unselected card must hide it.
    selectionUpdated();
}

// The cast holds because badge_ is only ever set to a CircleBadge, in the constructor.
void ChoiceCard::setIcon(const QString& icon) { static_cast<CircleBadge*>(badge_)->setSymbol(icon); }

void ChoiceCard::setTitle(const QString& title) {
    title_->setText(title);
    setText(title);
    setAccessibleName(title);
}

void ChoiceCard::setSubtitle(const std::optional<QString>& subtitle) {
    subtitle_->setText(subtitle.value_or(QString()));
    subtitle_->setVisible(subtitle.has_value());
    setAccessibleDescription(subtitle.value_or(QString()));
    updateGeometry();
}

// The layout's hint leaves out the widget's contents margins, so they are added here: a 200 by 40
// layout with margins of 10 gives 220 by 60. It needs the layout made in the constructor.
QSize ChoiceCard::sizeHint() const {
    const QSize s = layout()->sizeHint();
    const QMargins m = contentsMargins();
    return {s.width() + m.left() + m.right(), s.height() + m.top() + m.bottom()};
}

QSize ChoiceCard::minimumSizeHint() const {
    const QSize s = layout()->minimumSize();
    const QMargins m = contentsMargins();
    return {s.width() + m.left() + m.right(), s.height() + m.top() + m.bottom()};
}

void ChoiceCard::selectionUpdated() {
    checkmark_->setVisible(selected());
    badge_->update();
}

} // namespace brevanto::utility
