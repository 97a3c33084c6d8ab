// The symbol picker sheet offscreen: the grid on opening, the search, the
// libraries and the Filled choice, the count, the references written, the
// highlight of the current reference, and closing by a glyph or by "Done".
// Under Xvfb it also keeps a screenshot.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/icons/SymbolCatalogue.h"
#include "BrevantoPrintUtility/icons/SymbolPickerCatalogue.h"
#include "BrevantoPrintUtility/icons/sheets/SymbolGlyphDelegate.h"
#include "BrevantoPrintUtility/icons/sheets/SymbolPickerSheet.h"
#include "BrevantoPrintUtility/icons/sheets/tests/SheetTestSupport.h"

using namespace brevanto::utility;
using brevanto::utility::test::child;

namespace {

// Drives a SymbolPickerSheet either through its widgets or through its controller, and reads the
// outcome from the controller's filtered model. Lists are reduced to their stored references, in
// order, and compared with what the catalogue functions return, so the expected contents and
// counts follow the catalogue instead of being fixed here. Each test builds its own sheet, which
// starts again on the standard symbols with an empty query and Filled off. What the tests share is
// the home folder made once at the start and the application's palette, which the dark test
// changes and puts back.
QStringList storedOf(const SymbolPickerFilterModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) out << model.item(r).stored;
    return out;
}

// The same reduction for the plain list that symbolPickerItems() returns, so the model's rows and
// the catalogue's answer can be compared directly, order included.
QStringList storedOf(const std::vector<SymbolPickerItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.stored;
    return out;
}

} // namespace

class SymbolPickerSheetTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;


private Q_SLOTS:
    // Runs once before the tests. The translator is reset before any sheet is built, since titles
    // and counts are compared in English.
    void initTestCase() {
        home_ = std::make_unique<test::AppTestHome>();
        test::resetTranslator();
    }

    void opensOnTheSystemSymbolsInOrder() {
        // The selection comes from Tabler on purpose: the sheet still opens on the standard
        // symbols and does not jump to the library of the current reference.
        SymbolPickerSheet sheet(QStringLiteral("tabler:printer"));
        sheet.open();
        auto& c = sheet.controller();
        QCOMPARE(c.library(), QStringLiteral("SF"));
        QCOMPARE(c.query(), QString());
        QVERIFY(!c.filled());
        QCOMPARE(storedOf(c.items()), sfSymbolNames());
        QCOMPARE(c.count(), int(sfSymbolNames().size()));
        auto* count = child<QLabel>(&sheet, "symbolPickerCount");
        QCOMPARE(count->text(), QString::number(sfSymbolNames().size()) + QStringLiteral(" symbols"));
        // The standard symbols do not offer the Filled choice, so its box is hidden until another
        // library is picked.
        QVERIFY(!child<QCheckBox>(&sheet, "symbolPickerFilled")->isVisibleTo(&sheet));
        // A library's button is found by "symbolPickerLibrary_" followed by the library's key,
        // here "SF".
        QVERIFY(child<QPushButton>(&sheet, "symbolPickerLibrary_SF")->isChecked());
        QCOMPARE(sheet.size(), QSize(620, 560));
        test::checkControlNames(&sheet);
        // The sidebar: every library, in order, with the pack titles.
        QStringList titles;
        for (const auto& l : SymbolPickerController::libraries()) titles << l.title;
        QCOMPARE(titles, (QStringList{"All", "Standard Symbols", "Material Icons", "Tabler Icons", "Phosphor Icons",
                                      "Simple Icons"}));
    }

    void theSearchTrimsAndIgnoresCase() {
        SymbolPickerSheet sheet(QStringLiteral("printer.fill"));
        auto& c = sheet.controller();
        auto* search = child<QLineEdit>(&sheet, "symbolPickerSearch");
        QSignalSpy counts(&c, &SymbolPickerController::countChanged);
        QTest::keyClicks(search, QStringLiteral("  PRINTER"));
        // The tab is added with setText(), because pressing the Tab key would move the focus
        // instead of entering a character.
        search->setText(search->text() + QLatin1Char('\t'));
        // The query keeps the text exactly as typed. Trimming and ignoring case belong to the
        // matching alone, so "  PRINTER\t" must find what "printer" finds.
        QCOMPARE(c.query(), QStringLiteral("  PRINTER\t"));
        const QStringList found = storedOf(c.items());
        QVERIFY(!found.isEmpty());
        for (const QString& s : found) QVERIFY2(s.contains(QStringLiteral("printer")), qPrintable(s));
        QCOMPARE(found, storedOf(symbolPickerItems(QStringLiteral("SF"), QStringLiteral("printer"), false)));
        QVERIFY(counts.count() > 0);
        QCOMPARE(child<QLabel>(&sheet, "symbolPickerCount")->text(), QString::number(found.size()) + " symbols");

        // Spaces alone trim down to an empty search, which lists the whole library rather than
        // nothing.
        search->setText(QStringLiteral("   "));
        QCOMPARE(c.count(), int(sfSymbolNames().size()));
    }

    void allListsEverySourceInOrder() {
        // The braces matter: with round brackets, sheet(QString()) would declare a function
        // instead of creating a sheet.
        SymbolPickerSheet sheet{QString()};
        auto& c = sheet.controller();
        child<QPushButton>(&sheet, "symbolPickerLibrary_All")->click();
        QCOMPARE(c.library(), QStringLiteral("All"));
        QVERIFY(child<QCheckBox>(&sheet, "symbolPickerFilled")->isVisibleTo(&sheet));
        c.setQuery(QStringLiteral("print"));
        // System symbols, Material icons, then tabler, phosphor and simple.
        auto rank = [](const QString& stored) {
            // The other prefixes are tested without a colon, so "tabler:" and "tabler.fill:" get
            // the same rank. A reference with none of these prefixes counts as a system symbol,
            // rank 0.
            if (stored.startsWith("material:")) return 1;
            if (stored.startsWith("tabler")) return 2;
            if (stored.startsWith("phosphor")) return 3;
            if (stored.startsWith("simple")) return 4;
            return 0;
        };
        const QStringList found = storedOf(c.items());
        QList<int> ranks;
        for (const QString& s : found) ranks << rank(s);
        // Equal neighbours are fine: ranks such as 0, 0, 1, 2, 3 pass, while 0, 2, 1 fails because
        // a source would appear out of turn.
        QVERIFY(std::is_sorted(ranks.begin(), ranks.end()));
        // Without this, a list from a single source would also count as sorted. Rank 4 is not
        // asked for, so the test does not depend on a Simple Icons match for "print".
        for (int r = 0; r <= 3; ++r) QVERIFY2(ranks.contains(r), qPrintable(QString::number(r)));
        QCOMPARE(found, storedOf(symbolPickerItems(QStringLiteral("All"), QStringLiteral("print"), false)));
    }

    void filledListsOnlyFilledGlyphsAndStaysAcrossLibraries() {
        SymbolPickerSheet sheet{QString()};
        auto& c = sheet.controller();
        child<QPushButton>(&sheet, "symbolPickerLibrary_tabler")->click();
        // Taken before Filled is switched on, to compare the shorter list with it.
        const int regular = c.count();
        QCOMPARE(regular, int(iconPackIcons(IconPack::tabler).size()));
        auto* filled = child<QCheckBox>(&sheet, "symbolPickerFilled");
        QVERIFY(filled->isVisibleTo(&sheet));
        filled->click();
        QVERIFY(c.filled());
        // Some icons must remain and some must go; an unchanged or an empty list would mean that
        // the filter did not work.
        QVERIFY(c.count() > 0 && c.count() < regular);
        const QStringList found = storedOf(c.items());
        for (const QString& s : found) QVERIFY2(s.startsWith("tabler.fill:"), qPrintable(s));
        // Counts the filled icons from the pack itself, so the expected number stays right when
        // the pack changes.
        int withFilled = 0;
        for (const auto& icon : iconPackIcons(IconPack::tabler)) withFilled += icon.f ? 1 : 0;
        QCOMPARE(c.count(), withFilled);

        child<QPushButton>(&sheet, "symbolPickerLibrary_simple")->click();
        QVERIFY(!filled->isVisibleTo(&sheet));
        // The box is hidden for this library, yet the choice stays on and will apply again in a
        // library that offers it.
        QVERIFY(c.filled());
        // Filled is still on but removes nothing here: the whole pack is listed under its regular
        // "simple:" references.
        QCOMPARE(c.count(), int(iconPackIcons(IconPack::simple).size()));
        for (const QString& s : storedOf(c.items())) QVERIFY2(s.startsWith("simple:"), qPrintable(s));
    }

    void aTitleMatchIsListedUnderItsTitle() {
        SymbolPickerSheet sheet{QString()};
        auto& c = sheet.controller();
        c.setLibrary(QStringLiteral("simple"));
        c.setQuery(QStringLiteral("Node.js"));
        QVERIFY(c.count() >= 1);
        const SymbolPickerItem first = c.items().item(0);
        // mid(7) skips the seven characters of "simple:". The rest does not contain the search
        // text, which proves that the match came from the title.
        QVERIFY2(!first.stored.mid(7).contains(QStringLiteral("node.js")), qPrintable(first.stored));
        QVERIFY(first.name.toLower().contains(QStringLiteral("node.js")));
        const QString tip = c.items().index(0, 0).data(Qt::ToolTipRole).toString();
        // The tool tip is rich text, so the title appears in it with its HTML characters escaped.
        QVERIFY2(tip.contains(first.name.toHtmlEscaped()), qPrintable(tip));
    }

    // A symbol's tool tip and its name for a screen reader read as words,
    // not as the key it is stored under.
    void aSymbolIsNamedInWordsNotByItsKey() {
        SymbolPickerSheet sheet{QString()};
        auto& c = sheet.controller();
        for (auto [library, query, shown] : {std::tuple{"SF", "printer.fill", "printer fill"},
                                             std::tuple{"Material", "help_outline", "help outline"}}) {
            c.setLibrary(QString::fromLatin1(library));
            c.setQuery(QString::fromLatin1(query));
            QVERIFY2(c.count() >= 1, query);
            // The search matches parts of names, so the first row may be another symbol. The loop
            // looks for the exact name, and reaching count() means that it is not listed.
            int row = 0;
            while (row < c.count() && c.items().item(row).name != QLatin1String(query)) ++row;
            QVERIFY2(row < c.count(), query);
            const QModelIndex at = c.items().index(row, 0);
            QCOMPARE(at.data(Qt::AccessibleTextRole).toString(), QString::fromLatin1(shown));
            // Dots and underscores turn into spaces, as in "printer.fill" to "printer fill". The
            // <qt> tags make Qt treat the tip as rich text.
            QCOMPARE(at.data(Qt::ToolTipRole).toString(), QStringLiteral("<qt>%1</qt>").arg(QLatin1String(shown)));
        }
    }

    void theCurrentReferenceIsHighlighted() {
        SymbolPickerSheet sheet(QStringLiteral("phosphor:printer"));
        sheet.resize(620, 560);
        auto& c = sheet.controller();
        c.setLibrary(QStringLiteral("phosphor"));
        c.setQuery(QStringLiteral("printer"));
        QVERIFY(c.count() >= 1);
        int chosenRow = -1;
        for (int r = 0; r < c.count(); ++r)
            if (c.items().item(r).stored == "phosphor:printer") chosenRow = r;
        QVERIFY(chosenRow >= 0);
        // Any row but the chosen one will do for comparison: row 0, or row 1 when the chosen one
        // is row 0.
        const int otherRow = chosenRow == 0 ? 1 : 0;
        auto* delegate = qobject_cast<SymbolGlyphDelegate*>(sheet.grid()->itemDelegate());
        QVERIFY(delegate);
        // Paints one cell straight through the delegate onto a white image and returns a single
        // pixel. No window has to be shown, and the two cells differ at that point only by their
        // background.
        auto cellCorner = [&](int row) {
            QImage image(52, 52, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            QStyleOptionViewItem option;
            // Takes the palette, font and state from the grid, so the cell is painted with the
            // same settings as in the sheet.
            option.initFrom(sheet.grid());
            option.rect = QRect(0, 0, 52, 52);
            delegate->paint(&p, option, c.items().index(row, 0));
            p.end();
            return image.pixel(10, 10); // inside the rounded square, outside the glyph
        };
        QVERIFY(cellCorner(chosenRow) != cellCorner(otherRow));
        // The pixel test looks beside the glyph, so this checks separately that the glyph itself
        // can be drawn.
        QVERIFY(!delegate->glyph(QStringLiteral("phosphor:printer")).isNull());
    }

    void clickingAGlyphChoosesItAndCloses() {
        SymbolPickerSheet sheet(QStringLiteral("printer.fill"));
        sheet.show();
        // The click below needs the real position of a cell, so the window must be up and its grid
        // laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto& c = sheet.controller();
        c.setLibrary(QStringLiteral("tabler"));
        c.setQuery(QStringLiteral("printer"));
        QSignalSpy finished(&sheet, &QDialog::finished);
        const QModelIndex index = c.items().index(0, 0);
        // Read before the click, which changes the selection and closes the sheet.
        const QString expected = c.items().item(0).stored;
        // visualRect() is in the viewport's coordinates, and the viewport is the widget that
        // receives a list view's mouse events.
        QTest::mouseClick(sheet.grid()->viewport(), Qt::LeftButton, {}, sheet.grid()->visualRect(index).center());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        // The sheet is a local variable, so it outlives its closing and the choice can still be
        // read.
        QCOMPARE(sheet.chosen(), std::optional<QString>(expected));
        QCOMPARE(c.selection(), expected);
    }

    void doneClosesWithoutAChoice() {
        SymbolPickerSheet sheet(QStringLiteral("printer.fill"));
        sheet.open();
        QSignalSpy finished(&sheet, &QDialog::finished);
        child<QPushButton>(&sheet, "symbolPickerDone")->click();
        QCOMPARE(finished.count(), 1);
        // Here "Done" means rejected, unlike the icon editor's "Done", which accepts. A caller can
        // therefore take accepted to mean that a glyph was chosen.
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        // No value at all, which is not the same as choosing an empty reference.
        QCOMPARE(sheet.chosen(), std::nullopt);
        QCOMPARE(sheet.controller().selection(), QStringLiteral("printer.fill"));
    }

    void screenshotOfTheSheet() {
        SymbolPickerSheet sheet(QStringLiteral("tabler:printer"));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.controller().setLibrary(QStringLiteral("tabler"));
        // The new list is painted only when events are processed, so this has to come before the
        // grab.
        QApplication::processEvents();
        test::screenshot(&sheet, QStringLiteral("symbol-picker-tabler"));
        sheet.controller().setLibrary(QStringLiteral("All"));
        sheet.findChild<QLineEdit*>(QStringLiteral("symbolPickerSearch"))->setText(QStringLiteral("print"));
        QApplication::processEvents();
        test::screenshot(&sheet, QStringLiteral("symbol-picker-all-search"));
    }

    // In the dark palette the glyphs take its text colour.
    void screenshotInTheDark() {
        // The palette belongs to the whole application, so a copy is kept to put back at the end.
        const QPalette before = QApplication::palette();
        // Set before the sheet is built, so its widgets and glyphs start out with the dark
        // colours. The inner block then destroys the sheet before the old palette returns.
        QApplication::setPalette(AppAppearance::darkPalette());
        {
            SymbolPickerSheet sheet(QStringLiteral("phosphor.fill:printer"));
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            sheet.controller().setLibrary(QStringLiteral("phosphor"));
            sheet.findChild<QCheckBox*>(QStringLiteral("symbolPickerFilled"))->click();
            QApplication::processEvents();
            test::screenshot(&sheet, QStringLiteral("symbol-picker-phosphor-filled-dark"));
        }
        QApplication::setPalette(before);
    }
};

// Runs the slots in the order they are declared, under a QApplication, which the widgets need.
QTEST_MAIN(SymbolPickerSheetTest)
#include "tst_SymbolPickerSheet.moc"
