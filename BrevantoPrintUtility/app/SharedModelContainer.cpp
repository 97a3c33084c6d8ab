/*
 * Holds the container in a function-local static, which starts out null and is filled by the first
 * sharedModelContainer call. Asking whether it is open reads the same pointer and so never opens
 * the store. The notice works from the outcome it is passed and does not touch the container.
 */
#include "BrevantoPrintUtility/app/SharedModelContainer.h"


#include <memory>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/StartNotice.h"

namespace brevanto::utility {

namespace {

std::unique_ptr<ModelContainer>& container() {
    static std::unique_ptr<ModelContainer> shared;
    return shared;
}

} // namespace

ModelContainer& sharedModelContainer() {
    std::unique_ptr<ModelContainer>& c = container();
    // Not locked: two threads here at once could both find null and open the store twice.
    if (!c) c = openModelContainer();
    return *c;
}

bool sharedModelContainerIsOpen() { return container() != nullptr; }

QMessageBox* showInMemoryStoreNotice(QWidget* window, const ModelContainerOutcome& outcome) {
    const StoreError* reason = outcome.inMemoryReason();
    if (outcome.kind != ModelContainerOutcome::Kind::inMemory) return nullptr;
    // The technical reason (it names the file) for whoever looks further.
    return showStartNotice(window, QStringLiteral("inMemoryStoreNotice"),
                           localised("The printer store could not be opened."),
                           localised(
                               "Brevanto Print keeps your printers in memory until it quits. Changes you apply are still saved to printers.json."),
                           reason ? reason->description : QString());
}

} // namespace brevanto::utility
