#include "BrevantoPrintUtility/model/ModelContext.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QScopedValueRollback>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "BrevantoPrintUtility/model/MainThread.h"

namespace brevanto::utility {

// What the loading worker and the main thread share: whether the batch
// handed over last is still waiting to be taken, and whether the load was
// called off (the context goes, the app quits, or the context read the
// store itself meanwhile).
struct ModelContext::Load {
    std::mutex mutex;
    std::condition_variable taken;
    bool handedOver = false;
    bool cancelled = false;

    void cancel() {
        std::lock_guard lock(mutex);
        cancelled = true;
        taken.notify_all();
    }
};

namespace {

// Printers on their way to the main thread; those never taken in go with
// the holder. They have had no connection or event.
struct LoadedBatch {
    QList<PrinterSettings*> printers;
    ~LoadedBatch() { qDeleteAll(printers); }
    QList<PrinterSettings*> take() { return std::exchange(printers, {}); }
};

// Held by the work that hands a batch over, copies included: when the last
// copy goes (the batch was taken, or the work was dropped as the app
// closed) the worker may make the next batch.
struct HandoverTicket {
    std::function<void()> release;
    ~HandoverTicket() {
        if (release) release();
    }
};

} // namespace

ModelContext::ModelContext(ModelStore& store, QObject* parent) : QObject(parent), store_(store) {}

ModelContext::~ModelContext() {
    if (load_) load_->cancel();
    qDeleteAll(storedDuringLoad_);
}

void ModelContext::loadInBackground() {
    if (loaded_ || loading_) return;
    if (store_.isInMemory() || !QCoreApplication::instance()) {
        (void)ensureLoaded();
        return;
    }
    loading_ = true;
    const unsigned generation = ++loadGeneration_;
    auto load = std::make_shared<Load>();
    load_ = load;
    // A quit ends the event loop with a batch perhaps still waiting in it;
    // the worker must not wait for it to be taken.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [load] { load->cancel(); });
    QThread* mainThread = thread();
    runInBackground([self = QPointer<ModelContext>(this), load, generation, mainThread, path = store_.path()] {
        bool failed = true;
        [&] {
            auto opened = ModelStore::open(path);
            if (!opened) return;
            auto stored = (*opened)->readPrinters();
            if (!stored) return;
            failed = false;
            for (std::size_t first = 0; first < stored->size(); first += std::size_t(loadBatchSize)) {
                {
                    std::unique_lock lock(load->mutex);
                    load->taken.wait(lock, [&] { return !load->handedOver || load->cancelled; });
                    if (load->cancelled) return;
                    load->handedOver = true;
                }
                auto batch = std::make_shared<LoadedBatch>();
                const std::size_t end = std::min(stored->size(), first + std::size_t(loadBatchSize));
                for (std::size_t i = first; i < end; ++i) {
                    auto* printer = new PrinterSettings;
                    fill(*printer, (*stored)[i]);
                    printer->moveToThread(mainThread);
                    batch->printers.append(printer);
                }
                auto ticket = std::make_shared<HandoverTicket>([load] {
                    std::lock_guard lock(load->mutex);
                    load->handedOver = false;
                    load->taken.notify_all();
                });
                postToMainThread([self, batch, ticket, generation] {
                    if (self) self->takeLoaded(batch->take(), generation);
                });
            }
        }();
        postToMainThread([self, generation, failed] {
            if (self) self->finishLoad(generation, failed);
        });
    });
}

void ModelContext::whenLoaded(std::function<void()> work) {
    if (!loading_) {
        work();
        return;
    }
    whenLoaded_.append(std::move(work));
}

void ModelContext::takeLoaded(QList<PrinterSettings*> printers, unsigned generation) {
    if (!loading_ || generation != loadGeneration_ || printers.isEmpty()) {
        qDeleteAll(printers);
        return;
    }
    // Before the printers inserted meanwhile (at the end, and few) and any
    // saved since, whose rows came after those the worker read.
    const qint64 firstKey = printers.first()->persistentId();
    qsizetype at = printers_.size();
    while (at > 0 && (printers_[at - 1]->persistentId() == 0 || printers_[at - 1]->persistentId() > firstKey)) --at;
    for (PrinterSettings* p : printers) adopt(p);
    printers_.insert(at, printers.size(), nullptr);
    std::copy(printers.begin(), printers.end(), printers_.begin() + at);
    Q_EMIT printersInserted(printers);
}

void ModelContext::finishLoad(unsigned generation, bool failed) {
    if (!loading_ || generation != loadGeneration_) return;
    endLoad(failed);
}

void ModelContext::endLoad(bool failed) {
    loading_ = false;
    if (load_) load_->cancel();
    load_.reset();
    if (failed) {
        // Read here, as a context that never loaded in the background does;
        // a failure here is left to the next fetch.
        const qsizetype before = printers_.size();
        if (ensureLoaded()) {
            const QList<PrinterSettings*> stored = printers_.first(printers_.size() - before);
            if (!stored.isEmpty()) Q_EMIT printersInserted(stored);
        }
    } else {
        loaded_ = true;
    }
    if (!storedDuringLoad_.isEmpty()) takeStored(std::exchange(storedDuringLoad_, {}));
    Q_EMIT loaded();
    for (const std::function<void()>& work : std::exchange(whenLoaded_, {})) work();
}

std::expected<void, StoreError> ModelContext::ensureLoaded() {
    if (loaded_ || loading_) return {};
    auto stored = store_.readPrinters();
    if (!stored) return std::unexpected(stored.error());
    QList<PrinterSettings*> loaded;
    for (const StoredPrinter& sp : *stored) {
        PrinterSettings* p = materialise(sp);
        adopt(p);
        loaded.append(p);
    }
    // Printers inserted before the first read come after the stored ones.
    printers_ = loaded + printers_;
    loaded_ = true;
    return {};
}

std::expected<QList<PrinterSettings*>, StoreError> ModelContext::fetchPrinters() {
    if (auto r = ensureLoaded(); !r) return std::unexpected(r.error());
    return printers_;
}

PrinterSettings* ModelContext::printerWithId(const QString& id) {
    if (!ensureLoaded()) return nullptr;
    for (PrinterSettings* p : printers_)
        if (p->id() == id) return p;
    return nullptr;
}

PrinterSettings* ModelContext::materialise(const StoredPrinter& stored) {
    auto* p = new PrinterSettings(this);
    applyStored(*p, stored);
    return p;
}

namespace {

template <class T>
QHash<qint64, T*> storedMembers(QObject& root) {
    QHash<qint64, T*> out;
    for (T* o : root.findChildren<T*>())
        if (o->persistentId() > 0) out.insert(o->persistentId(), o);
    return out;
}

// The object that showed this row before, or a new one.
template <class T, class Make>
T* reuse(QHash<qint64, T*>& known, const StoredRow& row, Make make) {
    T* o = known.take(row.pk);
    return o ? o : make();
}

} // namespace

void ModelContext::applyStored(PrinterSettings& p, const StoredPrinter& stored) {
    QScopedValueRollback guard(applying_, true);
    fill(p, stored);
}

void ModelContext::fill(PrinterSettings& p, const StoredPrinter& stored) {
    ModelStore::setPersistentId(p, stored.row.pk);
    ModelStore::apply(p, stored.row);

    auto sizesByPk = storedMembers<LabelSize>(p);
    auto extractionsByPk = storedMembers<LabelExtraction>(p);
    auto actionsByPk = storedMembers<PrintAction>(p);
    auto makeSize = [] { return new LabelSize(QString(), 0, 0); };

    QList<LabelSize*> sizes;
    for (const StoredRow& row : stored.sizes) {
        LabelSize* s = reuse(sizesByPk, row, makeSize);
        ModelStore::setPersistentId(*s, row.pk);
        ModelStore::apply(*s, row);
        sizes.append(s);
    }
    QList<LabelExtraction*> extractions;
    for (const StoredExtraction& se : stored.extractions) {
        LabelExtraction* e = reuse(extractionsByPk, se.row, [] {
            return new LabelExtraction(QString(), 0, 0, nullptr, 100, 0, 0);
        });
        ModelStore::setPersistentId(*e, se.row.pk);
        ModelStore::apply(*e, se.row);
        if (se.labelSize) {
            LabelSize* s = reuse(sizesByPk, *se.labelSize, makeSize);
            ModelStore::setPersistentId(*s, se.labelSize->pk);
            ModelStore::apply(*s, *se.labelSize);
            e->setLabelSize(s);
        } else {
            // A store that lost the size still gives the extraction one.
            e->setLabelSize(makeSize());
        }
        extractions.append(e);
    }
    QList<PrintAction*> actions;
    for (const StoredRow& row : stored.actions) {
        PrintAction* a = reuse(actionsByPk, row, [] { return new PrintAction; });
        ModelStore::setPersistentId(*a, row.pk);
        ModelStore::apply(*a, row);
        actions.append(a);
    }
    p.setSizes(sizes);
    p.setExtractions(extractions);
    p.setActions(actions);
    p.purgeReleased();
}

void ModelContext::adopt(PrinterSettings* printer) {
    printer->setParent(this);
    connect(printer, &PersistentModel::changed, this, [this, printer] { markDirty(printer); });
}

void ModelContext::markDirty(PrinterSettings* printer) {
    if (applying_) return;
    dirty_.insert(printer);
    updateHasChanges();
}

bool ModelContext::insert(PrinterSettings* printer) {
    if (!printer) return false;
    if (printers_.contains(printer)) return true;
    if (!ensureLoaded()) return false;
    for (const PrinterSettings* other : printers_)
        if (other->id() == printer->id()) return false;
    return insertNew(printer);
}

bool ModelContext::insertNew(PrinterSettings* printer) {
    if (!printer || !ensureLoaded()) return false;
    adopt(printer);
    printers_.append(printer);
    dirty_.insert(printer);
    Q_EMIT printerInserted(printer);
    updateHasChanges();
    return true;
}

void ModelContext::takeStored(QList<PrinterSettings*> printers) {
    if (loading_) {
        storedDuringLoad_ += printers;
        return;
    }
    if (!loaded_) {
        qDeleteAll(printers);
        return;
    }
    // Against the batch, not the other way round: the context may hold
    // tens of thousands of printers, and a restore hands in a batch at a
    // time. Stored printers are known by their persistent id; an unsaved
    // one (there are few) by its id.
    QSet<qint64> batchStored;
    QSet<QString> batchIDs;
    for (const PrinterSettings* p : printers) {
        batchStored.insert(p->persistentId());
        batchIDs.insert(p->id());
    }
    QSet<qint64> storedIDs;
    QSet<QString> ids;
    for (const PrinterSettings* p : printers_ + deleted_) {
        if (p->persistentId() > 0) {
            if (batchStored.contains(p->persistentId())) storedIDs.insert(p->persistentId());
        } else if (batchIDs.contains(p->id())) {
            ids.insert(p->id());
        }
    }
    QList<PrinterSettings*> taken;
    for (PrinterSettings* p : printers) {
        if (p->persistentId() <= 0 || storedIDs.contains(p->persistentId()) || ids.contains(p->id())) {
            delete p;
            continue;
        }
        adopt(p);
        p->purgeReleased();
        printers_.append(p);
        taken.append(p);
    }
    if (!taken.isEmpty()) Q_EMIT printersInserted(taken);
}

void ModelContext::remove(PrinterSettings* printer) {
    if (!printers_.contains(printer)) return;
    if (printer->persistentId() == 0) {
        discard(printer); // never stored: nothing to delete
        return;
    }
    printers_.removeOne(printer);
    dirty_.remove(printer);
    disconnect(printer, nullptr, this, nullptr);
    deleted_.append(printer);
    Q_EMIT printerRemoved(printer);
    updateHasChanges();
}

void ModelContext::discard(PrinterSettings* printer) {
    const bool wasListed = printers_.removeOne(printer);
    deleted_.removeOne(printer);
    dirty_.remove(printer);
    disconnect(printer, nullptr, this, nullptr);
    if (wasListed) Q_EMIT printerRemoved(printer);
    printer->deleteLater();
    updateHasChanges();
}

bool ModelContext::hasChanges() const { return !dirty_.isEmpty() || !deleted_.isEmpty(); }

bool ModelContext::hasChanges(const PrinterSettings* printer) const { return dirty_.contains(printer); }

std::expected<void, StoreError> ModelContext::save() {
    if (!hasChanges()) return {};
    QList<PrinterSettings*> written;
    for (PrinterSettings* p : printers_)
        if (dirty_.contains(p)) written.append(p);
    QList<qint64> deletions;
    for (PrinterSettings* p : deleted_) deletions.append(p->persistentId());

    if (auto r = store_.write(written, deletions); !r) return r;

    dirty_.clear();
    for (PrinterSettings* p : written) p->purgeReleased();
    for (PrinterSettings* p : deleted_) p->deleteLater();
    deleted_.clear();
    Q_EMIT saved();
    updateHasChanges();
    return {};
}

std::expected<void, StoreError> ModelContext::reload(PrinterSettings* printer) {
    if (!printer || (!printers_.contains(printer) && !deleted_.contains(printer))) return {};
    if (printer->persistentId() == 0) {
        discard(printer);
        return {};
    }
    // Only this printer's rows, read in one transaction before anything is
    // applied: a store of tens of thousands of printers costs no more, and a
    // failed read leaves the edits as they were.
    auto stored = store_.readPrinter(printer->persistentId());
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) {
        discard(printer);
        return {};
    }
    applyStored(*printer, **stored);
    dirty_.remove(printer);
    if (deleted_.removeOne(printer)) {
        // Back in its place among the stored printers.
        adopt(printer);
        auto pos = std::find_if(printers_.begin(), printers_.end(), [&](PrinterSettings* p) {
            return p->persistentId() == 0 || p->persistentId() > printer->persistentId();
        });
        printers_.insert(pos, printer);
        Q_EMIT printerInserted(printer);
    }
    updateHasChanges();
    return {};
}

std::expected<void, StoreError> ModelContext::rollback() {
    auto stored = store_.readPrinters();
    if (!stored) return std::unexpected(stored.error());
    // This read holds every stored printer: a load under way ends here, and
    // what waited for it runs once the rollback is done.
    const bool wasLoading = std::exchange(loading_, false);
    if (wasLoading) {
        if (load_) load_->cancel();
        load_.reset();
        qDeleteAll(std::exchange(storedDuringLoad_, {}));
    }
    loaded_ = true;

    QHash<qint64, PrinterSettings*> known;
    for (PrinterSettings* p : printers_ + deleted_) {
        if (p->persistentId() > 0) known.insert(p->persistentId(), p);
        else discard(p);
    }
    const QList<PrinterSettings*> wereDeleted = deleted_;
    QList<PrinterSettings*> next;
    for (const StoredPrinter& sp : *stored) {
        PrinterSettings* p = known.take(sp.row.pk);
        if (p) {
            applyStored(*p, sp);
            if (wereDeleted.contains(p)) adopt(p);
        } else {
            p = materialise(sp);
            adopt(p);
        }
        next.append(p);
    }
    // Objects whose rows another connection deleted meanwhile.
    for (PrinterSettings* p : known) discard(p);
    deleted_.clear();
    dirty_.clear();
    const QList<PrinterSettings*> before = printers_;
    printers_ = next;
    for (PrinterSettings* p : printers_)
        if (!before.contains(p)) Q_EMIT printerInserted(p);
    updateHasChanges();
    if (wasLoading) {
        Q_EMIT loaded();
        for (const std::function<void()>& work : std::exchange(whenLoaded_, {})) work();
    }
    return {};
}

void ModelContext::updateHasChanges() {
    const bool now = hasChanges();
    if (now == lastHasChanges_) return;
    lastHasChanges_ = now;
    Q_EMIT hasChangesChanged(now);
}

} // namespace brevanto::utility
