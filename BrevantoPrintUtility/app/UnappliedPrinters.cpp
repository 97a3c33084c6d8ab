/*
 * Compares the context's printers with one view of the configuration document and pairs those that
 * differ with two deferred answers. Nothing is applied or reverted here; that happens when the
 * caller runs an answer.
 */
#include "BrevantoPrintUtility/app/UnappliedPrinters.h"

#include <QPointer>

#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

std::vector<UnappliedPrinter> unappliedPrinters(ModelContext& context, const ChangeServices& services) {
    std::vector<UnappliedPrinter> out;
    auto printers = context.fetchPrinters();
    // Without a result from the fetch the list is empty, the same as when no printer differs.
    if (!printers) return out;
    const QPointer<ModelContext> contextGuard(&context);
    // Taken once before the loop, so the printers are compared with the same view.
    const auto document = (services.store ? *services.store : model::ConfigStore::shared()).documentView();
    for (PrinterSettings* printer : *printers) {
        if (!printer->hasUnappliedChanges(*document)) continue;
        const QPointer<PrinterSettings> guard(printer);
        out.push_back(UnappliedPrinter{
            printer->name(),
            [guard, contextGuard, services] {
                if (guard && contextGuard) guard->applyChanges(*contextGuard, services);
            },
            [guard, contextGuard, store = services.store] {
                if (guard && contextGuard) guard->revertChanges(*contextGuard, store);
            },
        });
    }
    return out;
}

} // namespace brevanto::utility
