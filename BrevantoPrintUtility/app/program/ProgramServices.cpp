#include "BrevantoPrintUtility/app/program/ProgramServices.h"

#include <QCoreApplication>
#include <QEvent>

#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

ProgramServices::ProgramServices()
    : services_{&model::ConfigStore::shared(), &printerIconFileWriter(), &installer_} {}

void ProgramServices::finishPendingWork() {
    installer_.finish();
    // The outcomes come to the main thread as calls queued on the
    // application object.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

} // namespace brevanto::utility
