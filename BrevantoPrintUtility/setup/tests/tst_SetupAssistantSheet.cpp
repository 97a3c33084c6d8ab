// The setup assistant's sheet, driven as a user would: the 4- and 5-step
// sequences and the progress list, Continue's rule and Return, Back and
// Continue with their preparation, USB printers hot-plugged on the fake bus
// while the step is open and Bonjour printers as the browser reports them,
// the printer step's match notes and pickers, the label sizes and the
// custom size in both units, the page kinds with a PDF dropped and chosen,
// the summary and the printer handed over after the sheet closed, Cancel
// and Blank, the discovery stopped with the sheet, and a screenshot of
// every step with its controls' names checked.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardSurface.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ChoiceCard.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/mainwindow/tests/InkContrast.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/pagelayout/LayoutControlWidgets.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditorView.h"
#include "BrevantoPrintUtility/pagelayout/tests/LabelPDFFixtures.h"
#include "BrevantoPrintUtility/pagelayout/tests/ScreenshotSupport.h"
#include "BrevantoPrintUtility/setup/ConnectStepView.h"
#include "BrevantoPrintUtility/setup/FinishStepView.h"
#include "BrevantoPrintUtility/setup/LabelStepView.h"
#include "BrevantoPrintUtility/setup/PageStepView.h"
#include "BrevantoPrintUtility/setup/PrinterStepView.h"
#include "BrevantoPrintUtility/setup/tests/SetupTestSupport.h"
#include "platform/testing/TempHome.h"


using namespace brevanto::utility;
using namespace brevanto::utility::SetupAssistant;
using Phase = SetupProgressRow::Phase;

namespace {

// The rows as a screen reader names them: the label, a comma and the step's state. An upcoming
// step has no state text, so its entry ends in a comma and a space, as in "Page, ".
QStringList progress(SetupAssistantSheet* sheet) {
    QStringList out;
    for (auto* row : sheet->progressRows()) out << row->accessibleName();
    return out;
}

// The key goes to the sheet itself and not to a field with the focus, so it is the sheet's own
// handling of Return that is tried.
void pressReturn(QWidget* sheet) { QTest::keyClick(sheet, Qt::Key_Return); }

// Every control that shows has a name, and its accessible name is its label.
bool namedControls(QWidget* sheet) {
    // The result is gathered instead of returned at the first miss, so one run warns about all the
    // unnamed controls of a step.
    bool ok = true;
    for (auto* w : sheet->findChildren<QAbstractButton*>()) {
        // Visibility is asked relative to the sheet, so controls hidden within the step are left
        // out.
        if (!w->isVisibleTo(sheet)) continue;
        // A button that shows just a symbol needs some accessible name; one with a text must have
        // that very text as its name, so that voice control finds it by what is on the screen.
        if (w->objectName().isEmpty() || w->accessibleName().isEmpty() ||
            (!w->text().isEmpty() && w->accessibleName() != w->text())) {
            qWarning() << "unnamed control" << w->metaObject()->className() << w->objectName() << w->text();
            ok = false;
        }
    }
    for (auto* w : sheet->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(sheet) ||
            !(qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)))
            continue;
        // The line edit inside a spin box or combo box is part of that control.
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
        if (w->objectName().isEmpty() || w->accessibleName().isEmpty()) {
            qWarning() << "unnamed field" << w->metaObject()->className() << w->objectName();
            ok = false;
        }
    }
    return ok;
}

// After the layouts settled and the selection blends ended; the step's
// controls are checked for their names on the way.
bool shot(SetupAssistantSheet* sheet, const char* name) {
    // Waits at most 500 × 10 ms, or five seconds, for the change of step to end, and then goes on
    // in any case. The fixed wait after it covers the blends, which transitioning() does not
    // report.
    for (int i = 0; i < 500 && sheet->transitioning(); ++i) QTest::qWait(10);
    QTest::qWait(250);
    // The names are checked first: if one is missing, no picture is saved and the test that asked
    // for it fails.
    return namedControls(sheet) && brevanto::utility::test::saveScreenshot(sheet, QString::fromLatin1(name));
}

} // namespace

// Each test builds its own Assistant, with a fresh controller, fake bus and file chooser, so no
// choice carries over between them. The temporary directory is shared. The translator, the default
// locale and the application's palette belong to the whole process, so tests that change them put
// them back.
class SetupAssistantSheetTest : public QObject {
    Q_OBJECT
    std::unique_ptr<brevanto::test::TempDir> dir_;

private Q_SLOTS:
    // Qt Test calls this slot once, before the first test, so the PDFs written by the tests share
    // one directory.
    void initTestCase() { dir_ = std::make_unique<brevanto::test::TempDir>(); }

    void aNewSheetStartsOnConnectWithFiveSteps() {
        test::Assistant a;
        QCOMPARE(a.sheet->objectName(), QStringLiteral("setupAssistant"));
        QCOMPARE(a.sheet->size(), QSize(780, 580));
        QCOMPARE(a.state().step, Step::connect);
        // The step the sheet is on says "current step"; those still to come have nothing after the
        // comma.
        QCOMPARE(progress(a.sheet), (QStringList{"Connect, current step", "Printer, ", "Label, ", "Page, ", "Finish, "}));
        const auto rows = a.sheet->progressRows();
        QCOMPARE(rows[0]->phase(), Phase::current);
        QCOMPARE(rows[4]->number(), 5);
        QCOMPARE(a.sheet->header()->titleLabel()->text(), QStringLiteral("Which printer do you want to add?"));
        // isHidden() asks for the widget's own flag, so this holds because the button was hidden
        // and not because a parent is not showing.
        QVERIFY(a.sheet->backButton()->isHidden());
        QVERIFY(!a.sheet->continueButton()->isEnabled());
        QVERIFY(a.sheet->createButton()->isHidden());
        // No USB printer: the waiting note under its caption; no network section.
        auto* connect = a.step<ConnectStepView>();
        QVERIFY(connect);
        // Discovery does not have to be running as soon as the sheet opens, so this polls the
        // event loop until it is. The notes are checked after that.
        QTRY_VERIFY(a.c()->discovering());
        QVERIFY(connect->usbWaitingNote()->isVisible());
        QVERIFY(!connect->networkCaption()->isVisible());
        // The address field belongs to the network choice and stays hidden until its card is
        // picked.
        QVERIFY(connect->addressField()->isHidden());
        // Return on a step whose rule does not hold does nothing.
        pressReturn(a.sheet);
        QCOMPARE(a.state().step, Step::connect);
    }

    void thePDFPrinterHasFourStepsAndBackReturnsToConnect() {
        test::Assistant a;
        a.step<ConnectStepView>()->pdfCard()->click();
        // The progress list follows the choice at once, before Continue: Printer is gone and four
        // rows are left.
        QCOMPARE(progress(a.sheet), (QStringList{"Connect, current step", "Label, ", "Page, ", "Finish, "}));
        QVERIFY(a.sheet->continueButton()->isEnabled());
        a.sheet->continueButton()->click();
        QCOMPARE(a.state().step, Step::label);
        // Continue prepares the step it enters. As the printer step is skipped, the PDF printer's
        // make and model are filled in on the way to the label step.
        QCOMPARE(a.state().make, std::string("Brevanto"));
        QCOMPARE(a.state().sizeID, std::string("4 \u00d7 6 in"));
        QCOMPARE(progress(a.sheet), (QStringList{"Connect, done", "Label, current step", "Page, ", "Finish, "}));
        QVERIFY(a.sheet->backButton()->isVisible());
        a.sheet->backButton()->click();
        QCOMPARE(a.state().step, Step::connect);
        // The direction is kept in the state and has to turn with Back as well as with Continue.
        QVERIFY(!a.state().movingForward);
        QVERIFY(a.step<ConnectStepView>()->pdfCard()->selected()); // the choice is kept
    }

    void theAddressFieldAndItsRule() {
        test::Assistant a;
        auto* connect = a.step<ConnectStepView>();
        connect->addressCard()->click();
        QVERIFY(connect->addressField()->isVisible());
        QVERIFY(!a.sheet->continueButton()->isEnabled());
        QTest::keyClicks(connect->addressField(), QStringLiteral("  \t"));
        // Blanks alone are no address, so Continue stays off although the field is not empty to
        // look at.
        QVERIFY(!a.sheet->continueButton()->isEnabled());
        connect->addressField()->clear();
        QTest::keyClicks(connect->addressField(), QStringLiteral(" 192.168.1.50:9100 "));
        // The state takes the text as typed, with its blanks; trimming is left to the building of
        // the printer.
        QCOMPARE(a.state().networkAddress, std::string(" 192.168.1.50:9100 "));
        QVERIFY(a.sheet->continueButton()->isEnabled());
        connect->pdfCard()->click();
        QVERIFY(connect->addressField()->isHidden());
        connect->addressCard()->click();
        // Picking another card hides the field but does not empty it, so a user who comes back
        // finds the address still there.
        QCOMPARE(connect->addressField()->text(), QStringLiteral(" 192.168.1.50:9100 "));
        // Return presses Continue now: the printer step, where nothing was
        // matched and nothing is chosen for the user.
        pressReturn(a.sheet);
        QCOMPARE(a.state().step, Step::printer);
        auto* printer = a.step<PrinterStepView>();
        QVERIFY(printer);
        QCOMPARE(a.sheet->header()->subtitleLabel()->text(),
                 QStringLiteral("We couldn\u2019t match this printer. Choose its make and model."));
        QVERIFY(printer->modelCard()->isHidden());
        QVERIFY(printer->noteRow()->isHidden());
        QVERIFY(printer->manualSection()->isVisible());
        // Index -1 is a pop-up with nothing selected. Showing the first make instead would look
        // like a choice that the state does not hold.
        QCOMPARE(printer->makePopup()->currentIndex(), -1);
        QCOMPARE(printer->modelPopup()->currentIndex(), -1);
        QVERIFY(!a.sheet->continueButton()->isEnabled());
        QVERIFY(shot(a.sheet, "setup-2-printer-unmatched"));
        // Return is tried on this step too: with no model picked, it must not get past the
        // disabled Continue.
        pressReturn(a.sheet);
        QCOMPARE(a.state().step, Step::printer);
        // The user's pick: the make brings its first model, the card shows it.
        const int epson = printer->makePopup()->findText(QStringLiteral("Epson"));
        // Selecting an index from code makes a combo box emit currentIndexChanged but not
        // activated, which is kept for the user's own choice. The test therefore emits activated
        // itself.
        printer->makePopup()->setCurrentIndex(epson);
        Q_EMIT printer->makePopup()->activated(epson);
        QVERIFY(printer->modelCard()->isVisible());
        QCOMPARE(printer->titleLabel()->text(), QStringLiteral("Epson CW-C4000e"));
        // The language and the resolution come with the model, so the card can state them as soon
        // as one is picked.
        QCOMPARE(printer->detailLabel()->text(), QStringLiteral("It will be driven with ESC/Label at 600 dpi."));
        QVERIFY(a.sheet->continueButton()->isEnabled());
        a.pickByHand(QStringLiteral("Epson"), QStringLiteral("CW-C6000Ae"));
        // Back and forward again: the pick stays.
        a.sheet->backButton()->click();
        // Going forward prepares the printer step again with nothing to match. The pick outlasts
        // that because it was made by hand.
        pressReturn(a.sheet);
        QCOMPARE(a.state().step, Step::printer);
        QCOMPARE(a.step<PrinterStepView>()->titleLabel()->text(), QStringLiteral("Epson CW-C6000Ae"));
        QVERIFY(a.sheet->continueButton()->isEnabled());
    }

    // A screen reader or voice control sets a field's text through the
    // accessibility interface, which edits nothing: the assistant takes it
    // all the same.
    void fieldsSetThroughTheAccessibilityInterface() {
        test::Assistant a;
        auto* connect = a.step<ConnectStepView>();
        connect->addressCard()->click();
        // The lambda replaces the whole text, from 0 to the character count, as assistive software
        // does. A failed QVERIFY in it returns from the lambda alone; the comparison after each
        // call is what then stops the test.
        auto setText = [](QWidget* field, const QString& text) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
            QVERIFY(accessible && accessible->editableTextInterface() && accessible->textInterface());
            accessible->editableTextInterface()->replaceText(0, accessible->textInterface()->characterCount(), text);
        };
        setText(connect->addressField(), QStringLiteral("127.0.0.1:9100"));
        // Text set this way makes a line edit emit textChanged and not textEdited, so a field that
        // listened just for edits would leave the state without the address.
        QCOMPARE(a.state().networkAddress, std::string("127.0.0.1:9100"));
        QVERIFY(a.sheet->continueButton()->isEnabled());
        a.sheet->continueButton()->click(); // printer
        a.pickByHand(QStringLiteral("Epson"), QStringLiteral("CW-C4000e"));
        // The label step can be passed at once because entering it has preselected a size; the
        // page step has no such default and needs its tile clicked.
        a.sheet->continueButton()->click(); // label
        a.sheet->continueButton()->click(); // page
        a.step<PageStepView>()->fullPageTile()->click();
        a.sheet->continueButton()->click(); // finish
        setText(a.step<FinishStepView>()->nameField(), QStringLiteral("Dock Labels"));
        // The name field already held a suggested name, so this also shows that the text was
        // replaced and not added to.
        QCOMPARE(a.state().name, std::string("Dock Labels"));
    }

    void usbPrintersComeAndGoWhileTheStepIsOpen() {
        test::Assistant a;
        // The printer is plugged in once the bus is being watched, so that it arrives as an event
        // on an open step and not as part of the first listing.
        QTRY_VERIFY(a.bus->watched());
        auto* connect = a.step<ConnectStepView>();
        auto epson = a.bus->plug(std::string("EPSON"), std::string("CW-C6000Ae"), 0x04b8, "E1");
        QTRY_COMPARE(connect->usbCards().size(), 1);
        QVERIFY(!connect->usbWaitingNote()->isVisible());
        ChoiceCard* card = connect->usbCards().front();
        QCOMPARE(card->titleLabel()->text(), QStringLiteral("CW-C6000Ae"));
        // The card shows the manufacturer as the device spells it; the catalogue's spelling comes
        // in on the printer step.
        QCOMPARE(card->subtitleLabel()->text(), QStringLiteral("EPSON"));
        QCOMPARE(card->accessibleName(), QStringLiteral("CW-C6000Ae"));
        auto nameless = a.bus->plug(std::nullopt, std::nullopt, 0x1234, "N1");
        // A device that reports neither manufacturer nor product still gets a card, so it can be
        // chosen and its model picked by hand.
        QTRY_COMPARE(connect->usbCards().size(), 2);
        // The card is fetched again rather than used from the earlier pointer, so the test does
        // not rely on a card outliving a change of the list.
        card = connect->usbCards().front();
        card->click();
        QVERIFY(card->selected());

        a.sheet->continueButton()->click();
        auto* printer = a.step<PrinterStepView>();
        QCOMPARE(printer->titleLabel()->text(), QStringLiteral("Epson CW-C6000Ae"));
        QCOMPARE(printer->noteLabel()->text(), QStringLiteral("Detected Epson CW-C6000Ae from USB."));
        // An exact match leaves nothing to pick, so the manual section is closed and its arrow
        // points to the right.
        QVERIFY(printer->manualSection()->isHidden());
        QCOMPARE(printer->manualToggle()->arrowType(), Qt::RightArrow);

        // Unplugged while chosen: the card goes, the choice stays.
        a.sheet->backButton()->click();
        // The step's view is asked for again after every move, as step() gives the view that the
        // sheet shows now.
        connect = a.step<ConnectStepView>();
        a.bus->unplug(epson);
        QTRY_COMPARE(connect->usbCards().size(), 1);
        QVERIFY(!connect->usbCards().front()->selected());
        // The choice holds the device's id and not the device. Dropping it on unplugging would
        // take Continue away from a user whose cable was loose for a moment.
        QVERIFY(a.state().choice && a.state().choice->isUSB());
        QVERIFY(a.sheet->continueButton()->isEnabled());
        a.sheet->continueButton()->click(); // entered again: nothing to match now
        printer = a.step<PrinterStepView>();
        // Entering the step runs the match again. The id is no longer on the bus, so the note of
        // the first visit goes and the manual section opens.
        QVERIFY(printer->noteRow()->isHidden());
        QVERIFY(printer->manualSection()->isVisible());
        a.bus->unplug(nameless);
    }

    void aNearAndAnUnknownDeviceAndTheMakeChangeRule() {
        test::Assistant a;
        QTRY_VERIFY(a.bus->watched());
        // The first device gives its make by the vendor id alone, the second is unknown. Going
        // from one to the other shows whether the first one's match is left behind.
        a.bus->plug(std::nullopt, std::string("ColorWorks"), 0x04b8, "C1");
        a.bus->plug(std::string("Acme"), std::string("Widget"), 0x1234, "W1");
        auto* connect = a.step<ConnectStepView>();
        QTRY_COMPARE(connect->usbCards().size(), 2);
        connect->usbCards()[0]->click();
        a.sheet->continueButton()->click();
        auto* printer = a.step<PrinterStepView>();
        QCOMPARE(printer->noteLabel()->text(), QStringLiteral("Detected Epson from USB — check the model is right."));
        // No model could be read from "ColorWorks", so the first model of the make is filled in,
        // and the note asks for a check.
        QCOMPARE(a.state().model, std::string("CW-C4000e"));
        a.sheet->backButton()->click();
        a.step<ConnectStepView>()->usbCards()[1]->click();
        a.sheet->continueButton()->click();
        printer = a.step<PrinterStepView>();
        QVERIFY(printer->noteRow()->isHidden());
        QVERIFY(printer->manualSection()->isVisible());
        // The section opens by itself when nothing matched, and its arrow turns down to agree with
        // it.
        QCOMPARE(printer->manualToggle()->arrowType(), Qt::DownArrow);
        // The pickers offer only what this edition drives.
        QVERIFY(printer->makePopup()->options().contains(QStringLiteral("Epson")));
        QVERIFY(!printer->makePopup()->options().contains(QStringLiteral("Zebra")));
        // The other device's match is not this one's: nothing is chosen.
        QCOMPARE(a.state().model, std::string());
        // The models depend on the make, so with no make there are none to offer.
        QVERIFY(printer->modelPopup()->options().isEmpty());
        QVERIFY(!a.sheet->continueButton()->isEnabled());
        const int epson = printer->makePopup()->findText(QStringLiteral("Epson"));
        printer->makePopup()->setCurrentIndex(epson);
        Q_EMIT printer->makePopup()->activated(epson);
        QVERIFY(printer->modelPopup()->options().contains(QStringLiteral("CW-C6000Ae")));
        // The models are filtered too, not just the makes: this one must not be offered under
        // Epson.
        QVERIFY(!printer->modelPopup()->options().contains(QStringLiteral("TM-T88V")));
        const int model = printer->modelPopup()->findText(QStringLiteral("TM-C7500"));
        printer->modelPopup()->setCurrentIndex(model);
        Q_EMIT printer->modelPopup()->activated(model);
        QCOMPARE(a.state().model, std::string("TM-C7500"));
        QCOMPARE(printer->titleLabel()->text(), QStringLiteral("Epson TM-C7500"));
        // The same make again keeps the model; the toggle closes the section.
        a.c()->setMake(QStringLiteral("Epson"));
        QCOMPARE(a.state().model, std::string("TM-C7500"));
        printer->manualToggle()->click();
        QVERIFY(!a.state().chooseManually);
        QVERIFY(printer->manualSection()->isHidden());
    }

    void bonjourCardsFromTheBrowser() {
        test::Assistant a;
        QTRY_VERIFY(a.c()->discovering());
        auto* connect = a.step<ConnectStepView>();
        // The results are handed to the browser as if the network had reported them, since the
        // test's own browsers deliver nothing. The two printers share a name and differ in their
        // UUID, so they must stay two cards.
        a.c()->bonjour().browserResults("_ipp._tcp.", {brevanto::dnssd::BrowseResult{"Shop", "", "local.", {{"UUID", "S1"}}},
                                                       brevanto::dnssd::BrowseResult{"Shop", "", "local.", {{"UUID", "S2"}}}});
        QTRY_COMPARE(connect->bonjourCards().size(), 2);
        QVERIFY(connect->networkCaption()->isVisible());
        QCOMPARE(connect->bonjourCards()[0]->titleLabel()->text(), QStringLiteral("Shop"));
        QCOMPARE(connect->bonjourCards()[0]->subtitleLabel()->text(), QStringLiteral("Bonjour"));
        connect->bonjourCards()[1]->click();
        // Selection goes by id. By name, both cards would light up together.
        QVERIFY(!connect->bonjourCards()[0]->selected()); // the same name, another id
        QVERIFY(connect->bonjourCards()[1]->selected());
        const std::string chosen = std::get<Choice::Bonjour>(a.state().choice->kind).id;
        // The order of two printers with the same name is left open, so either id will do for the
        // second card.
        QVERIFY(chosen == "S1" || chosen == "S2");
        // Closing the sheet ends the browsing with it.
        QVERIFY(!a.c()->bonjour().discovery().browsers.empty());
        a.sheet->cancelButton()->click();
        QVERIFY(!a.sheet->isVisible());
        QVERIFY(a.c()->bonjour().discovery().browsers.empty());
        QVERIFY(!a.c()->discovering());
        // The USB watch ends together with the browsing; left running, it could report devices to
        // a sheet that is closed.
        QVERIFY(!a.bus->watched());
    }

    void thisServersOwnSharedPrintersAreNotOffered() {
        SetupAssistantController::Environment env;
        // The two ids are met in different ways below: the first in the UUID record, there in
        // lower case, so the comparison must ignore case; the second as the last part of the queue
        // path in "rp".
        env.ownPrinterIDs = [] { return std::vector<std::string>{"5C3142FD-DC04-427C-84D9-1D5C89B5A2E6", "Q2"}; };
        test::Assistant a(std::move(env));
        QTRY_VERIFY(a.c()->discovering());
        auto* connect = a.step<ConnectStepView>();
        a.c()->bonjour().browserResults(
            "_ipp._tcp.", {brevanto::dnssd::BrowseResult{"Desk @ this computer", "", "local.",
                                                         {{"UUID", "5c3142fd-dc04-427c-84d9-1d5c89b5a2e6"}}},
                           brevanto::dnssd::BrowseResult{"Shelf @ this computer", "", "local.", {{"rp", "ipp/print/Q2"}}},
                           brevanto::dnssd::BrowseResult{"Shop", "", "local.", {{"UUID", "S1"}}}});
        // Of the three printers announced, just the one from elsewhere is left. Offering the
        // others would let a user add this computer's own shared printers to itself.
        QTRY_COMPARE(connect->bonjourCards().size(), 1);
        QCOMPARE(connect->bonjourCards()[0]->titleLabel()->text(), QStringLiteral("Shop"));
        // The controller's list is shorter too, so the printers are filtered out there and not
        // merely left undrawn by the step.
        QCOMPARE(a.c()->bonjourPrinters().size(), std::size_t(1));
    }

    void labelSizesAndTheCustomSize() {
        test::Assistant a;
        // The PDF printer gets the 4-inch list, six sizes with 4 × 6 in first, and reaches this
        // step without a device.
        a.step<ConnectStepView>()->pdfCard()->click();
        a.sheet->continueButton()->click();
        auto* label = a.step<LabelStepView>();
        QVERIFY(label);
        QCOMPARE(label->tiles().size(), 6);
        QCOMPARE(label->tiles()[0]->accessibleName(), QStringLiteral("4 \u00d7 6 in"));
        QCOMPARE(label->tiles()[0]->face()->millimetres(), QStringLiteral("101.6 \u00d7 152.4 mm"));
        // A size named in millimetres shows them once, under its name alone.
        int metric = 0;
        for (SizeTile* tile : label->tiles()) {
            const bool named = tile->face()->title().endsWith(QStringLiteral(" mm"));
            metric += named;
            // Equality of the two truth values checks both cases: a size named in millimetres has
            // no second line, and a size named in inches has one.
            QVERIFY2(tile->face()->millimetres().isEmpty() == named, qPrintable(tile->face()->title()));
        }
        // Guards the loop above: without a metric size in the list, half of its check would pass
        // without having been tried.
        QVERIFY(metric > 0);
        QVERIFY(label->tiles()[0]->selected());
        label->tiles()[2]->click();
        QCOMPARE(a.state().sizeID, std::string("3 \u00d7 2 in"));
        QVERIFY(label->customControls()->isHidden());
        // The card's width before it is chosen, to compare with the room it takes once its fields
        // are open.
        const int narrow = label->customCard()->width();

        // A mouse click near the corner lands on the card itself and takes the way a user's click
        // takes.
        QTest::mouseClick(label->customCard(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(a.state().sizeID, std::string("custom"));
        QVERIFY(label->customControls()->isVisible());
        // The card has to grow by more than half to hold the fields. That needs a new layout, so
        // the width is polled.
        QTRY_VERIFY(label->customCard()->width() > narrow * 3 / 2);
        QCOMPARE(label->widthField()->text(), QStringLiteral("100"));
        label->inchesTile()->click();
        // The unit changes what is shown and not what is stored: 100 mm reads 3.937 in, rounded to
        // three decimals.
        QCOMPARE(label->widthField()->text(), QStringLiteral("3.937"));
        QCOMPARE(label->widthUnit()->text(), QStringLiteral("in"));
        label->widthField()->setText(QStringLiteral("4"));
        // setText does not emit editingFinished, which is when the step takes the value over, so
        // the test emits it.
        Q_EMIT label->widthField()->editingFinished();
        // 4 in × 25.4 is 101.6 mm. The state holds millimetres in either unit, so switching back
        // below shows 101.6.
        QCOMPARE(a.state().customWidth, 101.6);
        label->millimetresTile()->click();
        QCOMPARE(label->widthField()->text(), QStringLiteral("101.6"));
        label->heightField()->setText(QStringLiteral("5"));
        Q_EMIT label->heightField()->editingFinished();
        // A side must be more than 5 mm, and 5 itself is not.
        QVERIFY(!a.sheet->continueButton()->isEnabled());
        label->heightField()->setText(QStringLiteral("not a number"));
        Q_EMIT label->heightField()->editingFinished();
        // Text that is no number leaves the stored value alone, and the field goes back to showing
        // it, so the two cannot disagree.
        QCOMPARE(a.state().customHeight, 5.0);
        QCOMPARE(label->heightField()->text(), QStringLiteral("5"));
        label->heightField()->setText(QStringLiteral("6"));
        Q_EMIT label->heightField()->editingFinished();
        QVERIFY(a.sheet->continueButton()->isEnabled());
        // The custom size is named after its own numbers, without needless decimals.
        QCOMPARE(chosenSize(a.state()).name, std::string("101.6 \u00d7 6 mm"));
        // A listed size enables Continue whatever the custom values hold.
        label->heightField()->setText(QStringLiteral("1"));
        Q_EMIT label->heightField()->editingFinished();
        // The custom height is now 1 mm, too small for a custom label, but that must not matter
        // once a tile is selected.
        label->tiles()[0]->click();
        QVERIFY(a.sheet->continueButton()->isEnabled());
    }

    void pageKindsAndAPDFDroppedAndChosen() {
        test::Assistant a;
        a.step<ConnectStepView>()->pdfCard()->click();
        a.sheet->continueButton()->click();
        a.step<LabelStepView>()->tiles()[1]->click(); // 2 × 1 in
        a.sheet->continueButton()->click();
        auto* page = a.step<PageStepView>();
        QVERIFY(page);
        // Unlike the label step, this one has no preselected answer, so the user has to say what a
        // page holds.
        QVERIFY(!a.sheet->continueButton()->isEnabled());
        QVERIFY(page->details()->isHidden());
        page->severalTile()->click();
        QVERIFY(a.sheet->continueButton()->isEnabled());
        QVERIFY(page->details()->isVisible());
        // 2 × 1 in is 50.8 × 25.4 mm; on A4 that fits 210 / 50.8 = 4 times across and 297 / 25.4 =
        // 11 times down.
        QCOMPARE(a.state().page.across, 4);
        QCOMPARE(a.state().page.down, 11);
        QCOMPARE(a.c()->page()->layout().across, 4); // the editor edits the same layout
        QCOMPARE(page->nameField()->placeholderText(), QStringLiteral("A4 4\u00d711"));
        QCOMPARE(page->sizePopup()->selection(), QStringLiteral("2 \u00d7 1 in \u00b7 50.8 \u00d7 25.4 mm"));
        // The layout has to travel both ways: choosing the kind filled the editor, and a change in
        // the editor must reach the state, from which the printer is built.
        a.c()->page()->setAcross(2); // edited in the editor
        QCOMPARE(a.state().page.across, 2);

        // A dropped PDF with a 50.8 × 25.4 mm label drawn at (20, 30).
        const auto pdf = fixtures::writeFixture(dir_->path(), "label.pdf",
                                            fixtures::outlinesPDF(fixtures::a4W, fixtures::a4H, {{20, 30, 50.8, 25.4}}));
        a.dropOnSheet({QUrl::fromLocalFile(QString::fromStdString(pdf.string()))});
        // The spy is made after the drop. That relies on the analysis reporting later through the
        // event loop, which wait() runs.
        QSignalSpy analysed(a.c(), &SetupAssistantController::pageAnalysed);
        QVERIFY(analysed.wait(20000));
        // The page shows one label, but the user has said several, and a found label does not
        // overrule that.
        QCOMPARE(a.state().pageKind, PageKind::several);
        QVERIFY(a.state().pageDropNote);
        QCOMPARE(page->hint()->noteLabel()->text(), QString::fromStdString(*a.state().pageDropNote));
        QVERIFY(!a.c()->pagePreview().isNull());

        // Chosen in the open panel, after "No": a single label is found.
        page->fullPageTile()->click();
        QVERIFY(page->details()->isHidden());
        a.chooser->path = QString::fromStdString(pdf.string());
        // The kind is set through the controller instead of the tile, which opens the details
        // again and with them the button that asks for a file.
        a.c()->selectPageKind(PageKind::single);
        page->hint()->chooseButton()->click();
        // The test's chooser answers at once with its path, so the analysis has been asked for by
        // the time click() returns.
        QCOMPARE(a.chooser->asked, 1);
        QVERIFY(analysed.wait(20000));
        QCOMPARE(a.state().pageKind, PageKind::single);
        QCOMPARE(*a.state().pageDropNote, std::string("Found the label on the page. Drag it to adjust."));
        // The label was drawn 20 mm from the left. Finding it on a page is a measurement, so up to
        // 1 mm of difference is allowed.
        QVERIFY(std::abs(a.state().page.marginLeft - 20) < 1);

        // An unreadable file keeps the layout and says so.
        const PageLayoutModel before = a.state().page;
        const auto broken = fixtures::writeFixture(dir_->path(), "broken.pdf", "not a pdf at all");
        // Reading fails here, yet pageAnalysed must still be emitted, or the wait below would run
        // into its limit.
        a.c()->analysePagePDF(QString::fromStdString(broken.string()));
        QVERIFY(analysed.wait(20000));
        QCOMPARE(*a.state().pageDropNote, std::string("That PDF couldn\u2019t be read."));
        // The whole layout is compared with its copy, so a failed file may not shift a margin or
        // change the grid.
        QVERIFY(a.state().page == before);
    }

    // The page kinds share the step's width: with subtitles as long as a
    // longer language gives them, the three tiles still end inside the
    // step, their texts wrapped onto more lines rather than cut off.
    void pageKindTilesWithLongSubtitlesFitTheStep() {
        test::Assistant a;
        a.step<ConnectStepView>()->pdfCard()->click();
        a.sheet->continueButton()->click();
        a.step<LabelStepView>()->tiles()[1]->click();
        a.sheet->continueButton()->click();
        auto* page = a.step<PageStepView>();
        QVERIFY(page);
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("stepScroll"));
        QVERIFY(scroll);
        // Reaches into the step's layout: the first item of the scrolled widget has to be the row
        // of tiles. The check below confirms it by finding the first tile at index 0, so a rebuilt
        // step fails here and not with odd measurements.
        auto* row = qobject_cast<QHBoxLayout*>(scroll->widget()->layout()->itemAt(0)->layout());
        QVERIFY(row);
        QCOMPARE(row->indexOf(page->fullPageTile()), 0);
        // Measured once the change of step is over, as the tiles may still be moving before that.
        QTRY_VERIFY(!a.sheet->transitioning());

        const auto fits = [&](const QList<PageKindTile*>& tiles) {
            QTest::qWait(50); // the posted layout requests
            const int right = scroll->viewport()->width();
            for (auto* tile : tiles) {
                const QRect r(tile->mapTo(scroll->viewport(), QPoint(0, 0)), tile->size());
                // QRect::right() is left + width - 1, the last column inside the tile, so it must
                // stay below the viewport's width. The height is held against what the tile needs
                // at its present width: less than that would cut the wrapped text off.
                if (r.left() < 0 || r.right() >= right || tile->height() < tile->heightForWidth(tile->width())) {
                    qWarning() << tile->accessibleName() << r << "in" << right << "wants"
                               << tile->heightForWidth(tile->width());
                    return false;
                }
            }
            return true;
        };
        // The real tiles are measured first, so a failure further down is due to the long
        // subtitles.
        QVERIFY(fits({page->fullPageTile(), page->singleTile(), page->severalTile()}));

        const QString longSubtitle = QStringLiteral(
            "Das Etikett f\u00fcllt die ganze Seite aus, so wie es der Drucker auf seiner Rolle ausgibt");
        QList<PageKindTile*> tiles;
        for (const char* name : {"longFullPageTile", "longSingleTile", "longSeveralTile"}) {
            auto* tile = new PageKindTile(QStringLiteral("tag"), QStringLiteral("Mehrere Etiketten"), longSubtitle,
                                          false, [] {});
            tile->setObjectName(QString::fromLatin1(name));
            tiles << tile;
        }
        // A hidden widget takes no room in a layout, so the new tiles share the full width of the
        // row among the three of them.
        for (auto* old : {page->fullPageTile(), page->singleTile(), page->severalTile()}) old->hide();
        for (auto* tile : tiles) row->addWidget(tile);
        QVERIFY(fits(tiles));
        // Fitting in width alone could also come from a text cut short; a tile taller than its
        // minimum shows that the subtitle took more lines.
        QVERIFY(tiles.front()->height() > PageKindTile::minimumHeight); // wrapped
        QVERIFY(brevanto::utility::test::saveScreenshot(a.sheet, QStringLiteral("setup-4-page-long-subtitles")));
    }

    void theFinishStepCreatesTheDraftAfterTheSheetClosed() {
        test::Assistant a;
        auto* connect = a.step<ConnectStepView>();
        connect->addressCard()->click();
        QTest::keyClicks(connect->addressField(), QStringLiteral(" 10.1.2.3:9100 "));
        a.sheet->continueButton()->click(); // printer
        a.pickByHand(QStringLiteral("Epson"), QStringLiteral("CW-C4000e"));
        a.sheet->continueButton()->click(); // label
        a.sheet->continueButton()->click(); // page
        a.step<PageStepView>()->fullPageTile()->click();
        a.sheet->continueButton()->click(); // finish
        auto* finish = a.step<FinishStepView>();
        QVERIFY(finish);
        QCOMPARE(progress(a.sheet).last(), QStringLiteral("Finish, current step"));
        QVERIFY(a.sheet->continueButton()->isHidden());
        QVERIFY(a.sheet->createButton()->isVisible());
        // The suggested name is make and model, filled in on entering the step because no name had
        // been typed.
        QCOMPARE(finish->nameField()->text(), QStringLiteral("Epson CW-C4000e"));
        QCOMPARE(finish->summaryValue(0)->text(), QStringLiteral("Epson CW-C4000e"));
        // The summary repeats the address with its blanks; the finished printer's URI further down
        // is without them.
        QCOMPARE(finish->summaryValue(1)->text(), QStringLiteral("Network \u00b7  10.1.2.3:9100 "));
        // No size was picked: this is the first of the list for the CW-C4000e, whose head is too
        // narrow to start with 4 × 6 in.
        QCOMPARE(finish->summaryValue(2)->text(), QStringLiteral("2 \u00d7 1 in"));
        QCOMPARE(finish->summaryValue(3)->text(), QStringLiteral("Label fills the whole page"));
        finish->nameField()->clear();
        QTest::keyClicks(finish->nameField(), QStringLiteral("   "));
        QVERIFY(!a.sheet->createButton()->isEnabled());
        // Return presses Create on this step, so it must respect the same rule about the name as
        // the button does.
        pressReturn(a.sheet);
        QCOMPARE(a.creates, 0);
        finish->nameField()->clear();
        QTest::keyClicks(finish->nameField(), QStringLiteral("Shop"));
        QVERIFY(a.sheet->createButton()->isEnabled());
        a.sheet->createButton()->click();
        QCOMPARE(a.creates, 1);
        // The printer is handed over after the sheet has closed, so whatever the receiver opens
        // does not appear behind or under it.
        QVERIFY(!a.visibleAtCallback);
        QCOMPARE(a.sheet->result(), int(QDialog::Accepted));
        // QAbstractButton::click() works on a hidden button as well, so this really tries a second
        // creation, and the sheet has to refuse it.
        a.sheet->createButton()->click(); // nothing more
        QCOMPARE(a.creates, 1);
        PrinterSettings& p = *a.created;
        QCOMPARE(p.name(), QStringLiteral("Shop"));
        QCOMPARE(p.connectionType(), PrinterSettings::ConnectionType::Network);
        // The blanks around the address are trimmed, and nothing is put in front of it.
        QCOMPARE(p.deviceURI(), QStringLiteral("10.1.2.3:9100"));
        QCOMPARE(p.language(), QStringLiteral("ESC/Label"));
        QCOMPARE(p.sizes().front()->name(), QStringLiteral("2 \u00d7 1 in"));
        QVERIFY(!p.saved());
        QVERIFY(!p.installed());
        // Without a parent the printer belongs to the one who receives it. With the sheet as its
        // parent it would be deleted along with the sheet.
        QVERIFY(p.parent() == nullptr);
    }

    // A sheet narrower than the sidebar and its step need (a small screen
    // at a large scale) narrows its sidebar to the steps' markers, their
    // names kept for tooltips and assistive technologies, and the blank
    // printer to its symbol, still pressable; wide again, it shows them.
    void aNarrowSheetShowsTheStepsAsMarkers() {
        test::Assistant a;
        // One step forward gives the list a done, a current and upcoming rows, so the markers are
        // checked in each phase.
        a.step<ConnectStepView>()->pdfCard()->click();
        a.sheet->continueButton()->click();
        QCOMPARE(a.state().step, Step::label);
        auto* sidebar = a.sheet->findChild<QWidget*>(QStringLiteral("setupSidebar"));
        QVERIFY(sidebar);
        // The full width is kept for comparison, and to tell when the sidebar is back at its size.
        const int wide = sidebar->width();
        QVERIFY(!a.sheet->compactSidebar());
        a.sheet->setFixedSize(512, 318);
        // The sidebar follows the new size through the event loop, so this polls instead of
        // checking at once.
        QTRY_VERIFY(a.sheet->compactSidebar());
        QVERIFY(sidebar->width() < wide / 3);
        const QString blank = QStringLiteral("Start with a Blank Printer");
        // The first round runs in the narrow sheet and ends by making it wide, so the second round
        // checks that everything came back. Its own resizing then changes nothing.
        for (bool compact : {true, false}) {
            QCOMPARE(a.sheet->compactSidebar(), compact);
            QCOMPARE(progress(a.sheet), (QStringList{"Connect, done", "Label, current step", "Page, ", "Finish, "}));
            for (SetupProgressRow* row : a.sheet->progressRows()) {
                QCOMPARE(row->isCompact(), compact);
                // The tooltip stands in for the label that is not shown; in the wide sidebar it
                // would repeat the text beside it, so it is empty.
                QCOMPARE(row->toolTip(), compact ? row->label() : QString());
            }
            QCOMPARE(a.sheet->findChild<QLabel*>(QStringLiteral("setupTitle"))->isVisibleTo(a.sheet), !compact);
            QCOMPARE(a.sheet->blankButton()->text(), compact ? QString() : blank);
            // The accessible name stays the same in both rounds. Without it the button, now just a
            // symbol, would have no name for a screen reader.
            QCOMPARE(a.sheet->blankButton()->accessibleName(), blank);
            QCOMPARE(a.sheet->blankButton()->toolTip(), compact ? blank : QString());
            // The icon is there in the narrow sidebar alone, taking the place of the text.
            QCOMPARE(a.sheet->blankButton()->icon().isNull(), !compact);
            // A step made in the narrow sheet is narrow too.
            a.sheet->backButton()->click();
            a.sheet->continueButton()->click();
            QCOMPARE(a.sheet->progressRows().front()->isCompact(), compact);
            a.sheet->setFixedSize(780, 580);
            QTRY_COMPARE(sidebar->width(), wide);
        }
        a.sheet->setFixedSize(512, 318);
        QTRY_VERIFY(a.sheet->compactSidebar());
        a.sheet->blankButton()->click();
        QCOMPARE(a.blanks, 1);
    }

    void cancelAndBlankCreateNothingOfTheState() {
        {
            test::Assistant a;
            a.step<ConnectStepView>()->pdfCard()->click();
            a.sheet->cancelButton()->click();
            QVERIFY(!a.sheet->isVisible());
            // The sum of both counters is zero just when neither callback ran.
            QCOMPARE(a.creates + a.blanks, 0);
        }
        {
            test::Assistant a;
            a.sheet->blankButton()->click();
            QCOMPARE(a.blanks, 1);
            QCOMPARE(a.creates, 0);
            // As with Create, the sheet is gone before the callback runs.
            QVERIFY(!a.visibleAtCallback);
        }
        {
            test::Assistant a; // Escape is Cancel
            QTest::keyClick(a.sheet, Qt::Key_Escape);
            QVERIFY(!a.sheet->isVisible());
            QCOMPARE(a.creates + a.blanks, 0);
        }
    }

    // A step's number reads on its disc as text must, light and dark: the
    // most distinct pixel of the digit against the disc around it.
    void theStepNumbersReadOnTheirDiscs() {
        for (const auto& [name, palette] : {std::pair{"light", AppAppearance::lightPalette()},
                                            std::pair{"dark", AppAppearance::darkPalette()}}) {
            test::Assistant a;
            // The palette is set on this sheet alone, so no other window changes and there is
            // nothing to put back.
            a.sheet->setPalette(palette);
            auto* sidebar = a.sheet->findChild<QWidget*>(QStringLiteral("setupSidebar"));
            QVERIFY(sidebar);
            const QImage image = sidebar->grab().toImage();
            // Widget positions are in logical pixels and the picture in device pixels, so each
            // position is multiplied by the ratio before a colour is read.
            const qreal ratio = image.devicePixelRatio();
            int upcoming = 0;
            for (SetupProgressRow* row : a.sheet->progressRows()) {
                // The test is about the numbers of the current and the upcoming steps; a done step
                // is left out.
                if (row->phase() == SetupProgressRow::Phase::done) continue;
                upcoming += row->phase() == SetupProgressRow::Phase::upcoming;
                const QPoint centre = row->mapTo(sidebar, QPoint(13, row->height() / 2));
                // The disc's own colour is read 9 pixels left of its centre, clear of the digit,
                // which is searched up to 5 pixels to either side.
                const QColor disc = image.pixelColor(((centre - QPoint(9, 0)) * ratio));
                // A ratio of 1 means two equal colours, so the search starts from a digit that
                // cannot be seen. It then takes the strongest contrast among 13 × 11 points, since
                // the digit's edges are blended with the disc.
                qreal best = 1;
                for (int dy = -6; dy <= 6; ++dy)
                    for (int dx = -5; dx <= 5; ++dx)
                        best = std::max(best, contrastRatio(image.pixelColor((centre + QPoint(dx, dy)) * ratio), disc));
                // The small allowance is for the rounding of colours to whole steps.
                QVERIFY2(best >= textContrast - 0.05,
                         qPrintable(QStringLiteral("%1: step %2 reads at %3 : 1").arg(QLatin1String(name), row->label()).arg(best, 0, 'f', 2)));
            }
            // Makes sure that the loop has measured something: on a new sheet the steps after
            // connect are still upcoming.
            QVERIFY(upcoming >= 3);
        }
    }

    // "Start with a Blank Printer" reads on the sidebar as text must, light
    // and dark, switched as the app switches its appearance.
    void theBlankPrinterLinkReadsOnTheSidebar() {
        test::Assistant a;
        auto* blank = a.sheet->findChild<QPushButton*>(QStringLiteral("blankPrinterButton"));
        QVERIFY(blank);
        a.sheet->show();
        // The contrast is measured in the window as it is drawn, so the sheet has to be on the
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(a.sheet));
        // The palette set below belongs to the whole application, so the old one is kept and put
        // back at the end.
        const QPalette before = QApplication::palette();
        // Dark comes first and light second, so both ways of switching happen while the sheet is
        // open.
        for (const auto& [name, palette] : {std::pair{"dark", AppAppearance::darkPalette()},
                                            std::pair{"light", AppAppearance::lightPalette()}}) {
            QApplication::setPalette(palette);
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(); // the followers' queued turn
            const qreal shown = test::inkContrastInWindow(blank);
            QVERIFY2(shown >= textContrast - 0.05,
                     qPrintable(QStringLiteral("%1: the link reads at %2 : 1").arg(QLatin1String(name)).arg(shown, 0, 'f', 2)));
        }
        QApplication::setPalette(before);
    }

    // The label and page steps in German: the tiles' names as the app makes
    // them, their captions in German decimals.
    void theSizeStepsInGerman() {
        // The translator is emptied before the app's resources are added, so the result does not
        // depend on what was loaded earlier.
        brevanto::localisation::Translator::reset();
        brevanto::localisation::Translator::addSource(test::appResources());
        brevanto::localisation::Translator::configure(brevanto::localisation::AppLanguage::german, std::string("colour"));
        const QLocale before;
        // Set before the assistant is built, because the tiles word their captions with the
        // default locale. The old default is kept just above.
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        {
            test::Assistant a;
            QTRY_VERIFY(a.bus->watched());
            a.bus->plug(std::string("EPSON"), std::string("CW-C6000Ae"), 0x04b8, "E1");
            auto* connect = a.step<ConnectStepView>();
            QTRY_COMPARE(connect->usbCards().size(), 1);
            connect->usbCards().front()->click();
            a.sheet->continueButton()->click();
            // The printer step can be passed straight away, since the plugged printer is matched
            // exactly and has its model.
            a.sheet->continueButton()->click();
            auto* label = a.step<LabelStepView>();
            QVERIFY(label);
            QCOMPARE(label->tiles()[1]->accessibleName(), QString::fromUtf8("2 × 1 in"));
            // The name keeps its wording and the millimetres below it are written with decimal
            // commas: 2 in is 50,8 mm and 1 in is 25,4 mm.
            QCOMPARE(label->tiles()[1]->accessibleDescription(), QString::fromUtf8("50,8 × 25,4 mm"));
            QVERIFY(shot(a.sheet, "setup-3-label-de"));
            QTest::mouseClick(label->customCard(), Qt::LeftButton, {}, QPoint(10, 10));
            // The field has to read what it writes: with a German locale "100,5" is a hundred and
            // a half, not an invalid text.
            label->widthField()->setText(QStringLiteral("100,5"));
            Q_EMIT label->widthField()->editingFinished();
            // The custom size's name follows the locale as well, with the default height of 150
            // mm.
            QCOMPARE(chosenSize(a.state()).name, std::string("100,5 \u00d7 150 mm"));
            QVERIFY(shot(a.sheet, "setup-3-label-custom-de"));
            a.sheet->continueButton()->click();
            a.step<PageStepView>()->severalTile()->click();
            QVERIFY(shot(a.sheet, "setup-4-page-several-de"));
        }
        // The assistant has gone out of scope by now, so no open sheet sees the locale and the
        // translator change back.
        QLocale::setDefault(before);
        test::resetTranslator();
    }

    void screenshotsOfEveryStep() {
        test::Assistant a;
        QTRY_VERIFY(a.bus->watched());
        a.bus->plug(std::string("EPSON"), std::string("CW-C6000Ae"), 0x04b8, "E1");
        auto* connect = a.step<ConnectStepView>();
        QTRY_COMPARE(connect->usbCards().size(), 1);
        // The second card shows the connect step with both of its sections filled, USB and
        // network.
        a.c()->bonjour().browserResults("_ipp._tcp.", {brevanto::dnssd::BrowseResult{"Office Label Printer", "", "local.", {{"UUID", "O1"}}}});
        QTRY_COMPARE(connect->bonjourCards().size(), 1);
        connect->usbCards().front()->click();
        QVERIFY(shot(a.sheet, "setup-1-connect"));
        a.sheet->continueButton()->click();
        QVERIFY(shot(a.sheet, "setup-2-printer"));
        // After an exact match the section for picking by hand is closed, so it is opened here for
        // a picture of its own.
        a.step<PrinterStepView>()->manualToggle()->click();
        QVERIFY(shot(a.sheet, "setup-2-printer-by-hand"));
        a.sheet->continueButton()->click();
        QVERIFY(shot(a.sheet, "setup-3-label"));
        QTest::mouseClick(a.step<LabelStepView>()->customCard(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(shot(a.sheet, "setup-3-label-custom"));
        // Back to a listed size, which makes the later pictures of the page step show a grid of 4
        // × 11 labels.
        a.step<LabelStepView>()->tiles()[1]->click();
        a.sheet->continueButton()->click();
        QVERIFY(shot(a.sheet, "setup-4-page"));
        a.step<PageStepView>()->severalTile()->click();
        QVERIFY(shot(a.sheet, "setup-4-page-several"));
        auto* scroll = a.step<PageStepView>()->findChild<QScrollArea*>(QStringLiteral("stepScroll"));
        // The editor lies below the tiles, so the step is scrolled to its end for the next
        // picture.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(shot(a.sheet, "setup-4-page-editor"));
        a.sheet->continueButton()->click();
        QVERIFY(shot(a.sheet, "setup-5-finish"));
    }
};

// Makes a main() that creates a QApplication, which the widgets need, and runs the slots above.
// The class is declared in a source file and has Q_OBJECT, so its moc output has to be included
// after it.
QTEST_MAIN(SetupAssistantSheetTest)
#include "tst_SetupAssistantSheet.moc"
