// The printer's own sections of the settings page: presets (the store on a
// real settings file, its strict reading and backup, the menus and the name
// prompt), the device section's pickers, and the options and handling rows
// of each command set. Under Xvfb the same cases keep screenshots of the
// sections for a ZPL and an ESC/Label printer.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <cstring>

#include "BrevantoPrinting/catalogue/LanguageDefaults.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/model/EditionModels.h"
#include "BrevantoPrintUtility/printerpage/DeviceSectionView.h"
#include "BrevantoPrintUtility/printerpage/HandlingSectionView.h"
#include "BrevantoPrintUtility/printerpage/IntegerField.h"
#include "BrevantoPrintUtility/printerpage/ModelCapabilities.h"
#include "BrevantoPrintUtility/printerpage/ImageSectionView.h"
#include "BrevantoPrintUtility/printerpage/OptionsSectionView.h"
#include "BrevantoPrintUtility/printerpage/PresetsSectionView.h"
#include "BrevantoPrintUtility/printerpage/SettingsPickers.h"
#include "BrevantoPrintUtility/printerpage/tests/PageViewSupport.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::utility::pagetest;
using Type = PrinterSettings::ConnectionType;

namespace {

// Fills in a printer with the most hardware the tests need. It uses the plain setters, so no model
// capabilities are applied and mode, density and speed stay as they were.
void zplWithCutter(PrinterSettings& p) {
    p.setMake("Zebra");
    p.setModel("GX430t"); // ribbon, cutter, peeler
    p.setLanguage("ZPL");
    p.setResolution({300, 300});
    p.setDeviceURI("usb://ZTC%20GX430t?serial=1&location=2");
}

// The counterpart without ribbon, darkness or speed rows. It is also called on a printer already
// shown, to switch it over in the middle of a test, so it sets the connection type too.
void escLabel(PrinterSettings& p) {
    p.setMake("Epson");
    p.setModel("CW-C6000Pe");
    p.setLanguage("ESC/Label");
    p.setResolution({600, 600});
    p.setConnectionType(Type::Network);
    p.setDeviceURI("192.168.1.50");
}

// Returns the texts as the actions store them, so an ampersand in a name appears doubled here
// although the menu draws one.
QStringList menuTitles(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << a->text();
    return out;
}

// Picks the entry titled `title` as the user would.
bool pick(StretchPopup* popup, const QString& title) {
    // Only the signal for a user's choice is sent; the popup's own index is not set here. A
    // selection checked afterwards must therefore come from the page's response. An unknown title
    // gives false, so a renamed entry fails the test at the pick.
    const int index = popup->findText(title);
    if (index < 0) return false;
    Q_EMIT popup->activated(index);
    return true;
}

void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    // Selecting and deleting first makes the keys replace the old number. They arrive one at a
    // time, so typing "300" passes through 3 and 30, and the field handles each as an edit of its
    // own.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace

// Puts whole settings pages on screen and works them as a user would, then reads the printer, the
// preset store or the widgets. A ShownPage builds a printer from a set-up function and shows its
// page; several pages on one PageHome share its presets. After a change made on the printer
// itself, settle() must run before the widgets are read, while a prompt or a menu change is waited
// for. Every slot starts with its own PageHome, so presets and printers do not carry over.
class PrinterSettingsSectionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void presetStoreSavesReplacesDeletesAndSurvivesARestart();
    void anUnreadableListIsEmptyAndKeptAsABackup();
    void presetsMenusAndTheNamePrompt();
    void presetNamesInTheMenusAreShownOnOneLineInTheirOwnDirection();
    void applyingAPresetIsAnEditNotASave();
    void makeAndModelPickersThroughTheEditionFilter();
    void resolutionCustomRowAndPrintHead();
    void optionsRowsFollowTheCommandSetAndTheModel();
    void aStoredValueOutsideItsSliderShowsAsStored();
    void handlingRowsFollowTheCommandSetAndTheMode();
    void everyControlIsNamedAsItsLabel();
    void screenshotsOfAZPLAndAnESCLabelPrinter();
};

// Covers the life of the list: refusing a blank name, adding, replacing under the same name,
// reading back with a new store, and deleting. The settings are opened separately for several
// checks, which shows what was stored and not just what the store remembers.
void PrinterSettingsSectionsTest::presetStoreSavesReplacesDeletesAndSurvivesARestart() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Desk");
    p->setDensity(14);
    QSignalSpy changed(&h.presets, &PresetStore::presetsChanged);

    // A name of spaces and tabs counts as empty. The save reports false, writes no key and sends
    // no signal.
    QVERIFY(!h.presets.savePreset(" \t ", *p));
    QVERIFY2(!QSettings(h.presetsFile, QSettings::IniFormat).contains(PresetStore::key), "nothing written");
    QCOMPARE(changed.count(), 0);

    QVERIFY(h.presets.savePreset("  Wide labels ", *p));
    QVERIFY(h.presets.savePreset("Small", *p));
    QCOMPARE(h.presets.presets().size(), std::size_t(2));
    const QString wideID = h.presets.presets()[0].id;
    // The name is stored without the spaces around it.
    QCOMPARE(h.presets.presets()[0].name, QString("Wide labels"));

    p->setDensity(20);
    // Names are compared without regard to case, so this replaces "Wide labels". The preset keeps
    // its place and its id and takes the new spelling and density.
    QVERIFY(h.presets.savePreset("wide LABELS", *p));
    QCOMPARE(h.presets.presets().size(), std::size_t(2));
    QCOMPARE(h.presets.presets()[0].id, wideID);
    QCOMPARE(h.presets.presets()[0].name, QString("wide LABELS"));
    QCOMPARE(h.presets.presets()[0].density, 20);
    QCOMPARE(h.presets.presets()[1].name, QString("Small"));
    // Three saves succeeded, the replacement among them; the blank name did not count.
    QCOMPARE(changed.count(), 3);

    // A restart: a new store on the same settings file has them, in order.
    {
        PresetStore again(h.presetsFile);
        QVERIFY(again.presets() == h.presets.presets());
    }
    // The raw bytes are compared, so deleting an unknown id may not change the stored list in any
    // way.
    const QByteArray before = QSettings(h.presetsFile, QSettings::IniFormat).value(PresetStore::key).toByteArray();
    h.presets.deletePreset("NO-SUCH-ID");
    QCOMPARE(QSettings(h.presetsFile, QSettings::IniFormat).value(PresetStore::key).toByteArray(), before);
    h.presets.deletePreset(wideID);
    QCOMPARE(h.presets.presets().size(), std::size_t(1));
    QVERIFY(PresetStore(h.presetsFile).presets() == h.presets.presets());
}

// The list is read as a whole or not at all. An unreadable one gives an empty store, and its bytes
// are set aside by the first save that would otherwise overwrite them.
void PrinterSettingsSectionsTest::anUnreadableListIsEmptyAndKeptAsABackup() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Desk");
    QVERIFY(h.presets.savePreset("One", *p));
    QVERIFY(h.presets.savePreset("Two", *p));
    // Another version wrote the list without one preset's "invert".
    QByteArray stored = QSettings(h.presetsFile, QSettings::IniFormat).value(PresetStore::key).toByteArray();
    // The last match lies in the last preset, so the first stays intact and the test can show that
    // a single bad entry is enough to refuse both.
    const qsizetype at = stored.lastIndexOf(",\"invert\":false");
    // If the stored form no longer had this text, the position would be -1 and the test would go
    // on with a list that is not damaged as intended.
    QVERIFY(at > 0);
    stored.remove(at, qsizetype(strlen(",\"invert\":false")));
    // The temporary object is destroyed at the end of the statement, which writes the value out
    // before the next store reads it.
    QSettings(h.presetsFile, QSettings::IniFormat).setValue(PresetStore::key, stored);

    // A new store is needed here, because h.presets still holds both presets in memory from before
    // the change.
    PresetStore restarted(h.presetsFile);
    QVERIFY2(restarted.presets().empty(), "one bad preset refuses the whole list");
    QVERIFY2(!QSettings(h.presetsFile, QSettings::IniFormat).contains(PresetStore::backupKey), "reading alone changes nothing");
    QCOMPARE(QSettings(h.presetsFile, QSettings::IniFormat).value(PresetStore::key).toByteArray(), stored);

    QVERIFY(restarted.savePreset("Three", *p));
    QSettings after(h.presetsFile, QSettings::IniFormat);
    QCOMPARE(after.value(PresetStore::backupKey).toByteArray(), stored);
    // The new list starts from nothing: "Three" is its single entry, and "One" is to be found only
    // in the backup.
    QCOMPARE(decodePresets(after.value(PresetStore::key).toByteArray())->size(), std::size_t(1));
    // The backup is taken once; later saves leave it.
    QVERIFY(restarted.savePreset("Four", *p));
    // A second backup would replace the original bytes with the list that holds just "Three", and
    // the old presets would be lost.
    QCOMPARE(QSettings(h.presetsFile, QSettings::IniFormat).value(PresetStore::backupKey).toByteArray(), stored);
}

// Two pages look at one store. Saving on the first and deleting on the second must both reach the
// menus of the other page.
void PrinterSettingsSectionsTest::presetsMenusAndTheNamePrompt() {
    PageHome h;
    ShownPage first(h, "Warehouse", zplWithCutter);
    ShownPage second(h, "Office", escLabel);
    // The cast is not checked at run time, so the section id has to match the type named here.
    auto* section = static_cast<PresetsSectionView*>(first.view->section(SectionID::presets));
    QVERIFY(first.shown("presetsSection"));
    QVERIFY(!section->applyButton()->isEnabled());
    QVERIFY(!section->deleteButton()->isEnabled());
    QVERIFY(section->saveButton()->isEnabled());
    // With no presets the menu still has one entry that says so, behind a disabled button.
    QCOMPARE(menuTitles(section->applyButton()->menu()), QStringList{"No saved presets"});

    // Save as Preset… opens the prompt with an empty name.
    first.printer->setDensity(22);
    // A name left in the controller shows that opening the prompt clears it; the prompt would
    // otherwise start with "left over".
    first.view->controller().setPresetName("left over");
    QTest::mouseClick(section->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(section->savePrompt() && section->savePrompt()->isVisible());
    // This pointer is good only until the prompt closes, after which savePrompt() is null. The
    // later parts ask the section for it again each time.
    SavePresetDialog* prompt = section->savePrompt();
    QCOMPARE(prompt->nameField()->text(), QString());
    QCOMPARE(prompt->nameField()->placeholderText(), QString("Preset name"));
    QVERIFY(keepScreenshot(prompt, "save-preset-prompt"));
    QTest::keyClicks(prompt->nameField(), "Dark & fast");
    QTest::mouseClick(prompt->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!section->savePrompt());
    QVERIFY(!first.view->controller().showSavePreset());
    QCOMPARE(h.presets.presets().size(), std::size_t(1));
    // The preset takes the value the page shows now, 22, although the printer was not saved after
    // the change.
    QCOMPARE(h.presets.presets()[0].density, 22);

    // Both pages list it at once; "&" is shown, not taken as a mnemonic.
    QTRY_VERIFY(section->applyButton()->isEnabled());
    auto* other = static_cast<PresetsSectionView*>(second.view->section(SectionID::presets));
    QTRY_VERIFY(other->applyButton()->isEnabled());
    // The name was typed with one ampersand. Qt would take a single one as the mark of a shortcut
    // key and not draw it, so the menu text has two.
    QCOMPARE(menuTitles(other->applyButton()->menu()), QStringList{"Dark && fast"});
    QCOMPARE(menuTitles(other->deleteButton()->menu()), QStringList{"Dark && fast"});

    // Cancel and a blank name save nothing and close the prompt.
    QTest::mouseClick(section->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(section->savePrompt());
    QTest::mouseClick(section->savePrompt()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!section->savePrompt());
    QTest::mouseClick(section->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(section->savePrompt());
    QTest::keyClicks(section->savePrompt()->nameField(), "   ");
    QTest::mouseClick(section->savePrompt()->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!section->savePrompt());
    // The prompt closes on a blank name too, so the closing says nothing about success; the
    // unchanged count shows that nothing was stored.
    QCOMPARE(h.presets.presets().size(), std::size_t(1));

    // Deleting on the other page empties both pages' menus.
    other->deleteButton()->menu()->actions()[0]->trigger();
    QVERIFY(h.presets.presets().empty());
    // The store has changed by now, but the menus may follow later, so the first check waits. The
    // ones after it rely on all buttons having been brought up to date together.
    QTRY_VERIFY(!section->applyButton()->isEnabled());
    QVERIFY(!section->deleteButton()->isEnabled());
    QVERIFY(!other->applyButton()->isEnabled());
}

// A preset file is the user's and may come from another machine: its names
// reach the menus without a right-to-left override reordering the item, a
// line break splitting it or a control character drawing nothing; the
// stored names stay as they were, and each item still applies its preset.
void PrinterSettingsSectionsTest::presetNamesInTheMenusAreShownOnOneLineInTheirOwnDirection() {
    PageHome h;
    ShownPage page(h, "Warehouse", zplWithCutter);
    // These two characters enclose a text whose direction is found from its own letters, so that a
    // right-to-left name does not rearrange what stands around it. The Hebrew name is expected
    // between them, the others without.
    const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
    struct Case {
        QString name, shown;
    };
    // The expected texts follow a few rules. Line break, tab and U+0085 become a space; a low
    // control character becomes its picture at 0x2400 plus its code, so 0x07 gives U+2407; DEL
    // gives U+2421. The direction override, U+009B and a lone surrogate become U+FFFD.
    const Case cases[] = {
        {QString::fromUtf8("Wide \u202Eslebal.exe"), QString::fromUtf8("Wide \uFFFDslebal.exe")},
        {QStringLiteral("two\nlines\tand a tab"), QStringLiteral("two lines and a tab")},
        {QStringLiteral("bell\x07 esc\x1B[1m del\x7F"), QString::fromUtf8("bell\u2407 esc\u241B[1m del\u2421")},
        {QStringLiteral("c1 ") + QChar(0x9B) + QChar(0x85) + QStringLiteral("end"), QString::fromUtf8("c1 \uFFFD end")},
        {QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" half"), QString::fromUtf8("lone \uFFFD half")},
        {QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD & co"), fsi + QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD && co") + pdi},
    };
    QStringList shown;
    for (const Case& c : cases) {
        // The names all differ, so each save adds a preset and none replaces another. The menu
        // order is then the order of this table.
        QVERIFY(h.presets.savePreset(c.name, *page.printer));
        shown << c.shown;
    }
    auto* section = static_cast<PresetsSectionView*>(page.view->section(SectionID::presets));
    QTRY_VERIFY(section->applyButton()->isEnabled());
    QCOMPARE(menuTitles(section->applyButton()->menu()), shown);
    QCOMPARE(menuTitles(section->deleteButton()->menu()), shown);
    QCOMPARE(h.presets.presets().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) QCOMPARE(h.presets.presets()[i].name, cases[i].name);

    // The fifth item deletes the fifth preset, whatever its name shows.
    const QString fifth = h.presets.presets()[4].id;
    section->deleteButton()->menu()->actions()[4]->trigger();
    QCOMPARE(h.presets.presets().size(), std::size(cases) - 1);
    for (const PrinterPreset& p : h.presets.presets()) QVERIFY(p.id != fifth);
}

// The preset comes from a ZPL printer with a peeler and goes to an EPL model without one. What the
// target cannot do is adjusted, the rest is taken over, and nothing is saved or installed.
void PrinterSettingsSectionsTest::applyingAPresetIsAnEditNotASave() {
    PageHome h;
    PrinterSettings* source = h.newPrinter("Source");
    zplWithCutter(*source);
    source->setOperationMode("PeelOff");
    source->setDensity(25);
    source->setSizes({new LabelSize("A", 5000, 3000), new LabelSize("B", 6000, 4000)});
    QVERIFY(h.presets.savePreset("Peel", *source));

    ShownPage page(h, "Target", [](PrinterSettings& p) {
        p.setMake("Zebra");
        p.setModel("ZD220"); // no peeler
        p.setLanguage("EPL");
        p.setDeviceURI("10.0.0.9");
        p.setConnectionType(Type::Network);
        p.setSaved(true);
    });
    // Gives the comparison its starting point: the printer equals its exported record, so the
    // difference found at the end must come from the preset.
    ConfigExporter::exportPrinters(h.context, h.store);
    QVERIFY(!page.printer->hasUnappliedChanges(&h.store));
    auto* section = static_cast<PresetsSectionView*>(page.view->section(SectionID::presets));
    QTRY_VERIFY(section->applyButton()->isEnabled());
    section->applyButton()->menu()->actions()[0]->trigger();
    // The preset says PeelOff, but a ZD220 has no peeler, so the mode falls back to tearing off.
    QCOMPARE(page.printer->operationMode(), QString("Tear"));
    // The preset's 25 is brought down to the highest darkness of EPL, because the target keeps its
    // own command set, as checked below.
    QCOMPARE(page.printer->density(), printing::LanguageDefaults::defaults("EPL").densityMax);
    QCOMPARE(page.printer->sizes().size(), 2);
    QCOMPARE(page.printer->sizes()[1]->name(), QString("B"));
    QCOMPARE(page.printer->language(), QString("EPL"));
    QVERIFY2(page.printer->hasUnappliedChanges(&h.store), "applied, not saved");
    QVERIFY(h.installer.installs.empty());
}

// The lists offer what the edition drives, but a stored make or model outside them is still shown
// and kept. Choosing a model applies its capabilities; storing one with the setters does not.
void PrinterSettingsSectionsTest::makeAndModelPickersThroughTheEditionFilter() {
    PageHome h;
    ShownPage page(h, "Colour", escLabel);
    auto* make = page.find<StretchPopup>("makePicker");
    auto* model = page.find<StretchPopup>("modelPicker");
    QVERIFY(page.shown("makeRow"));
    QCOMPARE(make->options(), QStringList{"Epson"});
    QVERIFY2(!make->isEnabled(), "a single make: nothing to choose");
    QCOMPARE(make->selection(), QString("Epson"));
    QVERIFY(model->isEnabled());
    // Compared with the edition's own list and not with a fixed number, so the test holds when
    // models are added.
    QCOMPARE(std::size_t(model->count()), model::Edition::supportedModelsForVendor("Epson").size());
    QCOMPARE(model->selection(), QString("CW-C6000Pe"));

    // Choosing a model applies its capabilities: peel-off goes with a model
    // without a peeler, the resolution and command set follow.
    page.printer->setOperationMode("PeelOff");
    QVERIFY(pick(model, "TM-C3500"));
    QCOMPARE(page.printer->model(), QString("TM-C3500"));
    QCOMPARE(page.printer->operationMode(), QString("Tear"));
    QCOMPARE(page.printer->language(), QString("ESC/P Colour"));
    QCOMPARE(page.printer->resolution(), (IntegerList{360, 360}));

    // A stored make the edition does not drive selects nothing and stays,
    // and its empty model list is disabled.
    page.printer->setMake("Zebra");
    page.printer->setModel("GK420d");
    page.settle();
    // No entry fits, so the stored name appears as the placeholder. Selecting the nearest entry
    // would suggest a make the printer does not have.
    QCOMPARE(make->currentIndex(), -1);
    QCOMPARE(make->placeholderText(), QString("Zebra"));
    QCOMPARE(model->count(), 0);
    QCOMPARE(model->placeholderText(), QString("GK420d"));
    QVERIFY(!model->isEnabled());
    QCOMPARE(page.printer->make(), QString("Zebra"));

    // A make change that moves the model applies the capabilities twice,
    // with the result of applying them once.
    PrinterSettings* once = h.newPrinter("Once");
    // The expected result is made by hand: the first Epson model is set and the capabilities are
    // applied exactly once.
    once->setMake("Zebra");
    once->setModel("GK420d");
    once->setLanguage("ZPL");
    once->setMake("Epson");
    once->setModel(QString::fromStdString(model::Edition::supportedModelsForVendor("Epson").front()));
    applyModelCapabilities(*once);
    // Puts the page's printer back to a start that an Epson model has to change. With values left
    // from the choice above, a handler that did nothing might pass.
    page.printer->setLanguage("ZPL");
    page.printer->setResolution({203, 203});
    page.view->controller().chooseMake("Epson");
    QCOMPARE(page.printer->model(), once->model());
    // The printers have different names and addresses, so the configurations are compared only in
    // the fields that the capabilities touch.
    model::PrinterConfig a = page.printer->makeConfig();
    model::PrinterConfig b = once->makeConfig();
    QVERIFY(a.language == b.language);
    QVERIFY(a.resolution == b.resolution);
    QVERIFY(a.density == b.density && a.speed == b.speed);
    QVERIFY(a.operationMode == b.operationMode);
    QVERIFY(a.head == b.head);
}

// Custom is a state of the picker, not just a pair missing from its list. It lasts while numbers
// are typed and ends when a listed entry is picked, whereas a change made on the printer can bring
// it back.
void PrinterSettingsSectionsTest::resolutionCustomRowAndPrintHead() {
    PageHome h;
    ShownPage page(h, "Colour", escLabel);
    auto* resolution = page.find<StretchPopup>("resolutionPicker");
    QCOMPARE(resolution->options(), (QStringList{"600 dpi", "300 dpi", "Custom…"}));
    QCOMPARE(resolution->selection(), QString("600 dpi"));
    QVERIFY(!page.shown("customResolutionRow"));

    QVERIFY(pick(resolution, "Custom…"));
    page.settle();
    QVERIFY(page.shown("customResolutionRow"));
    QCOMPARE(resolution->selection(), QString("Custom…"));
    auto* x = page.find<IntegerField>("customResolutionX");
    auto* y = page.find<IntegerField>("customResolutionY");
    // Picking Custom does not reset anything; the fields start from the resolution that was set,
    // 600 by 600.
    QCOMPARE(x->text(), QString("600"));
    typeInto(y, "300");
    QCOMPARE(page.printer->resolution(), (IntegerList{600, 300}));
    typeInto(x, "300");
    page.settle();
    // The pair is now 300 by 300, the same as the entry "300 dpi". If the picker jumped to that
    // entry, the row would vanish while the user is still typing.
    QCOMPARE(resolution->selection(), QString("Custom…")); // a listed pair typed keeps Custom…
    QVERIFY(pick(resolution, "600 dpi"));
    page.settle();
    QVERIFY(!page.shown("customResolutionRow"));
    QCOMPARE(page.printer->resolution(), (IntegerList{600, 600}));

    // An empty resolution shows 203 in both fields; 0 typed stores 1.
    page.printer->setResolution({});
    page.settle();
    QVERIFY(page.shown("customResolutionRow"));
    QCOMPARE(x->text(), QString("203"));
    QCOMPARE(y->text(), QString("203"));
    typeInto(x, "0");
    QCOMPARE(page.printer->resolution(), (IntegerList{1, 1}));
    typeInto(x, "abc");
    QCOMPARE(page.printer->resolution(), (IntegerList{1, 1})); // not a whole number: not stored

    // One head of a twin-head unit: Left once the model was chosen.
    QVERIFY(!page.shown("printHeadBox"));
    page.printer->setMake("Dymo");
    page.printer->setModel("LabelWriter 450 Twin Turbo");
    // The setters alone give no print head. Applying the capabilities of the twin model is what
    // sets the left one.
    applyModelCapabilities(*page.printer);
    page.settle();
    QVERIFY(page.shown("printHeadBox"));
    QCOMPARE(page.find<StretchPopup>("printHeadPicker")->selection(), QString("Left"));
    QVERIFY(pick(page.find<StretchPopup>("printHeadPicker"), "Right"));
    QVERIFY(page.printer->head() == std::optional(PrinterSettings::PrintHead::Right));

    // A search for "Print Head" keeps the section by its keywords but only
    // the rows without keywords of their own.
    page.view->searchField()->setText("Print Head");
    page.settle();
    QVERIFY(page.shown("deviceSection"));
    QVERIFY(page.shown("printHeadBox"));
    QVERIFY(!page.shown("makeRow"));
    QVERIFY(!page.shown("modelRow"));
    QVERIFY(!page.shown("resolutionRow"));
    QVERIFY(!page.shown("commandSetRow"));
}

// A row shows when both the command set and the model allow it. The same page is led through ZPL,
// IPL and ESC/Label to see rows come and go and the scales change.
void PrinterSettingsSectionsTest::optionsRowsFollowTheCommandSetAndTheModel() {
    PageHome h;
    ShownPage page(h, "Warehouse", zplWithCutter);
    for (const char* row : {"usePrinterSettingsToggle", "ribbonToggle", "darknessRow", "speedRow", "orientationRow"})
        QVERIFY2(page.shown(row), row);
    auto* options = static_cast<OptionsSectionView*>(page.view->section(SectionID::options));
    SettingSlider* darkness = options->darknessSlider();
    SettingSlider* speed = options->speedSlider();
    // Values inside the ranges: a value outside one widens it (below).
    page.printer->setDensity(12);
    page.printer->setSpeed(6);
    page.settle();
    QCOMPARE(darkness->minimumLabel()->text(), QString("1"));
    QCOMPARE(darkness->maximumLabel()->text(), QString("30"));
    QCOMPARE(speed->minimumLabel()->text(), QString("2"));
    QCOMPARE(speed->maximumLabel()->text(), QString("12"));
    page.printer->setSpeed(6);
    page.settle();
    QCOMPARE(speed->valueLabel()->text(), QString("6 in/sec"));
    // The value is cut off and not rounded: 14.7 is stored as 14.
    darkness->moveTo(14.7);
    QCOMPARE(page.printer->density(), 14);
    page.settle();
    QCOMPARE(darkness->valueLabel()->text(), QString("14"));
    QTest::keyClick(speed->slider(), Qt::Key_Right);
    // One press of the arrow key is one whole step, from 6 to 7.
    QCOMPARE(page.printer->speed(), 7);

    // The printer's own settings: ribbon and sliders rest, the rest does not.
    QTest::mouseClick(options->usePrinterSettingsToggle()->toggle(), Qt::LeftButton);
    QVERIFY(page.printer->usePrinterSettings());
    page.settle();
    QVERIFY(!options->ribbonToggle()->isEnabled());
    QVERIFY(!darkness->isEnabled());
    QVERIFY(!speed->isEnabled());
    // Orientation is not among the values left to the printer, so its row stays usable and still
    // stores a choice.
    QVERIFY(options->orientationRow()->popup()->isEnabled());
    QVERIFY(pick(options->orientationRow()->popup(), "Flipped (180°)"));
    QCOMPARE(page.printer->orientation(), PrinterSettings::PrintOrientation::Flipped);

    // A model without ribbon hardware: no ribbon, although ZPL has one.
    page.printer->setModel("GK420d");
    page.settle();
    // The command set is still ZPL, so it is the model that takes the ribbon row away.
    QVERIFY(!page.shown("ribbonToggle"));

    // IPL counts darkness from 10.
    page.printer->setMake("Honeywell");
    page.printer->setModel("PC43t");
    page.printer->setLanguage("IPL");
    page.printer->setDensity(10);
    page.settle();
    QVERIFY(!page.shown("speedRow"));
    // IPL stores darkness from 0 to 20 but shows it around a middle of 10: the stored 10 reads as
    // "0", and the ends read as "-10" and "+10".
    QCOMPARE(darkness->minimumLabel()->text(), QString("-10"));
    QCOMPARE(darkness->maximumLabel()->text(), QString("+10"));
    QCOMPARE(darkness->valueLabel()->text(), QString("0"));

    // ESC/Label: no ribbon, darkness or speed.
    escLabel(*page.printer);
    page.settle();
    QVERIFY(page.shown("usePrinterSettingsToggle"));
    QVERIFY(page.shown("orientationRow"));
    QVERIFY(!page.shown("ribbonToggle"));
    QVERIFY(!page.shown("darknessRow"));
    QVERIFY(!page.shown("speedRow"));
}

// A darkness, speed or barcode threshold stored outside its slider (a
// darkness of 0, which ZPL takes but the slider starts at 1; a value kept
// from another command set) shows as stored, slider, end text and row
// alike, and stays stored through a look at the page; moving the slider
// stores the new value and the range goes back to its own.
void PrinterSettingsSectionsTest::aStoredValueOutsideItsSliderShowsAsStored() {
    enum class Setting { darkness, speed, threshold };
    // One row of the table: the value stored before the page is built, the three texts expected
    // for it, then the position the slider is moved to and the end texts expected after that.
    struct Case {
        const char* what;
        std::function<void(PrinterSettings&)> setUp;
        Setting setting;
        qint64 stored;
        QString minimum, maximum, value;
        double movedTo;
        QString minimumAfter, maximumAfter;
    };
    auto ipl = [](PrinterSettings& p) {
        p.setMake("Honeywell");
        p.setModel("PC43t");
        p.setLanguage("IPL");
        p.setDeviceURI("usb://Honeywell%20PC43t?serial=1");
    };
    auto byHand = [](PrinterSettings& p) {
        zplWithCutter(p);
        // The threshold is set by hand only with the automatic one switched off, and the test
        // needs its slider to be visible.
        p.setBarcodeAutoThreshold(false);
    };
    // In each row just one end gives way. ZPL darkness 31 moves the upper end from 30 to 31; IPL
    // darkness 25 shows as 25 - 10 = "+15" and moves the upper end there, while "-10" stays.
    const Case cases[] = {
        {"ZPL darkness 0", zplWithCutter, Setting::darkness, 0, "0", "30", "0", 5.2, "1", "30"},
        {"ZPL darkness 31", zplWithCutter, Setting::darkness, 31, "1", "31", "31", 30, "1", "30"},
        {"IPL darkness 25", ipl, Setting::darkness, 25, "-10", "+15", "+15", 13, "-10", "+10"},
        {"ZPL speed 0", zplWithCutter, Setting::speed, 0, "0", "12", "0 in/sec", 2, "2", "12"},
        {"threshold 0", byHand, Setting::threshold, 0, "0", "254", "0", 128, "1", "254"},
    };
    for (const Case& c : cases) {
        PageHome h;
        // Called from the set-up function, so that the value is already in the record when the
        // page is built and the sliders meet it on their first look.
        const auto write = [&](PrinterSettings& p, qint64 v) {
            switch (c.setting) {
            case Setting::darkness: p.setDensity(v); break;
            case Setting::speed: p.setSpeed(v); break;
            case Setting::threshold: p.setBarcodeThreshold(v); break;
            }
        };
        ShownPage page(h, "Warehouse", [&](PrinterSettings& p) {
            c.setUp(p);
            write(p, c.stored);
            (void)h.context.save();
        });
        PrinterSettings* stored = page.printer;
        const auto read = [&] {
            return c.setting == Setting::darkness ? stored->density()
                   : c.setting == Setting::speed  ? stored->speed()
                                                  : stored->barcodeThreshold();
        };
        auto* options = static_cast<OptionsSectionView*>(page.view->section(SectionID::options));
        auto* image = static_cast<ImageSectionView*>(page.view->section(SectionID::image));
        SettingSlider* slider = c.setting == Setting::darkness ? options->darknessSlider()
                                : c.setting == Setting::speed  ? options->speedSlider()
                                                               : image->thresholdSlider();
        QVERIFY2(slider->isVisibleTo(page.view.get()), c.what);
        // A slider that kept to its own range would stand at 1 for a stored 0, and the page would
        // show a value the printer does not have.
        QCOMPARE(slider->position(), double(c.stored));
        QCOMPARE(slider->minimumLabel()->text(), c.minimum);
        QCOMPARE(slider->maximumLabel()->text(), c.maximum);
        QCOMPARE(slider->valueLabel()->text(), c.value);
        QCOMPARE(read(), c.stored);
        // The record was saved during set-up, so any change found here was made by showing the
        // page. Merely opening it must not correct the stored value.
        QVERIFY2(!h.context.hasChanges(stored), c.what);
        slider->moveTo(c.movedTo);
        page.settle();
        // Positions may lie between two steps; the conversion cuts them off, so 5.2 is expected as
        // 5.
        QCOMPARE(read(), qint64(c.movedTo));
        QCOMPARE(slider->minimumLabel()->text(), c.minimumAfter);
        QCOMPARE(slider->maximumLabel()->text(), c.maximumAfter);
    }
}

// Rows depend on the command set, the operation mode and the cutter mode, in that order. Hiding a
// row keeps its value, and the printer's own settings disable the rows without hiding them.
void PrinterSettingsSectionsTest::handlingRowsFollowTheCommandSetAndTheMode() {
    PageHome h;
    ShownPage page(h, "Warehouse", zplWithCutter);
    auto* handling = static_cast<HandlingSectionView*>(page.view->section(SectionID::handling));
    for (const char* row : {"mediaSensingRow", "operationModeRow", "feedRow", "backfeedRow", "pauseToggle"})
        QVERIFY2(page.shown(row), row);
    QVERIFY(!page.shown("cutterRow"));
    StretchPopup* mode = handling->operationModeRow()->popup();
    // All three modes are offered because this model has both a peeler and a cutter; further down,
    // a make without a catalogue entry leaves only tearing off.
    QCOMPARE(mode->options(), (QStringList{"Tear off", "Peel off", "Cutter"}));

    QVERIFY(pick(mode, "Cutter"));
    page.settle();
    QVERIFY(page.shown("cutterRow"));
    // The cutter row needs the Cutter mode, and the interval row needs "Every N labels" on top of
    // it.
    QVERIFY(!page.shown("cutIntervalRow"));
    QVERIFY(pick(handling->cutterRow()->popup(), "Every N labels"));
    page.settle();
    QVERIFY(page.shown("cutIntervalRow"));
    typeInto(handling->cutIntervalField(), "abc");
    // Letters are not a number, so the interval keeps its value of 1.
    QCOMPARE(page.printer->cutterInterval(), 1);
    typeInto(handling->cutIntervalField(), "12");
    QCOMPARE(page.printer->cutterInterval(), 12);
    QVERIFY(pick(mode, "Tear off"));
    page.settle();
    QVERIFY(!page.shown("cutterRow"));
    QVERIFY(!page.shown("cutIntervalRow"));
    // Leaving the Cutter mode hides both rows but clears neither value. Coming back finds "Every N
    // labels" and 12 again.
    QCOMPARE(page.printer->cutterMode(), QString("EveryNLabels"));
    QVERIFY(pick(mode, "Cutter"));
    page.settle();
    QCOMPARE(handling->cutIntervalField()->text(), QString("12"));

    typeInto(handling->feedField(), "24");
    QCOMPARE(page.printer->feedDistance(), 24);
    QVERIFY(pick(handling->backfeedRow()->popup(), "Never"));
    QCOMPARE(page.printer->backfeedMode(), QString("Never"));
    QVERIFY(pick(handling->mediaSensingRow()->popup(), "Black mark"));
    QCOMPARE(page.printer->edgeSensing(), QString("BlackMark"));
    QTest::mouseClick(handling->pauseToggle()->toggle(), Qt::LeftButton);
    QVERIFY(page.printer->pauseBetweenLabels());

    // With the printer's own settings every row shows, and rests.
    page.printer->setUsePrinterSettings(true);
    page.settle();
    QVERIFY(page.shown("mediaSensingRow"));
    QVERIFY(!handling->mediaSensingRow()->popup()->isEnabled());
    QVERIFY(!mode->isEnabled());
    QVERIFY(!handling->cutterRow()->popup()->isEnabled());
    QVERIFY(!handling->cutIntervalField()->isEnabled());
    QVERIFY(!handling->feedField()->isEnabled());
    QVERIFY(!handling->backfeedRow()->popup()->isEnabled());
    QVERIFY(!handling->pauseToggle()->isEnabled());
    page.printer->setUsePrinterSettings(false);

    // A stored value of another version selects nothing and stays.
    page.printer->setEdgeSensing("Notch");
    page.settle();
    // No entry stands for "Notch", so none is selected; showing another one would hide what is
    // stored.
    QCOMPARE(handling->mediaSensingRow()->popup()->currentIndex(), -1);
    QCOMPARE(page.printer->edgeSensing(), QString("Notch"));

    // TSPL: no backfeed and pause; a make the catalogue lacks offers only
    // tearing off; EPL has no Handling section; ESC/Label only sensing and
    // operation mode.
    page.printer->setMake("TSC");
    page.printer->setModel("TTP-247");
    page.printer->setLanguage("TSPL");
    page.settle();
    QVERIFY(page.shown("feedRow"));
    QVERIFY(!page.shown("backfeedRow"));
    QVERIFY(!page.shown("pauseToggle"));
    page.printer->setMake("Nobody");
    page.settle();
    QCOMPARE(mode->options(), QStringList{"Tear off"});
    page.printer->setLanguage("EPL");
    page.settle();
    // Here the section itself goes and not just its rows, since EPL has nothing to set in it.
    QVERIFY(!page.shown("handlingSection"));
    escLabel(*page.printer);
    page.settle();
    QVERIFY(page.shown("mediaSensingRow"));
    QVERIFY(page.shown("operationModeRow"));
    QVERIFY(!page.shown("feedRow"));
    QVERIFY(!page.shown("backfeedRow"));
}

// Looks at every visible control in the four sections instead of a fixed list, so a control added
// later without a name is found as well.
void PrinterSettingsSectionsTest::everyControlIsNamedAsItsLabel() {
    PageHome h;
    // Cutter mode with an interval brings up the most handling rows. Hidden controls are skipped
    // below, so a row not shown here would go unchecked.
    ShownPage page(h, "Warehouse", [](PrinterSettings& p) {
        zplWithCutter(p);
        p.setOperationMode("Cutter");
        p.setCutterMode("EveryNLabels");
    });
    for (std::string_view id : {SectionID::presets, SectionID::device, SectionID::options, SectionID::handling}) {
        FormSection* section = page.view->section(id);
        QVERIFY(section && section->isVisibleTo(page.view.get()));
        const auto controls = section->findChildren<QWidget*>();
        for (QWidget* w : controls) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSlider*>(w);
            // A combo box may have an inner line edit of its own. It is passed over, because the
            // name belongs to the box around it.
            if (!control || !w->isVisibleTo(page.view.get()) || w->parentWidget()->inherits("QComboBox")) continue;
            // Checked before the accessible name, whose failure message uses the object name to
            // say which control it is.
            QVERIFY2(!w->objectName().isEmpty(), qPrintable(w->metaObject()->className()));
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
    }
    auto* make = page.find<StretchPopup>("makePicker");
    QCOMPARE(make->accessibleName(), QString("Make"));
    // The buddy link ties the label to its picker, so a shortcut in the label's text would lead to
    // it.
    QCOMPARE(page.find<QLabel>("makeLabel")->buddy(), make);
    QCOMPARE(page.find<QSlider>("darknessSlider")->accessibleName(), QString("Darkness"));
    QCOMPARE(page.find<IntegerField>("cutIntervalField")->accessibleName(), QString("Cut every"));
    QCOMPARE(page.find<IntegerField>("feedField")->accessibleName(), QString("Feed (dots)"));
}

void PrinterSettingsSectionsTest::screenshotsOfAZPLAndAnESCLabelPrinter() {
    PageHome h;
    PrinterSettings* source = h.newPrinter("Source");
    // With one preset stored, the preset buttons are enabled in the pictures instead of resting.
    QVERIFY(h.presets.savePreset("Warehouse 4x6", *source));
    {
        ShownPage page(h, "Warehouse ZPL", [](PrinterSettings& p) {
            zplWithCutter(p);
            p.setOperationMode("Cutter");
            p.setCutterMode("EveryNLabels");
            p.setCutterInterval(10);
            p.setDensity(18);
            p.setSpeed(4);
        });
        // The size is fixed before the pictures are taken, and settle() lets the layout follow it;
        // otherwise the sections could be drawn at their old width.
        page.view->resize(860, 1500);
        page.settle();
        // A string_view need not end in a zero byte, so the picture's name is built from its data
        // and its length.
        for (std::string_view id : {SectionID::presets, SectionID::device, SectionID::options, SectionID::handling})
            QVERIFY(keepScreenshot(page.view->section(id), "zpl-" + QString::fromUtf8(id.data(), qsizetype(id.size()))));
        QVERIFY(keepScreenshot(page.view.get(), "zpl-printer-sections"));
    }
    {
        // Each page has a block of its own and is gone before the next one is built.
        ShownPage page(h, "Colour Labels", [](PrinterSettings& p) {
            escLabel(p);
            p.setOperationMode("PeelOff");
        });
        page.view->resize(860, 1500);
        page.settle();
        for (std::string_view id : {SectionID::presets, SectionID::device, SectionID::options, SectionID::handling})
            QVERIFY(keepScreenshot(page.view->section(id),
                                   "esclabel-" + QString::fromUtf8(id.data(), qsizetype(id.size()))));
    }
    {
        // One head of a twin-head unit, on its own settings: the head row
        // with its note, the custom resolution, and the sliders at rest.
        ShownPage page(h, "Twin Left", [](PrinterSettings& p) {
            p.setMake("Dymo");
            p.setModel("LabelWriter 450 Twin Turbo");
            p.setLanguage("Dymo");
            p.setDeviceURI("usb://LabelWriter?serial=9&location=4");
            p.setUsePrinterSettings(true);
            // Has to come before the resolution below: applying the capabilities sets a resolution
            // the model lists, which would replace the custom 300 by 600.
            applyModelCapabilities(p);
            p.setResolution({300, 600}); // not one the model lists
        });
        page.view->resize(860, 1200);
        page.settle();
        // The two rows are checked first, so that the pictures cannot be taken without the things
        // they are meant to show.
        QVERIFY(page.shown("printHeadBox"));
        QVERIFY(page.shown("customResolutionRow"));
        QVERIFY(keepScreenshot(page.view->section(SectionID::device), "twinhead-device"));
        QVERIFY(keepScreenshot(page.view->section(SectionID::options), "twinhead-options"));
    }
}

QTEST_MAIN(PrinterSettingsSectionsTest)
#include "tst_PrinterSettingsSections.moc"
