#pragma once
// Keeps printers.json, which the server reads, in step with the printers of
// the app's model store: the export of every printer, the restore at launch
// of the printers the store lacks, and the application of one printer's
// changes. Main thread only, like the model context; each file operation
// runs on the configuration store's queue while the main thread waits,
// except the launch's restore, which reads and saves on a worker.
#include <QString>

#include <functional>

#include "BrevantoPrintUtility/model/PrintQueueInstaller.h"

namespace brevanto::model {
class ConfigStore;
}

namespace brevanto::utility {

class ModelContext;
class PrinterIconWriter;

// What applying a printer's changes hands its work to. Null members take
// ConfigStore::shared(), noIconWriter() and noQueueInstaller().
struct ChangeServices {
    model::ConfigStore* store = nullptr;
    PrinterIconWriter* icons = nullptr;
    PrintQueueInstaller* installer = nullptr;
};

namespace ConfigExporter {

// Writes every printer of the context, in the store's order (the first is
// the server's default printer), as the printers of printers.json; the
// document's other members stay as they are. Logs "[ConfigExporter]
// Exported N printer(s) to <path>" or "[ConfigExporter] Export failed: …".
// An undecodable printers.json is set aside by the store before it is
// written over.
void exportPrinters(ModelContext& context, model::ConfigStore& store);

} // namespace ConfigExporter

namespace ConfigImporter {

// Creates and saves a printer for each record of printers.json whose id the
// context lacks (the first of several with one id), applied and marked
// saved; the printers already there are never touched. Returns how many it
// created; logs "[ConfigImporter] Restored N printer(s) from <path>" when
// any were, or "[ConfigImporter] Restore failed: …" when saving fails.
int restore(ModelContext& context, model::ConfigStore& store);

// The same without holding up the main thread, which a printers.json of
// thousands of printers would for seconds: returns at once; a worker reads
// printers.json and the store (through a connection of its own), saves the
// printers the store lacks a batch at a time, and each saved batch joins
// the context on the main thread (ModelContext::takeStored). `done` gets
// the count there at the end. Logs as restore does. An export asked for
// meanwhile is made at the end, with every printer: until then the context
// lacks printers that printers.json holds. A store held in memory, which no
// other connection reaches, is restored on the main thread.
void restoreInBackground(ModelContext& context, model::ConfigStore& store, std::function<void(int count)> done = {});

// How many printers the worker saves in one transaction and hands over at once.
inline constexpr int restoreBatchSize = 500;

} // namespace ConfigImporter

// Returns at once; later, on the main thread, marks the printer with
// `printerID` (looked up again: it may be gone, and so may the context)
// installed under the result's queue name, saves and exports, when the
// result is a success. A failure records nothing. Called on the main thread;
// `store` must outlive the app's event loop (ConfigStore::shared() does).
// applyChanges records its installation's outcome this way by itself.
void recordInstallOutcomeOnMain(QueueInstallResult result, const QString& printerID, ModelContext& context,
                                model::ConfigStore& store);

// Who tells the user that an installation applyChanges started has failed
// (the switch prompt's and the quit check's Save, which have no page of
// their own to show it): called on the main thread with the printer's name
// and the installer's message. The program sets one at its start; without
// one the failure is only logged.
using InstallFailureReporter = std::function<void(const QString& printerName, const QString& message)>;
void setInstallFailureReporter(InstallFailureReporter reporter);

} // namespace brevanto::utility
