// The settings page's Printer Information section (name, location, the
// sharing toggles behind the server-wide switches, the Icon row and its
// editor), the Label Sizes, Label Extractions and Print Actions cards with
// their counts and sheets, and the print offset row. Under Xvfb the same
// cases keep screenshots of these sections for a ZPL and an ESC/Label
// printer.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/PrintAction.h"
#include "BrevantoPrintUtility/printerpage/InformationSectionView.h"
#include "BrevantoPrintUtility/printerpage/LabelSizeRules.h"
#include "BrevantoPrintUtility/printerpage/ListCardSectionView.h"
#include "BrevantoPrintUtility/printerpage/OptionsSectionView.h"
#include "BrevantoPrintUtility/printerpage/SettingsPickers.h"
#include "BrevantoPrintUtility/printerpage/PrintOffsetRow.h"
#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"
#include "BrevantoPrintUtility/printerpage/SizesController.h"
#include "BrevantoPrintUtility/printerpage/SizesSheet.h"
#include "BrevantoPrintUtility/printerpage/SummaryRow.h"
#include "BrevantoPrintUtility/printerpage/tests/PageTestSupport.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::utility::pagetest;
using Type = PrinterSettings::ConnectionType;

namespace {

// QVERIFY returns only from the function it stands in, so a failed save is recorded against the
// running test while the caller carries on with its next picture.
void screenshot(QWidget* w, const QString& name) { QVERIFY(saveScreenshot(w, name)); }

// A settings page on screen for one new printer. The view is built on references to the printer
// and to the context in home, so it is declared last: members are destroyed in reverse order and
// the view goes before what it refers to.
struct Page {
    PageHome home;
    PrinterSettings* printer;
    std::unique_ptr<PrinterDetailsView> view;

    // Both hooks run before the view exists. setUp gives the printer the values the page must find
    // when it is built, and wire can replace entries in the services before they are moved into
    // the view. Either may be left out, since an empty std::function tests false.
    explicit Page(std::function<void(PrinterSettings&)> setUp = {}, std::function<void(PrinterPageServices&)> wire = {}) {
        printer = home.newPrinter(QStringLiteral("Desk"));
        if (setUp) setUp(*printer);
        PrinterPageServices services = home.services();
        if (wire) wire(services);
        view = std::make_unique<PrinterDetailsView>(*printer, home.context, std::move(services));
        view->resize(860, 720);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Brings the page up to date at once, so a test may check rows straight after construction
        // without polling.
        view->refresh();
    }
    // The cast is unchecked, so the id and the class must belong together; a section registered
    // under this id with another type would be undefined behaviour rather than a null result.
    InformationSectionView* info() const {
        return static_cast<InformationSectionView*>(view->section(SectionID::info));
    }
    ListCardSectionView* card(std::string_view id) const {
        return static_cast<ListCardSectionView*>(view->section(id));
    }
    // Asks whether the widget would be visible with the page itself shown: a widget hidden on its
    // own account or through a parent inside the page gives false. Null counts as not shown, so a
    // missing section can be passed in directly.
    bool shown(QWidget* w) const { return w && w->isVisibleTo(view.get()); }
    // Sets the two server-wide switches, not the printer's own sharing values. The order matters:
    // the flags go into the store, the controller reads them from there, and only then can the
    // refresh lay out the rows by them.
    void sharing(bool bonjour, bool airPrint) {
        (void)home.store.setSharing(bonjour, airPrint);
        view->controller().loadSharingFlags();
        view->refresh();
    }
    // Clicks the row in its empty middle, away from its text and chevron.
    static void clickMiddle(QWidget* row) {
        // Multiplying before dividing keeps the integer result close: a row of 600 by 40 is
        // clicked at (400, 20), and the centre would be (300, 20).
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() * 2 / 3, row->height() / 2));
    }
};

// Gives the printer a connection, an address and a command language, which the cards and the
// option rows need before they appear. The address comes from the block reserved for
// documentation, so it stands for no real device.
void useDevice(PrinterSettings& p, const QString& language) {
    p.setConnectionType(Type::Network);
    p.setDeviceURI(QStringLiteral("tcp://192.0.2.10:9100"));
    p.setLanguage(language);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. The application-wide state that
// tests change, the appearance and the default locale, is put back at the end of the test that
// changed it, so the order carries no meaning.
class InformationAndCardsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nameAndLocationAsTyped();
    void sharingRowsFollowTheServerWideSwitches();
    void searchNarrowsTheInformationSection();
    void theIconRowOpensTheEditorAndShowsTheIcon();
    void theIconRowStandsOutInEitherAppearance();
    void cardsCountTheirLists();
    void cardsOpenTheirSheets();
    void cardsNeedADevice();
    void offsetRowStoresWhatIsTyped();
    void offsetRowFollowsTheLocale();
    void theOptionsSectionHoldsTheOffsetRows();
    void screenshots();
};

// Follows both directions between the fields and the printer: keystrokes must reach the printer
// without an extra step such as Return, and a name set on the printer must come back into the
// field.
void InformationAndCardsTest::nameAndLocationAsTyped() {
    Page page;
    InformationSectionView* info = page.info();
    QVERIFY(page.shown(info));
    QCOMPARE(info->nameField()->text(), QStringLiteral("Desk"));
    QCOMPARE(info->nameField()->accessibleName(), QStringLiteral("Name"));
    QCOMPARE(info->locationField()->accessibleName(), QStringLiteral("Location"));
    QCOMPARE(info->group()->headerCaption()->text(), QStringLiteral("Printer Information"));
    info->nameField()->clear();
    // Two leading spaces and one trailing space are typed on purpose: any trimming on the way to
    // the printer would make the comparison below fail.
    QTest::keyClicks(info->nameField(), QStringLiteral("  Back office "));
    QCOMPARE(page.printer->name(), QStringLiteral("  Back office ")); // stored as typed
    info->locationField()->selectAll();
    QTest::keyClicks(info->locationField(), QStringLiteral("Shelf 3"));
    QCOMPARE(page.printer->location(), QStringLiteral("Shelf 3"));
    // A change made elsewhere shows in the fields.
    page.printer->setName(QStringLiteral("Front"));
    QTRY_COMPARE(info->nameField()->text(), QStringLiteral("Front"));
}

// Two levels decide what is seen. The server-wide switches decide whether a row is there at all,
// and the printer's own shared value decides whether the AirPrint row can be used. The printer
// starts unshared but with AirPrint on, so a stored value that is lost while its row is hidden or
// dimmed shows up.
void InformationAndCardsTest::sharingRowsFollowTheServerWideSwitches() {
    Page page([](PrinterSettings& p) {
        p.setShared(false);
        p.setAirPrint(true);
    });
    InformationSectionView* info = page.info();
    // With both switches off only the two sharing rows leave; the name and icon rows prove that
    // the section itself stays.
    page.sharing(false, false);
    QVERIFY(page.shown(info->nameField()));
    QVERIFY(page.shown(info->iconRow()));
    QVERIFY(!page.shown(info->shareToggle()));
    QVERIFY(!page.shown(info->airPrintToggle()));

    page.sharing(true, false);
    QVERIFY(page.shown(info->shareToggle()));
    QVERIFY(!page.shown(info->airPrintToggle()));

    page.sharing(true, true);
    QVERIFY(page.shown(info->airPrintToggle()));
    QVERIFY(!info->airPrintToggle()->isEnabled()); // dimmed while the printer is not shared
    QVERIFY(info->airPrintToggle()->isOn());       // and keeps its stored value
    QCOMPARE(info->shareToggle()->toggle()->accessibleName(), QStringLiteral("Share over Bonjour"));
    QCOMPARE(info->airPrintToggle()->toggle()->accessibleName(), QStringLiteral("Show in AirPrint"));

    // Sharing the printer must wake the AirPrint row. The stored value changes within the click,
    // so it is checked directly, while the row's enabled state may follow later and is polled.
    QTest::mouseClick(info->shareToggle()->toggle(), Qt::LeftButton);
    QVERIFY(page.printer->shared());
    QTRY_VERIFY(info->airPrintToggle()->isEnabled());
    QVERIFY(page.printer->airPrint());
    QTest::mouseClick(info->airPrintToggle()->toggle(), Qt::LeftButton);
    QVERIFY(!page.printer->airPrint());
    // AirPrint is turned on again before sharing goes off, so the check below starts from true and
    // would catch a share toggle that clears it.
    QTest::mouseClick(info->airPrintToggle()->toggle(), Qt::LeftButton);
    QTest::mouseClick(info->shareToggle()->toggle(), Qt::LeftButton);
    QVERIFY(!page.printer->shared());
    QVERIFY(page.printer->airPrint()); // one toggle never writes the other
    QTRY_VERIFY(!info->airPrintToggle()->isEnabled());

    // Switched off in the settings window: both rows go, the values stay.
    page.sharing(false, true);
    // The AirPrint switch is still on here, yet its row goes too: without the Bonjour switch
    // neither row is offered.
    QVERIFY(!page.shown(info->shareToggle()));
    QVERIFY(!page.shown(info->airPrintToggle()));
    QVERIFY(page.printer->airPrint());
}

// A search word that matches one row leaves that row alone, while words that match the section's
// title bring back all of its rows. The title is matched without regard to case, as the lower-case
// query shows.
void InformationAndCardsTest::searchNarrowsTheInformationSection() {
    Page page;
    // Both switches are on so that the sharing rows would be there without a search; otherwise
    // their absence below would prove nothing about the filter.
    page.sharing(true, true);
    InformationSectionView* info = page.info();
    page.view->searchField()->setText(QStringLiteral("location"));
    QVERIFY(page.shown(info));
    QVERIFY(page.shown(info->locationField()));
    QVERIFY(!page.shown(info->nameField()));
    QVERIFY(!page.shown(info->shareToggle()));
    QVERIFY(!page.shown(info->iconRow()));
    page.view->searchField()->setText(QStringLiteral("printer information"));
    // The list type is spelled out because the pointers have different widget classes, from which
    // a plain braced list could not deduce one element type.
    for (QWidget* w : std::initializer_list<QWidget*>{info->nameField(), info->locationField(), info->shareToggle(),
                                                       info->airPrintToggle(), info->iconRow()})
        QVERIFY(page.shown(w));
    // With no match in the title or in a row, the whole section disappears instead of leaving an
    // empty card.
    page.view->searchField()->setText(QStringLiteral("zzz"));
    QVERIFY(!page.shown(info));
    QCOMPARE(unnamedControls(info), QStringList());
}

void InformationAndCardsTest::theIconRowOpensTheEditorAndShowsTheIcon() {
    Page page;
    SummaryRow* row = page.info()->iconRow();
    QCOMPARE(row->accessibleName(), QStringLiteral("Icon"));
    QVERIFY(row->imageLabel()->isVisibleTo(row));
    QCOMPARE(row->imageLabel()->size(), QSize(22, 22));
    // Kept as the reference for the later comparison, which asks only that the picture differs and
    // so does not depend on how the icon is drawn.
    const QImage before = row->imageLabel()->pixmap().toImage();
    QVERIFY(!page.view->iconEditorSheet());
    Page::clickMiddle(row);
    // The click raises the controller's flag at once; the sheet follows from that flag and is
    // therefore polled.
    QVERIFY(page.view->controller().showIconEditor());
    QTRY_VERIFY(page.view->iconEditorSheet() && page.view->iconEditorSheet()->isVisible());
    QCOMPARE(page.view->iconEditorSheet()->objectName(), QStringLiteral("iconEditorSheet"));

    // The editor writes the printer's icon fields; the row follows at once.
    page.printer->setIconStyle(QStringLiteral("circle"));
    page.printer->setIconBackgroundColor({0.9f, 0.1f, 0.1f});
    QTRY_VERIFY(row->imageLabel()->pixmap().toImage() != before);

    // Closing the dialog from its own side has to lower the controller's flag as well, or the next
    // click would find the editor still marked as open. The view's pointer must become null too.
    page.view->iconEditorSheet()->close();
    QTRY_VERIFY(!page.view->controller().showIconEditor());
    QTRY_VERIFY(!page.view->iconEditorSheet());
}

// A new printer's black symbol stands out on the card in the dark
// appearance as in the light, and follows the appearance as it changes.
void InformationAndCardsTest::theIconRowStandsOutInEitherAppearance() {
    Page page;
    SummaryRow* row = page.info()->iconRow();
    // Finds the most opaque pixel, which stands for the symbol's own colour without the blended
    // edge pixels. The strict comparison keeps the first of equals, and an empty picture gives the
    // transparent start colour with alpha 0.
    auto ink = [row] {
        const QImage shown = row->imageLabel()->pixmap().toImage();
        QColor most(Qt::transparent);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (const QColor c = shown.pixelColor(x, y); c.alpha() > most.alpha()) most = c;
        return most;
    };
    // Dark comes first and last, so the row is changed from dark to light and from light to dark
    // within the same page, not just built in each appearance.
    for (auto appearance : {AppAppearance::dark, AppAppearance::light, AppAppearance::dark}) {
        AppAppearance::apply(false, appearance);
        // Read after the appearance is applied, since the card's colour changes with it. The ink
        // is computed anew on each poll because the row may redraw its icon later.
        const QColor card = row->palette().color(QPalette::Window);
        QTRY_VERIFY2(contrastRatio(ink(), card) >= symbolContrast,
                     qPrintable(ink().name() + QStringLiteral(" on ") + card.name()));
        // Of 255 steps of opacity more than 200 are required, so a faint trace with a suitable
        // colour does not pass as a visible symbol.
        QVERIFY(ink().alpha() > 200);
    }
    // The appearance belongs to the whole application, so the tests that follow would otherwise
    // run in dark.
    AppAppearance::apply(false, AppAppearance::system);
}

// Drives each count through none, one and several, because only 1 takes the singular: 0 Sizes, 1
// Size, 3 Sizes. The lists are changed on the printer behind the page's back, so the cards must
// notice by themselves and are polled.
void InformationAndCardsTest::cardsCountTheirLists() {
    Page page([](PrinterSettings& p) {
        p.setConnectionType(Type::PDF);
        p.setDeviceURI(QStringLiteral("PDF"));
        // Empties the list explicitly, so the count starts at 0 whatever sizes a new printer
        // brings along.
        p.setSizes({});
    });
    SummaryRow* sizes = page.card(SectionID::sizes)->card();
    SummaryRow* extractions = page.card(SectionID::extractions)->card();
    SummaryRow* actions = page.card(SectionID::actions)->card();
    QVERIFY(page.shown(sizes) && page.shown(extractions) && page.shown(actions));
    QCOMPARE(sizes->summary(), QStringLiteral("0 Sizes"));
    // Named by its card's title and its count, as the row reads.
    QCOMPARE(sizes->accessibleName(), QStringLiteral("Label Sizes: 0 Sizes"));
    page.printer->setSizes({new LabelSize(QStringLiteral("A"), 100, 100)});
    QTRY_COMPARE(sizes->summary(), QStringLiteral("1 Size"));
    // The stored size A is passed in again beside two new ones, so the setter has to cope with a
    // list that shares an entry with the current one. One kept and two added give 3.
    page.printer->setSizes({page.printer->sizes()[0], new LabelSize(QStringLiteral("B"), 1, 1),
                            new LabelSize(QStringLiteral("C"), 1, 1)});
    QTRY_COMPARE(sizes->summary(), QStringLiteral("3 Sizes"));

    // Unreadable text and a null string both count as no groups, so the card shows 0 instead of
    // failing. The count starts from 0 here, so the first real change is the one to a single
    // group.
    page.printer->setExtractionGroupsJSON(QStringLiteral("not json"));
    QTRY_COMPARE(extractions->summary(), QStringLiteral("0 Extractions"));
    page.printer->setExtractionGroupsJSON(QString());
    QTRY_COMPARE(extractions->summary(), QStringLiteral("0 Extractions"));
    // An entirely default group counts like any other; the card counts entries and does not ask
    // whether they are filled in.
    page.printer->setExtractionGroups({model::ExtractionGroupConfig{}});
    QTRY_COMPARE(extractions->summary(), QStringLiteral("1 Extraction"));
    page.printer->setExtractionGroups({model::ExtractionGroupConfig{}, model::ExtractionGroupConfig{}});
    QTRY_COMPARE(extractions->summary(), QStringLiteral("2 Extractions"));

    QCOMPARE(actions->summary(), QStringLiteral("0 Actions"));
    page.printer->setActions({new PrintAction});
    QTRY_COMPARE(actions->summary(), QStringLiteral("1 Action"));
    page.printer->setActions({page.printer->actions()[0], new PrintAction, new PrintAction});
    QTRY_COMPARE(actions->summary(), QStringLiteral("3 Actions"));

    for (std::string_view id : {SectionID::sizes, SectionID::extractions, SectionID::actions})
        QCOMPARE(unnamedControls(page.card(id)), QStringList());
    // A card without a subtitle has a null label, not an empty one, so code that reads it must
    // check first.
    QVERIFY(!page.card(SectionID::sizes)->subtitle());
    QCOMPARE(page.card(SectionID::extractions)->subtitle()->text(),
             QStringLiteral("Use this if your labels are part of a larger page"));
    QCOMPARE(page.card(SectionID::actions)->subtitle()->text(), QStringLiteral("Do more with your print jobs"));
    QCOMPARE(page.card(SectionID::actions)->group()->headerCaption()->text(), QStringLiteral("Print Actions"));
}

// Each card is taken through the same circle: the click raises a flag in the controller, the sheet
// appears, and closing it lowers the flag again.
void InformationAndCardsTest::cardsOpenTheirSheets() {
    // Declared before the page because the factory below holds a reference to it and lives inside
    // the page's services.
    int editorsMade = 0;
    Page page([](PrinterSettings& p) { useDevice(p, QStringLiteral("ZPL")); },
              [&editorsMade](PrinterPageServices& s) {
                  // Stands in for the application's action editor. It counts its calls and returns
                  // a plain dialog parented to the widget it is given.
                  s.actionsEditor = [&editorsMade](PrinterSettings&, ModelContext&, QWidget* parent) -> QDialog* {
                      ++editorsMade;
                      auto* d = new QDialog(parent);
                      d->setObjectName(QStringLiteral("actionsEditor"));
                      return d;
                  };
              });
    Page::clickMiddle(page.card(SectionID::sizes)->card());
    QTRY_VERIFY(page.view->sizesSheet() && page.view->sizesSheet()->isVisible());
    // Unlike the static casts in Page this one is checked: another dialog class gives null, and
    // the test stops before using it.
    auto* sizes = qobject_cast<SizesSheet*>(page.view->sizesSheet());
    QVERIFY(sizes);
    QCOMPARE(sizes->minimumSize(), QSize(480, 440));
    // What the sheet adds shows in the card as soon as it is stored.
    sizes->controller().addPreset(QStringLiteral("A"), 100, 100);
    // The expected text is worked out from the printer's own list rather than written down,
    // because the number of sizes a new printer starts with is not set in this test.
    QTRY_COMPARE(page.card(SectionID::sizes)->card()->summary(), listCountText(SectionID::sizes, page.printer->sizes().size()));
    QTest::mouseClick(sizes->doneButton(), Qt::LeftButton);
    QTRY_VERIFY(!page.view->controller().showSizes());
    QTRY_VERIFY(!page.view->sizesSheet());
    // Each opening starts afresh.
    Page::clickMiddle(page.card(SectionID::sizes)->card());
    QTRY_VERIFY(page.view->sizesSheet());
    // The width field of a newly made sheet reads 2.0, so this shows a controller in its starting
    // state.
    QCOMPARE(qobject_cast<SizesSheet*>(page.view->sizesSheet())->controller().width(), QStringLiteral("2.0"));
    page.view->sizesSheet()->close();
    QTRY_VERIFY(!page.view->sizesSheet());

    Page::clickMiddle(page.card(SectionID::extractions)->card());
    QTRY_VERIFY(page.view->extractionsSheet() && page.view->extractionsSheet()->isVisible());
    QCOMPARE(page.view->extractionsSheet()->objectName(), QStringLiteral("extractionsSheet"));
    page.view->extractionsSheet()->close();
    QTRY_VERIFY(!page.view->controller().showExtractions());

    QVERIFY(page.card(SectionID::actions)->card()->isEnabled());
    Page::clickMiddle(page.card(SectionID::actions)->card());
    QTRY_VERIFY(page.view->actionsSheet() && page.view->actionsSheet()->isVisible());
    // One click makes one editor; building it twice, or already when the page is built, would show
    // here.
    QCOMPARE(editorsMade, 1);
    page.view->actionsSheet()->close();
    QTRY_VERIFY(!page.view->controller().showActions());

    // Without the app's action editor the card counts but opens nothing.
    Page bare([](PrinterSettings& p) { useDevice(p, QStringLiteral("ZPL")); });
    QVERIFY(!bare.card(SectionID::actions)->card()->isEnabled());
    // Raises the flag directly, as the disabled card cannot. The view has to lower it again
    // without a sheet, otherwise the flag would stay up with no dialog to close.
    bare.view->controller().setShowActions(true);
    QTRY_VERIFY(!bare.view->controller().showActions());
    QVERIFY(!bare.view->actionsSheet());
}

// The three cards depend on the device address: none is shown while it is empty, and all are once
// the printer has a PDF connection and address. A search then filters them by their own words,
// like the rows of other sections.
void InformationAndCardsTest::cardsNeedADevice() {
    Page page([](PrinterSettings& p) { p.setDeviceURI(QString()); });
    for (std::string_view id : {SectionID::sizes, SectionID::extractions, SectionID::actions})
        QVERIFY(!page.shown(page.card(id)));
    page.printer->setConnectionType(Type::PDF);
    page.printer->setDeviceURI(QStringLiteral("PDF"));
    page.view->refresh();
    for (std::string_view id : {SectionID::sizes, SectionID::extractions, SectionID::actions})
        QVERIFY(page.shown(page.card(id)));
    page.view->searchField()->setText(QStringLiteral("extraction"));
    QVERIFY(!page.shown(page.card(SectionID::sizes)));
    QVERIFY(page.shown(page.card(SectionID::extractions)));
    QVERIFY(page.shown(page.card(SectionID::extractions)->card()));
}

// Uses the row without a page, so the test does the section's work: present() hands in a value and
// a resolution, and valueEdited carries each edit back to the printer. The rows are declared after
// the printer and so are destroyed before it, which keeps the reference held by the connected
// lambdas valid.
void InformationAndCardsTest::offsetRowStoresWhatIsTyped() {
    auto printer = std::unique_ptr<PrinterSettings>(PrinterSettings::initNewPrinter(QStringLiteral("Desk")));
    // Two different values tell the directions apart: across converts with the 300, along with the
    // 600.
    printer->setResolution({300, 600});
    PrintOffsetRow across(QStringLiteral("Print offset across"), QStringLiteral("printOffsetAcross"));
    PrintOffsetRow along(QStringLiteral("Print offset along"), QStringLiteral("printOffsetAlong"));
    QObject::connect(&across, &PrintOffsetRow::valueEdited, [&](qint64 v) { printer->setOffsetX(v); });
    QObject::connect(&along, &PrintOffsetRow::valueEdited, [&](qint64 v) { printer->setOffsetY(v); });
    across.present(printer->offsetX(), offsetAcrossResolution(printer->resolution()));
    along.present(printer->offsetY(), offsetAlongResolution(printer->resolution()));
    across.show();
    QVERIFY(QTest::qWaitForWindowExposed(&across));
    QCOMPARE(across.field()->text(), QStringLiteral("0"));
    QCOMPARE(across.field()->placeholderText(), QStringLiteral("0"));
    QCOMPARE(across.field()->accessibleName(), QStringLiteral("Print offset across"));
    QCOMPARE(across.accessibleName(), QStringLiteral("Print offset across"));
    QCOMPARE(across.field()->width(), 56);
    QCOMPARE(across.millimetres()->text(), QStringLiteral("0.0 mm"));

    // Typed beyond the step buttons' range: stored as typed.
    across.field()->selectAll();
    QTest::keyClicks(across.field(), QStringLiteral("2500"));
    // In millimetres this is 2500 / 300 * 25.4 = 211.67, shown as 211.7.
    QCOMPARE(printer->offsetX(), 2500);
    QCOMPARE(across.millimetres()->text(), QStringLiteral("211.7 mm"));
    // The buttons work between -2000 and 2000. Above the upper end only the way back is open.
    QVERIFY(!across.increaseButton()->isEnabled());
    QVERIFY(across.decreaseButton()->isEnabled());
    QTest::mouseClick(across.decreaseButton(), Qt::LeftButton);
    // A step down from outside the range lands on its end: 2500 becomes 2000 and not 2496,
    // although a step is otherwise 4.
    QCOMPARE(printer->offsetX(), 2000);
    QCOMPARE(across.field()->text(), QLocale().toString(2000));
    // Text that is no whole number changes nothing; leaving the field shows
    // the stored value again.
    across.field()->selectAll();
    // The keys arrive one by one, so 1 and then 12 are stored before the letter makes the text
    // unreadable. The last readable value, 12, remains.
    QTest::keyClicks(across.field(), QStringLiteral("12a"));
    QCOMPARE(printer->offsetX(), 12);
    QTest::keyClick(across.field(), Qt::Key_Return);
    QCOMPARE(across.field()->text(), QStringLiteral("12"));
    across.field()->selectAll();
    QTest::keyClicks(across.field(), QStringLiteral("x"));
    QCOMPARE(printer->offsetX(), 12);
    QTest::keyClick(across.field(), Qt::Key_Return);
    QCOMPARE(across.field()->text(), QStringLiteral("12"));
    QTest::mouseClick(across.increaseButton(), Qt::LeftButton);
    QCOMPARE(printer->offsetX(), 16);
    // Half-typed text stays while the page refreshes around the field (a USB
    // or Bonjour printer comes or goes), and the typing goes on from it.
    across.activateWindow();
    // The field needs real keyboard focus here, because the point is how present() treats a field
    // in which someone is typing.
    QVERIFY(QTest::qWaitForWindowActive(&across));
    across.field()->setFocus();
    // A lone minus sign and an empty field are both stages on the way to a number that cannot be
    // read as one yet.
    for (const QString& half : {QStringLiteral("-"), QString()}) {
        across.field()->selectAll();
        // Typing an empty string sends no key and would leave the selected text in place, so the
        // empty case deletes it with Backspace.
        if (half.isEmpty()) QTest::keyClick(across.field(), Qt::Key_Backspace);
        else QTest::keyClicks(across.field(), half);
        // The stored value is still 16 here, and writing it into the field would destroy the
        // half-typed text.
        across.present(printer->offsetX(), offsetAcrossResolution(printer->resolution()));
        QCOMPARE(across.field()->text(), half);
    }
    // The last pass left the field empty, so these keys make up the whole text: the minus sign
    // alone stores nothing, then -8 is read.
    QTest::keyClicks(across.field(), QStringLiteral("-8"));
    QCOMPARE(printer->offsetX(), -8);
    across.present(printer->offsetX(), offsetAcrossResolution(printer->resolution()));
    QCOMPARE(across.field()->text(), QStringLiteral("-8"));

    // The along row converts with the last resolution value.
    along.present(-12, offsetAlongResolution(printer->resolution()));
    // -12 / 600 * 25.4 = -0.508, shown as -0.5; the first resolution value would have given -1.0.
    QCOMPARE(along.millimetres()->text(), QStringLiteral("-0.5 mm"));
    along.present(-2000, 600);
    // The lower end itself already disables the decrease button, as no step down is left.
    QVERIFY(!along.decreaseButton()->isEnabled());
    QVERIFY(along.increaseButton()->isEnabled());
    QCOMPARE(along.decreaseButton()->accessibleName(), QStringLiteral("Decrease"));
    QCOMPARE(along.increaseButton()->accessibleName(), QStringLiteral("Increase"));
    QCOMPARE(unnamedControls(&along), QStringList());
}

// In German notation the dot groups thousands and the comma marks decimals, the reverse of
// English. Reading and writing must both follow the locale, or a typed 3.000 would be taken for 3
// or refused.
void InformationAndCardsTest::offsetRowFollowsTheLocale() {
    // A default-constructed QLocale takes the current default, so this keeps it for the end of the
    // test.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        PrintOffsetRow row(QStringLiteral("Print offset across"), QStringLiteral("printOffsetAcross"));
        qint64 stored = 0;
        QObject::connect(&row, &PrintOffsetRow::valueEdited, [&](qint64 v) { stored = v; });
        row.present(-1500, 203);
        // -1500 at 203 is -1500 / 203 * 25.4 = -187.68 mm, so this one value covers both the
        // grouping and the decimal sign.
        QCOMPARE(row.field()->text(), QStringLiteral("-1.500"));
        QCOMPARE(row.millimetres()->text(), QStringLiteral("-187,7 mm")); // in the interface language's notation
        row.show();
        row.field()->selectAll();
        QTest::keyClicks(row.field(), QStringLiteral("3.000"));
        QCOMPARE(stored, 3000);
    }
    // The default locale applies to the whole process; the row is already gone at this point, so
    // it never sees the change back.
    QLocale::setDefault(before);
}

// Checks the wiring of the rows inside the page: which resolution value and which offset each one
// is given, and that edits reach the right field of the printer.
void InformationAndCardsTest::theOptionsSectionHoldsTheOffsetRows() {
    Page page([](PrinterSettings& p) {
        useDevice(p, QStringLiteral("ZPL"));
        p.setResolution({300, 600});
        p.setOffsetX(-12);
        p.setOffsetY(24);
    });
    auto* options = static_cast<OptionsSectionView*>(page.view->section(SectionID::options));
    QVERIFY(page.shown(options->offsetAcrossRow()));
    // Both offsets come to about one millimetre: -12 / 300 * 25.4 = -1.016 and 24 / 600 * 25.4 =
    // 1.016. With the two resolution values swapped the texts would read -0.5 and 2.0.
    QCOMPARE(options->offsetAcrossRow()->millimetres()->text(), QStringLiteral("-1.0 mm"));
    QCOMPARE(options->offsetAlongRow()->millimetres()->text(), QStringLiteral("1.0 mm"));
    options->offsetAlongRow()->field()->selectAll();
    QTest::keyClicks(options->offsetAlongRow()->field(), QStringLiteral("-3000"));
    QCOMPARE(page.printer->offsetY(), -3000);
    QTest::mouseClick(options->offsetAcrossRow()->increaseButton(), Qt::LeftButton);
    // One step up from -12, and the along offset typed just before has not disturbed it.
    QCOMPARE(page.printer->offsetX(), -8);
    page.printer->setOffsetX(40);
    QTRY_COMPARE(options->offsetAcrossRow()->field()->text(), QStringLiteral("40"));
    // A command set without print offsets has no such rows.
    page.printer->setLanguage(QStringLiteral("Dymo"));
    QTRY_VERIFY(!page.shown(options->offsetAcrossRow()));
    page.printer->setLanguage(QStringLiteral("ZPL"));
    page.view->searchField()->setText(QStringLiteral("print offset"));
    QVERIFY(page.shown(options->offsetAlongRow()));
    // The orientation row belongs to the same section but does not match the search, so the filter
    // works on single rows here too.
    QVERIFY(!page.shown(options->orientationRow()));
}

// Pictures are taken only on the xcb platform, which is what Qt uses under Xvfb. On other
// platforms the test returns early and passes without saving anything.
void InformationAndCardsTest::screenshots() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    struct Kind {
        // The short name goes into the file names, since the slash in the second language's name
        // would be read as a directory.
        const char* name;
        const char* language;
        IntegerList resolution;
    } kinds[] = {{"zpl", "ZPL", {203, 203}}, {"esclabel", "ESC/Label", {600, 600}}};
    for (const Kind& k : kinds) {
        Page page([&k](PrinterSettings& p) {
            useDevice(p, QString::fromLatin1(k.language));
            p.setResolution(k.resolution);
            p.setLocation(QStringLiteral("Warehouse, bay 4"));
            p.setShared(true);
            // Sizes are given in hundredths of a millimetre: 4 inches are 4 * 2540 = 10160 and 6
            // inches are 15240.
            p.setSizes({new LabelSize(QStringLiteral("4 x 6 Inch"), 10160, 15240),
                        new LabelSize(QStringLiteral("2 x 1 Inch"), 5080, 2540)});
            p.setExtractionGroups({model::ExtractionGroupConfig{}});
        });
        page.sharing(true, true);
        const QString prefix = QStringLiteral("info-cards-") + QString::fromLatin1(k.name);
        screenshot(page.info(), prefix + QStringLiteral("-information"));
        for (std::string_view id : {SectionID::sizes, SectionID::extractions, SectionID::actions}) {
            QWidget* section = page.card(id);
            QVERIFY(page.shown(section));
            // A string_view need not end in a zero byte, so its length is passed along with the
            // pointer.
            screenshot(section, prefix + QStringLiteral("-") + QString::fromLatin1(id.data(), qsizetype(id.size())));
        }
        screenshot(page.view.get(), prefix + QStringLiteral("-page"));

        // One offset lies inside the step buttons' range and one below it, so the picture shows a
        // usable pair of buttons and a disabled one. At 203 they read 3.0 mm and -312.8 mm, at 600
        // they read 1.0 mm and -105.8 mm.
        page.printer->setOffsetX(24);
        page.printer->setOffsetY(-2500);
        page.view->refresh();
        screenshot(page.view->section(SectionID::options), prefix + QStringLiteral("-options-offsets"));

        // The editor comes last so that its sheet is not open while the sections and the page are
        // photographed.
        Page::clickMiddle(page.info()->iconRow());
        QTRY_VERIFY(page.view->iconEditorSheet() && page.view->iconEditorSheet()->isVisible());
        screenshot(page.view->iconEditorSheet(), prefix + QStringLiteral("-icon-editor"));
        page.view->iconEditorSheet()->close();
    }
}

QTEST_MAIN(InformationAndCardsTest)
#include "tst_InformationAndCards.moc"
