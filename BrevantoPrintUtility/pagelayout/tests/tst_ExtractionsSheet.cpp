// A printer's extraction groups list on a real model store: the empty
// panel, cards with their summaries, adding through the assistant, editing
// by position, deleting with confirmation (and not on Cancel), every change
// stored in extractionGroupsJSON and saved, an unreadable text replaced at
// the next add, and a screenshot of the list.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantController.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantSheet.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionsController.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionsSheet.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutModel.h"
#include "BrevantoPrintUtility/pagelayout/tests/ScreenshotSupport.h"

using namespace brevanto::utility;
using brevanto::model::ExtractionGroupConfig;

namespace {

// A group of 50 by 30 mm labels made through the layout model, so that its regions fit its grid.
// The number of columns shows up in the card's summary, and asPrinter picks between the wordings
// "paper size" and "separate printer".
ExtractionGroupConfig group(const std::string& name, int across, bool asPrinter = false) {
    PageLayoutModel m;
    m.across = across;
    m.installAsSize = !asPrinter;
    return m.makeExtractionGroup(5000, 3000, name);
}

} // namespace

class ExtractionsSheetTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;
    // Holds the store that lies in the home folder, so it has to go before the folder does. Both
    // the order of the members and cleanup see to that.
    std::unique_ptr<ModelContainer> container_;
    // Not owned by the test: it points to the printer inserted into container_ and must not be
    // used once the container is reset.
    PrinterSettings* printer_ = nullptr;
    // Counts the saves asked for by the controller. A save that a test makes itself on the context
    // does not count, so a test can prepare its groups and still expect 0.
    int saves_ = 0;

    // Opens the list on the current printer with a callback that counts and then really saves. The
    // sheet deletes itself when closed, so a test ends with close() and must not use the pointer
    // after that.
    ExtractionsSheet* openSheet() {
        auto* controller = new ExtractionsController(printer_, [this] {
            ++saves_;
            (void)container_->mainContext().save();
        });
        auto* sheet = new ExtractionsSheet(controller);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        return sheet;
    }
    // What the store holds for the printer, read back in a new container.
    std::vector<ExtractionGroupConfig> stored() {
        // Opens the same file a second time, so it sees only what was saved and not what
        // container_ holds in memory. This is what shows that a change reached the disk.
        auto other = openModelContainer(home_->path() / "utility.store");
        PrinterSettings* p = other->mainContext().printerWithId(QStringLiteral("P1"));
        // The groups are copied out before the second container, which the printer belongs to,
        // goes away. A printer that is not in the store gives an empty list too, so the tests that
        // expect groups also prove that it is there.
        return p ? p->extractionGroups() : std::vector<ExtractionGroupConfig>{};
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and cleanup after it, so no test sees the
    // groups or the store of another.
    void init() {
        home_ = std::make_unique<test::AppTestHome>();
        container_ = openModelContainer(home_->path() / "utility.store");
        printer_ = new PrinterSettings;
        printer_->setId(QStringLiteral("P1"));
        printer_->setName(QStringLiteral("Shop"));
        printer_->setExtractionGroupsJSON(QString());
        QVERIFY(container_->mainContext().insert(printer_));
        QVERIFY(container_->mainContext().save());
        // All the test functions run on one object, so the counter would otherwise carry over from
        // the test before.
        saves_ = 0;
    }
    void cleanup() {
        container_.reset();
        home_.reset();
    }

    void addingFromTheEmptyList() {
        ExtractionsSheet* sheet = openSheet();
        QVERIFY(sheet->emptyPanel()->isVisible());
        QVERIFY(sheet->cards().isEmpty());
        QCOMPARE(sheet->addButton()->accessibleName(), QStringLiteral("Add Extraction"));
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        // The assistant does not exist until the list opens it, so the pointer is checked before
        // it is used.
        QTRY_VERIFY(sheet->assistant() && sheet->assistant()->isVisible());
        // A printer without sizes hands the assistant none: it offers its default.
        QCOMPARE(sheet->assistant()->controller()->sizeOptions().size(), 1);
        QTest::mouseClick(sheet->assistant()->saveButton(), Qt::LeftButton);
        QCOMPARE(saves_, 1);
        QVERIFY(sheet->emptyPanel()->isHidden());
        QCOMPARE(sheet->cards().size(), 1);
        const auto groups = stored();
        QCOMPARE(groups.size(), std::size_t(1));
        // No name was typed, so the group is saved under the name the assistant made from its
        // layout.
        QCOMPARE(groups[0].name, "A4 1\u00d71");
        QCOMPARE(sheet->cards()[0]->findChild<QLabel*>(QStringLiteral("extractionSummary"))->text(),
                 QStringLiteral("1 label, installed as a paper size"));
        sheet->close();
    }

    void editingReplacesTheGroupAtItsPosition() {
        printer_->setExtractionGroups({group("One", 1), group("Two", 2, true), group("Three", 3)});
        QVERIFY(container_->mainContext().save());
        ExtractionsSheet* sheet = openSheet();
        QCOMPARE(sheet->cards().size(), 3);
        QCOMPARE(sheet->cards()[1]->findChild<QLabel*>(QStringLiteral("extractionSummary"))->text(),
                 QStringLiteral("2 labels, installed as a separate printer"));
        // The number in the button's name is the position counted from zero, so 1 is the second
        // card, "Two".
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("editExtractionButton1")), Qt::LeftButton);
        QTRY_VERIFY(sheet->assistant() && sheet->assistant()->isVisible());
        QCOMPARE(sheet->assistant()->nameField()->text(), QStringLiteral("Two"));
        sheet->assistant()->nameField()->setText(QStringLiteral("Second"));
        // setText does not emit textEdited, which Qt keeps for the user's typing. The signal is
        // sent by hand so that the assistant hears of the new name.
        Q_EMIT sheet->assistant()->nameField()->textEdited(QStringLiteral("Second"));
        // The id is read before saving, while the printer still holds the old group. Comparing
        // with it later shows that the edited group took the old one's place under the same
        // identity.
        const std::string id = printer_->extractionGroups()[1].id;
        QTest::mouseClick(sheet->assistant()->saveButton(), Qt::LeftButton);
        const auto groups = stored();
        QCOMPARE(groups.size(), std::size_t(3));
        QCOMPARE(groups[0].name, "One");
        QCOMPARE(groups[1].name, "Second");
        QCOMPARE(groups[1].id, id);
        QCOMPARE(groups[2].name, "Three");
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QVERIFY(test::saveScreenshot(sheet, QStringLiteral("extraction-groups")));
        sheet->close();
    }

    void deletingAsksFirst() {
        printer_->setExtractionGroups({group("One", 1), group("Two", 2)});
        QVERIFY(container_->mainContext().save());
        ExtractionsSheet* sheet = openSheet();
        auto* trash = sheet->findChild<QToolButton*>(QStringLiteral("deleteExtractionButton0"));
        QCOMPARE(trash->accessibleName(), QStringLiteral("Delete"));
        QTest::mouseClick(trash, Qt::LeftButton);
        QMessageBox* box = sheet->deleteConfirmation();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Delete “One”?"));
        // The position waits in the controller while the question is open. Cancel clears it, and
        // only the confirming button makes the controller act on it.
        QCOMPARE(sheet->controller()->pendingDelete(), std::optional<int>(0));
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("cancelDeleteButton")), Qt::LeftButton);
        QCOMPARE(sheet->controller()->pendingDelete(), std::nullopt);
        QCOMPARE(stored().size(), std::size_t(2));
        // The setup saved directly through the context, so the counter shows that neither asking
        // nor cancelling made the controller save.
        QCOMPARE(saves_, 0);

        // The button is looked up anew instead of using trash again, so the test does not rely on
        // the old card still being there.
        QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("deleteExtractionButton0")), Qt::LeftButton);
        QTest::mouseClick(sheet->deleteConfirmation()->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton")),
                          Qt::LeftButton);
        QCOMPARE(stored().size(), std::size_t(1));
        QCOMPARE(stored()[0].name, "Two");
        // Waits until only the card of "Two" is left. That group has moved up to position 0, so
        // the same button name now has to lead to it and not to the card of the deleted "One".
        QTRY_COMPARE(sheet->cards().size(), 1);
        QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("deleteExtractionButton0")), Qt::LeftButton);
        QTest::mouseClick(sheet->deleteConfirmation()->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton")),
                          Qt::LeftButton);
        QVERIFY(stored().empty());
        // A list that was emptied is written as an empty JSON array. It is not the same as the
        // null text init gave the printer.
        QCOMPARE(printer_->extractionGroupsJSON(), QStringLiteral("[]"));
        QVERIFY(sheet->emptyPanel()->isVisible());
        sheet->close();
    }

    void positionsOutsideTheListChangeNothing() {
        printer_->setExtractionGroups({group("One", 1)});
        ExtractionsController list(printer_, [this] { ++saves_; });
        list.loadGroups();
        // With one group in the list 1 is the first position past its end, the nearest case that
        // must be refused.
        list.replaceGroup(1, group("Nope", 1));
        list.requestDelete(4);
        // The refused request left no position waiting, so confirming has nothing to delete. The
        // saves and groups below stay as they were.
        list.confirmDelete();
        QCOMPARE(saves_, 0);
        QCOMPARE(list.groups().size(), std::size_t(1));
        QCOMPARE(list.pendingDelete(), std::nullopt);
    }

    void anUnreadableTextIsReplacedByTheNextAdd() {
        // The text breaks off inside the first object, so it cannot be parsed. Loading treats that
        // as an empty list and does not fail.
        printer_->setExtractionGroupsJSON(QStringLiteral("[{\"regions\": 7"));
        ExtractionsController list(printer_, [this] { ++saves_; });
        list.loadGroups();
        QVERIFY(list.groups().empty());
        // Adding writes the whole list and not just the new group, which is why the broken text is
        // gone afterwards and the printer's groups can be read again.
        list.appendGroup(group("Fresh", 1));
        QCOMPARE(printer_->extractionGroups().size(), std::size_t(1));
        QCOMPARE(printer_->extractionGroups()[0].name, "Fresh");
    }
};

QTEST_MAIN(ExtractionsSheetTest)
#include "tst_ExtractionsSheet.moc"
