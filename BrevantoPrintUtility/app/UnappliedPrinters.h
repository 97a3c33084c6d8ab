#pragma once
// What the quit check asks about: the printers of the model context whose
// settings differ from their records in printers.json, each with the two
// answers the alert can give (apply its changes, or take the file's values
// back).
#include <vector>

#include "BrevantoPrintUtility/app/QuitCheck.h"
#include "BrevantoPrintUtility/model/ConfigSync.h"

namespace brevanto::utility {

class ModelContext;

// In store order. The answers hold the printer and the context weakly: a
// printer deleted before the alert is answered is left alone. `services`
// (its store included) must outlive the answers.
std::vector<UnappliedPrinter> unappliedPrinters(ModelContext& context, const ChangeServices& services);

} // namespace brevanto::utility
