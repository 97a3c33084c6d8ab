/*
 * Shows the email accounts as a card of rows, with the open editor standing in place of its
 * account's row or below the list for a new one. The controller owns the data, and the view
 * redraws from it in three steps: rebuild replaces all rows, syncDraft refreshes the values of the
 * open editor, and syncStatus updates buttons, messages and the progress bar. Edits go the other
 * way, from each field's handler into the controller's draft, whose signal comes back to
 * syncStatus. The member pointers to the editor's widgets are set anew each time editor() runs, so
 * it must finish before the sync methods use them.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/app/DialogButtons.h"
#include "BrevantoPrintUtility/settings/EmailSettingsView.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardSurface.h"
#include "BrevantoPrintUtility/mainwindow/pieces/IconBadge.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/model/ShownText.h"
#include "BrevantoPrintUtility/settings/EmailSettingsController.h"
#include "BrevantoPrintUtility/settings/SettingsWidgets.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

using model::EmailAccount;

// Carries the account for one row. It lives only as long as the accountRow call, so handlers made
// there must copy what they keep.
struct EmailAccountRowData {
    EmailAccount account;
};

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// A row of the editor: the label, then its control, taking the rest of the
// width unless it has a width of its own. The labels of one card take the
// widest one's width, so that the fields start at one x.
QWidget* field(const QString& label, QWidget* control, const QString& objectName, bool grows = true) {
    // The row has no parent yet; it gets one when the caller adds it to a layout. The test row
    // relies on this being a QHBoxLayout, because it appends its own widgets to it.
    auto* row = new QWidget;
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* l = plainLabel(label, objectName + QStringLiteral("Label"));
    l->setBuddy(control);
    CardGroup::markFieldLabel(l);
    layout->addWidget(l);
    layout->addWidget(control, grows ? 1 : 0);
    // A control of fixed width stays next to its label, and the stretch takes up the rest of the
    // row.
    if (!grows) layout->addStretch(1);
    return row;
}

QLineEdit* lineEdit(const QString& value, const QString& placeholder, const QString& label, const QString& objectName) {
    auto* e = new QLineEdit(value);
    e->setObjectName(objectName);
    e->setPlaceholderText(placeholder);
    // The visible label is a separate widget, so the field is given its name for screen readers
    // directly.
    e->setAccessibleName(label);
    return e;
}

QLocale portLocale(QLocale l) {
    // A port is not a quantity: without this option 2525 could be shown as "2,525" in some
    // locales. The other number options of the locale are kept.
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    return l;
}

} // namespace

EmailSettingsView::EmailSettingsView(EmailSettingsController* controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller ? controller : new EmailSettingsController(model::ConfigStore::shared(), {}, this)) {
    setObjectName(QStringLiteral("emailSettings"));
    // A controller passed in is taken over and destroyed with the view; one made above already has
    // the view as its parent. Either way the caller must not delete it while the view lives.
    if (controller) controller->setParent(this);
    QVBoxLayout* column = scrollingColumn(this);
    auto* header = new PanelHeader(QStringLiteral("envelope.fill"), localised("Email Accounts"),
                                   localised("Accounts the Email print action can send from."));
    header->setObjectName(QStringLiteral("emailHeader"));
    column->addWidget(header);
    card_ = new CardGroup(localised("Accounts"), QStringLiteral("person.crop.circle.fill"),
                          localised("Passwords are kept in your desktop's keyring (GNOME Keyring or KWallet). Many "
                                    "providers need an app-specific password rather than your normal one."));
    card_->setObjectName(QStringLiteral("accountsCard"));
    column->addWidget(card_);
    problem_ = problemLabel(QStringLiteral("documentProblemLabel"));
    column->addWidget(problem_);
    column->addStretch(1);
    // The three signals map to three depths of refresh. Only layoutChanged replaces widgets, so
    // typing in a field, which emits statusChanged, does not cost the field its focus or cursor.
    connect(controller_, &EmailSettingsController::layoutChanged, this, &EmailSettingsView::rebuild);
    connect(controller_, &EmailSettingsController::draftChanged, this, &EmailSettingsView::syncDraft);
    connect(controller_, &EmailSettingsController::statusChanged, this, &EmailSettingsView::syncStatus);
    // Builds the first layout from whatever the controller holds now; the accounts are read from
    // the store when the view is shown.
    rebuild();
}

void EmailSettingsView::showEvent(QShowEvent* event) {
    // Reads the accounts again on each show, which picks up changes made elsewhere. The call emits
    // layoutChanged, so the rows are rebuilt before the base class handles the event. An open
    // draft lives in the controller, and the new editor is filled from it again.
    controller_->loadEmailAccounts();
    QWidget::showEvent(event);
}

void EmailSettingsView::rebuild() {
    // The button that asked for it may still be on the stack.
    if (content_) {
        // Hidden at once, since deletion waits for the event loop and old and new rows would
        // otherwise be visible together.
        content_->hide();
        content_->deleteLater();
    }
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("accountsContent"));
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    content_ = content;

    const auto& accounts = controller_->accounts();
    const auto& draft = controller_->draft();
    // The empty note gives way to the editor as soon as a first account is being entered.
    if (accounts.empty() && !draft) {
        auto* none = plainLabel(localised("No email accounts yet."), QStringLiteral("noEmailAccounts"));
        setSecondary(none);
        rows->addWidget(none);
    }
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const EmailAccount& a = accounts[i];
        // A new draft is excluded even if its id is in the list, which happens after a refused
        // password: the account then shows as a normal row with the editor below.
        const bool editing = draft && !controller_->draftIsNew() && draft->id == a.id;
        rows->addWidget(editing ? editor() : accountRow({a}));
        // Dividers stand between entries, not after the last one. With two accounts there is one
        // after the first, and a second one only when a new account's editor follows.
        if (i + 1 < accounts.size() || (draft && controller_->draftIsNew())) rows->addWidget(divider());
    }
    if (draft && controller_->draftIsNew()) rows->addWidget(editor());
    // The button is left out while a draft is open, so it cannot replace unsaved edits with a
    // blank account.
    if (!draft) {
        auto* add = new QPushButton(localised("Add Account"));
        add->setObjectName(QStringLiteral("addAccountButton"));
        add->setAccessibleName(add->text());
        add->setIcon(symbolIcon(QStringLiteral("plus"), 14, ViewColour::text));
        connect(add, &QPushButton::clicked, controller_, &EmailSettingsController::beginNewAccount);
        rows->addWidget(add, 0, Qt::AlignLeft);
    }
    card_->addRow(content);
    content->show(); // at once, not when the event loop next runs
    // Needed after the rows are in place, because a new editor starts with its buttons, messages
    // and progress bar in their default state.
    syncStatus();
}

QWidget* EmailSettingsView::accountRow(const EmailAccountRowData& data) {
    const EmailAccount& a = data.account;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("emailAccountRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new IconBadge(QStringLiteral("envelope.fill"), 34, ViewColour::accent, false), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The title and caption hold text the user entered, so both pass through shownName before they
    // are displayed.
    texts->addWidget(plainLabel(shownName(a.displayName()), QStringLiteral("emailAccountTitle")));
    auto* caption = plainLabel(shownName(EmailSettingsController::rowCaption(a)), QStringLiteral("emailAccountCaption"));
    setCaption(caption);
    setSecondary(caption);
    texts->addWidget(caption);
    layout->addLayout(texts, 1);
    auto button = [&](const char* symbol, const QString& label, const QString& objectName, ViewColour colour) {
        auto* b = new QToolButton;
        b->setObjectName(objectName);
        b->setAccessibleName(label);
        b->setToolTip(label);
        b->setAutoRaise(true);
        b->setIcon(symbolIcon(QString::fromLatin1(symbol), 16, colour));
        layout->addWidget(b, 0, Qt::AlignVCenter);
        return b;
    };
    auto* edit = button("pencil", localised("Edit"), QStringLiteral("editAccountButton"), ViewColour::accent);
    auto* remove = button("trash", localised("Delete"), QStringLiteral("deleteAccountButton"), ViewColour::red);
    // The id is copied into each handler, since the row data ends with this call and the
    // controller's list can change while the row is still on screen.
    connect(edit, &QToolButton::clicked, this, [this, id = a.id] { controller_->beginEditAccount(id); });
    connect(remove, &QToolButton::clicked, this, [this, id = a.id] { controller_->deleteEmailAccount(id); });
    return row;
}

QWidget* EmailSettingsView::editor() {
    // There must be an open draft here; rebuild checks that before each call. The fields below
    // take their first values from this reference, and their handlers go through the controller
    // instead of keeping it.
    const EmailAccount& d = *controller_->draft();
    auto* panel = new CardSurface(10, 14);
    panel->setObjectName(QStringLiteral("accountEditor"));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(12);
    panel->setLayout(rows);

    auto* presets = new QToolButton;
    presets->setObjectName(QStringLiteral("providerPresetsButton"));
    presets->setText(localised("Fill From a Provider"));
    presets->setAccessibleName(presets->text());
    presets->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    presets->setIcon(symbolIcon(QStringLiteral("wand.and.stars"), 14, ViewColour::accent));
    presets->setAutoRaise(true);
    // The button has no action of its own, so one click opens the menu.
    presets->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(presets);
    menu->setObjectName(QStringLiteral("providerPresetsMenu"));
    for (const auto& preset : EmailSettingsController::presets())
        menu->addAction(preset.id, this, [this, preset] { controller_->applyProviderPreset(preset); });
    presets->setMenu(menu);
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(presets);
    presetRow->addStretch(1);
    rows->addLayout(presetRow);

    // Shared by the field handlers, which each hold a copy. The inner lambdas may capture the text
    // by reference because editDraft runs the change before it returns.
    auto edit = [this](auto change) { controller_->editDraft(change); };
    name_ = lineEdit(text(d.name), localised("Work email"), localised("Account Name"), QStringLiteral("accountNameField"));
    onFieldEdited(name_, this, [edit](const QString& t) { edit([&](EmailAccount& a) { a.name = t.toStdString(); }); });
    rows->addWidget(field(localised("Account Name"), name_, QStringLiteral("accountNameBox")));

    host_ = lineEdit(text(d.host), QStringLiteral("smtp.example.com"), localised("Server"), QStringLiteral("serverField"));
    onFieldEdited(host_, this, [edit](const QString& t) { edit([&](EmailAccount& a) { a.host = t.toStdString(); }); });
    // Left empty here; syncDraft at the end of this method fills in the port in the locale's form.
    port_ = lineEdit(QString(), QString(), localised("Port"), QStringLiteral("portField"));
    port_->setFixedWidth(80);
    port_->setAlignment(Qt::AlignRight);
    onFieldEdited(port_, this, [this, edit](const QString& t) {
        bool ok = false;
        // Read with the same locale that syncDraft writes with, so digits shown in the field can
        // be read back.
        const qlonglong port = portLocale(locale()).toLongLong(t.trimmed(), &ok);
        // Text that is not a number becomes 0 instead of keeping the last good port. Typing "58x"
        // therefore puts 0 in the draft, and so does an empty field.
        edit([&](EmailAccount& a) { a.port = ok ? port : 0; });
    });
    rows->addWidget(field(localised("Server"), host_, QStringLiteral("serverBox")));
    rows->addWidget(field(localised("Port"), port_, QStringLiteral("portBox"), false));

    auto* tiles = new QWidget;
    auto* tileLayout = new QHBoxLayout(tiles);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->setSpacing(6);
    const auto& choices = EmailSettingsController::securityChoices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const auto& c = choices[i];
        auto* tile = new TileChoice(QString::fromLatin1(c.symbol), localised(c.title), false, true,
                                    [this, c] { controller_->chooseSecurity(c.security, c.port); });
        tile->setObjectName(QStringLiteral("securityTile") + QString::number(i));
        tile->setAccessibleName(localised(c.title));
        tileLayout->addWidget(tile, 1);
        // Stored in the order of securityChoices, which syncDraft relies on to select the right
        // tile. A further choice needs a further slot in tiles_.
        tiles_[i] = tile;
    }
    rows->addWidget(field(localised("Security"), tiles, QStringLiteral("securityBox")));
    // Built in every editor and shown or hidden by syncStatus, so the warning can come and go
    // while the user name or security changes, without a rebuild.
    clearLogin_ = plainLabel(EmailSettingsController::clearLoginWarning(), QStringLiteral("clearLoginWarning"));
    clearLogin_->setWordWrap(true);
    setCaption(clearLogin_);
    setForeground(clearLogin_, ViewColour::orange);
    rows->addWidget(clearLogin_);

    auto* user = lineEdit(text(d.username), localised("Usually your email address"), localised("Username"), QStringLiteral("usernameField"));
    onFieldEdited(user, this, [edit](const QString& t) { edit([&](EmailAccount& a) { a.username = t.toStdString(); }); });
    auto* password = lineEdit(controller_->draftPassword(), QString(), localised("Password"), QStringLiteral("passwordField"));
    password->setEchoMode(QLineEdit::Password);
    // Goes to its own setter and not through edit, because the password is not part of the account
    // that is written to the store.
    onFieldEdited(password, this, [this](const QString& t) { controller_->setDraftPassword(t); });
    rows->addWidget(field(localised("Username"), user, QStringLiteral("usernameBox")));
    rows->addWidget(field(localised("Password"), password, QStringLiteral("passwordBox")));

    auto* from = lineEdit(text(d.fromAddress), QStringLiteral("labels@example.com"), localised("From Address"),
                          QStringLiteral("fromAddressField"));
    onFieldEdited(from, this, [edit](const QString& t) { edit([&](EmailAccount& a) { a.fromAddress = t.toStdString(); }); });
    auto* fromName = lineEdit(text(d.fromName), localised("Optional"), localised("From Name"), QStringLiteral("fromNameField"));
    onFieldEdited(fromName, this, [edit](const QString& t) { edit([&](EmailAccount& a) { a.fromName = t.toStdString(); }); });
    rows->addWidget(field(localised("From Address"), from, QStringLiteral("fromAddressBox")));
    rows->addWidget(field(localised("From Name"), fromName, QStringLiteral("fromNameBox")));
    rows->addWidget(divider());

    // The address belongs to the controller and not to the draft, so it is still there when
    // another account is opened.
    auto* address = lineEdit(controller_->testAddress(), QStringLiteral("you@example.com"), localised("Send a Test Email To"),
                             QStringLiteral("testAddressField"));
    onFieldEdited(address, controller_, [this](const QString& t) { controller_->setTestAddress(t); });
    QWidget* testRow = field(localised("Send a Test Email To"), address, QStringLiteral("testBox"));
    // The cast holds because field() gives its row a QHBoxLayout. The button and the progress bar
    // join the address field in that row.
    auto* testLayout = static_cast<QHBoxLayout*>(testRow->layout());
    sendTest_ = new QPushButton(localised("Send Test"));
    sendTest_->setObjectName(QStringLiteral("sendTestButton"));
    sendTest_->setAccessibleName(sendTest_->text());
    // Enter belongs to Save Account in this panel, so the test button must not offer itself as a
    // default.
    sendTest_->setAutoDefault(false);
    connect(sendTest_, &QPushButton::clicked, controller_, &EmailSettingsController::sendTestEmail);
    testLayout->addWidget(sendTest_);
    sending_ = new QProgressBar;
    sending_->setObjectName(QStringLiteral("sendingIndicator"));
    sending_->setAccessibleName(localised("Sending"));
    // An empty range makes the bar a busy indicator, as the send reports no progress.
    sending_->setRange(0, 0);
    // The bar takes the button's place during a send. With the same width, the address field does
    // not change size when they swap.
    sending_->setFixedWidth(sendTest_->sizeHint().width());
    sending_->setMaximumHeight(8);
    testLayout->addWidget(sending_);
    rows->addWidget(testRow);

    result_ = plainLabel(QString(), QStringLiteral("testResultLabel"));
    result_->setWordWrap(true);
    // Lets the user select and copy a server's message, with the mouse or the keyboard.
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCaption(result_);
    setSecondary(result_);
    rows->addWidget(result_);
    saveFailed_ = problemLabel(QStringLiteral("passwordNotSavedLabel"));
    setCaption(saveFailed_);
    rows->addWidget(saveFailed_);

    auto* cancel = new QPushButton(localised("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelAccountButton"));
    cancel->setAccessibleName(cancel->text());
    connect(cancel, &QPushButton::clicked, controller_, &EmailSettingsController::cancelAccountEdit);
    save_ = new QPushButton(localised("Save Account"));
    save_->setObjectName(QStringLiteral("saveAccountButton"));
    save_->setAccessibleName(save_->text());
    connect(save_, &QPushButton::clicked, controller_, &EmailSettingsController::saveEmailAccount);
    rows->addWidget(dialogButtonBox({{cancel, QDialogButtonBox::RejectRole}, {save_, QDialogButtonBox::AcceptRole}}, save_));
    // The panel is the editor's dialog inside the window: Enter in one of
    // its fields saves the account, as its default button.
    for (QLineEdit* field : panel->findChildren<QLineEdit*>())
        connect(field, &QLineEdit::returnPressed, save_, [this] {
            // Enter follows the same rule as the button, so an incomplete draft is not saved. The
            // visibility test also stops an editor that rebuild has hidden but not yet deleted.
            if (save_->isEnabled() && save_->isVisible()) save_->click();
        });
    // Fills the port and selects the security tile, which were built without their values.
    syncDraft();
    return panel;
}

void EmailSettingsView::syncDraft() {
    const auto& d = controller_->draft();
    // Signals also arrive with no draft open or before an editor was built, and then there is
    // nothing to fill.
    if (!d || !host_) return;
    showFieldText(name_, text(d->name));
    showFieldText(host_, text(d->host));
    const QString port = portLocale(locale()).toString(static_cast<qlonglong>(d->port));
    // While the user types in the port field its text is left alone. Otherwise "58x", held as 0 in
    // the draft, would turn into "0" under the cursor. A preset or tile chosen from elsewhere
    // still updates it.
    if (!port_->hasFocus()) showFieldText(port_, port);
    const auto& choices = EmailSettingsController::securityChoices();
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (tiles_[i]) tiles_[i]->setSelected(d->security == choices[i].security);
}

void EmailSettingsView::syncStatus() {
    // This label stands below the card and not in the editor, so it is updated before the check: a
    // failed write after a delete has to show with no editor open.
    showProblem(problem_, controller_->documentProblem());
    if (!save_) return;
    syncDraft();
    save_->setEnabled(controller_->canSave());
    // Exactly one of the button and the progress bar is shown, both following testing().
    sendTest_->setVisible(!controller_->testing());
    sendTest_->setEnabled(controller_->canSendTest());
    sending_->setVisible(controller_->testing());
    const QString result = controller_->testResult().value_or(QString());
    result_->setText(result);
    result_->setAccessibleName(result);
    // Visibility follows whether there is a result, so starting a new test, which clears it, also
    // hides the old message.
    result_->setVisible(controller_->testResult().has_value());
    // An empty text stands for no problem, so the message goes away once a save succeeds or an
    // editor is opened afresh.
    showProblem(saveFailed_, controller_->saveFailed() ? localised("The password couldn't be saved to the desktop keyring.") : QString());
    clearLogin_->setVisible(controller_->sendsLoginInClear());
}

} // namespace brevanto::utility
