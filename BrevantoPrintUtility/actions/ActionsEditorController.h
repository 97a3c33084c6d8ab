#pragma once
// The state of one printer's print-action editor: the draft of the open
// form and where that form stands, the accounts it offers, and
// the operations of its rows and buttons. Stored actions change only through
// PrintActionList, which saves at once; the draft reaches them only through
// the form's primary button.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BrevantoPrintUtility/actions/ActionDraft.h"
#include "BrevantoPrintUtility/actions/ActionSummary.h"
#include "BrevantoPrintUtility/actions/PrintActionList.h"
#include "shared-model/EmailAccount.h"

namespace brevanto::utility {

class ActionsEditorController : public QObject {
    Q_OBJECT
public:
    struct Services {
        // The configuration document's accounts, in stored order.
        std::function<std::vector<model::EmailAccount>()> loadAccounts;
        // Brings up the settings window on its Email tab.
        std::function<void()> openEmailSettings;
    };

    ActionsEditorController(ModelContext& context, PrinterSettings& printer, Services services,
                            QObject* parent = nullptr);

    PrinterSettings& printer() const { return *printer_; }
    const ActionDraft& draft() const { return draft_; }
    // Changes the draft (never the stored actions) and tells the form.
    void edit(const std::function<void(ActionDraft&)>& change);

    QList<PrintAction*> sortedActions(bool before) const { return list().sortedActions(before); }
    // "before", "after" or none: where a new action's form stands.
    const std::optional<QString>& addingTiming() const { return draft_.addingTiming; }
    PrintAction* editingAction() const { return draft_.editingAction.data(); }
    bool formOpen() const { return addingTiming() || editingAction(); }

    // Each time the editor comes on screen: orders renumbered, the accounts
    // read.
    void appeared();

    void startAdding(const QString& timing);
    void editAction(PrintAction* action);
    void deleteAction(PrintAction* action);
    void moveAction(PrintAction* action, bool up);
    void cancel();
    bool canSave() const { return utility::canSave(draft_); }
    // "Add Action" or "Save Changes".
    void save();

    const std::vector<model::EmailAccount>& emailAccounts() const { return accounts_; }

    QStringList sendFromOptions() const;
    QString sendFromSelection() const;
    void chooseSendFrom(const QString& title);

    void appendToMessage(const QString& token);
    void appendToCommand(const QString& escape);
    void openEmailSettings();

    // The watermark and region editors, opened by the form's status rows.
    void requestWatermarkEditor() { Q_EMIT watermarkEditorRequested(); }
    void requestRegionEditor() { Q_EMIT regionEditorRequested(); }

Q_SIGNALS:
    void draftChanged();
    // The stored actions or the place of the form changed: rows again.
    void listChanged();
    void accountsChanged();
    void watermarkEditorRequested();
    void regionEditorRequested();

private:
    PrintActionList list() const { return PrintActionList(*context_, *printer_); }
    void formMoved();

    ModelContext* context_;
    QPointer<PrinterSettings> printer_;
    Services services_;
    ActionDraft draft_;
    std::vector<model::EmailAccount> accounts_;
};

// The keys of the texts the form's escape buttons append ("ESC" → "\e", …).
struct CommandEscape {
    const char* label;
    const char* text;
};
const std::vector<CommandEscape>& commandEscapes();
const QStringList& messageTokens();

} // namespace brevanto::utility
