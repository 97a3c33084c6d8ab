#include "BrevantoPrintUtility/app/UnappliedPrinters.h"

#include <QPointer>

#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"

namespace brevanto::utility {

std::vector<UnappliedPrinter> unappliedPrinters(ModelContext& context, const ChangeServices& services) {
    std::vector<UnappliedPrinter> out;
    auto printers = context.fetchPrinters();
    if (!printers) return out;
    const QPointer<ModelContext> contextGuard(&context);
    for (PrinterSettings* printer : *printers) {
        if (!printer->hasUnappliedChanges(services.store)) continue;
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
