#pragma once
// The base of ChoiceCard and TileChoice: a borderless button drawn on the
// card surface, whose `selected` the caller sets and whose click runs the
// caller's action. Changes of `selected` made inside such an action (this
// card's and its siblings') blend over 0.15 s, ease in and out; changes made
// elsewhere show at once. A selected button reports itself checked to
// assistive technologies, whose toggle action is a click; clicking never
// changes `selected` by itself.
// The buttons of one parent widget are one exclusive choice: radio buttons
// of one QButtonGroup to assistive technologies, and the arrow keys move
// the choice (focus and selection) among them as in any radio group.
#include <QAbstractButton>
#include <QVariantAnimation>

#include <functional>

namespace brevanto::utility {

class SurfaceButton : public QAbstractButton {
    Q_OBJECT
public:
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    // 0 unselected … 1 selected, following the blend.
    qreal selectionProgress() const { return progress_; }
    qreal cornerRadius() const { return radius_; }
    int inset() const { return inset_; }

    static constexpr int animationMilliseconds = 150;

protected:
    SurfaceButton(qreal cornerRadius, int inset, std::function<void()> action, QWidget* parent);
    void setSurface(qreal cornerRadius, int inset);
    // Called when `selected` or the blend moves; subclasses recolour their parts.
    virtual void selectionUpdated() {}

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override {}

private:
    void runAction();
    void joinSiblings();

    qreal radius_;
    int inset_;
    bool selected_ = false;
    qreal progress_ = 0;
    std::function<void()> action_;
    QVariantAnimation animation_;
};

} // namespace brevanto::utility
