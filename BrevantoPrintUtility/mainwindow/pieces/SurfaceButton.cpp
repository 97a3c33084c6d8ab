#include "BrevantoPrintUtility/mainwindow/pieces/SurfaceButton.h"

#include <QPainter>
#include <QPainterPath>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

namespace {
// How many actions of cards or tiles are running: their selection changes blend.
int animatedTransactions = 0;
// The click target is this rounded rectangle over the whole label.
constexpr qreal kHitRadius = 12;
} // namespace

SurfaceButton::SurfaceButton(qreal cornerRadius, int inset, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), radius_(cornerRadius), inset_(inset), action_(std::move(action)) {
    setCheckable(true);
    setContentsMargins(inset_, inset_, inset_, inset_);
    animation_.setDuration(animationMilliseconds);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toReal();
        selectionUpdated();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, &SurfaceButton::runAction);
    // An assistive technology's toggle action flips the checked state
    // without a click; it is the user's click all the same, and `selected`
    // stays the caller's to set.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked == selected_) return;
        setChecked(selected_);
        runAction();
    });
}

void SurfaceButton::setSurface(qreal cornerRadius, int inset) {
    radius_ = cornerRadius;
    inset_ = inset;
    setContentsMargins(inset_, inset_, inset_, inset_);
    update();
}

void SurfaceButton::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    setChecked(selected);
    const qreal target = selected ? 1.0 : 0.0;
    animation_.stop();
    if (animatedTransactions > 0 && isVisible()) {
        animation_.setStartValue(progress_);
        animation_.setEndValue(target);
        animation_.start();
    } else {
        progress_ = target;
    }
    selectionUpdated();
    update();
}

void SurfaceButton::runAction() {
    if (!action_) return;
    ++animatedTransactions;
    // A copy: the action may replace this button's action, or delete it later.
    auto action = action_;
    action();
    --animatedTransactions;
}

void SurfaceButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCardSurface(p, QRectF(rect()), palette(), progress_, radius_);
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(accentColour(palette()), 0.5), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius_, radius_);
    }
}

bool SurfaceButton::hitButton(const QPoint& pos) const {
    QPainterPath target;
    target.addRoundedRect(QRectF(rect()), kHitRadius, kHitRadius);
    return target.contains(QPointF(pos));
}

} // namespace brevanto::utility
