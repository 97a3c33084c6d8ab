#include "BrevantoPrintUtility/mainwindow/pieces/SurfaceButton.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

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
    // Auto-exclusive makes Qt expose the button as a radio button; the
    // group is not exclusive, so that `selected` stays the caller's alone
    // (none of a choice may be selected, and Qt never unchecks a sibling).
    setAutoExclusive(true);
    joinSiblings();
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

void SurfaceButton::joinSiblings() {
    static constexpr auto groupName = "surfaceButtonChoice";
    QWidget* owner = parentWidget();
    if (group() && (!owner || group()->parent() != owner)) group()->removeButton(this);
    if (!owner || group()) return;
    auto* choice = owner->findChild<QButtonGroup*>(QLatin1String(groupName), Qt::FindDirectChildrenOnly);
    if (!choice) {
        choice = new QButtonGroup(owner);
        choice->setObjectName(QLatin1String(groupName));
        choice->setExclusive(false);
    }
    choice->addButton(this);
}

bool SurfaceButton::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) joinSiblings();
    return QAbstractButton::event(event);
}

void SurfaceButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
    const bool backward = key == Qt::Key_Left || key == Qt::Key_Up;
    if ((!forward && !backward) || !group() || event->modifiers() != Qt::NoModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // As in any radio group: Right and Down choose the next option in
    // reading order, Left and Up the one before, round at the ends.
    std::vector<SurfaceButton*> options;
    for (QAbstractButton* b : group()->buttons())
        if (auto* s = qobject_cast<SurfaceButton*>(b); s && s->isVisible() && s->isEnabled()) options.push_back(s);
    std::sort(options.begin(), options.end(), [](const SurfaceButton* a, const SurfaceButton* b) {
        const QPoint pa = a->mapToGlobal(QPoint(0, 0));
        const QPoint pb = b->mapToGlobal(QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    const auto at = std::find(options.begin(), options.end(), this);
    if (options.size() < 2 || at == options.end()) {
        event->ignore();
        return;
    }
    const std::size_t i = std::size_t(at - options.begin());
    SurfaceButton* next = options[forward ? (i + 1) % options.size() : (i + options.size() - 1) % options.size()];
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // The action may rebuild the choice: `this` is not touched after it.
    if (!next->selected()) next->click();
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
