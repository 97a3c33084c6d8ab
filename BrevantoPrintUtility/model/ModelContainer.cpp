#include "BrevantoPrintUtility/model/ModelContainer.h"

#include <QtGlobal>

#include <cstdio>
#include <system_error>

#include "platform/files/Files.h"

namespace brevanto::utility {

ModelContainer::ModelContainer(std::unique_ptr<ModelStore> store, ModelContainerOutcome outcome)
    : store_(std::move(store)), context_(std::make_unique<ModelContext>(*store_)), outcome_(std::move(outcome)) {}

ModelContainer::~ModelContainer() {
    context_.reset(); // the context's objects before the store they came from
}

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string text(const StoreError& e) { return e.description.toStdString(); }

std::unique_ptr<ModelContainer> inMemory(ModelContainerOutcome outcome) {
    auto store = ModelStore::openInMemory();
    if (!store) qFatal("[ModelContainer] no in-memory store either (%s)", qPrintable(store.error().description));
    outcome.kind = ModelContainerOutcome::Kind::inMemory;
    return std::make_unique<ModelContainer>(std::move(*store), std::move(outcome));
}

} // namespace

std::unique_ptr<ModelContainer> openModelContainer(const std::filesystem::path& path, ModelStore::Options options) {
    ModelContainerOutcome outcome;
    outcome.path = path;
    // A folder that cannot be made shows as the store's own failure next.
    (void)files::createDirectories(path.parent_path());

    auto store = ModelStore::open(path, options);
    if (store) return std::make_unique<ModelContainer>(std::move(*store), std::move(outcome));
    outcome.loadError = store.error();

    if (!store.error().allowsRebuild()) {
        // Still the user's data: a lock that passes, a mode or a disk that
        // is put right, gives it back at the next launch.
        say("[ModelContainer] load failed (" + text(store.error()) + "); keeping the store and using an in-memory store");
        return inMemory(std::move(outcome));
    }

    say("[ModelContainer] load failed (" + text(store.error()) + "); rebuilding the local store");
    for (const auto& file : ModelStore::storeFiles(path)) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    store = ModelStore::open(path, options);
    if (store) {
        outcome.kind = ModelContainerOutcome::Kind::rebuilt;
        return std::make_unique<ModelContainer>(std::move(*store), std::move(outcome));
    }
    outcome.rebuildError = store.error();
    say("[ModelContainer] rebuild failed (" + text(store.error()) + "); using an in-memory store");
    return inMemory(std::move(outcome));
}

std::unique_ptr<ModelContainer> openModelContainer() { return openModelContainer(ModelStore::defaultPath()); }

} // namespace brevanto::utility
