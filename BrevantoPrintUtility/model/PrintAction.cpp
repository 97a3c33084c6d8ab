/*
 * Builds the print action's field table from the same macro list that declares its properties.
 */
#include "BrevantoPrintUtility/model/PrintAction.h"

namespace brevanto::utility {

PrintAction::PrintAction(QObject* parent) : PersistentModel(parent) {}

std::span<const ModelField<PrintAction>> PrintAction::fields() {
#define ENTRY(...) BREVANTO_MODEL_PROPERTY_ENTRY(PrintAction, __VA_ARGS__)
    // Static because the returned span only refers to the array.
    static const ModelField<PrintAction> table[] = {BREVANTO_PRINT_ACTION_FIELDS(ENTRY, BREVANTO_MODEL_SKIP_RELATION)};
#undef ENTRY
    return table;
}

} // namespace brevanto::utility
