// The print-action editor on a real model store: the page with its two
// cards, the form of every action type with its enabling rules, the e-mail
// picker, a Shortcut action stored elsewhere, the escape and token buttons, Cancel after edits in
// the watermark editor, the watermark and region editors' drags, fields,
// zoom and page loading, and screenshots of each.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "BrevantoPrintUtility/actions/ActionFormView.h"
#include "BrevantoPrintUtility/actions/ActionsEditorSheet.h"
#include "BrevantoPrintUtility/actions/ActionsView.h"
#include "BrevantoPrintUtility/actions/BeforeActionsPreview.h"
#include "BrevantoPrintUtility/actions/EditorPieces.h"
#include "BrevantoPrintUtility/actions/PageImage.h"
#include "BrevantoPrintUtility/actions/RegionEditorSheet.h"
#include "BrevantoPrintUtility/actions/WatermarkEditorSheet.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/model/ShownText.h"
#include "BrevantoPrintUtility/pagelayout/tests/ScreenshotSupport.h"
#include "platform/files/Files.h"
#include "platform/pdf/tests/PDFFixtures.h"

namespace model = brevanto::model;
namespace pdf = brevanto::pdf;
namespace files = brevanto::files;
using namespace brevanto::utility;

namespace {

// The open panel, answered by the test: the last request's kind, and the
// path it gives (none: the user cancels).
class FakeChooser final : public ActionFileChooser {
public:
    // Calls back before it returns, so a test can read the draft on the line after the click. The
    // request is counted and its kind kept even when chosen isn't called.
    void choose(QWidget*, bool folder, const QStringList& suffixes,
                std::function<void(const QString&)> chosen) override {
        ++requests;
        lastFolder = folder;
        lastSuffixes = suffixes;
        if (!answer.isEmpty()) chosen(answer);
    }
    int requests = 0;
    bool lastFolder = false;
    QStringList lastSuffixes;
    // Stays set from one request to the next, so a test that wants a cancel after a choice has to
    // clear it.
    QString answer;
};

// Searches all descendants and returns null, after a warning, when none has that name and type.
// Many callers dereference the result at once, so the warning is what tells which control was
// missing if the test then crashes.
template <class T>
T* named(QObject* root, const char* name) {
    T* w = root->findChild<T*>(QString::fromLatin1(name));
    if (!w) qWarning("no %s", name);
    return w;
}

// Selecting everything first makes the keys replace the old text. No Return is sent: it is for
// fields whose rules must react while the user is still typing, such as the folder that enables
// the Add button.
void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Like type(), but ends with Return, for the watermark editor's number fields, whose value is
// parsed and clamped once the entry is complete.
void commit(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Press, eight equal moves and a release, so the widget sees the drag in stages: 40 pixels arrive
// as steps of 5. Press and release are rounded to whole pixels while the moves keep their
// fractions, which is why callers compare with a tolerance.
void drag(QWidget* w, QPointF from, QPointF to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from.toPoint());
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        const QPointF at = from + (to - from) * (double(i) / steps);
        // A move has no button of its own, hence NoButton, but must report the left one as held;
        // otherwise the widget would take it for plain hovering.
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, to.toPoint());
}

// Sends the enter event before the drop, as a real drag does, both at the widget's centre. The
// URLs keep the order of the files, which matters where two are dropped and the first must win.
// sendEvent() returns only after delivery, so the mime data can live on the stack.
void drop(QWidget* w, const QStringList& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &dropped);
}

// Every control can be found and is announced by its visible label.
void expectNamedControls(QWidget* root) {
    // A failed QVERIFY2 in here returns from this helper only: the test is marked as failed, but
    // the caller carries on with its next line.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w);
        // isVisibleTo() asks whether the control would show if root did, so hidden form parts are
        // skipped without root having to be on screen. Names beginning with "qt_" belong to Qt's
        // own inner widgets, which the application doesn't name.
        if (!control || !w->isVisibleTo(root) || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        QVERIFY2(!w->objectName().isEmpty(), w->metaObject()->className());
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        // A button with text must be announced by exactly that text; one with only an icon passes
        // with any name that isn't empty.
        if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty())
            QVERIFY2(b->accessibleName() == b->text(), qPrintable(b->objectName()));
    }
}

} // namespace

// Drives the real sheet, view and controller through clicks, keys and drags, then checks the draft
// and the stored actions. Home folder and sample files are made once for the run; store
// connection, printer and chooser are renewed for each test. Only the file panel, the account list
// and the opening of the e-mail settings are replaced, through the services and the chooser handed
// to the sheet.
class ActionsEditorTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;
    std::unique_ptr<ModelContainer> container_;
    PrinterSettings* printer_ = nullptr;
    // Shared with the sheet, so a test can change the answer while the editor is open.
    std::shared_ptr<FakeChooser> chooser_;
    // Handed out as a copy by the loadAccounts service; the picker test fills it before it opens
    // the editor.
    std::vector<model::EmailAccount> accounts_;
    int settingsOpened_ = 0;
    QString letterPDF_, samplePDF_, stampPNG_;

    // The sheet deletes itself on closing, so tests end with close() and must not touch the
    // pointer afterwards. open() returns at once, and the short wait lets the sheet be laid out
    // and shown before a test clicks in it.
    ActionsEditorSheet* openEditor() {
        ActionsEditorController::Services services;
        services.loadAccounts = [this] { return accounts_; };
        services.openEmailSettings = [this] { ++settingsOpened_; };
        auto* sheet = new ActionsEditorSheet(container_->mainContext(), *printer_, services, chooser_);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->resize(640, 760);
        sheet->open();
        QTest::qWait(20);
        return sheet;
    }
    // The editor with a new action of `type` in its form, and the form's
    // editor sheet (`editorButton`) opened.
    ActionsEditorSheet* openEditorSheetOfNew(ActionType type, const char* editorButton) {
        // The action is started in the "before" card. The events are processed between the clicks
        // so that the form is there before its tile and its editor button are looked up.
        auto* sheet = openEditor();
        sheet->view()->addButton(true)->click();
        QCoreApplication::processEvents();
        form(sheet)->typeTile(type)->click();
        named<QPushButton>(sheet, editorButton)->click();
        return sheet;
    }
    // Lets pending events run first, so the view has caught up with the last click. Returns null
    // when no form is open; ask again after a step that may close or replace the form instead of
    // keeping the pointer.
    static ActionFormView* form(ActionsEditorSheet* s) {
        QCoreApplication::processEvents();
        return s->view()->form();
    }
    // Null while the action is being edited, because the form then stands in place of its row.
    static QWidget* rowOf(ActionsEditorSheet* s, PrintAction* a) {
        QCoreApplication::processEvents();
        return s->view()->row(a);
    }
    // Saves at once, so the editor opens on a context without changes. The order is the count of
    // all the printer's actions, taken before this one is appended: three calls give 0, 1 and 2
    // whatever their timings, which keeps each card in the order of the calls, perhaps with gaps.
    PrintAction* stored(const char* name, const char* type, const char* timing, ActionParameters p = {}) {
        auto* a = new PrintAction;
        a->setName(name);
        a->setType(type);
        a->setTiming(timing);
        a->setParameters(p);
        a->setOrder(printer_->actions().size());
        printer_->setActions(printer_->actions() + QList<PrintAction*>{a});
        (void)container_->mainContext().save();
        return a;
    }
    QString path(const char* name) const { return home_->qpath() + u'/' + QLatin1String(name); }

private Q_SLOTS:
    void initTestCase() {
        // One home for the run: the shared configuration store keeps the first.
        home_ = std::make_unique<test::AppTestHome>();
        // Draws a blue bar across the top, an orange block at the lower left and grey lines on the
        // right, so that a moved region is easy to spot in the screenshots. The shapes follow the
        // page size. On letter the lines start at x = 326 and are 250 wide, ending at 576, 36
        // points from the edge like the bar.
        auto page = [](double w, double h) {
            return pdf::fixtures::makePDF({pdf::fixtures::PageSpec{w, h, [w, h](cairo_t* cr, int) {
                cairo_set_source_rgb(cr, 0.15, 0.35, 0.75);
                cairo_rectangle(cr, 36, 36, w - 72, 90);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0.9, 0.5, 0.1);
                cairo_rectangle(cr, 36, h / 2, w / 2 - 36, h / 3);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
                for (int i = 0; i < 8; ++i) cairo_rectangle(cr, w / 2 + 20, 150 + i * 30, w / 2 - 56, 10);
                cairo_fill(cr);
            }}});
        };
        letterPDF_ = path("letter.pdf");
        // The upper-case extension checks that a page is recognised in any case. A4 and letter
        // differ in size, so the page size alone tells a test which of two dropped files was
        // loaded.
        samplePDF_ = path("a4.PDF");
        QVERIFY(files::atomicWrite(letterPDF_.toStdString(), page(612, 792)));
        QVERIFY(files::atomicWrite(samplePDF_.toStdString(), page(595, 842)));
        // Twice as wide as high: the aspect checks count on this 2:1, as where a width of 144 goes
        // with a height of 72. The white middle leaves a red frame 20 pixels wide.
        QImage stamp(200, 100, QImage::Format_ARGB32);
        stamp.fill(QColor(220, 30, 60, 255));
        for (int y = 20; y < 80; ++y)
            for (int x = 20; x < 180; ++x) stamp.setPixelColor(x, y, QColor(255, 255, 255));
        stampPNG_ = path("stamp.png");
        QVERIFY(stamp.save(stampPNG_));
    }
    void init() {
        // Each test opens the same store file, so printers and actions of earlier tests are still
        // in it. The new UUID below gives this test a printer without actions.
        container_ = openModelContainer(home_->path() / "utility.store");
        printer_ = new PrinterSettings;
        printer_->setId(QUuid::createUuid().toString());
        printer_->setName(QStringLiteral("Shop"));
        QVERIFY(container_->mainContext().insert(printer_));
        QVERIFY(container_->mainContext().save());
        // A new chooser starts with no requests and an empty answer, which means cancel until a
        // test sets a path.
        chooser_ = std::make_shared<FakeChooser>();
        accounts_.clear();
        settingsOpened_ = 0;
    }
    // The container must be closed here, since the next init() opens the same file again.
    void cleanup() { container_.reset(); }
    // Runs after the last cleanup(), so the store is closed before its home goes away.
    void cleanupTestCase() { home_.reset(); }

    void emptyPrinterShowsBothEmptyTextsAndAddingOpensTheFormInItsCard() {
        auto* sheet = openEditor();
        QVERIFY(named<QLabel>(sheet, "noBeforeActionsLabel"));
        QVERIFY(named<QLabel>(sheet, "noAfterActionsLabel"));
        QVERIFY(sheet->view()->addButton(true) && sheet->view()->addButton(false));
        test::saveScreenshot(sheet, QStringLiteral("actions-editor-empty"));

        sheet->view()->addButton(true)->click();
        QVERIFY(form(sheet));
        // Both cards use the same form, so its place is checked by its ancestor: the "before" card
        // here, the other one at the end of the test.
        QVERIFY(sheet->view()->card(true)->isAncestorOf(form(sheet)));
        QVERIFY(!sheet->findChild<QLabel*>(QStringLiteral("noBeforeActionsLabel")));
        QVERIFY(named<QLabel>(sheet, "noAfterActionsLabel"));
        QCOMPARE(sheet->controller()->draft().timing, QStringLiteral("before"));
        // A new Save to Folder form: Single PDF, nothing to add until a folder.
        QVERIFY(form(sheet)->typeTile(ActionType::saveToFolder)->selected());
        QVERIFY(named<TileChoice>(sheet, "singlePDFTile")->selected());
        QVERIFY(!form(sheet)->primaryButton()->isEnabled());
        // Three spaces are enough to enable the button: the rule asks for text in the field, not
        // for a folder that exists.
        type(named<QLineEdit>(sheet, "folderField"), QStringLiteral("   "));
        QVERIFY(form(sheet)->primaryButton()->isEnabled());
        type(named<QLineEdit>(sheet, "folderField"), QStringLiteral("/srv/labels"));
        named<TileChoice>(sheet, "perPagePDFTile")->click();
        QCOMPARE(form(sheet)->primaryButton()->text(), QStringLiteral("Add Action"));
        form(sheet)->primaryButton()->click();
        QVERIFY(!form(sheet));
        QCOMPARE(printer_->actions().size(), 1);
        PrintAction* a = printer_->actions().first();
        // No name was typed, so the action is stored under its type's title.
        QCOMPARE(a->name(), QStringLiteral("Save to Folder"));
        QCOMPARE(a->timing(), QStringLiteral("before"));
        QCOMPARE(a->parameters().value("mode"), QStringLiteral("perPage"));
        QVERIFY(rowOf(sheet, a));
        // Adding an action saves it too; nothing is left pending for the sheet to save on closing.
        QVERIFY(!container_->mainContext().hasChanges());

        // Add in the other card while a form is open moves the form there, empty.
        sheet->view()->addButton(true)->click();
        QCoreApplication::processEvents();
        type(form(sheet)->nameField(), QStringLiteral("Draft"));
        sheet->view()->addButton(false)->click();
        QVERIFY(sheet->view()->card(false)->isAncestorOf(form(sheet)));
        QCOMPARE(form(sheet)->nameField()->text(), QString());
        sheet->close();
    }

    void rowsMoveEditAndDeleteWithDividersBetween() {
        PrintAction* a = stored("Alpha", "runScript", "after", {{"script", "/bin/a"}});
        // A timing other than "before" puts the action in the second card, so "later" sits there
        // beside "after".
        PrintAction* b = stored("Beta", "customCommand", "later", {{"command", "X\nY"}});
        auto* sheet = openEditor();
        QWidget* rowA = rowOf(sheet, a);
        QWidget* rowB = rowOf(sheet, b);
        QVERIFY(rowA && rowB);
        QCOMPARE(rowA->findChild<QLabel*>("actionSummary")->text(), QStringLiteral("Run /bin/a"));
        // The line break in the command shows as a space, which keeps the summary on one line.
        QCOMPARE(rowB->findChild<QLabel*>("actionSummary")->text(), QStringLiteral("Send: X Y"));
        // The first row can't go up and the last can't go down, so the buttons at the ends of the
        // list are disabled.
        QVERIFY(!rowA->findChild<QToolButton*>("moveUpButton")->isEnabled());
        QVERIFY(!rowB->findChild<QToolButton*>("moveDownButton")->isEnabled());
        // Dividers stand only between rows: two rows have one.
        QCOMPARE(sheet->view()->card(false)->findChildren<QFrame*>("actionDivider").size(), 1);
        // Beta moves above Alpha and the pair is renumbered, from Alpha 0 and Beta 1 to the
        // reverse.
        rowB->findChild<QToolButton*>("moveUpButton")->click();
        QCoreApplication::processEvents();
        QCOMPARE(b->order(), 0);
        QCOMPARE(a->order(), 1);

        // Edit: the form replaces the row; Cancel leaves the action as stored.
        rowOf(sheet, a)->findChild<QToolButton*>("editButton")->click();
        QCoreApplication::processEvents();
        QVERIFY(!rowOf(sheet, a));
        QCOMPARE(form(sheet)->primaryButton()->text(), QStringLiteral("Save Changes"));
        QCOMPARE(named<QLineEdit>(sheet, "scriptField")->text(), QStringLiteral("/bin/a"));
        // Typing changes only the draft. The stored script must still be "/bin/a" after Cancel.
        type(named<QLineEdit>(sheet, "scriptField"), QStringLiteral("/bin/changed"));
        form(sheet)->cancelButton()->click();
        QCOMPARE(a->parameters().value("script"), QStringLiteral("/bin/a"));
        QVERIFY(rowOf(sheet, a));

        // Delete the edited action: the form closes first.
        rowOf(sheet, a)->findChild<QToolButton*>("editButton")->click();
        QCoreApplication::processEvents();
        // Beta is deleted while Alpha is in the form, so the form stays open and only Cancel
        // closes it.
        rowOf(sheet, b)->findChild<QToolButton*>("deleteButton")->click();
        QCoreApplication::processEvents();
        QCOMPARE(printer_->actions().size(), 1);
        QVERIFY(form(sheet));
        sheet->view()->form()->cancelButton()->click();
        sheet->close();
    }

    void everyTypeHasItsFieldsAndItsSaveRule() {
        auto* sheet = openEditor();
        sheet->view()->addButton(false)->click();
        QCoreApplication::processEvents();
        // The form and its button are fetched once for the whole loop: choosing a type swaps the
        // fields inside the same form. Fields of one type are looked up again by name in each
        // case.
        ActionFormView* f = form(sheet);
        QPushButton* primary = f->primaryButton();
        // A new action is never offered the other system's Shortcuts.
        QVERIFY(f->typeTile(ActionType::runShortcut)->isHidden());
        for (ActionType t : allActionTypes()) {
            if (t == ActionType::runShortcut) continue;
            QVERIFY(!f->typeTile(t)->isHidden());
            f->typeTile(t)->click();
            // The empty name field shows the title that the action will get if no name is typed.
            QCOMPARE(f->nameField()->placeholderText(), actionTypeTitle(t));
            QCoreApplication::processEvents();
            switch (t) {
            case ActionType::saveToFolder: {
                QVERIFY(named<QLineEdit>(sheet, "folderField"));
                // The chooser has no answer here, so this only checks that a folder is asked for,
                // not a file; the script button below asks for a file.
                named<QPushButton>(sheet, "folderChooseButton")->click();
                QVERIFY(chooser_->lastFolder);
                break;
            }
            case ActionType::email: {
                QVERIFY(!primary->isEnabled());
                // As with the folder, a single space counts as a recipient for the enabling rule.
                type(named<QLineEdit>(sheet, "recipientField"), QStringLiteral(" "));
                QVERIFY(primary->isEnabled());
                // Each click adds the token to the body, so two clicks give it twice and the first
                // isn't replaced.
                named<QPushButton>(sheet, "tokenButton_date")->click();
                named<QPushButton>(sheet, "tokenButton_date")->click();
                QCOMPARE(sheet->controller()->draft().emailBody, QStringLiteral("{date}{date}"));
                QVERIFY(named<QLabel>(sheet, "mailAppNote"));
                // Going to the e-mail settings must not cost the user the draft, hence the second
                // look at the body.
                named<QPushButton>(sheet, "openEmailSettingsButton")->click();
                QCOMPARE(settingsOpened_, 1);
                QCOMPARE(sheet->controller()->draft().emailBody, QStringLiteral("{date}{date}"));
                break;
            }
            case ActionType::runScript:
                QVERIFY(!primary->isEnabled());
                named<QPushButton>(sheet, "scriptChooseButton")->click();
                QVERIFY(!chooser_->lastFolder);
                type(named<QLineEdit>(sheet, "scriptField"), QStringLiteral("/usr/local/bin/stamp"));
                QVERIFY(primary->isEnabled());
                break;
            case ActionType::runShortcut: break;
            case ActionType::watermark:
                QCOMPARE(named<QLabel>(sheet, "watermarkStatus")->text(), QStringLiteral("No watermark image yet"));
                QCOMPARE(named<QPushButton>(sheet, "watermarkEditorButton")->text(), QStringLiteral("Configure Watermark…"));
                QVERIFY(!primary->isEnabled());
                break;
            case ActionType::pdfRegion:
                QCOMPARE(named<QLabel>(sheet, "regionStatus")->text(), QStringLiteral("No regions yet"));
                // The region goes straight into the draft through the controller, past the region
                // editor. The status label counts it, but the default region has no size and so
                // the action can't be saved yet.
                sheet->controller()->edit([](ActionDraft& d) { d.rgnRegions.push_back(model::MoveRegion()); });
                QCOMPARE(named<QLabel>(sheet, "regionStatus")->text(), QStringLiteral("Move 1 region"));
                QCOMPARE(named<QPushButton>(sheet, "regionEditorButton")->text(), QStringLiteral("Edit Regions…"));
                QVERIFY(!primary->isEnabled()); // a region of no size
                break;
            case ActionType::customCommand:
                // The buttons insert the escapes as typed text, a backslash with "e" and a
                // backslash with "x00", and not the control bytes themselves. The draft and the
                // editor have to agree on that text.
                named<QPushButton>(sheet, "escapeButton_ESC")->click();
                named<QPushButton>(sheet, "escapeButton_HEX")->click();
                QCOMPARE(sheet->controller()->draft().cmdText, QStringLiteral("\\e\\x00"));
                QCOMPARE(named<QPlainTextEdit>(sheet, "commandEditor")->toPlainText(), QStringLiteral("\\e\\x00"));
                QVERIFY(primary->isEnabled());
                break;
            }
            expectNamedControls(sheet);
            // Without this wait the screenshot could catch the tiles halfway through their change
            // of colour.
            QTest::qWait(200); // the tiles' selection blend
            test::saveScreenshot(sheet, QStringLiteral("actions-form-") + rawValue(t));
        }
        // The name typed once survives the type changes.
        type(f->nameField(), QStringLiteral("Kept"));
        f->typeTile(ActionType::email)->click();
        QCOMPARE(f->nameField()->text(), QStringLiteral("Kept"));
        sheet->close();
    }

    void sendFromAndShortcutPickersFollowTheirRules() {
        model::EmailAccount office;
        office.name = "Office";
        office.fromAddress = "office@example.com";
        // With a blank name, the picker has to fall back on the account's address.
        model::EmailAccount blank;
        blank.name = "   ";
        blank.fromAddress = "desk@example.com";
        accounts_ = {office, blank};
        PrintAction* a = stored("Mail", "email", "after", {{"recipient", "x@example.com"}, {"account", "gone"}});
        auto* sheet = openEditor();
        rowOf(sheet, a)->findChild<QToolButton*>("editButton")->click();
        QCoreApplication::processEvents();
        auto* popup = named<StretchPopup>(sheet, "sendFromPopup");
        // The sendmail entry comes first, then the accounts in their stored order. The stored id
        // "gone" matches neither account, so the first entry is shown as selected.
        QCOMPARE(popup->options(), (QStringList{"sendmail on this computer", "Office", "desk@example.com"}));
        QCOMPARE(popup->selection(), QStringLiteral("sendmail on this computer"));
        // The note appears when no account is set up, as in the test of all types; with two
        // accounts it must be absent.
        QVERIFY(!sheet->findChild<QLabel*>(QStringLiteral("mailAppNote")));
        // An unknown id is kept when saved untouched.
        form(sheet)->primaryButton()->click();
        QCOMPARE(a->parameters().value("account"), QStringLiteral("gone"));
        rowOf(sheet, a)->findChild<QToolButton*>("editButton")->click();
        QCoreApplication::processEvents();
        popup = named<StretchPopup>(sheet, "sendFromPopup");
        // Changing the index in code isn't a user's choice, so activated() is emitted by hand.
        // Index 2 is the account without a name, and the draft must take its id, not the address
        // shown.
        popup->setCurrentIndex(2);
        Q_EMIT popup->activated(2);
        QCOMPARE(sheet->controller()->draft().emailAccountID, QString::fromStdString(blank.id));
        // Choosing sendmail is stored as an empty account id.
        sheet->controller()->chooseSendFrom(QStringLiteral("sendmail on this computer"));
        QCOMPARE(sheet->controller()->draft().emailAccountID, QString());

        sheet->close();
    }

    // An action another system stored with its Shortcuts loads, shows its
    // shortcut and that it cannot run here, in its row and its form, and is
    // saved as it was.
    void aStoredShortcutActionShowsAsNotAvailableAndIsSavedUnchanged() {
        // The form has no field for "extra". It is here to show that saving keeps parameters the
        // editor doesn't know.
        const ActionParameters original{{"shortcut", "Ship it"}, {"extra", "kept"}};
        PrintAction* a = stored("Ship", "runShortcut", "after", original);
        auto* sheet = openEditor();
        // Its row in the list says so too, not that it runs.
        QCOMPARE(rowOf(sheet, a)->findChild<QLabel*>(QStringLiteral("actionSummary"))->text(),
                 QStringLiteral("Shortcut Ship it, not available on this system"));
        test::saveScreenshot(sheet, QStringLiteral("actions-list-runShortcut-stored"));
        rowOf(sheet, a)->findChild<QToolButton*>("editButton")->click();
        QCoreApplication::processEvents();
        ActionFormView* f = form(sheet);
        // The tile that a new action never shows is visible here because the loaded action already
        // has this type.
        QVERIFY(!f->typeTile(ActionType::runShortcut)->isHidden());
        QCOMPARE(named<QLabel>(sheet, "shortcutName")->text(), QStringLiteral("Ship it"));
        QVERIFY(named<QLabel>(sheet, "shortcutUnavailableNote")->text().startsWith(
            QStringLiteral("Shortcuts aren't available on this system.")));
        QVERIFY(f->primaryButton()->isEnabled());
        test::saveScreenshot(sheet, QStringLiteral("actions-form-runShortcut-stored"));
        // Saved without a single edit: type, name, timing and the whole parameter map have to come
        // out as they went in.
        f->primaryButton()->click();
        QCoreApplication::processEvents();
        QCOMPARE(a->type(), QStringLiteral("runShortcut"));
        QCOMPARE(a->parameters().value("shortcut"), QStringLiteral("Ship it"));
        QCOMPARE(a->parameters(), original); // what this system does not read, too
        QCOMPARE(a->name(), QStringLiteral("Ship"));
        QCOMPARE(a->timing(), QStringLiteral("after"));
        // Choosing another type hides the Shortcut tile again for good.
        rowOf(sheet, a)->findChild<QToolButton*>("editButton")->click();
        QCoreApplication::processEvents();
        f = form(sheet);
        f->typeTile(ActionType::runScript)->click();
        QCoreApplication::processEvents();
        QVERIFY(f->typeTile(ActionType::runShortcut)->isHidden());
        // The type was changed in the draft only, so Cancel must leave the stored action a
        // Shortcut with both parameters.
        f->cancelButton()->click();
        QCOMPARE(a->type(), QStringLiteral("runShortcut"));
        QCOMPARE(a->parameters(), original);
        sheet->close();
    }

    void cancelAfterWatermarkEditsLeavesTheStoredActionAsItWas() {
        const ActionParameters original{{"image", "old.png"}, {"x", "20.0"}, {"y", "20.0"}, {"w", "144.0"},
                                        {"h", "72.0"}, {"opacity", "1.0"}, {"aspect", "1"}, {"rotation", "0"},
                                        {"pageW", "0.0"}, {"pageH", "0.0"}};
        PrintAction* a = stored("Stamp", "watermark", "before", original);
        auto* sheet = openEditor();
        rowOf(sheet, a)->findChild<QToolButton*>("editButton")->click();
        QCoreApplication::processEvents();
        // The draft already has an image name, so the button says "Edit"; without one it says
        // "Configure".
        QCOMPARE(named<QPushButton>(sheet, "watermarkEditorButton")->text(), QStringLiteral("Edit Watermark…"));
        named<QPushButton>(sheet, "watermarkEditorButton")->click();
        QVERIFY(sheet->watermarkEditor());
        sheet->watermarkEditor()->rotateButton()->click();
        commit(sheet->watermarkEditor()->field("xField"), QStringLiteral("50"));
        // Confirms that the edits did reach the draft. Otherwise the comparison at the end would
        // pass even if the editor had changed nothing.
        QCOMPARE(sheet->controller()->draft().wmRotation, 90);
        // Done closes the watermark editor and keeps its changes in the draft. They would reach
        // the stored action only with the form's primary button, and the form is cancelled
        // instead.
        named<QPushButton>(sheet->watermarkEditor(), "watermarkDoneButton")->click();
        form(sheet)->cancelButton()->click();
        QCOMPARE(a->parameters(), original);
        sheet->close();
    }

    void watermarkEditorPlacesDragsAndClamps() {
        auto* sheet = openEditorSheetOfNew(ActionType::watermark, "watermarkEditorButton");
        WatermarkEditorSheet* wm = sheet->watermarkEditor();
        QVERIFY(wm);
        QTest::qWait(20);
        // No page: a click on the canvas asks for one (the user cancels).
        QTest::mouseClick(wm->canvas(), Qt::LeftButton, {}, QPoint(100, 100));
        // The click was passed to the chooser although the answer is empty; the image and page
        // steps below start from this state.
        QCOMPARE(chooser_->requests, 1);
        QCOMPARE(chooser_->lastSuffixes, (QStringList{"pdf", "png", "jpg", "jpeg", "tiff"}));
        test::saveScreenshot(wm, QStringLiteral("watermark-editor-empty"));

        // The image, copied into the watermarks folder under a UUID name.
        chooser_->answer = stampPNG_;
        wm->imageButton()->click();
        const QString name = sheet->controller()->draft().wmImage;
        QVERIFY(name.endsWith(QStringLiteral(".png")));
        // A UUID without braces has 36 characters and ".png" adds 4.
        QCOMPARE(name.size(), 36 + 4);
        QVERIFY(QFile::exists(QString::fromStdString((watermarkFolder() / name.toStdString()).string())));
        // Locked: the height follows the width at the image's 2:1.
        QCOMPARE(sheet->controller()->draft().wmRect, QRectF(20, 20, 144, 72));

        // A letter page keeps a rectangle of at least 1 × 1 point.
        wm->loadPreviewPage(letterPDF_);
        QCOMPARE(sheet->controller()->draft().wmPageW, 612.0);
        QCOMPARE(sheet->controller()->draft().wmRect, QRectF(20, 20, 144, 72));
        QVERIFY(!wm->pageImage().isNull());

        // Fields: 25.4 mm wide locked gives 72 × 36; opacity clamps.
        commit(wm->field("widthField"), QStringLiteral("25.4"));
        QCOMPARE(sheet->controller()->draft().wmRect.size(), QSizeF(72, 36));
        QCOMPARE(wm->field("heightField")->text(), QLocale().toString(12.7, 'f', 1));
        QVERIFY(!wm->field("heightField")->isEnabled());
        // Typed as a percentage and kept as a fraction between 0.05 and 1: 150 becomes 1.0, 2
        // becomes 0.05 and 35 becomes 0.35.
        for (auto [typed, opacity] : {std::pair{"150", 1.0}, {"2", 0.05}, {"35", 0.35}}) {
            commit(wm->field("opacityField"), QString::fromLatin1(typed));
            QCOMPARE(sheet->controller()->draft().wmOpacity, opacity);
        }
        // Text that isn't a number leaves the last opacity in place.
        commit(wm->field("opacityField"), QStringLiteral("abc"));
        QCOMPARE(sheet->controller()->draft().wmOpacity, 0.35);
        // Each click turns the picture by 90 degrees, and the fourth comes back to 0 instead of
        // 360.
        for (qint64 r : {90, 180, 270, 0}) {
            wm->rotateButton()->click();
            QCOMPARE(sheet->controller()->draft().wmRotation, r);
        }
        commit(wm->field("opacityField"), QStringLiteral("80"));
        commit(wm->field("widthField"), QStringLiteral("80"));

        // Drags on the canvas: the move is free, the resize keeps the aspect.
        const QRectF before = sheet->controller()->draft().wmRect;
        // Canvas pixels per page point. A drag is given in pixels, so 40 pixels should move the
        // rectangle by 40 / s points.
        const double s = wm->canvas()->pageScale();
        const QRectF frame = wm->canvas()->watermarkFrame();
        drag(wm->canvas(), frame.center(), frame.center() + QPointF(40, 30));
        QRectF moved = sheet->controller()->draft().wmRect;
        // The pointer moves in whole pixels.
        QVERIFY(std::abs(moved.x() - (before.x() + 40 / s)) < 1.5 / s);
        QVERIFY(std::abs(moved.y() - (before.y() + 30 / s)) < 1.5 / s);
        QCOMPARE(moved.size(), before.size());
        const QRectF handle = wm->canvas()->handleFrame();
        // Pulled far past the left edge, the width stops at its minimum of 10 points. With the
        // lock on, the height is half of it, 5, so the minimum doesn't hold for the height here.
        drag(wm->canvas(), handle.center(), handle.center() + QPointF(-2000, 0));
        QCOMPARE(sheet->controller()->draft().wmRect.size(), QSizeF(10, 5));
        wm->aspectRow()->toggle()->click();
        QVERIFY(!sheet->controller()->draft().wmAspect);
        // The handle moved with the last resize, so its frame is asked for again. With the lock
        // off both sides are free and each stops at 10.
        drag(wm->canvas(), wm->canvas()->handleFrame().center(), wm->canvas()->handleFrame().center() + QPointF(-500, -500));
        QCOMPARE(sheet->controller()->draft().wmRect.size(), QSizeF(10, 10));
        wm->aspectRow()->toggle()->click();
        commit(wm->field("widthField"), QStringLiteral("90"));
        commit(wm->field("xField"), QStringLiteral("60"));
        commit(wm->field("yField"), QStringLiteral("90"));

        // Zoom clamps at 0.25 and 6.
        for (int i = 0; i < 5; ++i) wm->zoomBar()->zoomOutButton()->click();
        QCOMPARE(wm->zoom(), 0.25);
        for (int i = 0; i < 30; ++i) wm->zoomBar()->zoomInButton()->click();
        QCOMPARE(wm->zoom(), 6.0);
        wm->zoomBar()->fitButton()->click();
        QCOMPARE(wm->zoom(), 1.0);
        QTest::qWait(20);
        expectNamedControls(wm);
        test::saveScreenshot(wm, QStringLiteral("watermark-editor"));

        // A dropped page replaces it; a height of 0 (lock off) with a 2:1
        // picture on letter gives the centred default.
        wm->aspectRow()->toggle()->click();
        // A zero height makes the rectangle smaller than 1 × 1 point, so the next page load may
        // not keep it and has to place a new one.
        commit(wm->field("heightField"), QStringLiteral("0"));
        // Two files are dropped and the first one, letter, is loaded.
        drop(wm->canvas(), {letterPDF_, samplePDF_});
        const QRectF placed = sheet->controller()->draft().wmRect;
        // The default is 30 % of the page width: 0.3 × 612 = 183.6, with half of that, 91.8, as
        // the height. Centring gives x = (612 − 183.6) / 2 = 214.2 and y = (792 − 91.8) / 2 =
        // 350.1.
        QVERIFY(std::abs(placed.x() - 214.2) < 1e-9 && std::abs(placed.y() - 350.1) < 1e-9);
        QVERIFY(std::abs(placed.width() - 183.6) < 1e-9 && std::abs(placed.height() - 91.8) < 1e-9);
        named<QPushButton>(wm, "watermarkDoneButton")->click();
        QVERIFY(form(sheet)->primaryButton()->isEnabled());
        form(sheet)->primaryButton()->click();
        // Parameters are stored as text, in points and with a decimal point.
        QCOMPARE(printer_->actions().first()->parameters().value("w"), QStringLiteral("183.6"));
        sheet->close();
    }

    void regionEditorAddsRemovesDrawsAndNeverRendersDuringADrag() {
        auto* sheet = openEditorSheetOfNew(ActionType::pdfRegion, "regionEditorButton");
        RegionEditorSheet* rg = sheet->regionEditor();
        QVERIFY(rg);
        QTest::qWait(20);
        QVERIFY(named<QLabel>(rg, "noRegionsLabel")->isVisible());
        QVERIFY(!rg->removeButton()->isEnabled());
        test::saveScreenshot(rg, QStringLiteral("region-editor-empty"));

        // Load by the empty canvas's click, by the button, by a drop.
        chooser_->answer = QString();
        // Cancelled, since the answer is empty: the request is counted and no page is loaded.
        QTest::mouseClick(rg->canvas(), Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(chooser_->requests, 1);
        chooser_->answer = letterPDF_;
        rg->loadButton()->click();
        QCOMPARE(rg->pageSize(), QSizeF(612, 792));
        // A file that is no page leaves the loaded one in place.
        drop(rg->canvas(), {path("nothing.txt")});
        QCOMPARE(rg->pageSize(), QSizeF(612, 792));
        // The A4 page comes first this time, so its size shows that the first file is taken, not
        // the last.
        drop(rg->canvas(), {samplePDF_, letterPDF_});
        QCOMPARE(rg->pageSize(), QSizeF(595, 842));

        rg->addButton()->click();
        rg->addButton()->click();
        // Refers into the draft and serves only the two checks below. After more regions are added
        // or removed the list is read from the controller again.
        auto& regions = sheet->controller()->draft().rgnRegions;
        QCOMPARE(regions.size(), std::size_t(2));
        QCOMPARE(regions[1].name, std::string("Region 2"));
        // A region is selected as soon as it is added, so the second one, index 1, is the current
        // one.
        QCOMPARE(rg->selected(), std::optional<std::size_t>(1));
        rg->regionRows().first()->click();
        QCOMPARE(rg->selected(), std::optional<std::size_t>(0));
        // Removes the selected region, the first, and leaves "Region 2" at the front.
        rg->removeButton()->click();
        QCOMPARE(sheet->controller()->draft().rgnRegions.front().name, std::string("Region 2"));
        // The new region's name counts the list but is never one it holds.
        rg->addButton()->click();
        // One region is in the list, so counting alone would give "Region 2" again; that name is
        // taken and the next free one is used.
        QCOMPARE(sheet->controller()->draft().rgnRegions.back().name, std::string("Region 3"));
        QCOMPARE(rg->regionRows().back()->text(), QStringLiteral("Region 3"));
        rg->regionRows().first()->click();

        // A source drag on the page: clamped fractions, destination on it.
        const QRectF page = rg->canvas()->pageRect();
        // Taken before the two drags and compared after them: drawing the backdrop again for each
        // pointer move would make dragging slow.
        const int renders = rg->backdropRenders();
        // From 10 % to 40 % across and from 10 % to 30 % down, so the source should be 0.3 wide
        // and 0.2 high. The tolerance of 0.01 covers the rounding to pixels.
        drag(rg->canvas(), page.topLeft() + QPointF(page.width() * 0.1, page.height() * 0.1),
             page.topLeft() + QPointF(page.width() * 0.4, page.height() * 0.3));
        model::MoveRegion r = sheet->controller()->draft().rgnRegions[0];
        QVERIFY(std::abs(r.srcX - 0.1) < 0.01 && std::abs(r.srcW - 0.3) < 0.01 && std::abs(r.srcH - 0.2) < 0.01);
        // The new source puts its destination on the same spot, which is why the box can be picked
        // up there next.
        QVERIFY(std::abs(r.dstX - r.srcX) < 0.01);
        // Then its destination, pulled far right, stops at the edge.
        const QRectF box = rg->canvas()->destinationBox();
        drag(rg->canvas(), box.center(), box.center() + QPointF(page.width() * 2, page.height() * 0.4));
        r = sheet->controller()->draft().rgnRegions[0];
        // The destination may go no further than 1 − srcW, about 0.7, so that the whole region
        // stays on the page. Downwards 0.1 + 0.4 = 0.5 leaves room for a height of 0.2, so nothing
        // is clamped.
        QVERIFY(std::abs(r.dstX - (1 - r.srcW)) < 1e-9);
        QVERIFY(std::abs(r.dstY - (0.1 + 0.4)) < 0.01);
        QCOMPARE(rg->backdropRenders(), renders);
        QTest::qWait(20);
        expectNamedControls(rg);
        test::saveScreenshot(rg, QStringLiteral("region-editor"));

        // Selecting the second region shows the first's move in the backdrop.
        rg->regionRows()[1]->click();
        // A change of selection needs exactly one new backdrop.
        QCOMPARE(rg->backdropRenders(), renders + 1);
        named<QPushButton>(rg, "regionDoneButton")->click();
        QVERIFY(form(sheet)->primaryButton()->isEnabled());
        form(sheet)->primaryButton()->click();
        QCOMPARE(printer_->actions().first()->type(), QStringLiteral("pdfRegion"));
        sheet->close();
    }

    // A region's name comes from the stored action: on its row's button an
    // "&" would make the next letter an Alt shortcut that selects it. The row
    // registers none, and is announced with the name as it stands (one line,
    // its direction isolated).
    void regionNamesMakeNoShortcuts() {
        auto* sheet = openEditorSheetOfNew(ActionType::pdfRegion, "regionEditorButton");
        RegionEditorSheet* rg = sheet->regionEditor();
        QVERIFY(rg);
        // Each pair holds the name put in the draft and the name to be announced. The last has a
        // line break and a right-to-left override, which could otherwise upset the text around it,
        // so it is expected in the form shownName() gives.
        const std::vector<std::pair<QString, QString>> names{
            {QStringLiteral("Top &Left"), QStringLiteral("Top &Left")},
            {QStringLiteral("Back && Front"), QStringLiteral("Back && Front")},
            {QStringLiteral("&"), QStringLiteral("&")},
            {QString::fromUtf8("Line\nbreak \u202Eevil&x"), shownName(QString::fromUtf8("Line\nbreak \u202Eevil&x"))},
        };
        for (std::size_t i = 0; i < names.size(); ++i) rg->addButton()->click();
        // The names are set on the draft itself, as if they had come from a stored action.
        sheet->controller()->edit([&](ActionDraft& d) {
            for (std::size_t i = 0; i < names.size(); ++i) d.rgnRegions[i].name = names[i].first.toStdString();
        });
        rg->select(std::size_t(0)); // the rows follow the draft
        const QList<QPushButton*> rows = rg->regionRows();
        QCOMPARE(rows.size(), qsizetype(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i) {
            QPushButton* row = rows[qsizetype(i)];
            // In button text an "&" before a letter gives Alt with that letter, so "Top &Left"
            // unchanged would give Alt+L; a doubled one is shown as a plain "&" and gives none.
            QVERIFY2(QKeySequence::mnemonic(row->text()).isEmpty(), qPrintable(row->text()));
            QCOMPARE(row->accessibleName(), names[i].second);
        }
        QTest::qWait(20);
        test::saveScreenshot(rg, QStringLiteral("region-editor-names"));
        sheet->close();
    }

    void thePreviewShowsTheBeforeActionsOnTheSamplePage() {
        chooser_->answer = stampPNG_;
        // Copies the picture into the watermark folder and returns its new name there. The action
        // must use that name, since the preview looks images up in the folder.
        auto name = importWatermark(stampPNG_);
        QVERIFY(name);
        model::MoveRegion move;
        // Fractions of the page. On letter the strip runs from about 32 to 127 points down, just
        // enclosing the blue bar from 36 to 126, and lands with its top at about 634.
        move.srcX = 0.05, move.srcY = 0.04, move.srcW = 0.9, move.srcH = 0.12, move.dstX = 0.05, move.dstY = 0.8;
        stored("Move header", "pdfRegion", "before",
               {{"regions", QString::fromStdString(model::MoveRegion::encodeList({move}))}});
        stored("Stamp", "watermark", "before",
               {{"image", *name}, {"x", "300.0"}, {"y", "60.0"}, {"w", "200.0"}, {"h", "100.0"}, {"opacity", "0.7"},
                {"rotation", "90"}});
        // An "after" action has no part in the preview; it gives the editor's second card a row
        // for the screenshot.
        stored("Archive", "saveToFolder", "after", {{"folder", "/srv"}});
        auto page = loadPageImage(letterPDF_);
        QVERIFY(page);
        const QImage shown = previewBeforeActions(page->image, page->points, printer_->actions(), watermarkFolder());
        // A QImage keeps its cache key until its pixels change or another image takes its place,
        // so a different key shows that the actions were drawn.
        QVERIFY(shown.cacheKey() != page->image.cacheKey());
        QLabel preview;
        preview.setObjectName(QStringLiteral("beforeActionsPreview"));
        preview.setPixmap(QPixmap::fromImage(shown));
        preview.resize(preview.sizeHint());
        preview.show();
        QTest::qWait(20);
        test::saveScreenshot(&preview, QStringLiteral("before-actions-preview"));
        auto* sheet = openEditor();
        expectNamedControls(sheet);
        test::saveScreenshot(sheet, QStringLiteral("actions-editor"));
        sheet->close();
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the private slots in the order
// of their declaration. The Q_OBJECT class is defined in a source file, not a header, so its moc
// code has to be included after it.
QTEST_MAIN(ActionsEditorTest)
#include "tst_ActionsEditor.moc"
