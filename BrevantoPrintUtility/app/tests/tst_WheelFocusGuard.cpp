// The wheel over a combo box, a number field or a slider inside a scrolling
// page scrolls the page unless the control has the keyboard focus; outside a
// scrolling page the control keeps its wheel.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

#include "BrevantoPrintUtility/app/WheelFocusGuard.h"

using namespace brevanto::utility;

namespace {

// A notch of the wheel down, at the middle of `target`, delivered as the
// window system delivers it: to the widget under the pointer.
void wheelDown(QWidget* target) {
    const QPointF local = QRectF(target->rect()).center();
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

struct ScrollingPage {
    QScrollArea area;
    QComboBox* combo = new QComboBox;
    QComboBox* editable = new QComboBox;
    QSpinBox* spin = new QSpinBox;
    QDoubleSpinBox* decimal = new QDoubleSpinBox;
    QSlider* slider = new QSlider(Qt::Horizontal);
    ScrollingPage() {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (QComboBox* c : {combo, editable}) c->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        editable->setEditable(true);
        // Room to move both ways from the value they start at.
        spin->setRange(-10, 10);
        decimal->setRange(-10, 10);
        slider->setRange(-10, 10);
        for (QWidget* w : std::initializer_list<QWidget*>{combo, editable, spin, decimal, slider}) {
            column->addWidget(w);
            column->addSpacing(400);
        }
        area.setWidget(content);
        area.resize(300, 300);
        area.show();
    }
    int scrolled() const { return area.verticalScrollBar()->value(); }
};

} // namespace

class WheelFocusGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        WheelFocusGuard::install();
        WheelFocusGuard::install(); // once is enough
        QCOMPARE(qApp->findChildren<WheelFocusGuard*>().size(), 1);
    }

    void withoutFocusTheWheelScrollsThePage() {
        ScrollingPage page;
        page.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.area));
        page.area.setFocus();
        int before = page.scrolled();
        for (QWidget* target : std::initializer_list<QWidget*>{page.combo, page.editable->lineEdit(), page.spin,
                                                               page.decimal, page.slider}) {
            wheelDown(target);
            QVERIFY2(page.scrolled() > before, qPrintable(target->metaObject()->className()));
            before = page.scrolled();
        }
        QCOMPARE(page.combo->currentIndex(), 0);
        QCOMPARE(page.editable->currentIndex(), 0);
        QCOMPARE(page.spin->value(), 0);
        QCOMPARE(page.decimal->value(), 0.0);
        QCOMPARE(page.slider->value(), 0);
        // The wheel alone gives none of them the focus.
        for (QWidget* w : std::initializer_list<QWidget*>{page.combo, page.editable, page.spin, page.decimal, page.slider})
            QCOMPARE(w->focusPolicy(), Qt::StrongFocus);
    }

    void withFocusTheControlTakesTheWheel() {
        ScrollingPage page;
        page.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.area));
        const struct {
            QWidget* control;
            QWidget* target;
            std::function<bool()> moved;
        } cases[] = {
            {page.combo, page.combo, [&] { return page.combo->currentIndex() == 1; }},
            // (sent, the event stays where it is sent; only the window system's is passed to the parent)
            {page.editable, page.editable, [&] { return page.editable->currentIndex() == 1; }},
            {page.spin, page.spin, [&] { return page.spin->value() != 0; }},
            {page.slider, page.slider, [&] { return page.slider->value() != 0; }},
        };
        for (const auto& c : cases) {
            page.area.ensureWidgetVisible(c.control);
            c.control->setFocus();
            QVERIFY(c.control->hasFocus());
            const int before = page.scrolled();
            wheelDown(c.target);
            QVERIFY2(c.moved(), qPrintable(c.control->metaObject()->className()));
            QCOMPARE(page.scrolled(), before);
        }
    }

    void outsideAScrollingPageTheControlKeepsItsWheel() {
        QWidget window;
        auto* combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        window.show();
        wheelDown(combo);
        QCOMPARE(combo->currentIndex(), 1);
    }
};

QTEST_MAIN(WheelFocusGuardTest)
#include "tst_WheelFocusGuard.moc"
