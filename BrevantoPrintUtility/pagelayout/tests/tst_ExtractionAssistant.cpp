// The extraction assistant on real PDFs: its preparation for a new and an
// edited group, the offered sizes, the page-kind tiles, a drop (the first
// item only, ".PDF" in any case, other files ignored) read on a worker and
// applied with its note, the names shown and saved, the group handed back
// with its ids and region names, and a screenshot with a found label.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantController.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantSheet.h"
#include "BrevantoPrintUtility/pagelayout/LayoutControlWidgets.h"
#include "BrevantoPrintUtility/pagelayout/PageDiagramWidget.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditorView.h"
#include "BrevantoPrintUtility/pagelayout/tests/LabelPDFFixtures.h"
#include "BrevantoPrintUtility/pagelayout/tests/ScreenshotSupport.h"
#include "platform/testing/TempHome.h"

using namespace brevanto::utility;
using brevanto::model::ExtractionGroupConfig;
using brevanto::model::LabelSizeConfig;

namespace {

// A chooser that answers at once, as a user picking the file would.
struct FixedChooser : PDFFileChooser {
    // Empty until a test sets it. The sheet shares this object, so a path set after the sheet was
    // opened still counts for the next click on the choose button.
    QString path;
    // Calls back before it returns, with no dialog and no event loop in between. An empty path
    // stands for a cancelled choice: the callback is not run at all.
    void choosePDF(QWidget*, std::function<void(QString)> chosen) override {
        if (!path.isEmpty()) chosen(path);
    }
};

// An open assistant together with what it hands back. The create callback captures this object's
// address and the destructor deletes the sheet, so a Sheet has to stay where it was built: a copy
// would delete the same sheet twice, and the callback would still write into the first one.
struct Sheet {
    std::optional<ExtractionGroupConfig> created;
    int creates = 0;
    std::shared_ptr<FixedChooser> chooser = std::make_shared<FixedChooser>();
    ExtractionAssistantSheet* sheet = nullptr;

    // Without an existing group the assistant is in its adding mode, with one it edits. The
    // printer name matters only to the tests that look at the installed name, where "Shop" turns
    // up as a prefix.
    Sheet(std::vector<LabelSizeConfig> sizes, std::optional<ExtractionGroupConfig> existing = std::nullopt,
          QString printer = QStringLiteral("Shop")) {
        ExtractionAssistantController::Inputs in;
        in.sizes = std::move(sizes);
        in.existing = std::move(existing);
        in.printerName = printer;
        // The count is kept beside the group because the optional alone could not tell one save
        // from two. A cancelled sheet leaves the count at 0 and the optional empty.
        in.onCreate = [this](ExtractionGroupConfig g) {
            created = std::move(g);
            ++creates;
        };
        // The sheet gets no parent, so no other widget deletes it and the destructor below has to.
        // The chooser is passed as a shared pointer, so the test keeps its own handle on it.
        sheet = new ExtractionAssistantSheet(new ExtractionAssistantController(std::move(in)), nullptr, chooser);
        sheet->open();
    }
    ~Sheet() { delete sheet; }
    ExtractionAssistantController* c() const { return sheet->controller(); }
    const PageLayoutModel& page() const { return sheet->controller()->page()->layout(); }

    // Plays a drag from entry to release. The enter event goes first because a drop target decides
    // there whether it takes the drag. sendEvent delivers each event before it returns, so what
    // the sheet does directly has happened when this returns, while the reading of a PDF is still
    // to be waited for.
    void drop(const QList<QUrl>& urls) {
        auto* mime = new QMimeData;
        mime->setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(sheet, &enter);
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(sheet, &drop);
        // Both events only point at the mime data and do not own it, so it has to outlive the two
        // sendEvent calls and be deleted here.
        delete mime;
    }
};

// Sizes are in hundredths of a millimetre: 10160 by 15240 is 101.6 by 152.4 mm, which is how the
// size popup shows it.
const LabelSizeConfig fourBySix{"a", "4 x 6 Inch", 10160, 15240};
const LabelSizeConfig small{"b", "Small", 5000, 3000};

} // namespace

class ExtractionAssistantTest : public QObject {
    Q_OBJECT
    std::unique_ptr<brevanto::test::TempDir> dir_;
    // The first two hold the same PDF under a lower-case and an upper-case name, so a difference
    // between them can only come from the file name. The third has a text in it that is no PDF.
    QString twoUp_, twoUpCaps_, png_;

private Q_SLOTS:
    void initTestCase() {
        dir_ = std::make_unique<brevanto::test::TempDir>();
        // The page takes A4's height as its width, so it lies in landscape. The labels start 20
        // and 150 mm from the left and are 101.6 mm wide, which leaves 150 - 121.6 = 28.4 mm
        // between them.
        const std::string pdf =
            fixtures::outlinesPDF(fixtures::a4H, fixtures::a4W, {{20, 30, 101.6, 152.4}, {150, 30, 101.6, 152.4}});
        twoUp_ = QString::fromStdString(fixtures::writeFixture(dir_->path(), "two-up.pdf", pdf).string());
        twoUpCaps_ = QString::fromStdString(fixtures::writeFixture(dir_->path(), "TWO-UP.PDF", pdf).string());
        png_ = QString::fromStdString(fixtures::writeFixture(dir_->path(), "label.png", "not a pdf").string());
    }

    void aNewGroupWithoutSizesOffersTheDefault() {
        Sheet s({});
        QCOMPARE(s.sheet->windowTitle(), QStringLiteral("Add an Extraction"));
        QCOMPARE(s.sheet->saveButton()->text(), QStringLiteral("Add Extraction"));
        QCOMPARE(s.sheet->sizePopup()->options(),
                 QStringList{QStringLiteral("4 \u00d7 6 in \u00b7 101.6 \u00d7 152.4 mm")});
        QCOMPARE(s.sheet->sizePopup()->selection(), QStringLiteral("4 \u00d7 6 in \u00b7 101.6 \u00d7 152.4 mm"));
        QVERIFY(s.page().isSingle());
        // The name made from the layout is only a placeholder, and the field itself stays empty.
        // Saving without typing has to fall back on that same text, which the check of the created
        // group's name confirms.
        QCOMPARE(s.sheet->nameField()->placeholderText(), QStringLiteral("A4 1\u00d71"));
        QVERIFY(s.sheet->singleTile()->selected());
        QVERIFY(s.sheet->irregularNotice()->isHidden());
        // The choice of how to name a printer has a use only when the group becomes a separate
        // printer, and a new group starts as a paper size.
        QVERIFY(!s.sheet->nameModePicker()->isVisible());
        QTest::mouseClick(s.sheet->saveButton(), Qt::LeftButton);
        QCOMPARE(s.creates, 1);
        QCOMPARE(s.created->name, "A4 1\u00d71");
        QCOMPARE(s.created->installMode, "sizes");
        QCOMPARE(s.created->regions.at(0).labelWidth, 10160);
        QCOMPARE(s.created->regions.at(0).labelHeight, 15240);
        QVERIFY(!s.sheet->isVisible());
    }

    // Follows one sheet from an ignored drop to the saved group. The steps build on each other:
    // the failed file must leave the layout of the good one, and the group saved at the end still
    // carries the positions found in the dropped PDF.
    void aDroppedPDFIsReadAndApplied() {
        Sheet s({fourBySix});
        QTest::mouseClick(s.sheet->multipleTile(), Qt::LeftButton);
        QVERIFY(!s.page().isSingle());
        // Other files and second items are ignored.
        s.drop({QUrl::fromLocalFile(png_), QUrl::fromLocalFile(twoUp_)});
        // Nothing signals that a drop was ignored, so a fixed wait gives a wrongly started read
        // the time to show up. A QTRY check would pass at once here and prove nothing.
        QTest::qWait(200);
        QVERIFY(!s.c()->page()->hasPreview());
        QVERIFY(!s.c()->dropTargeted());
        s.drop({QUrl::fromLocalFile(twoUpCaps_), QUrl::fromLocalFile(png_)});
        // The file is read on a worker, so the result has to be waited for. The checks below do
        // not wait again: they expect the note and the layout to be in place as soon as the
        // preview is.
        QTRY_VERIFY(s.c()->page()->hasPreview());
        QCOMPARE(s.sheet->hint()->noteLabel()->text(), QStringLiteral("Found the label on the page. Drag it to adjust."));
        QCOMPARE(s.page().preset, PageLayoutModel::Preset::a4);
        QVERIFY(s.page().landscape);
        QCOMPARE(s.page().across, 2);
        QCOMPARE(s.page().down, 1);
        QCOMPARE(s.page().marginLeft, 20.0);
        // The drawn gap is 28.4 mm, and the layout holds it at the nearest half millimetre, 28.5.
        QCOMPARE(s.page().gapH, 28.5);
        QVERIFY(s.sheet->editor()->pdfCard()->isVisible());

        // A file that is no PDF, chosen in the panel: the note says so and
        // the layout and picture stay.
        s.chooser->path = png_;
        QTest::mouseClick(s.sheet->hint()->chooseButton(), Qt::LeftButton);
        // The layout and preview checks after this line mean something only once the failure has
        // arrived. Checked earlier, they would just see the state from before the click.
        QTRY_COMPARE(s.sheet->hint()->noteLabel()->text(), QStringLiteral("That PDF couldn\u2019t be read."));
        QCOMPARE(s.page().across, 2);
        QVERIFY(s.c()->page()->hasPreview());

        // Added as a separate printer of its own name.
        s.sheet->addAs()->popup()->setCurrentIndex(1);
        // The index is set and the signal sent by hand, standing in for a user's pick from the
        // open popup. The checks that follow need the signal as well as the new index.
        Q_EMIT s.sheet->addAs()->popup()->selectionChosen(QStringLiteral("A separate printer"));
        QVERIFY(!s.page().installAsSize);
        QVERIFY(s.sheet->nameModePicker()->isVisible());
        QCOMPARE(s.sheet->installsAs()->text(), QStringLiteral("Installs as: Shop A4 2\u00d71"));
        s.sheet->nameModePicker()->setCurrentIndex(1);
        Q_EMIT s.sheet->nameModePicker()->activated(1);
        // The second naming mode drops the printer's name "Shop" from the front. It is saved as
        // "extraction" in the group's nameMode.
        QCOMPARE(s.sheet->installsAs()->text(), QStringLiteral("Installs as: A4 2\u00d71"));
        // The spaces around the name are there on purpose: the saved name has to be "Parcels"
        // without them.
        QTest::keyClicks(s.sheet->nameField(), QStringLiteral("  Parcels "));
        QTest::mouseClick(s.sheet->saveButton(), Qt::LeftButton);
        QCOMPARE(s.creates, 1);
        // A failed QCOMPARE leaves the test function, so the optional is known to hold a group by
        // the time it is dereferenced here.
        const ExtractionGroupConfig& g = *s.created;
        QCOMPARE(g.name, "Parcels");
        QCOMPARE(g.installMode, "printer");
        QCOMPARE(g.nameMode, "extraction");
        QCOMPARE(g.gridAcross, 2);
        QCOMPARE(g.regions.size(), std::size_t(2));
        QCOMPARE(g.regions[1].name, "R1C2");
        // Offsets are the negated position of the label on the page in hundredths of a millimetre,
        // so a left margin of 20 mm becomes -2000.
        QCOMPARE(g.regions[0].offsetX, -2000);
        // The second label starts after the margin, one label and the gap: 20 + 101.6 + 28.5 =
        // 150.1 mm, or -15010. The rounded gap puts it 0.1 mm beside the drawn 150 mm.
        QCOMPARE(g.regions[1].offsetX, -(2000 + 10160 + 2850));
    }

    void aFoundLabelAtAnotherScaleSaysSo() {
        // The label drawn in the file is 50.8 by 76.2 mm, half of the 101.6 by 152.4 mm chosen
        // here, so the found scale is 200%. The files go straight to the controller, without a
        // drop or the chooser.
        Sheet s({fourBySix});
        const auto half = fixtures::writeFixture(dir_->path(), "half.pdf",
                                                 fixtures::filledPDF(fixtures::a4W, fixtures::a4H, {{30, 40, 50.8, 76.2}}));
        s.c()->loadPDF(QString::fromStdString(half.string()));
        // The note is an optional that is filled when the worker's result comes in, so it must
        // have a value before the next line dereferences it.
        QTRY_VERIFY(s.c()->pageDropNote().has_value());
        QCOMPARE(*s.c()->pageDropNote(),
                 QStringLiteral("Found the label on the page and scaled it to 200%. Drag it to adjust."));
        QCOMPARE(s.page().scale, 200);
        const auto blank = fixtures::writeFixture(dir_->path(), "blank.pdf", fixtures::pagePDF(100, 150, {}));
        s.c()->loadPDF(QString::fromStdString(blank.string()));
        QTRY_COMPARE(*s.c()->pageDropNote(), QStringLiteral("The label area couldn\u2019t be found automatically. "
                                                            "Drag the label into place."));
        QCOMPARE(s.page().preset, PageLayoutModel::Preset::custom);
        // The first file left the scale at 200. A page on which no label is found has to set it
        // back to 100 and not inherit the factor of the file before.
        QCOMPARE(s.page().scale, 100);
    }

    void choosingSizesAndTiles() {
        Sheet s({fourBySix, small});
        QCOMPARE(s.sheet->sizePopup()->count(), 2);
        Q_EMIT s.sheet->sizePopup()->selectionChosen(QStringLiteral("Small \u00b7 50 \u00d7 30 mm"));
        QCOMPARE(s.c()->page()->labelWidthMM(), 50.0);
        QTest::mouseClick(s.sheet->multipleTile(), Qt::LeftButton);
        // The grid is filled with as many labels as fit the upright A4 page: 210 / 50 gives 4
        // across and 297 / 30 gives 9 down, both rounded down.
        QCOMPARE(s.page().across, 4);
        QCOMPARE(s.page().down, 9);
        // The chosen tile again changes nothing.
        PageLayoutModel m = s.page();
        // The gap of 2 mm is a marker. If a click on the tile already chosen filled the grid
        // afresh, the gap would be back at 0.
        m.gapH = 2;
        s.c()->page()->setLayout(m);
        QTest::mouseClick(s.sheet->multipleTile(), Qt::LeftButton);
        QCOMPARE(s.page().gapH, 2.0);
        Q_EMIT s.sheet->sizePopup()->selectionChosen(QStringLiteral("4 x 6 Inch \u00b7 101.6 \u00d7 152.4 mm"));
        // For a new group another size fills the grid again: 210 / 101.6 leaves room for two
        // across, and the marker gap is gone. An edited group behaves differently, as
        // editingAGroupKeepsItsIdentity shows.
        QCOMPARE(s.page().across, 2);
        QCOMPARE(s.page().gapH, 0.0);
    }

    void editingAGroupKeepsItsIdentity() {
        PageLayoutModel m;
        m.across = 2, m.marginLeft = 10, m.marginTop = 20, m.gapH = 5;
        // The group is made by the layout model itself, so its regions agree with its grid and the
        // sheet can open it as a regular one. Its 70 by 40 mm label is left out of the sizes
        // offered below on purpose.
        ExtractionGroupConfig stored = m.makeExtractionGroup(7000, 4000, "Pairs");
        stored.id = "kept-id";
        stored.customName = "Custom one";
        stored.nameMode = "extraction";
        stored.regions[0].name = "Left";
        stored.regions[1].name = "Right";
        {
            Sheet s({fourBySix}, stored);
            QCOMPARE(s.sheet->windowTitle(), QStringLiteral("Edit Extraction"));
            QCOMPARE(s.sheet->saveButton()->text(), QStringLiteral("Save"));
            // The one size passed in and the group's own. A stored size that matches none of the
            // printer's is added as a "Custom" choice, so opening the group does not change its
            // labels.
            QCOMPARE(s.sheet->sizePopup()->options().size(), 2);
            QCOMPARE(s.sheet->sizePopup()->selection(), QStringLiteral("Custom \u00b7 70 \u00d7 40 mm"));
            QCOMPARE(s.sheet->nameField()->text(), QStringLiteral("Pairs"));
            QVERIFY(s.sheet->irregularNotice()->isHidden());
            QCOMPARE(s.page().across, 2);
            QCOMPARE(s.page().marginLeft, 10.0);
            // Another size while editing keeps the grid.
            Q_EMIT s.sheet->sizePopup()->selectionChosen(QStringLiteral("4 x 6 Inch \u00b7 101.6 \u00d7 152.4 mm"));
            QCOMPARE(s.page().across, 2);
            // The gap stays at 5 mm, where the same choice for a new group would have set it to 0.
            QCOMPARE(s.page().gapH, 5.0);
            QTest::mouseClick(s.sheet->saveButton(), Qt::LeftButton);
            QCOMPARE(s.created->id, "kept-id");
            QCOMPARE(s.created->customName, "Custom one");
            // The naming mode survives although this group installs as a paper size and the test
            // never touches the picker. Fields that were not edited must come back as they were
            // stored.
            QCOMPARE(s.created->nameMode, "extraction");
            QCOMPARE(s.created->regions[0].name, "Left");
            QCOMPARE(s.created->regions[1].name, "Right");
            // The new size reaches the regions while their names stay with their positions, so the
            // regions are updated without losing what the user called them.
            QCOMPARE(s.created->regions[0].labelWidth, 10160);
        }
        // Labels placed one by one: the notice shows; Cancel hands nothing back.
        stored.regions[1].offsetX -= 1000;
        // The second region now lies at -9500 where the model had put it at -8500, which is 10 +
        // 70 + 5 mm. The sheet of the block above is already deleted, so only this one is open.
        Sheet s({fourBySix}, stored);
        QVERIFY(s.sheet->irregularNotice()->isVisible());
        QTest::mouseClick(s.sheet->cancelButton(), Qt::LeftButton);
        // The counter belongs to this Sheet, so the save made in the block above does not show in
        // it.
        QCOMPARE(s.creates, 0);
        QVERIFY(!s.sheet->isVisible());
    }

    void screenshotWithAFoundLabel() {
        Sheet s({fourBySix, small});
        QTest::mouseClick(s.sheet->multipleTile(), Qt::LeftButton);
        s.c()->loadPDF(twoUp_);
        // Without this wait the picture could be taken before the worker has delivered, and it
        // would show the empty grid without the found labels.
        QTRY_VERIFY(s.c()->page()->hasPreview());
        QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
        QTest::qWait(300); // the tiles' selection blend
        QVERIFY(test::saveScreenshot(s.sheet, QStringLiteral("extraction-assistant")));
        // Scrolled down to the diagram with the found labels.
        s.sheet->editor()->diagram()->setFocus();
        // The scroll area is found by its object name and used without a null check, so a changed
        // name in the sheet makes this line crash and not fail.
        s.sheet->findChild<QScrollArea*>(QStringLiteral("extractionAssistantScroll"))
            ->ensureWidgetVisible(s.sheet->editor()->diagram());
        // Lets the event loop handle the new focus and the scrolling before the sheet is grabbed.
        QTest::qWait(50);
        QVERIFY(test::saveScreenshot(s.sheet, QStringLiteral("extraction-assistant-diagram")));
    }
};

QTEST_MAIN(ExtractionAssistantTest)
#include "tst_ExtractionAssistant.moc"
