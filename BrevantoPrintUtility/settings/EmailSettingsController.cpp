/*
 * Keeps the state behind an email account editor: a working copy of the stored accounts, at most
 * one open draft, the draft's password and the outcome of a test message. Editing calls change
 * only the draft, while saving or deleting updates the working copy and then writes the whole list
 * to the store. Passwords take a separate path and are kept under the account's id. The test
 * message is sent from a pool thread on copies, and its outcome comes back to the main thread.
 * Signals are emitted after the state is set, so a listener can read the getters at once.
 */
#include "BrevantoPrintUtility/settings/EmailSettingsController.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/ServerMessages.h"
#include "BrevantoPrintUtility/model/MainThread.h"
#include "BrevantoPrintUtility/settings/SettingWrite.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/EmailCredentials.h"
#include "shared-model/UUID.h"

namespace brevanto::utility {

using model::EmailAccount;
using Security = model::EmailAccount::Security;

const std::vector<EmailSettingsController::Preset>& EmailSettingsController::presets() {
    static const std::vector<Preset> table = {
        {QStringLiteral("iCloud Mail"), QStringLiteral("smtp.mail.me.com"), 587, Security::starttls},
        {QStringLiteral("Gmail"), QStringLiteral("smtp.gmail.com"), 587, Security::starttls},
        {QStringLiteral("Microsoft 365 / Outlook"), QStringLiteral("smtp.office365.com"), 587, Security::starttls},
        {QStringLiteral("Yahoo Mail"), QStringLiteral("smtp.mail.yahoo.com"), 465, Security::ssl},
    };
    return table;
}

const std::vector<EmailSettingsController::SecurityChoice>& EmailSettingsController::securityChoices() {
    // The ports here are the ones chooseSecurity treats as replaceable (25, 465 and 587). A choice
    // with another port has to be added to the check there too, or switching away from it would
    // leave its port behind.
    static const std::vector<SecurityChoice> table = {
        {"STARTTLS", "lock.fill", Security::starttls, 587},
        {"SSL / TLS", "lock.shield.fill", Security::ssl, 465},
        {"None", "lock.open", Security::none, 25},
    };
    return table;
}

EmailSettingsController::EmailSettingsController(model::ConfigStore& store, Sender send, QObject* parent)
    : QObject(parent), store_(store), send_(std::move(send)) {
    // An empty std::function would throw when called, so a missing sender is replaced here once
    // and sendTestEmail can call send_ unchecked.
    if (!send_)
        send_ = [](const EmailAccount& account, const std::optional<std::string>& password,
                   const std::string& recipients, const std::string& subject, const std::string& body) {
            return model::SMTPMailer::sendMail(account, password, recipients, subject, body);
        };
}

EmailSettingsController::~EmailSettingsController() = default;

void EmailSettingsController::loadEmailAccounts() {
    // Copies the list, because later saves and deletes edit this copy and write it back whole. An
    // open draft is left as it is.
    accounts_ = store_.documentView()->emailAccounts;
    Q_EMIT layoutChanged();
}

bool EmailSettingsController::canSave() const { return draft_ && draft_->isComplete(); }

bool EmailSettingsController::sendsLoginInClear() const {
    // A user name of nothing but blanks counts as no login, so it gives no warning.
    return draft_ && draft_->security == Security::none && !model::trimmingBlanksAndTabs(draft_->username).empty();
}

QString EmailSettingsController::clearLoginWarning() {
    return localised("Without security, the user name and password are sent over the network unencrypted.");
}

bool EmailSettingsController::canSendTest() const { return !testing_ && !testAddress_.isEmpty() && canSave(); }

void EmailSettingsController::beginNewAccount() {
    EmailAccount blank;
    // The id exists before the first save, since the password is stored under it and
    // saveEmailAccount uses it to find the account again.
    blank.id = model::makeUUIDString();
    draft_ = blank;
    draftIsNew_ = true;
    draftPassword_.clear();
    testResult_.reset();
    saveFailed_ = false;
    Q_EMIT layoutChanged();
    Q_EMIT statusChanged();
}

void EmailSettingsController::beginEditAccount(const std::string& accountID) {
    auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const EmailAccount& a) { return a.id == accountID; });
    // An unknown id leaves any open draft untouched. A known one replaces the draft, and unsaved
    // edits in it are dropped.
    if (it == accounts_.end()) return;
    draft_ = *it;
    draftIsNew_ = false;
    // No stored password shows as an empty field, not as an error.
    draftPassword_ = QString::fromStdString(model::EmailCredentials::loadCredentials(it->id).value_or(std::string()));
    testResult_.reset();
    saveFailed_ = false;
    Q_EMIT layoutChanged();
    Q_EMIT statusChanged();
}

void EmailSettingsController::deleteEmailAccount(const std::string& accountID) {
    model::deleteCredentials(accountID);
    std::erase_if(accounts_, [&](const EmailAccount& a) { return a.id == accountID; });
    writeAccounts();
    // Only the deleted account's own draft is closed; an editor open on another account stays. A
    // new account whose password was refused has both a row and an open draft with the same id, so
    // deleting that row closes the editor too.
    if (draft_ && draft_->id == accountID) draft_.reset();
    Q_EMIT layoutChanged();
    Q_EMIT statusChanged();
}

void EmailSettingsController::applyProviderPreset(const Preset& preset) {
    if (!draft_) return;
    draft_->host = preset.host.toStdString();
    draft_->port = preset.port;
    draft_->security = preset.security;
    // A name already typed is kept; only an empty one takes the provider's name.
    if (draft_->name.empty()) draft_->name = preset.id.toStdString();
    Q_EMIT draftChanged();
    Q_EMIT statusChanged();
}

void EmailSettingsController::chooseSecurity(Security security, std::int64_t port) {
    if (!draft_) return;
    draft_->security = security;
    // Only a usual port follows the choice. With 587 in the draft, picking SSL / TLS gives 465;
    // with a custom 2525 the port stays 2525.
    if (draft_->port == 25 || draft_->port == 465 || draft_->port == 587) draft_->port = port;
    Q_EMIT draftChanged();
    Q_EMIT statusChanged();
}

void EmailSettingsController::cancelAccountEdit() {
    draft_.reset();
    testResult_.reset();
    Q_EMIT layoutChanged();
    Q_EMIT statusChanged();
}

void EmailSettingsController::editDraft(const std::function<void(EmailAccount&)>& change) {
    if (!draft_) return;
    change(*draft_);
    // Emits statusChanged and not draftChanged, since the new value came from the editor itself
    // and only the buttons and warnings depend on it.
    Q_EMIT statusChanged();
}

void EmailSettingsController::setTestAddress(const QString& address) {
    testAddress_ = address;
    Q_EMIT statusChanged();
}

void EmailSettingsController::saveEmailAccount() {
    if (!draft_) return;
    // Trimming is done on a copy, so the draft keeps what was typed if the editor has to stay
    // open.
    EmailAccount account = *draft_;
    account.host = std::string(model::trimmingBlanksAndTabs(account.host));
    account.fromAddress = std::string(model::trimmingBlanksAndTabs(account.fromAddress));
    // The account is written below even when the password is refused; saveFailed_ then only
    // decides whether the editor closes.
    saveFailed_ = !model::EmailCredentials::saveCredentials(draftPassword_.toStdString(), account.id);
    auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const EmailAccount& a) { return a.id == account.id; });
    // Matching by id makes a second save after a refused password replace the entry instead of
    // adding it twice.
    if (it != accounts_.end())
        *it = account;
    else
        accounts_.push_back(account);
    writeAccounts();
    // A refused password leaves the editor open (a new account's row now
    // shows above it) with its red message.
    if (!saveFailed_) {
        draft_.reset();
        testResult_.reset();
    }
    Q_EMIT layoutChanged();
    Q_EMIT statusChanged();
}

void EmailSettingsController::writeAccounts() {
    // The outcome goes into documentProblem_, which the view reads on statusChanged, so callers
    // emit that signal after this call.
    noteSettingWrite(documentProblem_, writeSetting(store_, [&] { return store_.setEmailAccounts(accounts_); }));
}

void EmailSettingsController::sendTestEmail() {
    if (!draft_ || testing_) return;
    testing_ = true;
    testResult_.reset();
    Q_EMIT statusChanged();
    // The worker gets copies of everything it needs, so the draft can be edited or closed while
    // the message is on its way.
    const EmailAccount account = *draft_;
    const std::optional<std::string> password =
        draftPassword_.isEmpty() ? std::nullopt : std::optional<std::string>(draftPassword_.toStdString());
    const std::string recipients = testAddress_.toStdString();
    const std::string subject = localised("Brevanto Print test email").toStdString();
    const std::string body = localised("This is a test message from Brevanto Print.").toStdString();
    // The controller may be destroyed before the send ends. The worker only carries this pointer
    // along, and it is tested on the main thread, where the controller lives.
    QPointer<EmailSettingsController> self(this);
    Sender send = send_;
    QThreadPool::globalInstance()->start([=] {
        auto outcome = send(account, password, recipients, subject, body);
        postToMainThread([self, outcome] {
            if (self) self->finishTestEmail(outcome);
        });
    });
}

void EmailSettingsController::finishTestEmail(std::expected<void, model::SMTPMailer::Failure> outcome) {
    testing_ = false;
    if (outcome) testResult_ = localised("Test email sent.");
    else if (auto said = knownServerMessageText(outcome.error().message)) testResult_ = *said;
    else testResult_ = localised("Couldn't send: %@", outcome.error().message);
    Q_EMIT statusChanged();
}

QString EmailSettingsController::rowCaption(const EmailAccount& account) {
    return QString::fromStdString(account.fromAddress) + QString::fromUtf8(" · ") + QString::fromStdString(account.host);
}

} // namespace brevanto::utility
