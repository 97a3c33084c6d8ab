#pragma once
// The Email tab's state: the accounts of printers.json, the one editor that
// is open (a new account below the list, or an account in place of its row),
// its password field, and the test message. Accounts are written when one is
// saved or deleted; the password goes to the keyring, never to a file.
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared-model/EmailAccount.h"
#include "shared-model/SMTPMailer.h"

namespace brevanto::model {
class ConfigStore;
}

namespace brevanto::utility {

class EmailSettingsController : public QObject {
    Q_OBJECT
public:
    struct Preset {
        QString id; // the provider's name
        QString host;
        std::int64_t port;
        model::EmailAccount::Security security;
    };
    struct SecurityChoice {
        const char* title;
        const char* symbol;
        model::EmailAccount::Security security;
        std::int64_t port;
    };
    // Sends one message; runs on a worker thread.
    using Sender = std::function<std::expected<void, model::SMTPMailer::Failure>(
        const model::EmailAccount& account, const std::optional<std::string>& password, const std::string& recipients,
        const std::string& subject, const std::string& body)>;

    static const std::vector<Preset>& presets();
    static const std::vector<SecurityChoice>& securityChoices();

    // `send`: none sends through SMTPMailer.
    explicit EmailSettingsController(model::ConfigStore& store, Sender send = {}, QObject* parent = nullptr);
    ~EmailSettingsController() override;

    void loadEmailAccounts();
    const std::vector<model::EmailAccount>& accounts() const { return accounts_; }

    const std::optional<model::EmailAccount>& draft() const { return draft_; }
    bool draftIsNew() const { return draftIsNew_; }
    const QString& draftPassword() const { return draftPassword_; }
    const QString& testAddress() const { return testAddress_; }
    const std::optional<QString>& testResult() const { return testResult_; }
    bool testing() const { return testing_; }
    bool saveFailed() const { return saveFailed_; }
    const QString& documentProblem() const { return documentProblem_; }

    bool canSave() const;
    // The open editor logs in without security: the password would cross the
    // network in clear, which the editor warns about.
    bool sendsLoginInClear() const;
    static QString clearLoginWarning();
    bool canSendTest() const;

    void beginNewAccount();
    void beginEditAccount(const std::string& accountID);
    void deleteEmailAccount(const std::string& accountID);
    void applyProviderPreset(const Preset& preset);
    void chooseSecurity(model::EmailAccount::Security security, std::int64_t port);
    void cancelAccountEdit();
    void saveEmailAccount();
    void sendTestEmail();

    // The editor's fields, written on every change (the draft only).
    void editDraft(const std::function<void(model::EmailAccount&)>& change);
    void setDraftPassword(const QString& password) { draftPassword_ = password; }
    void setTestAddress(const QString& address);

    // "<from address> · <host>", the caption of an account's row.
    static QString rowCaption(const model::EmailAccount& account);

Q_SIGNALS:
    // The list or which editor is open changed: the rows are laid out anew.
    void layoutChanged();
    // A value of the open editor changed from here (a preset, a tile).
    void draftChanged();
    // testing, testResult, saveFailed, or what enables the buttons.
    void statusChanged();

private:
    void finishTestEmail(std::expected<void, model::SMTPMailer::Failure> outcome);
    void writeAccounts();

    model::ConfigStore& store_;
    Sender send_;
    std::vector<model::EmailAccount> accounts_;
    std::optional<model::EmailAccount> draft_;
    bool draftIsNew_ = false;
    QString draftPassword_;
    QString testAddress_;
    std::optional<QString> testResult_;
    bool testing_ = false;
    bool saveFailed_ = false;
    QString documentProblem_;
};

} // namespace brevanto::utility
