#pragma once
// The services the program makes once for every part of the app that applies
// a printer's changes (the quit check, the main window's switch prompt, the
// printer page): the store of printers.json, the writer of the printers'
// icon files and the installer of their system print queues. main makes them
// before any window and ends them after the last; the parts receive them by
// injection.
#include <QMessageBox>

#include <utility>
#include <vector>

#include "BrevantoPrintUtility/app/program/PendingInstallations.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/queues/SystemQueueInstaller.h"

namespace brevanto::utility {

class ProgramServices {
public:
    // Sets the reporter of failed installations (setInstallFailureReporter)
    // for as long as it lives: an alert over the active window, or, once the
    // event loop has ended, one alert listing them all before the app ends.
    ProgramServices();
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    // Valid while this lives.
    const ChangeServices& changeServices() const { return services_; }

    // The main window's environment over `context`: a selected printer shows
    // its settings page, and the switch prompt's Save and Discard apply and
    // revert through these services. `discoveries` holds the pages' USB bus,
    // Bonjour browsers and serial device folder (the system's when left as
    // they are); its other members are filled here. The page factory uses
    // this object and `context`, which must outlive the window.
    ContentView::Environment contentEnvironment(ModelContext& context, PrinterPageServices discoveries = {}) const;

    // Waits for the queue installations asked for so far and records their
    // outcomes in the model now, so that a printer the quit check's Save
    // applied is marked installed though the event loop has ended. Called
    // while the model store is still open.
    void finishPendingWork();

    // The installations and removals of queues under way.
    PendingInstallations& pendingInstallations() { return pending_; }
    // From now on a failed installation is told by finishPendingWork, as
    // once the event loop has ended: the app is about to quit.
    void tellFailuresAtTheEnd() { failuresAtTheEnd_ = true; }
    // Ends the installations under way without waiting for them (each
    // fails, and is only logged) and those asked for later at once: the
    // user quits without them. The printers' settings are saved already.
    void abandonInstallations();

    // The alert telling that `printerName`'s queue could not be installed.
    static QMessageBox* installFailureAlert(const QString& printerName, const QString& message, QWidget* parent);

private:
    void reportInstallFailure(const QString& printerName, const QString& message);

    SystemQueueInstaller installer_;
    PendingInstallations pending_;
    ChangeServices services_;
    bool failuresAtTheEnd_ = false;
    bool abandoned_ = false;
    std::vector<std::pair<QString, QString>> failuresToTell_;
};

} // namespace brevanto::utility
