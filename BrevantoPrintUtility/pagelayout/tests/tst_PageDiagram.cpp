// The page diagram driven with the mouse and the keyboard over a layout
// controller, as the editor wires it; the label finder run on a worker and
// delivered on the main thread; what a drop hands on.
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QThread>
#include <QtTest>

#include <memory>

#include "BrevantoPrintUtility/pagelayout/LabelPDFIntake.h"
#include "BrevantoPrintUtility/pagelayout/PageDiagramWidget.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutController.h"
#include "BrevantoPrintUtility/pagelayout/tests/LabelPDFFixtures.h"
#include "platform/testing/TempHome.h"

using namespace brevanto::utility;

namespace {

// The diagram of a controller's layout, kept in step the way the editor does.
struct Wired {
    // Declared before the diagram and so destroyed after it, because the diagram's callbacks and
    // key handler call into the controller.
    PageLayoutController controller;
    PageDiagramWidget diagram;
    int touches = 0;

    // Closes the circle between the two: a drag calls a callback, the controller changes its
    // layout and emits layoutChanged, and sync hands the new layout back to the diagram. The
    // lambdas capture this object, so it has to stay in place.
    Wired() {
        controller.setLabelSize(100, 150);
        controller.setMoveLabel(PageLayoutController::moveByMargins(&controller));
        QObject::connect(&controller, &PageLayoutController::layoutChanged, &diagram, [this] { sync(); });
        PageDiagramGeometry::Callbacks c;
        c.onMove = [this](double x, double y) { controller.moveLabel(x, y); };
        c.onCrop = [this](CropInsets i) { controller.setCrop(i); };
        c.onGapH = [this](double g) { controller.setGapH(g); };
        c.onGapV = [this](double g) { controller.setGapV(g); };
        c.onTouch = [this] { ++touches; };
        diagram.setCallbacks(c);
        // The returned bool says whether the controller used the key. On false the diagram leaves
        // the event unaccepted, which arrowKeysNudgeWhileFocused checks at its end.
        diagram.setKeyHandler([this](NudgeKey k, bool shift) { return controller.nudge(k, shift); });
        // 1 point per millimetre: the page is 210 × 297 points.
        diagram.resize(210, 297);
        // The label size was set before the signal was connected, so the first input has to be
        // handed over by hand.
        sync();
    }
    // Passes the footprint of the label as the controller works it out, not the size given to
    // setLabelSize, so that the diagram draws and clamps what the label takes up on the page.
    void sync() {
        const PageLayoutModel& m = controller.layout();
        const auto f = controller.labelFootprint();
        diagram.setInput({m.pageWidth(), m.pageHeight(), f.width, f.height, m.columns(), m.rows(), m.marginLeft,
                          m.marginTop, m.gapH, m.gapV, m.crop});
    }
    void drag(QPointF from, QPointF to) {
        QTest::mousePress(&diagram, Qt::LeftButton, {}, from.toPoint());
        // The move is built by hand to carry the held left button, which makes it a drag, and to
        // keep the fraction of the target. Press and release are rounded to whole pixels: a target
        // of 102.3 moves to 102.3 but is released at 102.
        QMouseEvent move(QEvent::MouseMove, to, diagram.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&diagram, &move);
        QTest::mouseRelease(&diagram, Qt::LeftButton, {}, to.toPoint());
    }
};

} // namespace

class PageDiagramTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dragsMoveTheLabelClampedAndSnapped() {
        Wired w;
        PageLayoutModel m;
        m.layout = PageLayoutModel::Layout::single;
        m.marginLeft = 3.14, m.marginTop = 10;
        w.controller.setLayout(m);
        // One point per millimetre lets the mouse positions below be read as millimetres on the
        // page.
        QCOMPARE(w.diagram.drawingScale(), 1.0);
        // A click without movement snaps the margins to half a millimetre.
        QTest::mouseClick(&w.diagram, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(w.controller.layout().marginLeft, 3.0);
        QCOMPARE(w.touches, 1);
        w.drag({50, 50}, {67, 43});
        // The drag goes 17 to the right and 7 up, counted from the snapped margins: 3 + 17 = 20
        // and 10 - 7 = 3.
        QCOMPARE(w.controller.layout().marginLeft, 20.0);
        QCOMPARE(w.controller.layout().marginTop, 3.0);
        w.drag({60, 60}, {300, 400}); // far past the corner: the label stays on the page
        // The label of 100 by 150 mm can go no further than 210 - 100 = 110 and 297 - 150 = 147,
        // so it ends flush with the lower right corner.
        QCOMPARE(w.controller.layout().marginLeft, 110.0);
        QCOMPARE(w.controller.layout().marginTop, 147.0);
    }

    void gapAndCropHandles() {
        Wired w;
        PageLayoutModel m;
        m.across = 2, m.down = 1;
        w.controller.setLabelSize(60, 40);
        w.controller.setLayout(m);
        // The second label sets the column gap.
        w.drag({90, 20}, {102.3, 25});
        // The second label lies from 60 to 120, so the press at 90 is in its middle. It moves by
        // 12.3, which snaps to 12.5. With a single row the 5 downwards have no effect that is
        // checked here.
        QCOMPARE(w.controller.layout().gapH, 12.5);
        QCOMPARE(w.controller.layout().marginLeft, 0.0);
        // The right handle of the first label crops it; the grid stays.
        const QRectF right = w.diagram.handleRect(PageDiagramGeometry::Handle::right);
        w.drag(right.center(), right.center() - QPointF(7.2, 0));
        // Moving the right handle 7.2 inwards crops 7 mm from the right edge, the third value of
        // the insets, and the other three edges stay at 0.
        QCOMPARE(w.controller.layout().crop, (CropInsets{0, 0, 7, 0}));
        QCOMPARE(w.controller.layout().marginLeft, 0.0);
    }

    void arrowKeysNudgeWhileFocused() {
        Wired w;
        PageLayoutModel m;
        m.layout = PageLayoutModel::Layout::single;
        // 0.3 is off the half-millimetre steps on purpose: any snapping by the click on the page
        // would show as a changed margin.
        m.marginLeft = 0.3, m.marginTop = 10;
        w.controller.setLayout(m);
        w.diagram.show();
        w.diagram.activateWindow();
        // A widget can only have the focus in an active window, so the focus check below would
        // fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&w.diagram));
        // The label covers roughly 0 to 100 across and 10 to 160 down, so this point is on the
        // bare page. The click takes the focus without moving or snapping the label.
        QTest::mouseClick(&w.diagram, Qt::LeftButton, {}, QPoint(150, 250)); // the page, not the label
        QVERIFY(w.diagram.hasFocus());
        QCOMPARE(w.controller.layout().marginLeft, 0.3);
        QTest::keyClick(&w.diagram, Qt::Key_Left);
        // A step of half a millimetre to the left would lead to -0.2, and the margin stops at the
        // page edge, 0.
        QCOMPARE(w.controller.layout().marginLeft, 0.0);
        QTest::keyClick(&w.diagram, Qt::Key_Down, Qt::ShiftModifier);
        // With Shift the step is 5 mm, ten times the plain one: 10 becomes 15.
        QCOMPARE(w.controller.layout().marginTop, 15.0);
        QTest::keyClick(&w.diagram, Qt::Key_Right);
        QCOMPARE(w.controller.layout().marginLeft, 0.5);
        // Without a move handler the keys pass on.
        w.controller.setMoveLabel({});
        // A key event starts out accepted, so the check below passes only if the diagram ignores
        // it and leaves it to others.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(&w.diagram, &key);
        QVERIFY(!key.isAccepted());
        QCOMPARE(w.controller.layout().marginLeft, 0.5);
    }

    void theFinderRunsOnAWorkerAndDeliversOnTheMainThread() {
        brevanto::test::TempDir dir;
        const auto path = fixtures::writeFixture(dir.path(), "label.pdf",
                                                 fixtures::outlinesPDF(fixtures::a4W, fixtures::a4H,
                                                                       {{20, 30, 101.6, 152.4}}));
        QObject context;
        std::optional<PDFPageAnalysis> got;
        bool delivered = false;
        QThread* deliveredOn = nullptr;
        analysePDFPage(&context, QString::fromStdString(path.string()), 101.6, 152.4,
                       [&](std::optional<PDFPageAnalysis> a) {
                           got = std::move(a);
                           delivered = true;
                           deliveredOn = QThread::currentThread();
                       });
        // Nothing has run the event loop since the call, so a result that had been delivered here
        // would have come from inside the call or straight from the worker.
        QVERIFY(!delivered);
        QTRY_VERIFY(delivered);
        // The callback writes plain local variables without a lock, which is sound only because it
        // runs on the thread that also reads them.
        QCOMPARE(deliveredOn, QCoreApplication::instance()->thread());
        QVERIFY(got && got->label);
        QCOMPARE(got->label->x, 20.0);
        const QImage preview = previewImage(got->preview);
        // Five pixels per millimetre of the A4 page: 210 × 5 = 1050 and 297 × 5 = 1485.
        QCOMPARE(preview.size(), QSize(1050, 1485));
        // This pixel is about 1 mm from the corner, well outside the outline that starts at 20 and
        // 30 mm, so it shows the paper.
        QCOMPARE(QColor(preview.pixel(5, 5)), QColor(Qt::white));

        // A context gone before the result arrives receives nothing.
        auto gone = std::make_unique<QObject>();
        bool called = false;
        std::function<void()> runLater;
        // The last argument takes the place of the worker and only keeps the work. The test can
        // then destroy the context before the work runs, an order that a real thread would leave
        // to chance.
        analysePDFPage(gone.get(), QString::fromStdString(path.string()), 101.6, 152.4,
                       [&](std::optional<PDFPageAnalysis>) { called = true; },
                       [&](std::function<void()> work) { runLater = std::move(work); });
        gone.reset();
        runLater();
        // Gives a delivery that was wrongly queued the chance to run before the check.
        QTest::qWait(50);
        QVERIFY(!called);
    }

    void dropsTakeTheFirstFileWhenItIsAPDF() {
        auto file = [](const char* p) { return QUrl::fromLocalFile(QString::fromLatin1(p)); };
        QCOMPARE(pdfFromDrop({file("/tmp/a.PDF")}), std::optional<QString>(QStringLiteral("/tmp/a.PDF")));
        QCOMPARE(pdfFromDrop({file("/tmp/a.Pdf"), file("/tmp/b.png")}),
                 std::optional<QString>(QStringLiteral("/tmp/a.Pdf")));
        // Only the first file decides: the PDF in second place is not searched for.
        QCOMPARE(pdfFromDrop({file("/tmp/a.png"), file("/tmp/b.pdf")}), std::nullopt);
        QCOMPARE(pdfFromDrop({}), std::nullopt);
        // The name ends in .pdf, but the URL is no local file and so gives no path to read.
        QCOMPARE(pdfFromDrop({QUrl(QStringLiteral("https://example.com/a.pdf"))}), std::nullopt);
    }
};

QTEST_MAIN(PageDiagramTest)
#include "tst_PageDiagram.moc"
