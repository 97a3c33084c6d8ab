/*
 * Carries out what the editor's form and rows ask for and tells them what to redraw. Changes to
 * the open form go through edit() into the draft, while stored actions are reached through a
 * PrintActionList made for each call. Operations that may open, close or refill the form end in
 * formMoved(), which sends both signals; a move sends only listChanged. appeared() has to run
 * before the accounts are of use, as they start out empty.
 */
#include "BrevantoPrintUtility/actions/ActionsEditorController.h"

#include "BrevantoPrintUtility/app/Localised.h"

namespace brevanto::utility {

namespace {

QString displayName(const model::EmailAccount& account) { return QString::fromStdString(account.displayName()); }

} // namespace

ActionsEditorController::ActionsEditorController(ModelContext& context, PrinterSettings& printer, Services services,
                                                 QObject* parent)
    : QObject(parent), context_(&context), printer_(&printer), services_(std::move(services)) {
    // Changes made to the printer's actions elsewhere reach the rows by the same signal as those
    // made here.
    connect(&printer, &PrinterSettings::actionsChanged, this, &ActionsEditorController::listChanged);
}

void ActionsEditorController::edit(const std::function<void(ActionDraft&)>& change) {
    change(draft_);
    Q_EMIT draftChanged();
}

void ActionsEditorController::appeared() {
    list().normaliseOrders();
    // Calling an empty std::function throws, so a service left unset counts as having no accounts.
    accounts_ = services_.loadAccounts ? services_.loadAccounts() : std::vector<model::EmailAccount>{};
    Q_EMIT accountsChanged();
    Q_EMIT listChanged();
}

void ActionsEditorController::formMoved() {
    // The rows go first: the view builds its form anew on listChanged, so draftChanged then finds
    // the form that belongs to the new draft.
    Q_EMIT listChanged();
    Q_EMIT draftChanged();
}

void ActionsEditorController::startAdding(const QString& timing) {
    draft_.reset();
    draft_.timing = timing;
    draft_.addingTiming = timing;
    formMoved();
}

void ActionsEditorController::editAction(PrintAction* action) {
    if (!action) return;
    loadAction(draft_, *action);
    formMoved();
}

void ActionsEditorController::deleteAction(PrintAction* action) {
    // The draft goes along because the action it is editing can be the very one to delete.
    list().deleteAction(draft_, action);
    formMoved();
}

void ActionsEditorController::moveAction(PrintAction* action, bool up) {
    list().moveAction(action, up);
    Q_EMIT listChanged();
}

void ActionsEditorController::cancel() {
    draft_.reset();
    formMoved();
}

void ActionsEditorController::save() {
    if (!canSave()) return;
    // The action being edited, if there is one, decides between changing a stored action and
    // adding a new one.
    if (editingAction()) list().updateAction(draft_);
    else list().addAction(draft_);
    formMoved();
}

QStringList ActionsEditorController::sendFromOptions() const {
    QStringList options{localised("sendmail on this computer")};
    for (const auto& account : accounts_) options << displayName(account);
    return options;
}

QString ActionsEditorController::sendFromSelection() const {
    // Matched by id, not by name. A draft whose account is no longer in the list shows the
    // sendmail entry.
    for (const auto& account : accounts_)
        if (QString::fromStdString(account.id) == draft_.emailAccountID) return displayName(account);
    return localised("sendmail on this computer");
}

void ActionsEditorController::chooseSendFrom(const QString& title) {
    // Stays empty when no account has this title, as with the sendmail entry; sendFromSelection()
    // then shows that entry again.
    QString id;
    for (const auto& account : accounts_) {
        if (displayName(account) != title) continue;
        id = QString::fromStdString(account.id);
        break;
    }
    edit([&](ActionDraft& d) { d.emailAccountID = id; });
}

void ActionsEditorController::appendToMessage(const QString& token) {
    edit([&](ActionDraft& d) { d.emailBody += token; });
}

void ActionsEditorController::appendToCommand(const QString& escape) {
    edit([&](ActionDraft& d) { d.cmdText += escape; });
}

void ActionsEditorController::openEmailSettings() {
    if (services_.openEmailSettings) services_.openEmailSettings();
}

const std::vector<CommandEscape>& commandEscapes() {
    static const std::vector<CommandEscape> escapes{
        {"ESC", "\\e"}, {"LF", "\\n"}, {"CR", "\\r"}, {"TAB", "\\t"}, {"NUL", "\\0"}, {"Hex…", "\\x00"},
    };
    return escapes;
}

const QStringList& messageTokens() {
    static const QStringList tokens{"{job}", "{printer}", "{date}", "{time}", "{pages}"};
    return tokens;
}

} // namespace brevanto::utility
