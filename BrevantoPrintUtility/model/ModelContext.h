#pragma once
// The app's main model context: the printers of the store as live objects,
// the edits made to them since the last save, and the save that writes all
// of those edits in one transaction. Lives on the main thread.
#include <QList>
#include <QObject>
#include <QSet>

#include <expected>
#include <functional>
#include <memory>

#include "BrevantoPrintUtility/model/ModelStore.h"

namespace brevanto::utility {

class ModelContext : public QObject {
    Q_OBJECT
public:
    explicit ModelContext(ModelStore& store, QObject* parent = nullptr);
    ~ModelContext() override;

    ModelStore& store() { return store_; }

    // Every printer: the stored ones in store order, then those inserted
    // since, without those deleted since. The stored printers are read on the
    // first call; a failed read is retried by the next one. While a load in
    // the background is under way: the printers taken in so far.
    std::expected<QList<PrinterSettings*>, StoreError> fetchPrinters();

    // Reads the stored printers on a worker, through a connection of its own
    // to the store's file, where tens of thousands of them would hold up the
    // window for seconds. They are made into objects there and taken in here
    // a batch at a time, each with `printersInserted` and in its place among
    // the stored printers; the worker makes the next batch only once this
    // thread has taken the last one, so the event loop turns between them.
    // Meanwhile the printers taken in can be edited, deleted and saved, and
    // new ones inserted; the worker's read is of one moment, before any of
    // that, and brings no printer twice. `loaded` follows the last batch.
    // A store held in memory, which no other connection reaches, and a
    // context that has read the store already are read here at once. A
    // failed read in the background is left to the next fetch, which reads
    // here.
    void loadInBackground();
    bool loading() const { return loading_; }
    // Runs `work` once every stored printer is in (at once when no load is
    // under way): whatever acts on all printers (an export of printers.json,
    // the quit check) waits for the last batch rather than miss printers.
    void whenLoaded(std::function<void()> work);
    // How many printers a load in the background hands over at once.
    static constexpr int loadBatchSize = 500;
    // The printer with this `id`, or null (also when the store cannot be read).
    PrinterSettings* printerWithId(const QString& id);

    // Takes the printer (and so its sizes, extractions and actions) into the
    // context; it reaches the store with the next save. False, and nothing
    // done, when the context already holds a printer with the same `id`
    // (the store keeps one printer per id) or cannot read the store; the
    // caller then still owns the printer.
    bool insert(PrinterSettings* printer);
    // The same for a printer made just now whose id the caller knows no
    // printer of the context has (the restore keeps a set of them), without
    // looking through every printer: taking in thousands stays linear.
    bool insertNew(PrinterSettings* printer);
    // Takes in printers another connection has just written to the store
    // (the restore at launch, which saves on a worker): they join as stored,
    // with nothing to save, and `printersInserted` tells of them at once.
    // Those the context holds already (it read the store after they were
    // written) are deleted, and so are all of them when the context has not
    // read the store yet: its first read brings them. During a load in the
    // background they wait for its end, when it is known which of them its
    // read brought. The printers must live on the main thread and have no
    // parent.
    void takeStored(QList<PrinterSettings*> printers);
    // Deletes the printer with everything it holds at the next save. The
    // object stays valid until then.
    void remove(PrinterSettings* printer);

    bool hasChanges() const;
    // Whether this printer (or anything it holds) was inserted or edited
    // since the last save.
    bool hasChanges(const PrinterSettings* printer) const;

    // Writes every insert, edit and deletion in one transaction. On failure
    // the store is as it was and the context keeps its unsaved changes.
    std::expected<void, StoreError> save();

    // Discards one printer's unsaved edits: it shows its stored values,
    // sizes, extractions and actions again (objects that were stored are
    // kept and updated; those added since go). A printer never saved, or no
    // longer stored, leaves the context. Only that printer's rows are read,
    // all before any is applied: a failed read leaves its edits whole.
    std::expected<void, StoreError> reload(PrinterSettings* printer);
    // Discards every unsaved change: inserts, edits and deletions.
    std::expected<void, StoreError> rollback();

Q_SIGNALS:
    void printerInserted(brevanto::utility::PrinterSettings* printer);
    // Several printers at once, in their order (takeStored, and each batch
    // of a load in the background).
    void printersInserted(const QList<brevanto::utility::PrinterSettings*>& printers);
    // Sent before the object goes; it is deleted later.
    void printerRemoved(brevanto::utility::PrinterSettings* printer);
    void hasChangesChanged(bool hasChanges);
    void saved();
    // A load in the background has ended: every stored printer is in.
    void loaded();

private:
    std::expected<void, StoreError> ensureLoaded();
    void adopt(PrinterSettings* printer);
    void markDirty(PrinterSettings* printer);
    void discard(PrinterSettings* printer);
    void applyStored(PrinterSettings& printer, const StoredPrinter& stored);
    // The stored values, sizes, extractions and actions given to a printer
    // of no context (on the loading worker too).
    static void fill(PrinterSettings& printer, const StoredPrinter& stored);
    PrinterSettings* materialise(const StoredPrinter& stored);
    void updateHasChanges();
    struct Load;
    void takeLoaded(QList<PrinterSettings*> printers, unsigned generation);
    void finishLoad(unsigned generation, bool failed);
    // Ends the load under way as if it had finished (`failed`: without the
    // stored printers), then takes in what came meanwhile and runs what
    // waited for it.
    void endLoad(bool failed);

    ModelStore& store_;
    bool loaded_ = false;
    bool applying_ = false; // the context's own writes are not edits
    bool lastHasChanges_ = false;
    QList<PrinterSettings*> printers_;
    QList<PrinterSettings*> deleted_; // removed since the last save
    QSet<const PrinterSettings*> dirty_;
    bool loading_ = false;
    // Counts the loads begun: a batch of one that was ended is dropped.
    unsigned loadGeneration_ = 0;
    std::shared_ptr<Load> load_;
    QList<PrinterSettings*> storedDuringLoad_;
    QList<std::function<void()>> whenLoaded_;
};

} // namespace brevanto::utility
