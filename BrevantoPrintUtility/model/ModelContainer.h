#pragma once
// The app's one model container: the store utility.store in the
// configuration directory with its main context. Opening never fails: a
// damaged store (or one of a schema this app cannot read) is deleted with its
// "-shm" and "-wal" companions and built anew; a store that is busy, locked by
// another process, forbidden or on a full disk is left alone; in both cases,
// when no file store can be had, the models are kept in memory. The outcome
// says which, and why, so the app can tell the user.
#include <filesystem>
#include <memory>
#include <optional>

#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/ModelStore.h"

namespace brevanto::utility {

struct ModelContainerOutcome {
    enum class Kind {
        opened,   // the store file as it was
        rebuilt,  // the damaged file was replaced by a new, empty store
        inMemory, // no file store: nothing is kept past this process
    };
    Kind kind = Kind::opened;
    // Why the file could not be used as it was (rebuilt or inMemory).
    std::optional<StoreError> loadError;
    // Why the rebuild failed too (inMemory after a rebuild).
    std::optional<StoreError> rebuildError;
    std::filesystem::path path;

    // The error that left the app without its file store, if any.
    const StoreError* inMemoryReason() const {
        if (kind != Kind::inMemory) return nullptr;
        return rebuildError ? &*rebuildError : loadError ? &*loadError : nullptr;
    }
};

class ModelContainer {
public:
    ModelContainer(std::unique_ptr<ModelStore> store, ModelContainerOutcome outcome);
    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    ModelContext& mainContext() { return *context_; }
    ModelStore& store() { return *store_; }
    const ModelContainerOutcome& outcome() const { return outcome_; }
    bool isInMemory() const { return store_->isInMemory(); }

private:
    std::unique_ptr<ModelStore> store_;
    std::unique_ptr<ModelContext> context_;
    ModelContainerOutcome outcome_;
};

// Opens the store at `path` (creating its folder when missing) under the
// rules above, printing "[ModelContainer] …" lines on standard output. Stops
// the program only when not even an in-memory store can be made.
std::unique_ptr<ModelContainer> openModelContainer(const std::filesystem::path& path,
                                                   ModelStore::Options options = {});
// utility.store in the configuration directory.
std::unique_ptr<ModelContainer> openModelContainer();

} // namespace brevanto::utility
