// The app's windows in other interface languages, switched while they are
// open. A table of the test's own maps every key the sources hand to the
// translator to "«key»": after the switch every visible text of the main
// window, the printer page, the setup assistant, the settings, About and Help
// windows must be wrapped, so a text that bypasses the translator shows
// whatever the real tables hold. Then German with the real tables: Qt's own
// dialog buttons follow the chosen language; no window shows the app's own
// keys; dialogs' buttons, capitalisation, and the desktop's keys for closing
// and finding. (The other system's words and the Help window's key table in
// every language are tst_OtherSystemWords.) Under Xvfb it keeps screenshots
// of the windows in German, Japanese and Russian.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <memory>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/actions/ActionFormView.h"
#include "BrevantoPrintUtility/actions/ActionsEditorSheet.h"
#include "BrevantoPrintUtility/actions/ActionsView.h"
#include "BrevantoPrintUtility/actions/RegionEditorSheet.h"
#include "BrevantoPrintUtility/actions/WatermarkEditorSheet.h"
#include "BrevantoPrintUtility/app/QuitCheck.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantSheet.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionsSheet.h"
#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/HelpRouter.h"
#include "BrevantoPrintUtility/app/BrevantoPrintUtilityApp.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/LocalisedRoot.h"
#include "BrevantoPrintUtility/app/Mnemonics.h"
#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "BrevantoPrintUtility/app/UtilityRouter.h"
#include "BrevantoPrintUtility/icons/SymbolCatalogue.h"
#include "BrevantoPrintUtility/app/program/ProgramServices.h"
#include "BrevantoPrintUtility/app/program/tests/WindowWalk.h"
#include "BrevantoPrintUtility/app/program/tests/VisibleTexts.h"
#include "BrevantoPrintUtility/app/program/Scenes.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ChoiceCard.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/mainwindow/tests/MainWindowTestSupport.h"
#include "BrevantoPrintUtility/mainwindow/tests/ViewTestSupport.h"
#include "BrevantoPrintUtility/app/program/tests/ProgramTestSupport.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/CustomCommandSheet.h"
#include "BrevantoPrintUtility/printerpage/PresetsSectionView.h"
#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"
#include "BrevantoPrintUtility/settings/HelpTopics.h"
#include "BrevantoPrintUtility/settings/SettingsRootView.h"
#include "BrevantoPrintUtility/setup/ConnectStepView.h"
#include "BrevantoPrintUtility/setup/LabelStepView.h"
#include "BrevantoPrintUtility/setup/SetupAssistantController.h"
#include "BrevantoPrintUtility/setup/SetupAssistantSheet.h"
#include "BrevantoPrintUtility/setup/tests/SetupTestSupport.h"
#include "platform/testing/TempHome.h"

using namespace brevanto::utility;
using namespace brevanto::utility::test;
using brevanto::localisation::AppLanguage;
using brevanto::localisation::Translator;
using State = brevanto::server::JobRecord::State;

namespace {

// Every key the sources hand to the translator, as the repository's script
// finds them.
QStringList translatorKeys() {
    QProcess script;
    script.start(QStringLiteral("python3"), {QStringLiteral(BREVANTO_SOURCE_DIR "/scripts/translation-keys"),
                                             QStringLiteral("--keys")});
    if (!script.waitForFinished(60000) || script.exitCode() != 0) return {};
    QStringList keys;
    for (const QByteArray& line : script.readAllStandardOutput().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0) continue;
        // The key is a JSON string: read it as the one member of an array.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + line.left(tab) + "]");
        if (doc.isArray() && doc.array().size() == 1) keys << doc.array().at(0).toString();
    }
    return keys;
}

// `text` without its «…» parts, innermost first.
QString unwrapped(QString text) {
    static const QRegularExpression wrapped(QStringLiteral("«[^«»]*»"));
    for (qsizetype before = -1; before != text.size();) {
        before = text.size();
        text.remove(wrapped);
    }
    return text;
}

// What may show untranslated: names of printers, jobs, makes, models,
// connections and command languages, languages in their own names, label
// sizes, addresses and the product's own name.
struct Names {
    QStringList phrases;
    std::vector<QRegularExpression> patterns{QRegularExpression(QStringLiteral("https?://\\S+")),
                                             QRegularExpression(QStringLiteral("[\\w-]+\\.pdf\\b")),
                                             QRegularExpression(QStringLiteral("\\d+ x \\d+(?: Inch)?")),
                                             QRegularExpression(QStringLiteral("\\b(?:mm/s|mm|dpi|ips)\\b")),
                                             QRegularExpression(QStringLiteral("\\d+x\\d+(?: Inch)?")),
                                             // the sizes the app names: "4 × 6 in", "101,6 × 152,4 mm"
                                             QRegularExpression(QStringLiteral("\\d+(?:[.,]\\d+)? \\x{00d7} \\d+(?:[.,]\\d+)?(?: in\\b)?")),
                                             // symbol names and key sequences
                                             QRegularExpression(QStringLiteral("\\b[a-z]+(?:\\.[a-z0-9]+)+\\b")),
                                             QRegularExpression(QStringLiteral("\\b(?:(?:Ctrl|Shift|Alt|Meta)\\+)+\\S+|\\b(?:F\\d+|Esc)\\b"))};
    // Pickers whose every entry is a name.
    QStringList namePickers{QStringLiteral("makePicker"), QStringLiteral("modelPicker"),
                            QStringLiteral("colourProfilePicker"), QStringLiteral("protocolPicker")};
    // Lists whose every row is a name (the symbol picker's symbols).
    QStringList nameLists{QStringLiteral("symbolPickerGrid")};

    QString without(QString text) const {
        for (const QString& p : phrases) text.replace(p, QStringLiteral(" "));
        for (const QRegularExpression& r : patterns) text.replace(r, QStringLiteral(" "));
        return text;
    }
};

// The visible texts of `window` that show letters outside «…».
QStringList unwrappedTexts(QWidget* window, const Names& names) {
    static const QRegularExpression word(QStringLiteral("\\p{L}"));
    QStringList out;
    for (const Seen& s : visibleTexts(window)) {
        if (names.namePickers.contains(s.where.section(QLatin1Char(' '), -1)) && s.where.startsWith(QStringLiteral("choice")))
            continue;
        if (names.nameLists.contains(s.where.section(QLatin1Char(' '), -1)) && s.where.startsWith(QStringLiteral("row")))
            continue;
        if (names.without(unwrapped(s.text)).contains(word)) out << s.where + QStringLiteral(": ") + s.text;
    }
    out.removeDuplicates();
    return out;
}



// The app's own keys where a person would read a text: a standard symbol's
// stored name ("printer.fill") or a pack's reference ("tabler:printer"), an
// enumeration's case or a member's name in camel case ("invalidPDF",
// "pdfRegion"), a key in snake case ("help_outline") or a qualified name
// ("State::offline"). A camel-case key starts with a word of two small
// letters or more; one small letter before capitals is how people write
// some names ("iPhone", "sRGB"), and no key of the app's is written so.
QStringList internalNamesIn(const QString& text) {
    static const QRegularExpression symbols = [] {
        QStringList names;
        for (const QString& name : sfSymbolNames())
            if (name.contains(QLatin1Char('.'))) names << QRegularExpression::escape(name); // "barcode" is a word too
        return QRegularExpression(QStringLiteral("(?<![\\w.])(?:") + names.join(QLatin1Char('|')) + QStringLiteral(")(?![\\w.])"));
    }();
    static const std::vector<QRegularExpression> keys{symbols,
        QRegularExpression(QStringLiteral("\\b(?:tabler|phosphor|simple|material)(?:\\.fill)?:[\\w.-]+")),
        QRegularExpression(QStringLiteral("(?<![\\w.@/-])[a-z]{2,}(?:[A-Z][a-z0-9]*)+\\b(?![.@/-]\\w)")),
        QRegularExpression(QStringLiteral("(?<![\\w.@/-])[a-z]+(?:_[a-z0-9]+)+\\b(?![.@/-]\\w)")),
        QRegularExpression(QStringLiteral("\\b\\w+::\\w+"))};
    QStringList found;
    for (const QRegularExpression& key : keys)
        for (auto it = key.globalMatch(text); it.hasNext();) found << it.next().captured();
    return found;
}

// A dialog's buttons as the desktop's dialogs have them: the buttons that
// answer it (Cancel, Done, …) in a QDialogButtonBox, which orders them for
// the running desktop, each with a role; one default button, an accepting
// one, or Cancel where the box's other answer destroys something (Delete
// or Cancel). Where a box offers to save, discard or cancel, saving is the
// default, as the desktops' save-changes alerts have it.
void checkDialogButtons(QDialog* dialog, const QString& what, QStringList& wrong) {
    static const QStringList answers{QStringLiteral("Cancel"), QStringLiteral("Done"), QStringLiteral("OK"),
                                     QStringLiteral("Save"), QStringLiteral("Send"), QStringLiteral("Continue"),
                                     QStringLiteral("Back"), QStringLiteral("Create Printer"), QStringLiteral("Delete"),
                                     QStringLiteral("Save Account")};
    QList<QPushButton*> defaults;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->window() != dialog || !b->isVisible()) continue;
        if (b->isDefault()) defaults << b;
        auto* box = qobject_cast<QDialogButtonBox*>(b->parentWidget());
        const QString text = withoutMnemonic(b->text());
        if (!box && answers.contains(text)) wrong << what + QStringLiteral(": “") + text + QStringLiteral("” is laid out by hand");
        if (box && box->buttonRole(b) == QDialogButtonBox::InvalidRole)
            wrong << what + QStringLiteral(": “") + text + QStringLiteral("” has no role");
    }
    if (defaults.size() != 1) {
        wrong << what + QStringLiteral(": %1 default buttons").arg(defaults.size());
        return;
    }
    auto* box = qobject_cast<QDialogButtonBox*>(defaults[0]->parentWidget());
    const auto role = box ? box->buttonRole(defaults[0]) : QDialogButtonBox::InvalidRole;
    bool destructive = false;
    bool cancels = false;
    if (box)
        for (QAbstractButton* b : box->buttons()) {
            destructive = destructive || box->buttonRole(b) == QDialogButtonBox::DestructiveRole;
            cancels = cancels || box->buttonRole(b) == QDialogButtonBox::RejectRole;
        }
    const bool accepts = role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole;
    const bool fits = destructive ? role == QDialogButtonBox::RejectRole || (accepts && cancels) : accepts;
    if (!fits) wrong << what + QStringLiteral(": the default “") + defaults[0]->text() + QStringLiteral("” has the role %1").arg(int(role));
}


// The desktops' header capitalisation of a button's or a title's English
// text: every word capitalised but articles, short conjunctions and
// prepositions ("Set Up a Printer"); the words that break it.
QStringList offCapitalisation(const QString& text) {
    static const QStringList minor{QStringLiteral("a"), QStringLiteral("an"), QStringLiteral("the"), QStringLiteral("and"),
                                   QStringLiteral("or"), QStringLiteral("for"), QStringLiteral("to"), QStringLiteral("of"),
                                   QStringLiteral("in"), QStringLiteral("on"), QStringLiteral("at"), QStringLiteral("by"),
                                   QStringLiteral("with"), QStringLiteral("as"), QStringLiteral("from"), QStringLiteral("per")};
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z\u2019']*"));
    QStringList off;
    bool first = true;
    for (auto it = word.globalMatch(withoutMnemonic(text)); it.hasNext();) {
        const QString w = it.next().captured();
        const bool isMinor = minor.contains(w.toLower());
        if (!first && ((isMinor && w.front().isUpper()) || (!isMinor && w.front().isLower()))) off << w;
        first = false;
    }
    return off;
}

} // namespace

class LanguagesTest : public WindowWalk {
    Q_OBJECT
    std::unique_ptr<brevanto::test::TempDir> fakeTables_;


private Q_SLOTS:
    void initTestCase() { openWindows(); }
    void cleanupTestCase() { closeWindows(); }

    // A fake table wraps every key; whatever shows unwrapped after the switch
    // reached the window some other way.
    void everyVisibleTextGoesThroughTheTranslator() {
        const QStringList keys = translatorKeys();
        QVERIFY2(keys.size() > 500, "the key script found no keys");
        fakeTables_ = std::make_unique<brevanto::test::TempDir>();
        QJsonObject strings;
        for (const QString& k : keys) strings.insert(k, QStringLiteral("«") + k + QStringLiteral("»"));
        const QByteArray table = QJsonDocument(QJsonObject{{QStringLiteral("strings"), strings}}).toJson();
        // The overlay too: the edition's own tables are merged after every base
        // table. Japanese: its dates and numbers show no letters.
        for (const char* name : {"ja.json", "ja-colour.json"}) {
            std::ofstream(fakeTables_->path() / name) << table.toStdString();
        }
        Translator::addSource(*brevanto::files::Bundle::open(fakeTables_->path()));

        // Every window open, a printer's page shown, the assistant open.
        showPrinterPage();
        for (const QString& id : {Scenes::settings, Scenes::about, Scenes::help}) scenes_->openWindow(id);
        QPointer<SetupAssistantSheet> sheetBefore = openSetup();
        QVERIFY(sheetBefore);
        switchTo(AppLanguage::japanese);
        // The sheet belonged to the old content: it went with it.
        QTRY_VERIFY(!sheetBefore);
        QVERIFY(scenes_->existing(Scenes::about)->windowTitle().startsWith(QStringLiteral("«")));

        Names names;
        names.phrases = {QStringLiteral("Brevanto Print Colour"), QStringLiteral("Brevanto Print"), QStringLiteral("Desk Labels"),
                         QStringLiteral("Dock Shipping"), QStringLiteral("ESC/Label"), QStringLiteral("USB"),
                         QStringLiteral("Bonjour"), QStringLiteral("Bluetooth"), QStringLiteral("PDF"),
                         // the icon packs, as their projects name them
                         QStringLiteral("Material Icons"), QStringLiteral("Tabler Icons"), QStringLiteral("Phosphor Icons"),
                         QStringLiteral("Simple Icons")};
        for (const AppLanguage& l : AppLanguage::allCases())
            if (l != AppLanguage::system) names.phrases << QString::fromStdString(l.nativeName());

        QStringList found;
        auto look = [&](QWidget* w, const QString& what) {
            for (const QString& t : unwrappedTexts(w, names)) found << what + QStringLiteral(" — ") + t;
        };
        // The printer's page chosen again: the new content starts afresh.
        walkEveryWindow(look);
        found.removeDuplicates();
        for (const QString& f : found) qInfo().noquote() << "not through the translator:" << f;
        QVERIFY2(found.isEmpty(), "texts that bypass the translator (listed above)");

        // Back to the real tables alone.
        Translator::reset();
        BrevantoPrintUtilityApp::init(appResources());
        switchTo(AppLanguage::english);
    }

    // German with the real tables: Qt's own dialogs follow, in a window that
    // was open before the switch.
    void qtsOwnButtonsFollowTheLanguage() {
        switchTo(AppLanguage::german);
        QCOMPARE(scenes_->existing(Scenes::settings)->windowTitle(), QStringLiteral("Einstellungen"));
        showPrinterPage();
        auto* page = qobject_cast<PrinterDetailsView*>(content()->detailPage());
        QVERIFY(page);
        page->controller().setShowExportPanel(true);
        QTRY_VERIFY(page->exportDialog() && page->exportDialog()->isVisible());
        auto* buttons = page->exportDialog()->findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
        page->exportDialog()->reject();
        QTRY_VERIFY(!page->controller().showExportPanel());
        switchTo(AppLanguage::english);
        QCOMPARE(scenes_->existing(Scenes::settings)->windowTitle(), QStringLiteral("Settings"));
    }

    // No window or sheet shows a person the app's own keys (see
    // internalNamesIn): in English and German every visible text, tool tip
    // and accessible name, the symbol picker's symbols included.
    void noWindowShowsTheAppsOwnKeys() {
        QStringList found;
        for (AppLanguage language : {AppLanguage::english, AppLanguage::german}) {
            switchTo(language);
            walkEveryWindow([&](QWidget* window, const QString& what) {
                for (const Seen& seen : visibleTexts(window)) {
                    // Pickers of names as they are found: makes, models, the
                    // machine's colour profiles.
                    if (seen.where.startsWith(QStringLiteral("choice")) &&
                        Names().namePickers.contains(seen.where.section(QLatin1Char(' '), -1)))
                        continue;
                    for (const QString& key : internalNamesIn(seen.text))
                        found << what + QStringLiteral(", ") + seen.where + QStringLiteral(": ") + key +
                                     QStringLiteral(" in “") + seen.text + QStringLiteral("”");
                }
            });
        }
        switchTo(AppLanguage::english);
        found.removeDuplicates();
        for (const QString& f : found) qInfo().noquote() << "shows an internal name:" << f;
        QVERIFY2(found.isEmpty(), "texts that show the app's own keys (listed above)");
    }

    // Every sheet and message box answers as the desktop's dialogs do (see
    // checkDialogButtons), and Enter in a field presses the default: Done
    // closes the sizes sheet, Continue moves the assistant on, and in a
    // confirmation that deletes it is Cancel, so nothing is deleted.
    void dialogButtonsAreTheDesktopsAndEnterIsTheDefault() {
        QStringList wrong;
        auto look = [&](QWidget* w, const QString& what) {
            if (auto* dialog = qobject_cast<QDialog*>(w)) checkDialogButtons(dialog, what, wrong);
        };
        walkEveryWindow(look);
        walkTheOtherSheets(look);
        showPrinterPage();
        PrinterDetailsView* page = printerPage();
        QVERIFY(page);
        PrinterPageController& controller = page->controller();
        controller.setShowCommandSheet(true);
        QTRY_VERIFY(page->findChild<CustomCommandSheet*>() && page->findChild<CustomCommandSheet*>()->isVisible());
        page->findChild<CustomCommandSheet*>()->setText(QStringLiteral("~HS"));
        look(page->findChild<CustomCommandSheet*>(), QStringLiteral("command sheet"));
        page->findChild<CustomCommandSheet*>()->reject();
        controller.setShowSavePreset(true);
        QTRY_VERIFY(page->findChild<SavePresetDialog*>() && page->findChild<SavePresetDialog*>()->isVisible());
        look(page->findChild<SavePresetDialog*>(), QStringLiteral("save preset"));
        page->findChild<SavePresetDialog*>()->reject();
        controller.setShowTestSizePicker(true);
        QTRY_VERIFY(page->findChild<QMessageBox*>(QStringLiteral("testSizeDialog")));
        look(page->findChild<QMessageBox*>(QStringLiteral("testSizeDialog")), QStringLiteral("test size picker"));
        page->findChild<QMessageBox*>(QStringLiteral("testSizeDialog"))->reject();
        QTRY_VERIFY(!controller.showTestSizePicker());
        for (const QString& f : wrong) qInfo().noquote() << f;
        QVERIFY2(wrong.isEmpty(), "dialogs whose buttons are not the desktop's (listed above)");

        // Enter in a size's field: Done.
        controller.setShowSizes(true);
        QTRY_VERIFY(page->sizesSheet() && page->sizesSheet()->isVisible());
        QLineEdit* field = page->sizesSheet()->findChild<QLineEdit*>();
        QVERIFY(field && field->isVisible());
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!page->sizesSheet());
        QVERIFY(!controller.showSizes());

        // Enter in a confirmation that deletes: Cancel, the printer stays.
        const int printers = content()->printers().rowCount();
        controller.setShowingDeleteConfirmation(true);
        QTRY_VERIFY(page->openAlert() && page->openAlert()->isVisible());
        QPointer<QMessageBox> alert = page->openAlert();
        QTest::keyClick(alert, Qt::Key_Return);
        QTRY_VERIFY(!alert || !alert->isVisible());
        QTest::qWait(50);
        QCOMPARE(content()->printers().rowCount(), printers);
        QCOMPARE(content()->detailShown(), QStringLiteral("printer"));

        // Enter in the assistant: Continue, from the dialog and from a field.
        SetupAssistantSheet* sheet = openSetup();
        QVERIFY(sheet);
        qobject_cast<ConnectStepView*>(sheet->stepView())->pdfCard()->click();
        QTest::keyClick(sheet, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<LabelStepView*>(sheet->stepView()));
        QLineEdit* width = qobject_cast<LabelStepView*>(sheet->stepView())->widthField();
        QVERIFY(width);
        QTest::keyClick(width, Qt::Key_Return);
        QTRY_VERIFY(!qobject_cast<LabelStepView*>(sheet->stepView()));
        sheet->cancelButton()->click();
        QTRY_VERIFY(!content()->setupSheet());
    }

    // In English every push button and every title (a window's, a panel's
    // heading, a card's caption, a tab's, a help topic's in the list and over
    // its page) is written in the desktops' header capitalisation ("Add a
    // Printer", not "Add A Printer" beside "Use the PDF's page size"); names
    // shown as they are stored are no titles of the app's.
    void buttonsAndTitlesInOneCapitalisation() {
        QStringList wrong;
        qsizetype checked = 0;
        const QStringList names{QStringLiteral("Desk Labels"), QStringLiteral("Dock Shipping")};
        walkEveryWindow([&](QWidget* window, const QString& what) {
            QStringList texts{window->windowTitle()};
            // Push and tool buttons; choices (check boxes, radio buttons,
            // cards and tiles) are options, written as sentences.
            for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->window() == window && (qobject_cast<QPushButton*>(b) || qobject_cast<QToolButton*>(b)))
                    texts << (b->text().isEmpty() ? b->accessibleName() : b->text());
            for (PanelHeader* h : window->findChildren<PanelHeader*>())
                if (h->isVisible()) texts << h->titleLabel()->text();
            for (CaptionLabel* c : window->findChildren<CaptionLabel*>())
                if (c->isVisible()) texts << c->text();
            for (QTabBar* bar : window->findChildren<QTabBar*>())
                if (bar->isVisible())
                    for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
            for (QLabel* l : window->findChildren<QLabel*>(QStringLiteral("helpTopicTitle")))
                if (l->isVisible()) texts << l->text();
            if (auto* topics = window->findChild<QListWidget*>(QStringLiteral("helpTopicList")))
                for (int i = 0; i < topics->count(); ++i) texts << topics->item(i)->text();
            checked += texts.size();
            for (const QString& t : texts) {
                if (t.contains(QLatin1Char('.')) || t.endsWith(QLatin1Char('?')) || names.contains(t)) continue; // sentences, questions, names
                if (const QStringList off = offCapitalisation(t); !off.isEmpty())
                    wrong << what + QStringLiteral(": “") + t + QStringLiteral("” (") + off.join(QStringLiteral(", ")) +
                                 QLatin1Char(')');
            }
        });
        wrong.removeDuplicates();
        for (const QString& w : wrong) qInfo().noquote() << w;
        QVERIFY(checked > 50);
        QVERIFY2(wrong.isEmpty(), "buttons or titles off the header capitalisation (listed above)");
    }

    // Every sheet of the printer's page, the symbol picker, the setup
    // assistant and the sheets opened over a sheet (the watermark and region
    // editors, the extraction assistant) close with Esc and with the
    // desktop's Close keys (Ctrl+W),
    // pressed where the sheet puts the keyboard, and the page's flag for
    // the sheet goes with it; the main window stays. The alerts among them
    // carry the app's display name as their title.
    void everySheetClosesWithTheDesktopsKeys() {
        showPrinterPage();
        PrinterDetailsView* page = printerPage();
        QVERIFY(page);
        PrinterPageController& c = page->controller();
        struct Sheet {
            const char* what;
            std::function<void(bool)> show;
            std::function<QWidget*()> widget;
            std::function<bool()> shown;
        };
        auto child = [page](const char* name) {
            return [page, name]() -> QWidget* { return page->findChild<QWidget*>(QString::fromLatin1(name)); };
        };
        const std::vector<Sheet> sheets{
            {"label sizes sheet", [&c](bool on) { c.setShowSizes(on); }, [page] { return page->sizesSheet(); },
             [&c] { return c.showSizes(); }},
            {"extractions sheet", [&c](bool on) { c.setShowExtractions(on); }, [page] { return page->extractionsSheet(); },
             [&c] { return c.showExtractions(); }},
            {"print actions sheet", [&c](bool on) { c.setShowActions(on); }, [page] { return page->actionsSheet(); },
             [&c] { return c.showActions(); }},
            {"icon editor", [&c](bool on) { c.setShowIconEditor(on); }, [page] { return page->iconEditorSheet(); },
             [&c] { return c.showIconEditor(); }},
            {"label preview", [&c](bool on) { c.setShowPreview(on); }, [page] { return page->previewSheet(); },
             [&c] { return c.showPreview(); }},
            {"command sheet", [&c](bool on) { c.setShowCommandSheet(on); },
             [page]() -> QWidget* { return page->findChild<CustomCommandSheet*>(); }, [&c] { return c.showCommandSheet(); }},
            {"save preset", [&c](bool on) { c.setShowSavePreset(on); },
             [page]() -> QWidget* { return page->findChild<SavePresetDialog*>(); }, [&c] { return c.showSavePreset(); }},
            {"test size picker", [&c](bool on) { c.setShowTestSizePicker(on); }, child("testSizeDialog"),
             [&c] { return c.showTestSizePicker(); }},
            {"export panel", [&c](bool on) { c.setShowExportPanel(on); }, [page] { return page->exportDialog(); },
             [&c] { return c.showExportPanel(); }},
            {"delete confirmation", [&c](bool on) { c.setShowingDeleteConfirmation(on); },
             [page] { return page->openAlert(); }, [&c] { return c.isShowingDeleteConfirmation(); }},
        };
        const int printers = content()->printers().rowCount();
        auto press = [](QWidget* sheet, QKeyCombination key) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == sheet ? focus : sheet, key.key(), key.keyboardModifiers());
        };
        for (QKeyCombination key : {QKeyCombination(Qt::ControlModifier, Qt::Key_W), QKeyCombination(Qt::Key_Escape)}) {
            const QString keys = QKeySequence(key).toString();
            for (const Sheet& s : sheets) {
                const QString what = QString::fromLatin1(s.what) + QStringLiteral(", ") + keys;
                s.show(true);
                QTRY_VERIFY2(s.widget() && s.widget()->isVisible(), qPrintable(what));
                QPointer<QWidget> sheet = s.widget();
                QVERIFY2(QTest::qWaitForWindowActive(sheet), qPrintable(what));
                // An alert is titled with the app's display name.
                if (qobject_cast<QMessageBox*>(sheet.data()))
                    QCOMPARE(sheet->windowTitle(), QGuiApplication::applicationDisplayName());
                press(sheet, key);
                QTRY_VERIFY2(!sheet || !sheet->isVisible(), qPrintable(what));
                QTRY_VERIFY2(!s.shown(), qPrintable(what));
                QVERIFY(mainWindow()->isVisible());
            }
            {
                SymbolPickerSheet picker(QStringLiteral("printer.fill"), mainWindow());
                picker.open();
                QVERIFY(QTest::qWaitForWindowActive(&picker));
                press(&picker, key);
                QTRY_VERIFY2(!picker.isVisible(), qPrintable(QStringLiteral("symbol picker, ") + keys));
            }
            // A sheet over a sheet: the keys close the one in front only.
            const auto nested = [&](QDialog* parent, const QString& what, const std::function<QDialog*()>& open) {
                QPointer<QDialog> shown = open();
                QVERIFY2(shown && QTest::qWaitForWindowActive(shown), qPrintable(what));
                press(shown, key);
                QTRY_VERIFY2(!shown || !shown->isVisible(), qPrintable(what + QStringLiteral(", ") + keys));
                QVERIFY2(parent->isVisible(), qPrintable(what + QStringLiteral(": the sheet behind went too, ") + keys));
            };
            c.setShowActions(true);
            QTRY_VERIFY(page->actionsSheet() && page->actionsSheet()->isVisible());
            auto* actions = qobject_cast<ActionsEditorSheet*>(page->actionsSheet());
            QVERIFY(actions);
            actions->view()->addButton(true)->click();
            for (auto [type, button] : {std::pair{ActionType::watermark, "watermarkEditorButton"},
                                        std::pair{ActionType::pdfRegion, "regionEditorButton"}}) {
                actions->view()->form()->typeTile(type)->click();
                nested(actions, QString::fromLatin1(button), [&]() -> QDialog* {
                    actions->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
                    if (type == ActionType::watermark) return actions->watermarkEditor();
                    return actions->regionEditor();
                });
            }
            actions->view()->form()->cancelButton()->click();
            c.setShowActions(false);
            QTRY_VERIFY(!page->actionsSheet());
            c.setShowExtractions(true);
            QTRY_VERIFY(page->extractionsSheet() && page->extractionsSheet()->isVisible());
            auto* extractions = qobject_cast<ExtractionsSheet*>(page->extractionsSheet());
            QVERIFY(extractions);
            nested(extractions, QStringLiteral("extraction assistant"), [&]() -> QDialog* {
                extractions->openAssistant(std::nullopt);
                return extractions->assistant();
            });
            c.setShowExtractions(false);
            QTRY_VERIFY(!page->extractionsSheet());
            QPointer<SetupAssistantSheet> setup = openSetup();
            QVERIFY(setup);
            QVERIFY(QTest::qWaitForWindowActive(setup));
            press(setup, key);
            QTRY_VERIFY2(!setup || !setup->isVisible(), qPrintable(QStringLiteral("setup assistant, ") + keys));
            QTRY_VERIFY(!content()->setupSheet());
        }
        QCOMPARE(content()->printers().rowCount(), printers);
    }

    // Ctrl+F finds in the printer's page wherever the focus is in the
    // window, the sidebar's list included, and from the jobs.
    void findWorksFromAnywhereInTheMainWindow() {
        showPrinterPage();
        mainWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
        QListView* list = content()->printerList();
        list->setFocus();
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(printerPage()->searchField()->hasFocus());

        // From the jobs, the printer still chosen: back to its page.
        content()->controller().setShowJobs(true);
        QCOMPARE(content()->detailShown(), QStringLiteral("jobs"));
        QVERIFY(content()->controller().selectedPrinter());
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(content()->detailShown(), QStringLiteral("printer"));
        QTRY_VERIFY(printerPage()->searchField()->hasFocus());
    }

    // The main window with a printer and jobs, a ZPL printer's page, the
    // assistant's first step and the settings window, in three languages.
    void screenshotsInThreeLanguages() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("screenshots are kept under Xvfb");
        for (auto [language, code] : {std::pair{AppLanguage::german, "de"}, std::pair{AppLanguage::japanese, "ja"},
                                      std::pair{AppLanguage::russian, "ru"}}) {
            switchTo(language);
            const QString prefix = QStringLiteral("lang-") + QString::fromLatin1(code) + QLatin1Char('-');
            content()->controller().setShowJobs(true);
            QTest::qWait(150);
            QVERIFY(screenshot(mainWindow(), prefix + QStringLiteral("main-window")));
            showPrinterPage();
            QVERIFY(screenshot(mainWindow(), prefix + QStringLiteral("printer-page")));
            // The whole page, every section, at the window's width.
            auto* page = qobject_cast<PrinterDetailsView*>(content()->detailPage());
            QVERIFY(page && page->form()->widget());
            QVERIFY(screenshot(page->form()->widget(), prefix + QStringLiteral("printer-page-full")));
            SetupAssistantSheet* sheet = openSetup();
            QVERIFY(sheet);
            QTest::qWait(100);
            QVERIFY(screenshot(sheet, prefix + QStringLiteral("setup-first-step")));
            sheet->cancelButton()->click();
            QTRY_VERIFY(!content()->setupSheet());
            for (auto [tab, name] : {std::pair{SettingsTab::general, "general"},
                                     std::pair{SettingsTab::watchedFolders, "watched-folders"},
                                     std::pair{SettingsTab::devices, "devices"}, std::pair{SettingsTab::email, "email"}}) {
                scenes_->openWindow(Scenes::settings);
                SettingsRouter::shared().setSelectedTab(tab);
                QTRY_COMPARE(settingsView()->tab(), tab);
                QTest::qWait(50);
                QVERIFY(screenshot(scenes_->existing(Scenes::settings),
                                   prefix + QStringLiteral("settings-") + QString::fromLatin1(name)));
            }
            // The table of keys, as the bound actions give it.
            HelpRouter::shared().setTopic(HelpRouter::shortcutsTopic);
            scenes_->openWindow(Scenes::help);
            QTest::qWait(50);
            QVERIFY(screenshot(scenes_->existing(Scenes::help), prefix + QStringLiteral("help-shortcuts")));
            HelpRouter::shared().setTopic(HelpRouter::startTopic);
        }
        switchTo(AppLanguage::english);
    }
};

QTEST_MAIN(LanguagesTest)
#include "tst_Languages.moc"
