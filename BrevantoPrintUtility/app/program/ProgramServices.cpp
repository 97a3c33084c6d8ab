#include "BrevantoPrintUtility/app/program/ProgramServices.h"

#include <QCoreApplication>
#include <QEvent>

#include "BrevantoPrintUtility/actions/ActionsEditorSheet.h"
#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

ProgramServices::ProgramServices()
    : services_{&model::ConfigStore::shared(), &printerIconFileWriter(), &installer_} {}

ContentView::Environment ProgramServices::contentEnvironment(ModelContext& context,
                                                            PrinterPageServices discoveries) const {
    ContentView::Environment environment;
    const ChangeServices services = services_;
    discoveries.change = services;
    discoveries.actionsEditor = [](PrinterSettings& printer, ModelContext& in, QWidget* parent) -> QDialog* {
        return makeActionsEditor(printer, in, parent);
    };
    environment.makePrinterPage = [&context, discoveries](PrinterSettings& printer, PrinterAvailability& availability,
                                                          std::function<void()> onRemoved) -> QWidget* {
        PrinterPageServices page = discoveries;
        page.availability = &availability;
        return new PrinterDetailsView(printer, context, std::move(page), std::move(onRemoved));
    };
    environment.controller.hasUnappliedChanges = [services](const PrinterSettings& printer) {
        return printer.hasUnappliedChanges(services.store);
    };
    environment.controller.applyChanges = [services](PrinterSettings& printer, ModelContext& in) {
        printer.applyChanges(in, services);
    };
    environment.controller.revertChanges = [services](PrinterSettings& printer, ModelContext& in) {
        printer.revertChanges(in, services.store);
    };
    return environment;
}

void ProgramServices::finishPendingWork() {
    installer_.finish();
    // The outcomes come to the main thread as calls queued on the
    // application object.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

} // namespace brevanto::utility
