/*
 * Replaces Qt's accessible interface for sliders that carry a steps-per-unit property. The factory
 * recognises such a slider by the property, and the interface reads it again at each query to
 * convert between steps and units. Set the property before the slider is first queried, because Qt
 * caches the interface an object gets.
 */
#include "BrevantoPrintUtility/app/SliderValueAccess.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace brevanto::utility {

namespace {

constexpr const char* stepsProperty = "brevanto.stepsPerUnit";

// A missing, zero or negative property counts as 1, so the conversions never divide by zero.
int stepsOf(const QSlider* slider) { return std::max(1, slider->property(stepsProperty).toInt()); }

class AccessibleUnitSlider final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleUnitSlider(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    // QAccessibleWidget does not offer the value interface by itself; without this cast assistive
    // technology would find no value to read.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override { return inUnits(slider()->value()); }
    void setCurrentValue(const QVariant& value) override {
        // Rounds to the nearest step, since a product of doubles may fall just under a whole
        // number: at 100 steps per unit, 12.34 becomes 1234. QSlider then clamps the result to its
        // range.
        slider()->setValue(int(std::lround(value.toDouble() * stepsOf(slider()))));
    }
    QVariant maximumValue() const override { return inUnits(slider()->maximum()); }
    QVariant minimumValue() const override { return inUnits(slider()->minimum()); }
    QVariant minimumStepSize() const override { return inUnits(slider()->singleStep()); }

    // The keys' steps, as Qt's own slider offers them.
    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
    }
    void doAction(const QString& name) override {
        if (name == increaseAction())
            slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        else if (name == decreaseAction())
            slider()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
    QVariant inUnits(int steps) const { return double(steps) / stepsOf(slider()); }
};

// Qt asks with the object's class name and then with those of its base classes, so a subclass of
// QSlider is matched too. Null lets Qt go on to its other factories.
QAccessibleInterface* unitSliders(const QString& className, QObject* object) {
    auto* slider = qobject_cast<QSlider*>(object);
    if (className != QLatin1String("QSlider") || !slider || !slider->property(stepsProperty).isValid()) return nullptr;
    return new AccessibleUnitSlider(slider);
}

} // namespace

void SliderValueAccess::install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(unitSliders);
}

void SliderValueAccess::setStepsPerUnit(QSlider* slider, int steps) { slider->setProperty(stepsProperty, steps); }

} // namespace brevanto::utility
