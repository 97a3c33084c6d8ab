#pragma once
// The app's one model container, opened on first use (by the main window or
// the restore at launch) under the store's opening policy, and kept for the
// rest of the process. Main thread only.
#include <QMessageBox>

#include "BrevantoPrintUtility/model/ModelContainer.h"

class QWidget;

namespace brevanto::utility {

ModelContainer& sharedModelContainer();
// Whether the first use has happened.
bool sharedModelContainerIsOpen();

// When the models are kept in memory only, tells the user so (an alert that
// belongs to `window`, opened with open()); none otherwise.
QMessageBox* showInMemoryStoreNotice(QWidget* window, const ModelContainerOutcome& outcome);

} // namespace brevanto::utility
