#pragma once
// The app's main model context: the printers of the store as live objects,
// the edits made to them since the last save, and the save that writes all
// of those edits in one transaction. Lives on the main thread.
#include <QList>
#include <QObject>
#include <QSet>

#include <expected>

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
    // first call; a failed read is retried by the next one.
    std::expected<QList<PrinterSettings*>, StoreError> fetchPrinters();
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
    // read the store yet: its first read brings them. The printers must
    // live on the main thread and have no parent.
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
    // longer stored, leaves the context.
    std::expected<void, StoreError> reload(PrinterSettings* printer);
    // Discards every unsaved change: inserts, edits and deletions.
    std::expected<void, StoreError> rollback();

Q_SIGNALS:
    void printerInserted(brevanto::utility::PrinterSettings* printer);
    // Several printers at once, in their order, at the end (takeStored).
    void printersInserted(const QList<brevanto::utility::PrinterSettings*>& printers);
    // Sent before the object goes; it is deleted later.
    void printerRemoved(brevanto::utility::PrinterSettings* printer);
    void hasChangesChanged(bool hasChanges);
    void saved();

private:
    std::expected<void, StoreError> ensureLoaded();
    void adopt(PrinterSettings* printer);
    void markDirty(PrinterSettings* printer);
    void discard(PrinterSettings* printer);
    void applyStored(PrinterSettings& printer, const StoredPrinter& stored);
    PrinterSettings* materialise(const StoredPrinter& stored);
    void updateHasChanges();

    ModelStore& store_;
    bool loaded_ = false;
    bool applying_ = false; // the context's own writes are not edits
    bool lastHasChanges_ = false;
    QList<PrinterSettings*> printers_;
    QList<PrinterSettings*> deleted_; // removed since the last save
    QSet<const PrinterSettings*> dirty_;
};

} // namespace brevanto::utility
