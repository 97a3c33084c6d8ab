// The page layout editor on a layout controller: its fresh state, the page
// card and controls, turning and scaling, the grid cells, the refit on a page
// change, the summary and warning, the details block, the preview strip's
// cells, and screenshots of the editor and the diagram.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include "BrevantoPrintUtility/pagelayout/ExtractionPreviewStrip.h"
#include "BrevantoPrintUtility/pagelayout/InspectorWidgets.h"
#include "BrevantoPrintUtility/pagelayout/LabelPDFIntake.h"
#include "BrevantoPrintUtility/pagelayout/PageDiagramWidget.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutController.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditorView.h"
#include "BrevantoPrintUtility/pagelayout/tests/LabelPDFFixtures.h"
#include "BrevantoPrintUtility/pagelayout/tests/ScreenshotSupport.h"
#include "platform/testing/TempHome.h"

using namespace brevanto::utility;

namespace {

// Looks a descendant up by both object name and widget class, so a field that exists under another
// class gives null too. The warning names the missing one just before the caller dereferences the
// null and the test program falls over.
template <class T>
T* child(QWidget* root, const char* name) {
    T* w = root->findChild<T*>(QString::fromLatin1(name));
    if (!w) qWarning("no %s", name);
    return w;
}

// setText on its own never emits editingFinished, the signal that Return or a loss of focus gives,
// so it is raised by hand after the text is in place.
void commit(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    Q_EMIT edit->editingFinished();
}

// Writes the PDF into a directory local to this call, analyses it for a label of lw × lh mm and
// turns the analysis preview into an image. When the analysis fails the image is null and out
// keeps what it held, so a caller that goes on to use out depends on success.
QImage analysedPage(const std::string& pdf, double lw, double lh, PDFPageAnalysis* out = nullptr) {
    brevanto::test::TempDir dir;
    auto analysis = PDFPageAnalysis::analyse(fixtures::writeFixture(dir.path(), "page.pdf", pdf), lw, lh);
    if (out && analysis) *out = *analysis;
    return analysis ? previewImage(analysis->preview) : QImage();
}

// The view holds a pointer to the layout, so the layout is declared first: it is built before the
// view and destroyed after it. Size, move handler and model are all set before the view exists, so
// its first state is read from a finished layout.
struct Editor {
    PageLayoutController layout;
    std::unique_ptr<PageLayoutEditorView> view;
    explicit Editor(bool single = true, bool movable = true) {
        layout.setLabelSize(100, 150);
        if (movable) layout.setMoveLabel(PageLayoutController::moveByMargins(&layout));
        PageLayoutModel m;
        m.layout = single ? PageLayoutModel::Layout::single : PageLayoutModel::Layout::several;
        layout.setLayout(m);
        view = std::make_unique<PageLayoutEditorView>(&layout);
        view->resize(660, 1100);
        // isVisible() is false for every child of a window that is not shown, so the view is shown
        // before a test asks.
        view->show();
    }
};

} // namespace

// Each private slot is a test of its own and builds its own controller and view, so none depends
// on what another left behind.
class PageLayoutEditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aNewEditorStartsFreshWithThePageControlsOrTheCard() {
        Editor e;
        QCOMPARE(e.view->zoom(), 1.0);
        QVERIFY(!e.view->fitButton()->isEnabled());
        QVERIFY(!e.view->detailsShown());
        // isHidden() reads the widget's own flag, whatever its parents do; isVisible() also turns
        // false when a parent is hidden, as a field inside a hidden block is.
        QVERIFY(e.view->pdfCard()->isHidden());
        QVERIFY(child<QComboBox>(e.view.get(), "pageSizePicker")->isVisible());
        QVERIFY(child<QPushButton>(e.view.get(), "usePDFPageSizeButton")->isHidden());
        QVERIFY(!child<QLineEdit>(e.view.get(), "customWidthField")->isVisible());
        QCOMPARE(child<QComboBox>(e.view.get(), "pageSizePicker")->accessibleName(), QStringLiteral("Page size"));
        QCOMPARE(child<QToolButton>(e.view.get(), "landscapeButton")->accessibleName(), QStringLiteral("Landscape"));

        // Custom shows the size cells; the typed sizes are not clamped.
        auto* picker = child<QComboBox>(e.view.get(), "pageSizePicker");
        // setCurrentIndex does not emit activated, which stands for a choice made by the user, so
        // the test emits it as well. Index 4 is the custom entry, as the preset checked next
        // shows.
        picker->setCurrentIndex(4);
        Q_EMIT picker->activated(4);
        QCOMPARE(e.layout.layout().preset, PageLayoutModel::Preset::custom);
        QVERIFY(child<QLineEdit>(e.view.get(), "customWidthField")->isVisible());
        // 5000 mm is far larger than the preset pages but still under the 10000 mm at which
        // typedLengthsAreFiniteAndInRange finds the limit, so it is kept as typed.
        commit(child<QLineEdit>(e.view.get(), "customWidthField"), QStringLiteral("5000"));
        QCOMPARE(e.layout.layout().customW, 5000.0);

        // A PDF's page: the card shows its size; Change opens the controls.
        PDFPageAnalysis analysis;
        // The call fills analysis as a side effect, so it has to come before applyAnalysis and
        // setPDFPageSize, which both read it.
        e.layout.setPreview(analysedPage(fixtures::pagePDF(fixtures::a4W, fixtures::a4H, {}), 100, 150, &analysis));
        PageLayoutModel m = e.layout.layout();
        m.applyAnalysis(analysis, 100, 150);
        e.layout.setLayout(m);
        e.layout.setPDFPageSize(std::pair{analysis.pageWidth, analysis.pageHeight});
        QVERIFY(e.view->pdfCard()->isVisible());
        QCOMPARE(child<QLabel>(e.view.get(), "pdfPageLine")->text(), QStringLiteral("A4 \u00b7 210 \u00d7 297 mm"));
        QTest::mouseClick(child<QPushButton>(e.view.get(), "changePageButton"), Qt::LeftButton);
        QVERIFY(e.view->pdfCard()->isHidden());
        // The turn makes the layout differ from the page the PDF was read with, which gives the
        // button below something to bring back.
        QTest::mouseClick(child<QToolButton>(e.view.get(), "landscapeButton"), Qt::LeftButton);
        QVERIFY(e.layout.layout().landscape);
        // "Use the PDF's page size" brings back the page the PDF was read with.
        QTest::mouseClick(child<QPushButton>(e.view.get(), "usePDFPageSizeButton"), Qt::LeftButton);
        QVERIFY(e.view->pdfCard()->isVisible());
        QVERIFY(!e.layout.layout().landscape);
        // The preset was custom earlier in this test, so a4 here can only have come from the PDF's
        // 210 × 297 mm page.
        QCOMPARE(e.layout.layout().preset, PageLayoutModel::Preset::a4);
    }

    void turnsAndScales() {
        Editor e;
        auto* left = child<QToolButton>(e.view.get(), "turnLeftButton");
        auto* right = child<QToolButton>(e.view.get(), "turnRightButton");
        QCOMPARE(left->accessibleName(), QStringLiteral("Turn the label a quarter turn left"));
        QTest::mouseClick(left, Qt::LeftButton);
        // Rotation stays within 0 to 359: a quarter turn left from 0 wraps to 270, and the turn
        // right from 270 comes back to 0.
        QCOMPARE(e.layout.layout().rotation, 270);
        QCOMPARE(child<QLabel>(e.view.get(), "rotationValue")->text(), QStringLiteral("270\u00b0"));
        QTest::mouseClick(right, Qt::LeftButton);
        QCOMPARE(e.layout.layout().rotation, 0);
        auto* scale = child<QLineEdit>(e.view.get(), "scaleField");
        // The scale is held between 10 and 400 percent: 5 becomes 10 and 1000 becomes 400, and the
        // field is rewritten with the value kept. Text that is no number leaves the last scale
        // standing.
        commit(scale, QStringLiteral("5"));
        QCOMPARE(e.layout.layout().scale, 10);
        QCOMPARE(scale->text(), QStringLiteral("10"));
        commit(scale, QStringLiteral("1000"));
        QCOMPARE(e.layout.layout().scale, 400);
        commit(scale, QStringLiteral("abc"));
        QCOMPARE(e.layout.layout().scale, 400);
        auto* stepper = child<QSpinBox>(e.view.get(), "scaleStepper");
        // The stepper shares those limits and moves by 5: up from 400 stays at 400, down gives
        // 395, and down from 10 stays at 10.
        stepper->stepUp();
        QCOMPARE(e.layout.layout().scale, 400);
        stepper->stepDown();
        QCOMPARE(e.layout.layout().scale, 395);
        stepper->setValue(10);
        stepper->stepDown();
        QCOMPARE(e.layout.layout().scale, 10);
        // Turned at 50 %, a 100 × 150 label covers 300 × 200.
        QTest::mouseClick(right, Qt::LeftButton);
        // The scale divides the label's area on the page: the turn makes 100 × 150 into 150 × 100,
        // and dividing by 0.5 gives 300 × 200. At 300 mm it is longer than even the long side of
        // A4, 297 mm, hence the warning.
        stepper->setValue(50);
        QCOMPARE(e.layout.labelFootprint().width, 300.0);
        QCOMPARE(e.layout.labelFootprint().height, 200.0);
        QVERIFY(e.view->warningLabel()->isVisible());
    }

    void gridCellsAndTheRefit() {
        Editor single;
        QVERIFY(single.view->gridSection()->isHidden());
        single.layout.setMarginLeft(7);
        // The margin of 7 is set first so that a refit, which would clear it, would show.
        QTest::mouseClick(child<QToolButton>(single.view.get(), "landscapeButton"), Qt::LeftButton);
        QCOMPARE(single.layout.layout().marginLeft, 7.0); // a single label keeps its place

        Editor grid(false);
        QVERIFY(grid.view->gridSection()->isVisible());
        auto* gapH = grid.view->findChild<QLineEdit*>(QStringLiteral("columnGapField"));
        // The enabled state belongs to a block two parents above the field. With a single column
        // there is no gap to set, so the block is off until the column count reaches 2. Another
        // nesting of the field would break this climb.
        QVERIFY(!gapH->parentWidget()->parentWidget()->isEnabled());
        child<QSpinBox>(grid.view.get(), "acrossStepper")->stepUp();
        QCOMPARE(grid.layout.layout().across, 2);
        QVERIFY(gapH->parentWidget()->parentWidget()->isEnabled());
        // Twelve is the most rows the stepper allows, so the step up from there changes nothing.
        child<QSpinBox>(grid.view.get(), "downStepper")->setValue(12);
        child<QSpinBox>(grid.view.get(), "downStepper")->stepUp();
        QCOMPARE(grid.layout.layout().down, 12);
        // Both values are made nonzero so that the zeros checked after the page change prove a
        // clearing and not a default.
        grid.layout.setGapH(3);
        grid.layout.setMarginTop(4);
        // A page change fits the grid again and clears margins and gaps.
        QTest::mouseClick(child<QToolButton>(grid.view.get(), "landscapeButton"), Qt::LeftButton);
        // Landscape A4 is 297 × 210 mm and the label 100 × 150: 297 / 100 leaves room for 2 across
        // and 210 / 150 for 1 down, so the 12 rows set above are gone as well.
        QCOMPARE(grid.layout.layout().across, 2);
        QCOMPARE(grid.layout.layout().down, 1);
        QCOMPARE(grid.layout.layout().gapH, 0.0);
        QCOMPARE(grid.layout.layout().marginTop, 0.0);
    }

    void typedLengthsAreFiniteAndInRange() {
        // QLocale reads "inf" and "nan" as numbers; stored, they became a page
        // of 2^63 - 1 hundredths of a millimetre in printers.json.
        Editor e(false);
        e.layout.setPreset(PageLayoutModel::Preset::custom);
        // A width of 80 gives the fields a known value to fall back to; refused text must leave
        // both it and the text shown for it.
        e.layout.setCustomWidth(80);
        const PageLayoutModel before = e.layout.layout();
        // Eight fields take four texts each. 1e400 is a well-formed number but lies beyond the
        // range of a double, so it is refused along with the infinities and nan. The crop fields
        // are found although the details block is still collapsed.
        for (const char* field : {"customWidthField", "customHeightField", "columnGapField", "rowGapField",
                                  "marginLeftField", "marginTopField", "cropLeftField", "cropBottomField"})
            for (const char* text : {"inf", "-inf", "nan", "1e400"})
                commit(child<QLineEdit>(e.view.get(), field), QString::fromLatin1(text));
        QCOMPARE(e.layout.layout(), before);
        QCOMPARE(child<QLineEdit>(e.view.get(), "customWidthField")->text(), QLocale().toString(80.0, 'g', 15));
        const struct {
            const char* field;
            double typed;
            // A pointer to the model's member that the field writes, read back below with the .*
            // operator, so one loop serves every row of the table.
            double PageLayoutModel::*stored;
            double kept;
        } cases[] = {
            {"customWidthField", 1e9, &PageLayoutModel::customW, 10000.0},
            {"customHeightField", -5, &PageLayoutModel::customH, 0.1},
            {"columnGapField", 1e12, &PageLayoutModel::gapH, 10000.0},
            {"marginTopField", -1e12, &PageLayoutModel::marginTop, -10000.0},
            {"marginLeftField", 12.5, &PageLayoutModel::marginLeft, 12.5},
        };
        // Finite numbers out of range are moved to the nearest limit rather than refused: a width
        // of 1e9 becomes 10000 and a height of -5 becomes 0.1. Margins may be negative, down to
        // -10000, and 12.5 passes unchanged.
        for (const auto& c : cases) {
            commit(child<QLineEdit>(e.view.get(), c.field), QLocale().toString(c.typed, 'g', 15));
            QCOMPARE(e.layout.layout().*c.stored, c.kept);
        }
        // A crop cannot be negative, unlike a margin, so -3 is kept as 0.
        commit(child<QLineEdit>(e.view.get(), "cropRightField"), QLocale().toString(-3.0));
        QCOMPARE(e.layout.layout().crop.r, 0.0);
        // The group is in hundredths of a millimetre, so the label passed in is 100 × 150 mm. The
        // page comes from the limits the loop left behind: 10000 mm gives 1'000'000 and 0.1 mm
        // gives 10.
        const auto group = e.layout.layout().makeExtractionGroup(10000, 15000);
        QCOMPARE(group.pageWidth, std::int64_t(1'000'000));
        QCOMPARE(group.pageHeight, std::int64_t(10));
    }

    void summaryWarningAndDetails() {
        Editor e(false);
        QCOMPARE(e.view->summaryLabel()->text(), QStringLiteral("1 label per A4 page, in columns \u00d7 rows: 1 \u00d7 1."));
        QVERIFY(!e.view->warningLabel()->isVisible());
        PageLayoutModel m = e.layout.layout();
        // Two labels of 100 mm after a margin of 10.005 end at 210.005 mm on a page 210 mm wide.
        m.across = 2, m.down = 1, m.marginLeft = 10.005;
        e.layout.setLabelSize(100, 150);
        e.layout.setLayout(m);
        QCOMPARE(e.view->summaryLabel()->text(), QStringLiteral("2 labels per A4 page, in columns \u00d7 rows: 2 \u00d7 1."));
        QVERIFY(!e.view->warningLabel()->isVisible()); // 0.005 mm over still fits
        // Now the row ends at 210.5 mm, half a millimetre past the edge, which is more than the
        // tolerance forgives.
        e.layout.setMarginLeft(10.5);
        QVERIFY(e.view->warningLabel()->isVisible());

        auto* toggle = child<QToolButton>(e.view.get(), "positionAndOptionsToggle");
        QCOMPARE(toggle->accessibleDescription(), QStringLiteral("Collapsed"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(e.view->detailsShown());
        QCOMPARE(toggle->accessibleDescription(), QStringLiteral("Expanded"));
        auto* reset = child<QPushButton>(e.view.get(), "resetCropButton");
        QVERIFY(!reset->isEnabled());
        commit(child<QLineEdit>(e.view.get(), "cropTopField"), QStringLiteral("2.5"));
        // The insets run left, top, right, bottom, so the top field lands in the second place.
        QCOMPARE(e.layout.layout().crop, (CropInsets{0, 2.5, 0, 0}));
        QVERIFY(reset->isEnabled());
        QTest::mouseClick(reset, Qt::LeftButton);
        QVERIFY(e.layout.layout().crop.isZero());
        QVERIFY(!reset->isEnabled());
        QCOMPARE(child<QLineEdit>(e.view.get(), "marginLeftField")->accessibleName(), QStringLiteral("Left margin"));
    }

    void zoomAndFit() {
        Editor e;
        auto* slider = child<QSlider>(e.view.get(), "zoomSlider");
        const double before = e.view->diagram()->width();
        // The slider counts in percent: 250 is a zoom of 2.5. The diagram is only asked to be more
        // than twice as wide as before, while Fit must bring back exactly the old width.
        slider->setValue(250);
        QCOMPARE(e.view->zoom(), 2.5);
        QVERIFY(e.view->fitButton()->isEnabled());
        QVERIFY(e.view->diagram()->width() > 2 * before);
        QTest::mouseClick(e.view->fitButton(), Qt::LeftButton);
        QCOMPARE(e.view->zoom(), 1.0);
        QCOMPARE(e.view->diagram()->width(), before);
        QVERIFY(!e.view->fitButton()->isEnabled());
    }

    void keysNudgeOnlyWithAMoveHandler() {
        Editor fixed(true, false);
        QVERIFY(child<QLabel>(fixed.view.get(), "dragHint")->isHidden());
        fixed.view->diagram()->setFocus();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        // sendEvent hands the key straight to the diagram, so the unchanged margin comes from the
        // absent move handler and not from a key that went elsewhere.
        QApplication::sendEvent(fixed.view->diagram(), &key);
        QCOMPARE(fixed.layout.layout().marginLeft, 0.0);
        Editor movable;
        // With Shift one press moves the label by 5 mm, which moveByMargins turns into a left
        // margin.
        QTest::keyClick(movable.view->diagram(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(movable.layout.layout().marginLeft, 5.0);
    }

    void theStripShowsEveryCutLabel() {
        Editor e(false);
        ExtractionPreviewStrip* strip = e.view->strip();
        QCOMPARE(strip->countLabel()->text(), QStringLiteral("1 label"));
        QVERIFY(strip->dropHint()->isVisible());
        QCOMPARE(strip->cellSize().height(), 260.0);
        // Cells are 260 high at zoom 1 and keep the label's proportions: 260 × 100 / 150 =
        // 173.333, and twice that at zoom 2.
        QVERIFY(qAbs(strip->cellSize().width() - 173.333) < 0.01);
        strip->setZoom(2);
        QVERIFY(qAbs(strip->cellSize().width() - 346.667) < 0.01);
        strip->setZoom(1);
        PageLayoutModel m = e.layout.layout();
        m.across = 12, m.down = 12;
        // Twelve by twelve labels of 10 × 15 mm take 120 × 180 mm, which an A4 page holds.
        e.layout.setLabelSize(10, 15);
        e.layout.setLayout(m);
        QCOMPARE(strip->countLabel()->text(), QStringLiteral("144 labels"));
        QCOMPARE(strip->regions().size(), std::size_t(144));
        e.layout.setPreview(analysedPage(fixtures::outlinesPDF(fixtures::a4W, fixtures::a4H, {{0, 0, 10, 15}}), 10, 15));
        QVERIFY(strip->dropHint()->isHidden());
        // Only the labels in view are drawn: a paint of the first 600 points.
        QImage shown(600, 400, QImage::Format_ARGB32_Premultiplied);
        // The region limits the paint to the first 600 points across. A cell is again 173.3 wide,
        // so at most four of them fit side by side, and the count stays far below 144.
        strip->scrollArea()->widget()->render(&shown, {}, QRegion(0, 0, 600, 400));
        QVERIFY(strip->paintedCells() > 0);
        QVERIFY(strip->paintedCells() < 10);

        // To a screen reader each cut label is an image of its own, where
        // it is drawn; the list follows the layout.
        QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(strip->scrollArea()->widget());
        QVERIFY(cells);
        QCOMPARE(cells->role(), QAccessible::List);
        QCOMPARE(cells->childCount(), 144);
        // Children are counted from 0 while the spoken names count from 1, so child 2 is label 3.
        QAccessibleInterface* third = cells->child(2);
        QCOMPARE(third->role(), QAccessible::Graphic);
        QCOMPARE(third->text(QAccessible::Name), QStringLiteral("Extracted label 3"));
        QCOMPARE(third->parent(), cells);
        QCOMPARE(cells->indexOfChild(third), 2);
        const QRect drawn = strip->cellRect(2).toAlignedRect();
        // An accessible rect is in screen coordinates and cellRect is not, so only the sizes are
        // compared. childAt takes screen coordinates too, which lets the centre of the rect find
        // the same child again.
        QCOMPARE(third->rect().size(), drawn.size());
        QCOMPARE(cells->childAt(third->rect().center().x(), third->rect().center().y()), third);
        m.across = 2, m.down = 1;
        e.layout.setLayout(m);
        // The interface fetched before the change is asked again on purpose: it has to report the
        // new layout, and an index past the end gives null.
        QCOMPARE(cells->childCount(), 2);
        QCOMPARE(cells->child(1)->text(QAccessible::Name), QStringLiteral("Extracted label 2"));
        QVERIFY(!cells->child(2));
    }

    void screenshots() {
        PageLayoutController layout;
        layout.setLabelSize(101.6, 152.4);
        layout.setMoveLabel(PageLayoutController::moveByMargins(&layout));
        PDFPageAnalysis analysis;
        // The page is A4 on its side, with two 4 × 6 in outlines 20 mm and 150 mm from the left.
        const QImage page = analysedPage(
            fixtures::outlinesPDF(fixtures::a4H, fixtures::a4W, {{20, 30, 101.6, 152.4}, {150, 30, 101.6, 152.4}}),
            101.6, 152.4, &analysis);
        PageLayoutModel m;
        m.applyAnalysis(analysis, 101.6, 152.4);
        // Set after applyAnalysis so that the analysis cannot overwrite it; it puts a crop of 3 mm
        // left and 4 mm top into the picture.
        m.crop = {3, 4, 0, 0};
        layout.setLayout(m);
        layout.setPreview(page);
        PageLayoutEditorView editor(&layout);
        editor.setDetailsShown(true);
        editor.resize(664, 1240);
        editor.show();
        // The window has to be exposed before it is captured, or its first layout and paint may
        // not have happened yet.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(test::saveScreenshot(&editor, QStringLiteral("page-layout-editor")));
        QVERIFY(test::saveScreenshot(editor.diagram(), QStringLiteral("page-diagram")));
    }
};

// Supplies main with a QApplication. The moc file is included below because the Q_OBJECT class is
// declared in this source file and not in a header.
QTEST_MAIN(PageLayoutEditorTest)
#include "tst_PageLayoutEditor.moc"
