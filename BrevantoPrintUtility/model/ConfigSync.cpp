#include "BrevantoPrintUtility/model/ConfigSync.h"

#include <QPointer>
#include <QThread>

#include <memory>
#include <set>

#include "BrevantoPrintUtility/model/MainThread.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/ModelStore.h"
#include "BrevantoPrintUtility/model/PrinterIconWriter.h"
#include "BrevantoPrintUtility/model/PrinterModelUtilities.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/model/UtilityLog.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

using model::ConfigStore;
using model::PrinterConfig;

namespace {

ConfigStore& storeOf(const ChangeServices& services) {
    return services.store ? *services.store : ConfigStore::shared();
}

const PrinterConfig* recordWithID(const model::PrinterConfigDocument& doc, const QString& id) {
    const std::string key = id.toStdString();
    for (const PrinterConfig& record : doc.printers)
        if (record.id == key) return &record;
    return nullptr;
}

bool sameAtModelPrecision(const model::RGBColor& a, const model::RGBColor& b) {
    return float(a.red) == float(b.red) && float(a.green) == float(b.green) && float(a.blue) == float(b.blue);
}

InstallFailureReporter& failureReporter() {
    static InstallFailureReporter reporter;
    return reporter;
}

// Installers finish on any thread; the model is touched only on the main
// thread, and only while the context is still there.
void recordOutcome(QueueInstallResult result, const QString& printerID, QPointer<ModelContext> context,
                   ConfigStore& store) {
    postToMainThread([context, result = std::move(result), printerID, &store] {
        PrinterSettings* printer = context ? context->printerWithId(printerID) : nullptr;
        if (!result.success) {
            utilityLog("[PrinterInstaller] the queue " + result.queueName + " of printer " + printerID.toStdString() +
                       " was not installed: " + result.message);
            if (failureReporter())
                failureReporter()(printer ? printer->name() : QString::fromStdString(result.queueName),
                                  QString::fromStdString(result.message));
            return;
        }
        if (!printer) return;
        printer->setInstalled(true);
        printer->setInstalledQueueName(QString::fromStdString(result.queueName));
        (void)context->save();
        ConfigExporter::exportPrinters(*context, store);
    });
}

// A printer made from its record as the restore makes it: applied, saved,
// and installed under its queue name when the record says so.
PrinterSettings* restoredPrinter(const PrinterConfig& record) {
    PrinterSettings* printer = PrinterSettings::initNewPrinter(QString::fromStdString(record.name));
    printer->setId(QString::fromStdString(record.id));
    return printer;
}

void finishRestoredPrinter(PrinterSettings& printer, const PrinterConfig& record) {
    printer.apply(record);
    printer.setSaved(true);
    if (record.installed && printer.installedQueueName().isEmpty())
        printer.setInstalledQueueName(QString::fromStdString(sanitisedQueueName(record.name, record.id)));
}

// Restores in the background under way, and the export asked for meanwhile
// (main thread only).
struct PendingExport {
    int restoresRunning = 0;
    QPointer<ModelContext> context;
    ConfigStore* store = nullptr;
};
PendingExport& pendingExport() {
    static PendingExport pending;
    return pending;
}

// Printers on their way to the main thread; those never taken in (the app
// ended first) go with the holder. They have had no connection or event.
struct RestoredBatch {
    QList<PrinterSettings*> printers;
    ~RestoredBatch() { qDeleteAll(printers); }
    QList<PrinterSettings*> take() { return std::exchange(printers, {}); }
};

std::string logText(const QString& text) { return text.toStdString(); }

// The export asked for while a restore or a load was under way, once none is.
void exportPending() {
    PendingExport& pending = pendingExport();
    if (pending.restoresRunning > 0 || !pending.context || pending.context->loading()) return;
    ModelContext* context = pending.context;
    pending.context = nullptr;
    ConfigExporter::exportPrinters(*context, *pending.store);
}

} // namespace

// ---- export and restore -------------------------------------------------------

void ConfigExporter::exportPrinters(ModelContext& context, ConfigStore& store) {
    // Until the restore has saved its printers and the context has taken in
    // every stored one, an export would leave printers out of printers.json.
    if (PendingExport& pending = pendingExport(); pending.restoresRunning > 0 || context.loading()) {
        pending.context = &context;
        pending.store = &store;
        if (context.loading()) context.whenLoaded(exportPending);
        return;
    }
    auto printers = context.fetchPrinters();
    if (!printers) {
        utilityLog("[ConfigExporter] Export failed: " + printers.error().description.toStdString());
        return;
    }
    std::vector<PrinterConfig> records;
    records.reserve(std::size_t(printers->size()));
    for (const PrinterSettings* printer : *printers) records.push_back(printer->makeConfig());
    const std::size_t count = records.size();
    if (auto written = store.setPrinters(std::move(records)); !written) {
        utilityLog("[ConfigExporter] Export failed: " + written.error().message);
        return;
    }
    utilityLog("[ConfigExporter] Exported " + std::to_string(count) + " printer(s) to " + store.fileURL().string());
}

int ConfigImporter::restore(ModelContext& context, ConfigStore& store) {
    const auto doc = store.documentView();
    if (doc->printers.empty()) return 0;
    std::set<std::string> known;
    // A store that cannot be read counts as empty: its printers come back
    // from the file.
    if (auto printers = context.fetchPrinters())
        for (const PrinterSettings* printer : *printers) known.insert(printer->id().toStdString());
    int count = 0;
    for (const PrinterConfig& record : doc->printers) {
        if (known.contains(record.id)) continue;
        PrinterSettings* printer = restoredPrinter(record);
        // `known` holds every id of the context: no need to look again.
        if (!context.insertNew(printer)) {
            delete printer;
            continue;
        }
        finishRestoredPrinter(*printer, record);
        known.insert(record.id);
        ++count;
    }
    if (count == 0) return 0;
    if (auto saved = context.save(); !saved) {
        utilityLog("[ConfigImporter] Restore failed: " + saved.error().description.toStdString());
        return count;
    }
    utilityLog("[ConfigImporter] Restored " + std::to_string(count) + " printer(s) from " + store.fileURL().string());
    return count;
}

void ConfigImporter::restoreInBackground(ModelContext& context, ConfigStore& store, std::function<void(int)> done) {
    if (context.store().isInMemory()) {
        const int count = restore(context, store);
        if (done) done(count);
        return;
    }
    ++pendingExport().restoresRunning;
    QThread* mainThread = QThread::currentThread();
    QPointer<ModelContext> guard(&context);
    runInBackground([guard, &store, done = std::move(done), mainThread, path = context.store().path()] {
        int count = 0;
        std::string failure;
        [&] {
            const auto doc = store.documentView();
            if (doc->printers.empty()) return;
            auto opened = ModelStore::open(path);
            if (!opened) {
                failure = logText(opened.error().description);
                return;
            }
            ModelStore& own = **opened;
            auto stored = own.readPrinters();
            if (!stored) {
                failure = logText(stored.error().description);
                return;
            }
            static const std::size_t idField = std::size_t(PrinterSettings::field("id") - PrinterSettings::fields().data());
            std::set<std::string> known;
            for (const StoredPrinter& printer : *stored)
                if (idField < std::size_t(printer.row.values.size()))
                    known.insert(printer.row.values[qsizetype(idField)].toString().toStdString());
            std::vector<const PrinterConfig*> missing;
            for (const PrinterConfig& record : doc->printers)
                if (known.insert(record.id).second) missing.push_back(&record);
            for (std::size_t first = 0; first < missing.size(); first += restoreBatchSize) {
                auto batch = std::make_shared<RestoredBatch>();
                for (std::size_t i = first; i < std::min(missing.size(), first + restoreBatchSize); ++i) {
                    PrinterSettings* printer = restoredPrinter(*missing[i]);
                    finishRestoredPrinter(*printer, *missing[i]);
                    batch->printers.append(printer);
                }
                if (auto written = own.write(batch->printers, {}); !written) {
                    failure = logText(written.error().description);
                    return;
                }
                for (PrinterSettings* printer : batch->printers) printer->moveToThread(mainThread);
                count += int(batch->printers.size());
                postToMainThread([guard, batch] {
                    if (guard) guard->takeStored(batch->take());
                });
            }
        }();
        postToMainThread([guard, &store, done, count, failure] {
            PendingExport& pending = pendingExport();
            --pending.restoresRunning;
            if (!failure.empty()) utilityLog("[ConfigImporter] Restore failed: " + failure);
            else if (count > 0)
                utilityLog("[ConfigImporter] Restored " + std::to_string(count) + " printer(s) from " +
                           store.fileURL().string());
            exportPending();
            if (done) done(count);
        });
    });
}

// ---- one printer's changes ----------------------------------------------------

bool PrinterSettings::hasUnappliedChanges(ConfigStore* store) const {
    return hasUnappliedChanges(*(store ? *store : ConfigStore::shared()).documentView());
}

bool PrinterSettings::hasUnappliedChanges(const model::PrinterConfigDocument& document) const {
    const PrinterConfig* record = recordWithID(document, id());
    if (!record) return saved() || !deviceURI().isEmpty();
    PrinterConfig current = makeConfig();
    // The model keeps no record ids of a printer's sizes, extractions and
    // actions: it makes them again with every conversion (from the name, or
    // new for an unnamed action), where a record written by hand or by
    // another program has ids of its own. A child is compared by its values.
    for (std::size_t i = 0; i < current.sizes.size() && i < record->sizes.size(); ++i)
        current.sizes[i].id = record->sizes[i].id;
    for (std::size_t i = 0; i < current.extractions.size() && i < record->extractions.size(); ++i) {
        current.extractions[i].id = record->extractions[i].id;
        current.extractions[i].labelSize.id = record->extractions[i].labelSize.id;
    }
    for (std::size_t i = 0; i < current.actions.size() && i < record->actions.size(); ++i)
        current.actions[i].id = record->actions[i].id;
    // The model keeps colour components as 32-bit floats: a component the
    // file gives more precisely (0.9, typed by hand or the record's default)
    // is the same colour once the model holds it, not a change.
    const std::pair<model::RGBColor*, const model::RGBColor*> colours[] = {
        {&current.iconColor, &record->iconColor},
        {&current.iconBackgroundColor, &record->iconBackgroundColor},
        {&current.iconGradientColor, &record->iconGradientColor},
    };
    for (const auto& [held, written] : colours)
        if (sameAtModelPrecision(*held, *written)) *held = *written;
    // The USB serial and backend queue are derived from the device address
    // and the name, which are compared themselves: a record written by hand
    // or by another program without them is no change of its own.
    current.usbSerial = record->usbSerial;
    current.usbBackendQueue = record->usbBackendQueue;
    return current != *record;
}

void PrinterSettings::revertChanges(ModelContext& context, ConfigStore* store) {
    ConfigStore& configStore = store ? *store : ConfigStore::shared();
    // A file that is there but cannot be read now still holds this printer:
    // deleting it for want of a record would lose it.
    auto doc = configStore.readDocument();
    if (!doc) {
        utilityLog("[ConfigImporter] Revert skipped: " + doc.error().message);
        return;
    }
    if (const PrinterConfig* stored = recordWithID(*doc, id())) {
        apply(*stored, context);
    } else {
        context.remove(this);
    }
    (void)context.save();
}

void PrinterSettings::applyChanges(ModelContext& context) { applyChanges(context, ChangeServices{}); }

void PrinterSettings::applyChanges(ModelContext& context, const ChangeServices& services) {
    ConfigStore& store = storeOf(services);
    setSaved(true);
    (void)context.save();
    ConfigExporter::exportPrinters(context, store);
    (services.icons ? *services.icons : noIconWriter()).writeIconFiles(*this);
    const PrinterConfig record = makeConfig();
    const QString printerID = id();
    PrintQueueInstaller& installer = services.installer ? *services.installer : noQueueInstaller();
    QPointer<ModelContext> guard(&context);
    installer.install(record, installedQueueName().toStdString(),
                      [guard, printerID, &store](QueueInstallResult result) {
                          recordOutcome(std::move(result), printerID, guard, store);
                      });
}

void setInstallFailureReporter(InstallFailureReporter reporter) { failureReporter() = std::move(reporter); }

void recordInstallOutcomeOnMain(QueueInstallResult result, const QString& printerID, ModelContext& context,
                                           ConfigStore& store) {
    recordOutcome(std::move(result), printerID, QPointer<ModelContext>(&context), store);
}

} // namespace brevanto::utility
