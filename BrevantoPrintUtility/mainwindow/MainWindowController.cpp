/*
 * Keeps which printer is selected, which one waits behind the save-or-discard prompt, and which
 * views show. Requests from the list, the prompt, the assistant and the router end in small
 * setters that store a value and, except for the pending printer, signal real changes only. A
 * switch away from unapplied edits runs in two stages: choose() parks the target, then
 * finishPrinterSwitch() or cancelSwitch() settles it. The row status functions stand apart and
 * depend on their arguments alone.
 */
#include "BrevantoPrintUtility/model/ShownText.h"
#include "BrevantoPrintUtility/mainwindow/MainWindowController.h"

#include <QApplication>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/UtilityRouter.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"

namespace brevanto::utility {

PrinterRowStatus printerRowStatus(const std::string& printerID, const std::string& deviceURI, bool saved,
                                  std::optional<bool> serverRunning,
                                  const std::map<std::string, server::PrinterStatus>& statuses, bool available) {
    // Wraps the known answer in a callable so that both overloads share one order of checks.
    return printerRowStatus(printerID, deviceURI, saved, serverRunning, statuses, [available] { return available; });
}

// The first matching check wins, so the order is the rule: a draft with no device reads "No device
// selected", not "Not saved". A saved printer with a device reads "Unknown" while serverRunning is
// false or empty, even if statuses still holds a "ready" entry for it.
PrinterRowStatus printerRowStatus(const std::string& printerID, const std::string& deviceURI, bool saved,
                                  std::optional<bool> serverRunning,
                                  const std::map<std::string, server::PrinterStatus>& statuses,
                                  const std::function<bool()>& available) {
    if (deviceURI.empty()) return {"No device selected", ViewColour::secondary};
    if (!saved) return {"Not saved", ViewColour::secondary};
    // Without a running server nothing prints: its last word is no state.
    if (serverRunning != std::optional<bool>(true)) return {"Unknown", ViewColour::secondary};
    if (auto it = statuses.find(printerID); it != statuses.end()) {
        switch (it->second.state) {
        case server::PrinterStatus::State::ready: return {"Ready", ViewColour::green};
        case server::PrinterStatus::State::offline: return {"Offline", ViewColour::red};
        case server::PrinterStatus::State::error: return {"Last job failed", ViewColour::orange};
        }
    }
    // Reached only with a running server and no state to show from statuses. `available` must hold
    // a callable here, since calling an empty std::function throws.
    return available() ? PrinterRowStatus{"Ready", ViewColour::green} : PrinterRowStatus{"Offline", ViewColour::red};
}

MainWindowController::MainWindowController(ModelContext& context, Environment environment, QObject* parent)
    : QObject(parent), context_(context), env_(std::move(environment)) {
    // Filling the empty callables once lets the other methods call them without a check.
    if (!env_.hasUnappliedChanges)
        env_.hasUnappliedChanges = [](const PrinterSettings& p) { return p.hasUnappliedChanges(); };
    if (!env_.applyChanges) env_.applyChanges = [](PrinterSettings& p, ModelContext& c) { p.applyChanges(c); };
    if (!env_.revertChanges) env_.revertChanges = [](PrinterSettings& p, ModelContext& c) { p.revertChanges(c); };
    if (!env_.darkAppearance) env_.darkAppearance = [] { return isDarkPalette(QApplication::palette()); };
    // A printer that leaves the store is selected no more.
    connect(&context_, &ModelContext::printerRemoved, this, [this](PrinterSettings* p) {
        // A QPointer turns null only when its object is destroyed, and silently; going through
        // setSelected also tells the listeners.
        if (p == selected_) setSelected(nullptr);
        if (p == pending_) setPending(nullptr);
    });
}

void MainWindowController::setSelected(PrinterSettings* printer) {
    if (printer == selected_) return;
    // Stored before the signal, so a slot that reads selectedPrinter() gets the new printer.
    selected_ = printer;
    Q_EMIT selectedPrinterChanged();
}

void MainWindowController::setPending(PrinterSettings* printer) { pending_ = printer; }

void MainWindowController::setShowSwitchPrompt(bool show) {
    if (show == showSwitchPrompt_) return;
    showSwitchPrompt_ = show;
    Q_EMIT showSwitchPromptChanged(show);
}

void MainWindowController::setShowJobs(bool show) {
    if (show == showJobs_) return;
    showJobs_ = show;
    Q_EMIT showJobsChanged(show);
}

void MainWindowController::setShowSetup(bool show) {
    if (show == showSetup_) return;
    showSetup_ = show;
    Q_EMIT showSetupChanged(show);
}

void MainWindowController::choose(PrinterSettings* printer) {
    // With A selected and edited, choose(B) leaves A selected and only parks B. Choosing A again,
    // or none, skips the prompt.
    if (selected_ && printer && printer != selected_ && env_.hasUnappliedChanges(*selected_)) {
        setPending(printer);
        setShowSwitchPrompt(true);
        return;
    }
    setSelected(printer);
    // Runs even when the printer was already selected, so choosing it again leads back from the
    // jobs.
    if (printer) setShowJobs(false);
}

void MainWindowController::finishPrinterSwitch(SwitchStep step) {
    // The step may delete the printer (a discarded draft that printers.json
    // never held), which clears the selection on its way.
    if (PrinterSettings* current = selected_) {
        if (step == SwitchStep::save) env_.applyChanges(*current, context_);
        else env_.revertChanges(*current, context_);
    }
    // The pending printer must be read before it is cleared, or the switch would end with no
    // selection.
    setSelected(pending_);
    setPending(nullptr);
    setShowSwitchPrompt(false);
}

void MainWindowController::cancelSwitch() {
    setPending(nullptr);
    setShowSwitchPrompt(false);
}

QString MainWindowController::switchPromptTitle() const {
    const QString name = selected_ ? shownName(selected_->name()) : localised("this printer");
    return localised("Save changes to %@?", name.toStdString());
}

void MainWindowController::applyAppearance(PrinterSettings& printer) const {
    // A black symbol would vanish on the dark background.
    if (env_.darkAppearance()) printer.setIconColor(ColorComponents{1.0, 1.0, 1.0});
}

PrinterSettings* MainWindowController::startBlankPrinter() {
    PrinterSettings* printer = PrinterSettings::initNewPrinter(QStringLiteral("Untitled Printer"));
    applyAppearance(*printer);
    // A refused printer is still owned here, so it is deleted and the selection stays as it was.
    if (!context_.insert(printer)) {
        delete printer;
        return nullptr;
    }
    setSelected(printer);
    return printer;
}

// Takes over the printer: a refused one is deleted, so the caller must not use its pointer
// afterwards without knowing the outcome.
void MainWindowController::addAssistantPrinter(PrinterSettings* printer) {
    if (!printer) return;
    applyAppearance(*printer);
    if (!context_.insert(printer)) {
        delete printer;
        return;
    }
    setSelected(printer);
    setShowJobs(false);
}

void MainWindowController::printerRemovedByPage() { setSelected(nullptr); }

void MainWindowController::subscribe(UtilityRouter& router) {
    // The router announces changes only, so the values current now are never seen.
    connect(&router, &UtilityRouter::setupRequestChanged, this, [this] { setShowSetup(true); });
    connect(&router, &UtilityRouter::jobsRequestChanged, this, [this] { setShowJobs(true); });
    // Find looks in the chosen printer's page: from the jobs, back to it.
    connect(&router, &UtilityRouter::findRequestChanged, this, [this] {
        // With no printer selected there is no page to search, so the jobs stay.
        if (selectedPrinter()) setShowJobs(false);
    });
}

} // namespace brevanto::utility
