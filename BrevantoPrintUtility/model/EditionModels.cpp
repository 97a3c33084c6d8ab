/*
 * Filters the catalogue's makes and models through one test, supportsLanguages, which both listing
 * functions reach by way of supportsModel, so a make is listed exactly when its model list would
 * have an entry.
 */
#include "BrevantoPrintUtility/model/EditionModels.h"

#include <algorithm>

#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "shared-model/Edition.h"

namespace brevanto::model::Edition {

using printing::PrinterModel;

// An empty list gives false, and one match is enough however many other languages the model
// speaks.
bool supportsLanguages(const std::vector<std::string>& languages) {
    for (const std::string& language : languages)
        for (std::string_view supported : printerLanguages)
            if (language == supported) return true;
    return false;
}

bool supportsModel(std::string_view make, std::string_view model) {
    return supportsLanguages(PrinterModel::languagesFor(make, model));
}

std::vector<std::string> supportedModelsByVendor() {
    std::vector<std::string> makes;
    for (const std::string& make : PrinterModel::allMakes()) {
        const auto models = PrinterModel::modelsForMake(make);
        // The search stops at the first supported model, and a make without models is left out.
        if (std::any_of(models.begin(), models.end(),
                        [&](const std::string& model) { return supportsModel(make, model); }))
            makes.push_back(make);
    }
    return makes;
}

std::vector<std::string> supportedModelsForVendor(std::string_view make) {
    std::vector<std::string> kept;
    for (std::string& model : PrinterModel::modelsForMake(make))
        if (supportsModel(make, model)) kept.push_back(std::move(model));
    return kept;
}

} // namespace brevanto::model::Edition
