// The label sizes editor: what the typed entry may be (the C locale's
// numbers, finite, within 64 bits and drawable as a test label), how it is
// converted and stored, the DYMO and Brother standard sizes with their
// selection, deleting by identity, and that every change reaches the model
// store at once. Under Xvfb the same cases keep screenshots of the sheet.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/printerpage/LabelSizeRules.h"
#include "BrevantoPrintUtility/printerpage/SizesController.h"
#include "BrevantoPrintUtility/printerpage/SizesSheet.h"
#include "BrevantoPrintUtility/printerpage/tests/PageTestSupport.h"
#include "platform/files/Bundle.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::utility::pagetest;

namespace {

// Returns void because QVERIFY leaves its function with a bare return, which a function with a
// result could not compile.
void screenshot(QWidget* w, const QString& name) { QVERIFY(saveScreenshot(w, name)); }

// One printer and its open editor. Members are destroyed in reverse order, so the sheet, which is
// built on the printer and on home's context, goes before home does. The printer is a plain
// pointer that Editor never deletes.
struct Editor {
    PageHome home;
    PrinterSettings* printer;
    std::unique_ptr<SizesSheet> sheet;

    // The size list is emptied and saved before the sheet is built, so each test counts from zero,
    // both in memory and in the store.
    explicit Editor(const QString& language, IntegerList resolution = {203, 203}) {
        printer = home.newPrinter(QStringLiteral("Desk"));
        printer->setLanguage(language);
        printer->setResolution(resolution);
        printer->setSizes({});
        (void)home.context.save();
        sheet = std::make_unique<SizesSheet>(*printer, home.context);
    }
    SizesController& c() const { return sheet->controller(); }
    // Needed before any isVisible check, since a child widget only counts as visible once its
    // window is shown. Cases that only talk to the controller skip it.
    void show() {
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
    }
    // The sizes as the store has them now, read by a context of its own.
    QStringList stored() {
        // A second context on the same store sees only what was saved, so a change that stayed in
        // the editor's own context makes the comparison fail.
        ModelContext fresh(*home.modelStore);
        QStringList out;
        auto printers = fresh.fetchPrinters();
        // A failed read gives a marker rather than an empty list, otherwise a test expecting no
        // sizes would pass on a broken store.
        if (!printers) return {QStringLiteral("unreadable")};
        for (PrinterSettings* p : *printers)
            for (LabelSize* s : p->sizes())
                out << QStringLiteral("%1 %2x%3").arg(s->name()).arg(s->width()).arg(s->height());
        return out;
    }
    // The same text format as stored(), but from the live printer object, so it shows an edit
    // whether or not it was saved.
    QStringList inMemory() const {
        QStringList out;
        for (LabelSize* s : printer->sizes()) out << QStringLiteral("%1 %2x%3").arg(s->name()).arg(s->width()).arg(s->height());
        return out;
    }
};

} // namespace

// Every test builds its own Editor, so sizes and typed text do not carry over from one slot to the
// next.
class SizesSheetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest pairs this with typedEntries by the _data suffix and runs that test once for each
    // row. It is not run as a test itself.
    void typedEntries_data();
    void typedEntries();
    void addingStoresTheTypedSizeAndEmptiesTheEntry();
    void theUnitReadsTheTypedNumbersAnew();
    void dymoAndBrotherStandardSizes();
    void otherCommandSetsTypeTheSize();
    void deletingRemovesThatVerySize();
    void theSheetFollowsTheTyping();
    void screenshots();
};

void SizesSheetTest::typedEntries_data() {
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("name");
    // 0 reads the numbers as millimetres, 1 as inches.
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<bool>("canAdd");
    // The expected size in hundredths of a millimetre. Rows that must be refused carry 0, which
    // typedEntries never compares.
    QTest::addColumn<qint64>("w");
    QTest::addColumn<qint64>("h");
    const QString r = QStringLiteral("203");
    QTest::newRow("initial entry in inches") << r << "Label" << 1 << "2.0" << "1.0" << true << 5080LL << 2540LL;
    QTest::newRow("25.4 mm") << r << "A" << 0 << "25.4" << "10" << true << 2540LL << 1000LL;
    // 0.125 in is 0.125 × 2540 = 317.5 hundredths, which must become 318. Cutting off the fraction
    // would give 317.
    QTest::newRow("0.125 in rounds half up") << r << "A" << 1 << "0.125" << "1" << true << 318LL << 2540LL;
    QTest::newRow("exponent") << r << "A" << 0 << "1e1" << "1E1" << true << 1000LL << 1000LL;
    // Hexadecimal is accepted: 0x1p1 is 1 × 2 = 2 mm, stored as 200, and 0x10 is 16 mm, stored as
    // 1600.
    QTest::newRow("hexadecimal") << r << "A" << 0 << "0x1p1" << "0x10" << true << 200LL << 1600LL;
    QTest::newRow("comma") << r << "A" << 0 << "2,5" << "1" << false << 0LL << 0LL;
    QTest::newRow("blank before") << r << "A" << 0 << " 2" << "1" << false << 0LL << 0LL;
    QTest::newRow("blank after") << r << "A" << 0 << "2" << "1 " << false << 0LL << 0LL;
    QTest::newRow("empty width") << r << "A" << 0 << "" << "1" << false << 0LL << 0LL;
    QTest::newRow("zero") << r << "A" << 0 << "0" << "1" << false << 0LL << 0LL;
    QTest::newRow("negative") << r << "A" << 0 << "2" << "-1" << false << 0LL << 0LL;
    QTest::newRow("infinity") << r << "A" << 0 << "inf" << "1" << false << 0LL << 0LL;
    QTest::newRow("not a number") << r << "A" << 1 << "2" << "NaN" << false << 0LL << 0LL;
    // The largest double is about 1.8e308, so 1e400 has no finite value.
    QTest::newRow("exponent beyond range") << r << "A" << 0 << "1e400" << "1" << false << 0LL << 0LL;
    // The number itself is finite, but 1e17 × 2540 is 2.54e20 hundredths, and a signed 64-bit
    // integer ends near 9.2e18. The check therefore has to cover the converted value too.
    QTest::newRow("hundredths past 64 bits") << r << "A" << 1 << "1e17" << "1" << false << 0LL << 0LL;
    // This row and the next enclose the limit: 4099.9 mm at 203 dpi is 4099.9 / 25.4 × 203, about
    // 32766.9 dots, and is accepted, while 4100 mm is about 32767.7 dots and is refused.
    QTest::newRow("widest test label at 203 dpi") << r << "A" << 0 << "4099.9" << "1" << true << 409990LL << 100LL;
    QTest::newRow("too wide for a test label") << r << "A" << 0 << "4100" << "1" << false << 0LL << 0LL;
    // The second resolution applies to the height: 2000 mm at 600 dpi is about 47244 dots, past
    // the limit. The next row puts the same 2000 mm across, where 203 dpi gives about 15984 dots,
    // and passes.
    QTest::newRow("too high at 600 dpi down") << "203,600" << "A" << 0 << "10" << "2000" << false << 0LL << 0LL;
    QTest::newRow("as wide at 203 dpi across") << "203,600" << "A" << 0 << "2000" << "10" << true << 200000LL << 1000LL;
    QTest::newRow("blank name") << r << " \t " << 0 << "2" << "1" << false << 0LL << 0LL;
    // The leading character is a no-break space, so trimming has to cover more than the ASCII
    // blanks.
    QTest::newRow("name trimmed") << r << QString::fromUtf8("\u00A0 Box\t") << 0 << "2" << "1" << true << 200LL << 100LL;
}

void SizesSheetTest::typedEntries() {
    QFETCH(QString, resolution);
    QFETCH(QString, name);
    QFETCH(int, unit);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(bool, canAdd);
    QFETCH(qint64, w);
    QFETCH(qint64, h);
    IntegerList dpi;
    // "203" gives a list of one resolution, "203,600" one for across and one for down.
    for (const QString& v : resolution.split(u',')) dpi << v.toLongLong();
    Editor e(QStringLiteral("ZPL"), dpi);
    e.c().setName(name);
    e.c().setUnit(unit);
    e.c().setWidth(width);
    e.c().setHeight(height);
    QCOMPARE(e.c().canAdd(), canAdd);
    // Called even when canAdd is false, to show that addSize refuses by itself and does not rely
    // on a disabled button.
    e.c().addSize();
    if (!canAdd) {
        QCOMPARE(e.inMemory(), QStringList());
        QCOMPARE(e.c().width(), width); // a refused entry stays as typed
        return;
    }
    // The name column holds the text as typed, blanks included, so the padded Box row is compared
    // with its trimmed form.
    QCOMPARE(e.inMemory(), QStringList{QStringLiteral("%1 %2x%3").arg(name.contains(u"Box") ? "Box" : name).arg(w).arg(h)});
}

void SizesSheetTest::addingStoresTheTypedSizeAndEmptiesTheEntry() {
    Editor e(QStringLiteral("ZPL"));
    QCOMPARE(e.c().unit(), 1);
    QCOMPARE(e.c().width(), QStringLiteral("2.0"));
    QCOMPARE(e.c().height(), QStringLiteral("1.0"));
    QCOMPARE(e.c().name(), QString());
    QVERIFY(!e.c().canAdd()); // no name yet
    e.c().setName(QStringLiteral("Shipping"));
    e.c().addSize();
    QCOMPARE(e.stored(), QStringList{"Shipping 5080x2540"});
    // The caption turns hundredths back into millimetres: 5080 reads 50.8 and 2540 reads 25.4.
    QCOMPARE(sizeText(e.printer->sizes()[0]->width(), e.printer->sizes()[0]->height()), QStringLiteral("50.8 × 25.4 mm"));
    QCOMPARE(e.c().name(), QString());
    QCOMPARE(e.c().width(), QString());
    QCOMPARE(e.c().height(), QString());
    // Adding clears the name and both measures but keeps the unit, so several sizes can be entered
    // in a row without choosing it again.
    QCOMPARE(e.c().unit(), 1);
    QVERIFY(!e.c().canAdd());
    // New sizes go to the end; the list is never sorted.
    e.c().setName(QStringLiteral("Address"));
    e.c().setUnit(0);
    e.c().setWidth(QStringLiteral("28.6"));
    e.c().setHeight(QStringLiteral("88.9"));
    e.c().addSize();
    QCOMPARE(e.stored(), (QStringList{"Shipping 5080x2540", "Address 2860x8890"}));
}

void SizesSheetTest::theUnitReadsTheTypedNumbersAnew() {
    Editor e(QStringLiteral("ZPL"));
    e.c().setName(QStringLiteral("Small"));
    e.c().setUnit(0); // 2.0 typed for inches, now read as millimetres
    QCOMPARE(e.c().width(), QStringLiteral("2.0"));
    e.c().addSize();
    // Only the meaning of the text changes with the unit: 2.0 × 1.0 is now 200 × 100 hundredths.
    // Had the text been converted to 50.8 × 25.4, the size would have stayed 5080 × 2540.
    QCOMPARE(e.inMemory(), QStringList{"Small 200x100"});
}

void SizesSheetTest::dymoAndBrotherStandardSizes() {
    Editor e(QStringLiteral("Dymo"));
    e.show();
    const auto presets = e.c().presets();
    QVERIFY(presets);
    QCOMPARE(presets->size(), std::size_t(11));
    QCOMPARE(e.c().presetIndex(), 0);
    const QStringList options = e.sheet->presetPicker()->options();
    // The 11 standard sizes plus the custom entry, which comes last.
    QCOMPARE(options.size(), 12);
    QCOMPARE(options.first(), QString::fromUtf8("Address (1⅛ × 3½ in)"));
    QCOMPARE(options.last(), QString::fromUtf8("Custom…"));
    QCOMPARE(e.sheet->presetPicker()->selection(), QString::fromUtf8("Address (1⅛ × 3½ in)"));
    QVERIFY(e.sheet->presetRow()->isVisible());
    QCOMPARE(e.sheet->presetSizeLabel()->text(), QString::fromUtf8("28.6 × 88.9 mm"));
    QVERIFY(!e.sheet->typedPanel()->isVisible());

    // Adding the same standard size twice gives two equal entries.
    QTest::mouseClick(e.sheet->addPresetButton(), Qt::LeftButton);
    QTest::mouseClick(e.sheet->addPresetButton(), Qt::LeftButton);
    // 1⅛ in is 2857.5 hundredths and is stored as 2858. The caption rounds to tenths, so the same
    // width reads 28.6 mm above.
    QCOMPARE(e.stored(), (QStringList{QString::fromUtf8("Address (1⅛ × 3½ in) 2858x8890"),
                                      QString::fromUtf8("Address (1⅛ × 3½ in) 2858x8890")}));

    // Choosing another entry, then the custom one, switches the panels.
    Q_EMIT e.sheet->presetPicker()->activated(3);
    QCOMPARE(e.c().presetIndex(), 3);
    QCOMPARE(e.sheet->presetSizeLabel()->text(), QString::fromUtf8("54 × 101.6 mm"));
    // The standard sizes take positions 0 to 10, so 11 is the custom entry. The controller keeps
    // that choice as -1, not as a position.
    Q_EMIT e.sheet->presetPicker()->activated(11);
    QCOMPARE(e.c().presetIndex(), -1);
    QCOMPARE(e.c().presetSelection(), QString::fromUtf8("Custom…"));
    QVERIFY(!e.sheet->presetRow()->isVisible());
    QVERIFY(e.sheet->typedPanel()->isVisible());
    // Only the row with the standard size disappears; the panel around it stays, unlike with
    // command sets that have no standard sizes.
    QVERIFY(e.sheet->presetPanel()->isVisible());
    // Text that matches no entry leaves the custom choice in place instead of falling back to the
    // first size.
    e.c().setPresetSelection(QStringLiteral("No such label"));
    QCOMPARE(e.c().presetIndex(), -1);
    e.c().setPresetSelection(QString::fromUtf8("Square (1 × 1 in)"));
    QCOMPARE(e.c().presetIndex(), 9);

    // The language is changed on the printer while the editor is open, so presets() must follow
    // the printer's present setting. Several spellings lead to the same nine sizes.
    for (const char* language : {"Brother QL", "P-Touch", "ptouch"}) {
        e.printer->setLanguage(QString::fromLatin1(language));
        const auto brother = e.c().presets();
        QVERIFY2(brother && brother->size() == 9, language);
    }
    e.printer->setLanguage(QStringLiteral("Brother QL"));
    // Index 9 is still chosen from the DYMO list, but nine Brother sizes end at index 8, so the
    // choice is put back to the first.
    e.c().setPresetIndex(0);
    // Waits with the event loop running until the picker has taken over the new list: nine sizes
    // and the custom entry.
    QTRY_COMPARE(e.sheet->presetPicker()->options().size(), 10);
    QCOMPARE(e.sheet->presetPicker()->selection(), QStringLiteral("DK-1201 Address (29 × 90 mm)"));
    QCOMPARE(e.sheet->presetSizeLabel()->text(), QString::fromUtf8("29 × 90 mm"));
}

void SizesSheetTest::otherCommandSetsTypeTheSize() {
    for (const char* language : {"ZPL", "ESC/Label"}) {
        Editor e(QString::fromLatin1(language));
        e.show();
        // Without standard sizes presets() is empty, the selection reads as the custom one and
        // typing is the only way in.
        QVERIFY(!e.c().presets());
        QCOMPARE(e.c().presetSelection(), QString::fromUtf8("Custom…"));
        QVERIFY(!e.sheet->presetPanel()->isVisible());
        QVERIFY(e.sheet->typedPanel()->isVisible());
        QVERIFY(e.sheet->noSizesLabel()->isVisible());
    }
}

void SizesSheetTest::deletingRemovesThatVerySize() {
    Editor e(QStringLiteral("ZPL"));
    e.show();
    // addPreset takes the name and hundredths of a millimetre directly, so it fills the list here
    // although ZPL offers no standard sizes.
    e.c().addPreset(QStringLiteral("A"), 100, 100);
    e.c().addPreset(QStringLiteral("B"), 200, 200);
    e.c().addPreset(QStringLiteral("A"), 100, 100); // equal to the first
    e.c().addPreset(QStringLiteral("C"), 300, 300);
    QTRY_COMPARE(e.sheet->sizeRows().size(), 4);
    // Dividers stand between rows only: three for four rows, one for two, none for an empty list.
    QCOMPARE(e.sheet->findChildren<QFrame*>(QStringLiteral("sizeDivider")).size(), 3);
    // Both pointers are taken before anything is deleted, because positions shift: once B is gone,
    // the second A moves from index 2 to 1.
    LabelSize* secondA = e.printer->sizes()[2];
    LabelSize* firstA = e.printer->sizes()[0];
    // Deleting in the middle keeps the others' order.
    QTest::mouseClick(e.sheet->deleteButton(1), Qt::LeftButton);
    QCOMPARE(e.stored(), (QStringList{"A 100x100", "A 100x100", "C 300x300"}));
    e.c().deleteSize(secondA);
    QCOMPARE(e.printer->sizes().size(), 2);
    // The two A entries have equal names and measures, so only comparing pointers shows which of
    // them survived.
    QCOMPARE(e.printer->sizes()[0], firstA);
    QCOMPARE(e.stored(), (QStringList{"A 100x100", "C 300x300"}));
    e.c().deleteSize(secondA); // gone already: nothing
    QCOMPARE(e.inMemory(), (QStringList{"A 100x100", "C 300x300"}));
    QTRY_COMPARE(e.sheet->sizeRows().size(), 2);
    QCOMPARE(e.sheet->findChildren<QFrame*>(QStringLiteral("sizeDivider")).size(), 1);
    QCOMPARE(e.sheet->deleteButton(0)->accessibleName(), QStringLiteral("Delete"));
    // The last row goes first, so index 0 still means the same row for the second click.
    QTest::mouseClick(e.sheet->deleteButton(1), Qt::LeftButton);
    QTest::mouseClick(e.sheet->deleteButton(0), Qt::LeftButton);
    QCOMPARE(e.stored(), QStringList());
    QVERIFY(e.sheet->noSizesLabel()->isVisible());
    QCOMPARE(e.sheet->noSizesLabel()->text(), QStringLiteral("No sizes yet"));
    QCOMPARE(e.sheet->findChildren<QFrame*>(QStringLiteral("sizeDivider")).size(), 0);
}

void SizesSheetTest::theSheetFollowsTheTyping() {
    Editor e(QStringLiteral("ZPL"));
    e.show();
    QVERIFY(!e.sheet->addSizeButton()->isEnabled());
    QCOMPARE(e.sheet->widthField()->text(), QStringLiteral("2.0"));
    QVERIFY(e.sheet->inchTile()->selected());
    QTest::keyClicks(e.sheet->nameField(), QStringLiteral("Box"));
    // Width and height start out filled with 2.0 and 1.0, so a name is all that was lacking.
    QVERIFY(e.sheet->addSizeButton()->isEnabled());
    // keyClicks inserts into the text already there, so without clearing, the field would hold the
    // old 2.0 as well.
    e.sheet->widthField()->clear();
    QTest::keyClicks(e.sheet->widthField(), QStringLiteral("2,5"));
    QVERIFY(!e.sheet->addSizeButton()->isEnabled());
    e.sheet->widthField()->clear();
    QTest::keyClicks(e.sheet->widthField(), QStringLiteral("60"));
    QTest::mouseClick(e.sheet->millimetreTile(), Qt::LeftButton);
    QVERIFY(e.sheet->millimetreTile()->selected());
    QVERIFY(!e.sheet->inchTile()->selected());
    QTest::mouseClick(e.sheet->addSizeButton(), Qt::LeftButton);
    // The 60 was typed under inches and the unit changed afterwards, which makes it 6000
    // hundredths. The height was never touched, so its initial 1.0 counts as 1 mm, or 100.
    QCOMPARE(e.stored(), QStringList{"Box 6000x100"});
    QCOMPARE(e.sheet->nameField()->text(), QString());
    QCOMPARE(e.sheet->widthField()->text(), QString());
    QVERIFY(!e.sheet->addSizeButton()->isEnabled());
    QTRY_COMPARE(e.sheet->sizeRows().size(), 1);
    QCOMPARE(e.sheet->sizeRows()[0]->findChild<QLabel*>(QStringLiteral("sizeText"))->text(),
             QString::fromUtf8("60 × 1 mm"));
    // Every control is named as its label reads.
    QCOMPARE(e.sheet->nameField()->accessibleName(), QStringLiteral("Name"));
    QCOMPARE(e.sheet->widthField()->accessibleName(), QStringLiteral("Width"));
    QCOMPARE(e.sheet->heightField()->accessibleName(), QStringLiteral("Height"));
    QCOMPARE(e.sheet->addSizeButton()->accessibleName(), QStringLiteral("Add Size"));
    QCOMPARE(e.sheet->doneButton()->accessibleName(), QStringLiteral("Done"));
    // A second row is added so that the check for unnamed controls also runs over a list of
    // several rows.
    e.c().addPreset(QStringLiteral("Other"), 100, 100);
    QCOMPARE(unnamedControls(e.sheet.get()), QStringList());
    // The spy must exist before the click, as it records only signals sent after it is attached.
    QSignalSpy finished(e.sheet.get(), &QDialog::finished);
    QTest::mouseClick(e.sheet->doneButton(), Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(e.stored(), (QStringList{"Box 6000x100", "Other 100x100"})); // Done keeps what was added
}

// Each picture has its own block, so one editor is destroyed before the next is built.
void SizesSheetTest::screenshots() {
    {
        Editor e(QStringLiteral("ZPL"));
        e.c().addPreset(QStringLiteral("4 x 6 Inch"), 10160, 15240);
        e.c().addPreset(QStringLiteral("2 x 1 Inch"), 5080, 2540);
        e.c().setName(QStringLiteral("Shelf edge"));
        e.show();
        screenshot(e.sheet.get(), QStringLiteral("sizes-zpl"));
    }
    {
        Editor e(QStringLiteral("ESC/Label"), {600, 600});
        e.show();
        screenshot(e.sheet.get(), QStringLiteral("sizes-esclabel-empty"));
    }
    {
        Editor e(QStringLiteral("Dymo"), {300, 300});
        e.c().addPreset(QString::fromUtf8("Shipping (2⅛ × 4 in)"), 5398, 10160);
        e.show();
        screenshot(e.sheet.get(), QStringLiteral("sizes-dymo"));
    }
    {
        // In German: the captions in its decimals, the names as they were made.
        localisation::Translator::reset();
        localisation::Translator::addSource(*files::Bundle::open(std::filesystem::path(BREVANTO_UTILITY_RESOURCES)));
        localisation::Translator::configure(localisation::AppLanguage::german, std::string("colour"));
        // A default-constructed QLocale copies the current default, which keeps it for restoring
        // at the end.
        const QLocale before;
        // Set before the editors are built, because the initial entry is already written with the
        // locale's decimal sign.
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        {
            Editor e(QStringLiteral("Brother P-touch"), {300, 300});
            e.c().addPreset(QString::fromUtf8("4 × 6 in"), 10160, 15240);
            // The comma here is part of a stored name, which is shown as it was made, unlike the
            // measures beside it that are formatted for the locale.
            e.c().addPreset(QString::fromUtf8("100,5 × 50 mm"), 10050, 5000);
            e.c().addPreset(QStringLiteral("4 x 6 Inch"), 10160, 15240);
            e.show();
            QCOMPARE(e.sheet->presetSizeLabel()->text(), QString::fromUtf8("29 × 90 mm"));
            screenshot(e.sheet.get(), QStringLiteral("sizes-brother-de"));
        }
        {
            Editor z(QStringLiteral("ZPL"));
            // With German as the default, the entry starts with a decimal comma and can still be
            // added unchanged: 2,0 in becomes 5080.
            QCOMPARE(z.c().width(), QStringLiteral("2,0"));
            QCOMPARE(z.c().height(), QStringLiteral("1,0"));
            z.c().setName(QStringLiteral("Versand"));
            z.c().addSize();
            QCOMPARE(z.stored(), QStringList{"Versand 5080x2540"});
        }
        // The default locale and the translator are shared by the whole process, so both are put
        // back once the German editors are gone.
        QLocale::setDefault(before);
        localisation::Translator::reset();
    }
}

// Widgets need a running application object, which this main function creates before it runs the
// slots. The moc include after it is required because the Q_OBJECT class is declared in a source
// file.
QTEST_MAIN(SizesSheetTest)
#include "tst_SizesSheet.moc"
