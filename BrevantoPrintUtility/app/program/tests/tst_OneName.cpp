// The app's one name: its windows, menus and About say "Brevanto Print
// Colour", and so must every sentence of its own. The translation tables
// serve every edition and say "Brevanto Print"; in every interface language
// no window or sheet, and neither notice the app shows at start, may show that
// base name alone in a visible text, tool tip, accessible name, menu item or
// window title. A printer named by the user keeps the words it was given.
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>

#include "BrevantoPrintUtility/app/SharedModelContainer.h"
#include "BrevantoPrintUtility/app/StartNotice.h"
#include "BrevantoPrintUtility/app/UserDefaults.h"
#include "BrevantoPrintUtility/app/program/tests/VisibleTexts.h"
#include "BrevantoPrintUtility/app/program/tests/WindowWalk.h"

using namespace brevanto::utility;
using namespace brevanto::utility::test;
using brevanto::localisation::AppLanguage;

namespace {

// The base name where a person reads it as the app's: neither the edition's
// name nor a longer word ("Brevanto Printer", a printer's default name).
const QRegularExpression baseNameAlone(QStringLiteral("Brevanto Print(?![A-Za-z]| Colour)"));

QString code(AppLanguage language) {
    return QString::fromUtf8(language.rawValue().data(), qsizetype(language.rawValue().size()));
}

} // namespace

class OneNameTest : public WindowWalk {
    Q_OBJECT

    // What the window shows, and the documents of its text views (About's
    // credits, a help text), which hold sentences of the app's too.
    static std::vector<Seen> textsOf(QWidget* window) {
        std::vector<Seen> out = visibleTexts(window);
        for (QPlainTextEdit* e : window->findChildren<QPlainTextEdit*>())
            if (e->isVisible()) addText(out, e, "text of", e->toPlainText());
        for (QTextEdit* e : window->findChildren<QTextEdit*>())
            if (e->isVisible()) addText(out, e, "text of", e->toPlainText());
        return out;
    }

    static void lookFor(QWidget* window, const QString& where, QStringList& found, qsizetype& named) {
        for (const Seen& seen : textsOf(window)) {
            named += seen.text.count(QStringLiteral("Brevanto Print Colour"));
            if (seen.text.contains(baseNameAlone))
                found << where + QStringLiteral(", ") + seen.where + QStringLiteral(": “") + seen.text + QStringLiteral("”");
        }
    }

private Q_SLOTS:
    void initTestCase() { openWindows(); }
    void cleanupTestCase() { closeWindows(); }

    void everyTextSaysTheEditionsName() {
        QStringList found;
        qsizetype named = 0;
        for (const AppLanguage& language : AppLanguage::allCases()) {
            if (language == AppLanguage::system) continue;
            switchTo(language);
            walkEveryWindow([&](QWidget* window, const QString& what) {
                lookFor(window, code(language) + QStringLiteral(", ") + what, found, named);
            });
        }
        switchTo(AppLanguage::english);
        found.removeDuplicates();
        for (const QString& f : found) qInfo().noquote() << "says the base name alone:" << f;
        // The walk saw the name where it belongs (titles, menus, About) in
        // every language, so it looked at the right texts.
        QVERIFY(named >= 10 * 11);
        QVERIFY2(found.isEmpty(), "texts that say “Brevanto Print” for the app (listed above)");
    }

    // The notices of a store that could not be opened and of a settings
    // file left alone, which name the app, in every language. The settings
    // file turned into a folder: the app runs on settings in memory from now.
    void theStartNoticesSayTheEditionsName() {
        const QString settingsFile = UserDefaults::fileName();
        QFile::remove(settingsFile);
        QVERIFY(QDir().mkpath(settingsFile));
        QVERIFY(UserDefaults::fault());
        QStringList found;
        qsizetype named = 0;
        for (const AppLanguage& language : AppLanguage::allCases()) {
            if (language == AppLanguage::system) continue;
            switchTo(language);
            ModelContainerOutcome outcome;
            outcome.kind = ModelContainerOutcome::Kind::inMemory;
            for (QPointer<QMessageBox> notice : {QPointer<QMessageBox>(showInMemoryStoreNotice(mainWindow(), outcome)),
                                                 QPointer<QMessageBox>(showSettingsFileNotice(mainWindow()))}) {
                QVERIFY(notice);
                QVERIFY(QTest::qWaitForWindowExposed(notice));
                const qsizetype before = named;
                lookFor(notice, code(language) + QStringLiteral(", ") + notice->objectName(), found, named);
                if (named == before) found << code(language) + QStringLiteral(", ") + notice->objectName() + QStringLiteral(" names no app");
                notice->accept();
                QTRY_VERIFY(!notice || !notice->isVisible());
            }
        }
        switchTo(AppLanguage::english);
        for (const QString& f : found) qInfo().noquote() << "says the base name alone:" << f;
        QVERIFY2(found.isEmpty(), "notices that say “Brevanto Print” for the app (listed above)");
    }

    // A printer the user named after the product keeps its name in a
    // sentence of the app's that carries it.
    void aNameGivenByTheUserIsLeftAlone() {
        switchTo(AppLanguage::english);
        PrinterSettings* printer = context().printerWithId(QStringLiteral("desk"));
        QVERIFY(printer);
        const QString before = printer->name();
        printer->setName(QStringLiteral("Brevanto Print"));
        showPrinterPage();
        PrinterDetailsView* page = printerPage();
        QVERIFY(page);
        QCOMPARE(page->controller().printer(), printer);
        page->controller().setShowingDeleteConfirmation(true);
        QTRY_VERIFY(page->openAlert() && page->openAlert()->isVisible());
        QCOMPARE(page->openAlert()->text(), QString::fromUtf8("Delete “Brevanto Print”?"));
        page->controller().setShowingDeleteConfirmation(false);
        QTRY_VERIFY(!page->openAlert() || !page->openAlert()->isVisible());
        printer->setName(before);
    }
};

QTEST_MAIN(OneNameTest)
#include "tst_OneName.moc"
