#pragma once
// The main window's state without its widgets: which printer is selected,
// whether the jobs view, the setup assistant or the save-or-discard prompt
// shows, and the steps that change them (choosing in the list, the prompt's
// buttons, blank and assistant printers, the router's requests). Each flag
// that presents something is a property with a change signal; the window
// only binds them. Main thread.
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/history/ServerStatus.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"

namespace brevanto::utility {

class ModelContext;
class UtilityRouter;

// A row's status: its English text key and colour.
struct PrinterRowStatus {
    std::string_view text;
    ViewColour::Kind colour;
    bool operator==(const PrinterRowStatus&) const = default;
};
// No device: "No device selected". A draft not saved yet: "Not saved" (the
// server knows nothing of it). A server that is not running, or not yet
// known to run: "Unknown". A running server with an entry for the printer:
// its state; without one, the app's own reachability check.
PrinterRowStatus printerRowStatus(const std::string& printerID, const std::string& deviceURI, bool saved,
                                  std::optional<bool> serverRunning,
                                  const std::map<std::string, server::PrinterStatus>& statuses, bool available);
// The same asking `available` only where the answer depends on it: the
// app's check of a device costs more than the rest.
PrinterRowStatus printerRowStatus(const std::string& printerID, const std::string& deviceURI, bool saved,
                                  std::optional<bool> serverRunning,
                                  const std::map<std::string, server::PrinterStatus>& statuses,
                                  const std::function<bool()>& available);

class MainWindowController : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // The printer's own operations unless given (tests give their own).
        std::function<bool(const PrinterSettings&)> hasUnappliedChanges;
        std::function<void(PrinterSettings&, ModelContext&)> applyChanges;
        std::function<void(PrinterSettings&, ModelContext&)> revertChanges;
        // Whether the app shows its dark appearance; the palette's lightness when empty.
        std::function<bool()> darkAppearance;
    };
    enum class SwitchStep { save, discard };

    MainWindowController(ModelContext& context, Environment environment = {}, QObject* parent = nullptr);

    ModelContext& context() const { return context_; }
    PrinterSettings* selectedPrinter() const { return selected_; }
    PrinterSettings* pendingPrinter() const { return pending_; }
    bool showSwitchPrompt() const { return showSwitchPrompt_; }
    bool showJobs() const { return showJobs_; }
    bool showSetup() const { return showSetup_; }

    // The list wrote `printer` (none clears the selection).
    void choose(PrinterSettings* printer);
    // The prompt's buttons.
    void finishPrinterSwitch(SwitchStep step);
    void cancelSwitch();
    QString switchPromptTitle() const;

    // A new "Untitled Printer", inserted (not saved) and selected.
    PrinterSettings* startBlankPrinter();
    // The assistant's printer, inserted and selected; closes the jobs view.
    void addAssistantPrinter(PrinterSettings* printer);
    // The settings page deleted or discarded its printer.
    void printerRemovedByPage();

    void setShowJobs(bool show);
    void setShowSetup(bool show);

    // Every later request of the router opens the assistant or the jobs view;
    // the counters' values now are not requests.
    void subscribe(UtilityRouter& router);

Q_SIGNALS:
    void selectedPrinterChanged();
    void showSwitchPromptChanged(bool show);
    void showJobsChanged(bool show);
    void showSetupChanged(bool show);

private:
    void setSelected(PrinterSettings* printer);
    void setPending(PrinterSettings* printer);
    void setShowSwitchPrompt(bool show);
    void applyAppearance(PrinterSettings& printer) const;

    ModelContext& context_;
    Environment env_;
    QPointer<PrinterSettings> selected_;
    QPointer<PrinterSettings> pending_;
    bool showSwitchPrompt_ = false;
    bool showJobs_ = false;
    bool showSetup_ = false;
};

} // namespace brevanto::utility
