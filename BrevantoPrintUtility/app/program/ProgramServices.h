#pragma once
// The services the program makes once for every part of the app that applies
// a printer's changes (the quit check, the printer page): the store of
// printers.json, the writer of the printers' icon files and the installer of
// their system print queues. main makes them before any window and ends them
// after the last; the parts receive them by injection.
#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/queues/SystemQueueInstaller.h"

namespace brevanto::utility {

class ProgramServices {
public:
    ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    // Valid while this lives.
    const ChangeServices& changeServices() const { return services_; }

    // Waits for the queue installations asked for so far and records their
    // outcomes in the model now, so that a printer the quit check's Save
    // applied is marked installed though the event loop has ended. Called
    // while the model store is still open.
    void finishPendingWork();

private:
    SystemQueueInstaller installer_;
    ChangeServices services_;
};

} // namespace brevanto::utility
