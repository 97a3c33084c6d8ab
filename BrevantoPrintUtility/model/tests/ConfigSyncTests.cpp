// printers.json and the model store in step: export, restore at launch, the
// test for unapplied changes, reverting and applying a printer's changes.
// Each test has its own temporary home with its own printers.json.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <future>
#include <optional>

#include <mutex>
#include <thread>

#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/model/PrinterIconWriter.h"
#include "BrevantoPrintUtility/model/PrinterModelUtilities.h"
#include "BrevantoPrintUtility/model/tests/ConversionTestSupport.h"

using namespace brevanto::utility;
namespace model = brevanto::model;
namespace test = brevanto::utility::test;
using brevanto::model::PrinterConfig;
using brevanto::model::PrinterConfigDocument;
using P = PrinterSettings;

namespace {

// The other members of a document as the settings windows write them.
constexpr const char* otherMembers = R"({
  "version": 7,
  "bonjourSharingEnabled": true,
  "airPrintEnabled": true,
  "watchedFolders": [{"id": "W1", "path": "~/Drop Here", "printerID": "P1", "enabled": false,
                      "allowPDF": true, "afterPrint": "delete", "fromDPI": 300}],
  "allowedDevices": [{"id": "D1", "mac": "aa:bb:cc:dd:ee:ff", "name": "Phone", "enabled": true}],
  "emailAccounts": [{"id": "E1", "name": "Office", "host": "smtp.example.org", "port": 465,
                     "username": "me", "fromAddress": "me@example.org", "fromName": "Me"}],
  "printers": [{"id": "OLD", "name": "Old printer"}]
})";

struct SyncFixture : ::testing::Test {
    test::ConfigHome home;
    test::MemoryContext mem;

    void SetUp() override { test::ensureApplication(); }

    P* addPrinter(const QString& name, test::MemoryContext& where) {
        P* p = P::initNewPrinter(name);
        EXPECT_TRUE(where.context.insert(p));
        return p;
    }
    P* addPrinter(const QString& name) { return addPrinter(name, mem); }

    PrinterConfigDocument document() {
        auto doc = PrinterConfigDocument::decode(home.read());
        EXPECT_TRUE(doc) << home.read();
        return doc ? *doc : PrinterConfigDocument{};
    }
    std::string exportCapturingLog() {
        testing::internal::CaptureStdout();
        ConfigExporter::exportPrinters(mem.context, home.store);
        return testing::internal::GetCapturedStdout();
    }
    int restoreInto(test::MemoryContext& where, std::string* log = nullptr) {
        testing::internal::CaptureStdout();
        const int n = ConfigImporter::restore(where.context, home.store);
        const std::string out = testing::internal::GetCapturedStdout();
        if (log) *log = out;
        return n;
    }
};

// Completes each installation on a thread of its own, as the helper path
// does, with success or failure as told.
class ThreadedInstaller final : public PrintQueueInstaller {
public:
    explicit ThreadedInstaller(bool succeed) : succeed_(succeed) {}
    ~ThreadedInstaller() override { join(); }
    // Waits for every completion to have been called.
    void join() {
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    void install(const PrinterConfig& printer, const std::string& previous, Completion done) override {
        std::lock_guard lock(mutex_);
        installs.emplace_back(printer, previous);
        const bool ok = succeed_;
        const std::string queue = sanitisedQueueName(printer.name, printer.id);
        threads_.emplace_back([ok, queue, done] { done({ok, queue, ok ? "Installed" : "lpadmin failed", true}); });
    }
    void remove(const std::string&, Completion) override {}

    std::vector<std::pair<PrinterConfig, std::string>> installs;

private:
    bool succeed_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

class CountingIconWriter final : public PrinterIconWriter {
public:
    void writeIconFiles(const P& printer) override { written.push_back(printer.id()); }
    QStringList written;
};

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

// ---- export -------------------------------------------------------------------

TEST_F(SyncFixture, ExportWritesThePrintersAndKeepsTheDocumentsOtherMembers) {
    home.write(otherMembers);
    const PrinterConfigDocument before = document();
    P* first = addPrinter(QStringLiteral("First"));
    P* second = addPrinter(QStringLiteral("Second"));
    test::addChildren(*second);

    const std::string log = exportCapturingLog();
    EXPECT_EQ(log, "[ConfigExporter] Exported 2 printer(s) to " + home.store.fileURL().string() + "\n");
    const PrinterConfigDocument after = document();
    EXPECT_EQ(after.version, 1);
    ASSERT_EQ(after.printers.size(), 2u); // the model store's printers, in its order
    EXPECT_EQ(after.printers[0], first->makeConfig());
    EXPECT_EQ(after.printers[1].id, second->id().toStdString());
    EXPECT_EQ(after.printers[1].actions.size(), 2u);
    EXPECT_EQ(after.watchedFolders, before.watchedFolders);
    EXPECT_EQ(after.allowedDevices, before.allowedDevices);
    EXPECT_EQ(after.emailAccounts, before.emailAccounts);
    EXPECT_TRUE(after.bonjourSharingEnabled);
    EXPECT_TRUE(after.airPrintEnabled);
    ASSERT_EQ(after.watchedFolders.size(), 1u);
    EXPECT_EQ(after.watchedFolders[0].path, "~/Drop Here");
    EXPECT_EQ(after.emailAccounts[0].port, 465);
}

TEST_F(SyncFixture, ExportWithoutPrintersOrFileWritesAnEmptyDocument) {
    ASSERT_FALSE(home.exists());
    const std::string log = exportCapturingLog();
    EXPECT_EQ(log, "[ConfigExporter] Exported 0 printer(s) to " + home.store.fileURL().string() + "\n");
    const PrinterConfigDocument doc = document();
    EXPECT_EQ(doc.version, 1);
    EXPECT_TRUE(doc.printers.empty());
    EXPECT_TRUE(doc.watchedFolders.empty());
    EXPECT_TRUE(doc.allowedDevices.empty());
    EXPECT_TRUE(doc.emailAccounts.empty());
    EXPECT_FALSE(doc.bonjourSharingEnabled);
    EXPECT_FALSE(doc.airPrintEnabled);

    // Printers removed from the app leave the file too; the other members stay.
    home.write(otherMembers);
    exportCapturingLog();
    EXPECT_TRUE(document().printers.empty());
    EXPECT_EQ(document().watchedFolders.size(), 1u);
}

TEST_F(SyncFixture, AnUndecodablePrintersJsonIsSetAsideBeforeTheExportReplacesIt) {
    const std::string broken = R"({"printers": [{"id": "P1"}], "watchedFolders": [)";
    home.write(broken);
    addPrinter(QStringLiteral("New"));
    const std::string log = exportCapturingLog();
    EXPECT_NE(log.find("[ConfigStore] Failed to decode"), std::string::npos) << log;
    EXPECT_NE(log.find("aside"), std::string::npos) << log;
    EXPECT_NE(log.find("[ConfigExporter] Exported 1 printer(s)"), std::string::npos) << log;
    EXPECT_EQ(document().printers.size(), 1u);
    int asideFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.store.directory())) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("printers.json.unreadable-")) continue;
        ++asideFiles;
        auto bytes = brevanto::files::readFile(entry.path());
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, broken);
    }
    EXPECT_EQ(asideFiles, 1);
}

TEST_F(SyncFixture, AFailedExportIsLoggedAndLeavesNothingBehind) {
    // The configuration folder cannot be made: a file stands where it goes.
    std::filesystem::create_directories(home.store.directory().parent_path().parent_path());
    ASSERT_TRUE(brevanto::files::atomicWrite(home.store.directory().parent_path(), "in the way", 0600));
    addPrinter(QStringLiteral("P"));
    const std::string log = exportCapturingLog();
    EXPECT_TRUE(log.starts_with("[ConfigExporter] Export failed: ")) << log;
    EXPECT_FALSE(home.exists());
}

// ---- restore ------------------------------------------------------------------

TEST_F(SyncFixture, APrinterRoundTripsThroughPrintersJsonUnchanged) {
    for (int salt : {1, 3, 5}) {
        test::ConfigHome fresh;
        test::MemoryContext source, target;
        P* original = addPrinter(QStringLiteral("Original"), source);
        test::changeEveryField(*original, salt);
        test::addChildren(*original);
        original->setSaved(true);
        ConfigExporter::exportPrinters(source.context, fresh.store);

        testing::internal::CaptureStdout();
        EXPECT_EQ(ConfigImporter::restore(target.context, fresh.store), 1);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log, "[ConfigImporter] Restored 1 printer(s) from " + fresh.store.fileURL().string() + "\n");
        P* restored = target.context.printerWithId(original->id());
        ASSERT_NE(restored, nullptr);
        test::expectSameValues(*original, *restored, {"installedQueueName", "iconImage"});
        EXPECT_FALSE(restored->iconImage().has_value());
        EXPECT_FALSE(restored->hasUnappliedChanges(&fresh.store));
        EXPECT_FALSE(original->hasUnappliedChanges(&fresh.store));

        // Restored is stored: a second context on the same store sees it.
        ModelContext again(*target.store);
        P* reread = again.printerWithId(original->id());
        ASSERT_NE(reread, nullptr);
        test::expectSameValues(*restored, *reread);
    }
}

// The launch's restore reads and saves on a worker: the call returns at
// once, the event loop goes on (a timer fires) while the printers come in a
// batch at a time, each printer arrives once, and an export asked for
// meanwhile waits for the last batch rather than write printers.json
// without the printers not yet taken in.
TEST_F(SyncFixture, RestoreInBackgroundKeepsTheEventLoopRunning) {
    const int total = 2 * ConfigImporter::restoreBatchSize + 7;
    PrinterConfigDocument doc;
    for (int i = 0; i < total; ++i) {
        PrinterConfig record;
        record.id = "P" + std::to_string(i);
        record.name = "Printer " + std::to_string(i);
        record.installed = i == 3;
        doc.printers.push_back(record);
    }
    ASSERT_TRUE(home.store.save(doc));
    ASSERT_TRUE(brevanto::files::createDirectories(home.store.directory()));
    const auto storePath = home.store.directory() / "utility.store";
    auto opened = ModelStore::open(storePath);
    ASSERT_TRUE(opened);
    ModelContext context(**opened);
    ASSERT_TRUE(context.fetchPrinters());

    // The worker's first step waits on the configuration store's queue
    // until the main thread's event loop has run a timer.
    std::promise<void> ticked;
    std::shared_future<void> ticks = ticked.get_future().share();
    home.store.queue().async([ticks] { ticks.wait(); });
    QTimer timer;
    bool timerRan = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!timerRan) ticked.set_value();
        timerRan = true;
    });
    timer.start(0);
    std::vector<int> batches;
    QObject::connect(&context, &ModelContext::printersInserted,
                     [&](const QList<P*>& printers) { batches.push_back(int(printers.size())); });

    std::optional<int> restored;
    testing::internal::CaptureStdout();
    ConfigImporter::restoreInBackground(context, home.store, [&](int count) { restored = count; });
    EXPECT_EQ(context.fetchPrinters()->size(), 0);
    ConfigExporter::exportPrinters(context, home.store);
    for (int i = 0; i < 3000 && !restored; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(restored) << "the restore did not end";
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(*restored, total);
    EXPECT_EQ(batches, (std::vector<int>{500, 500, 7}));
    EXPECT_NE(log.find("[ConfigImporter] Restored " + std::to_string(total) + " printer(s) from "), std::string::npos);
    EXPECT_NE(log.find("[ConfigExporter] Exported " + std::to_string(total) + " printer(s)"), std::string::npos) << log;
    EXPECT_EQ(document().printers.size(), std::size_t(total));

    auto printers = context.fetchPrinters();
    ASSERT_EQ(printers->size(), total);
    EXPECT_EQ(printers->at(3)->id(), "P3");
    EXPECT_TRUE(printers->at(3)->saved());
    EXPECT_EQ(printers->at(3)->installedQueueName(), "Printer_3");
    EXPECT_FALSE(context.hasChanges()); // stored already
    // What another connection reads: every printer once, in the file's order.
    auto again = ModelStore::open(storePath);
    ASSERT_TRUE(again);
    ModelContext other(**again);
    auto stored = other.fetchPrinters();
    ASSERT_EQ(stored->size(), total);
    EXPECT_EQ(stored->at(total - 1)->id(), QString::fromStdString("P" + std::to_string(total - 1)));

    // A second launch restores nothing; nor does a context that read the
    // store after the worker wrote (it holds them all already).
    restored.reset();
    testing::internal::CaptureStdout();
    ConfigImporter::restoreInBackground(other, home.store, [&](int count) { restored = count; });
    for (int i = 0; i < 3000 && !restored; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Restored"), std::string::npos);
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored, 0);
    EXPECT_EQ(other.fetchPrinters()->size(), total);
}

// A store of thousands of printers, as a second launch finds it: written
// through a connection of its own, which the test then closes.
struct LoadFixture : SyncFixture {
    static constexpr int stored = 3 * ModelContext::loadBatchSize + 7;
    std::filesystem::path storePath;

    void SetUp() override {
        SyncFixture::SetUp();
        ASSERT_TRUE(brevanto::files::createDirectories(home.store.directory()));
        storePath = home.store.directory() / "utility.store";
        auto opened = ModelStore::open(storePath);
        ASSERT_TRUE(opened);
        ModelContext writer(**opened);
        for (int i = 0; i < stored; ++i) {
            P* p = P::initNewPrinter(QStringLiteral("Printer %1").arg(i));
            p->setId(QStringLiteral("P%1").arg(i));
            ASSERT_TRUE(writer.insert(p));
        }
        ASSERT_TRUE(writer.save());
    }
    // Runs the event loop until `done`, for 60 s at most.
    static void runUntil(const std::function<bool()>& done) {
        const QDeadlineTimer bound(60'000);
        while (!done() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    static void untilLoaded(ModelContext& context) {
        runUntil([&] { return !context.loading(); });
        ASSERT_FALSE(context.loading()) << "the load did not end";
    }
    static QStringList ids(ModelContext& context) {
        QStringList out;
        const auto printers = context.fetchPrinters();
        for (const P* p : *printers) out.append(p->id());
        return out;
    }
};

// The stored printers are read on a worker: the call returns with none taken
// in, the event loop runs (a timer fires) before the last batch is taken,
// each batch comes in an event of its own, every printer comes once and in
// store order, and what waited for the load (an export) runs after it with
// every printer.
TEST_F(LoadFixture, TheStoredPrintersAreLoadedOffTheMainThreadInBatches) {
    auto opened = ModelStore::open(storePath);
    ASSERT_TRUE(opened);
    ModelContext context(**opened);
    std::vector<int> batches;
    bool timerRanBeforeTheLastBatch = false, timerRan = false;
    QObject::connect(&context, &ModelContext::printersInserted, [&](const QList<P*>& printers) {
        batches.push_back(int(printers.size()));
        if (int(printers.size()) < ModelContext::loadBatchSize) timerRanBeforeTheLastBatch = timerRan;
    });
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { timerRan = true; });
    timer.start(0);
    int loadedSignals = 0;
    QObject::connect(&context, &ModelContext::loaded, [&] { ++loadedSignals; });
    std::optional<qsizetype> atLoaded;
    context.whenLoaded([] {}); // nothing under way: runs at once
    context.loadInBackground();
    EXPECT_TRUE(context.loading());
    EXPECT_EQ(context.fetchPrinters()->size(), 0);
    context.whenLoaded([&] { atLoaded = context.fetchPrinters()->size(); });
    testing::internal::CaptureStdout();
    ConfigExporter::exportPrinters(context, home.store);
    EXPECT_FALSE(home.exists()) << "an export of a half-loaded list";
    untilLoaded(context);
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(timerRanBeforeTheLastBatch);
    EXPECT_EQ(batches, (std::vector<int>{500, 500, 500, 7}));
    EXPECT_EQ(loadedSignals, 1);
    EXPECT_EQ(atLoaded, stored);
    QStringList expected;
    for (int i = 0; i < stored; ++i) expected.append(QStringLiteral("P%1").arg(i));
    EXPECT_EQ(ids(context), expected);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_NE(log.find("[ConfigExporter] Exported " + std::to_string(stored) + " printer(s)"), std::string::npos)
        << log;
    EXPECT_EQ(document().printers.size(), std::size_t(stored));
    // Loaded printers are the context's own: an edit is a change to save.
    P* last = context.fetchPrinters()->last();
    EXPECT_EQ(last->parent(), &context);
    EXPECT_EQ(last->thread(), QThread::currentThread());
    last->setName(QStringLiteral("Edited"));
    EXPECT_TRUE(context.hasChanges(last));
    // A second call reads nothing again.
    context.loadInBackground();
    EXPECT_FALSE(context.loading());
}

// What the user does while the load goes on is kept: an edit and a deletion
// of a printer already taken in, a printer added, all saved; an export asked
// for meanwhile waits for the last batch; the restore of printers.json,
// whose worker writes into the store at the same time, brings each of its
// printers once, whether or not the load's read saw them.
TEST_F(LoadFixture, EditsDeletionsAndARestoreDuringTheLoadAreKept) {
    PrinterConfigDocument doc;
    for (int i = stored - 3; i < stored + 600; ++i) { // three the store holds, and 600 it lacks
        PrinterConfig record;
        record.id = "P" + std::to_string(i);
        record.name = "From the file " + std::to_string(i);
        doc.printers.push_back(record);
    }
    ASSERT_TRUE(home.store.save(doc));
    auto opened = ModelStore::open(storePath);
    ASSERT_TRUE(opened);
    ModelContext context(**opened);
    int batches = 0;
    QObject::connect(&context, &ModelContext::printersInserted, [&] { ++batches; });
    std::optional<int> restored;
    context.loadInBackground();
    ConfigImporter::restoreInBackground(context, home.store, [&](int count) { restored = count; });
    runUntil([&] { return batches > 0; });
    // Left running, the restore's worker would outlive the store it writes.
    const auto finish = qScopeGuard([&] { runUntil([&] { return !context.loading() && restored; }); });
    ASSERT_TRUE(context.loading()) << "the load ended before the test could act during it";
    auto partial = context.fetchPrinters();
    ASSERT_TRUE(partial);
    ASSERT_GE(partial->size(), 2);
    ASSERT_LT(partial->size(), stored);
    P* edited = partial->at(0);
    edited->setName(QStringLiteral("Edited during the load"));
    const QString removedID = partial->at(1)->id();
    context.remove(partial->at(1));
    P* added = P::initNewPrinter(QStringLiteral("Added during the load"));
    ASSERT_TRUE(context.insert(added));
    ASSERT_TRUE(context.save());
    testing::internal::CaptureStdout();
    ConfigExporter::exportPrinters(context, home.store);
    EXPECT_EQ(PrinterConfigDocument::decode(home.read())->printers.size(), doc.printers.size())
        << "printers.json written from a half-loaded list";
    runUntil([&] { return !context.loading() && restored; });
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored, 600);

    const int total = stored - 1 + 1 + 600;
    const QStringList listed = ids(context);
    EXPECT_EQ(listed.size(), total);
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), total) << "a printer listed twice";
    EXPECT_FALSE(listed.contains(removedID));
    EXPECT_EQ(context.printerWithId(QStringLiteral("P0"))->name(), "Edited during the load");
    EXPECT_TRUE(listed.contains(added->id()));
    EXPECT_TRUE(listed.contains(QStringLiteral("P%1").arg(stored + 599)));
    // The stored printers keep their order before the one added.
    EXPECT_EQ(listed.indexOf(added->id()), stored - 1);
    EXPECT_FALSE(context.hasChanges());

    // The store and printers.json hold what the context shows.
    auto again = ModelStore::open(storePath);
    ASSERT_TRUE(again);
    ModelContext other(**again);
    const QStringList storedIDs = ids(other);
    EXPECT_EQ(QSet<QString>(storedIDs.begin(), storedIDs.end()), QSet<QString>(listed.begin(), listed.end()));
    EXPECT_EQ(other.printerWithId(QStringLiteral("P0"))->name(), "Edited during the load");
    const PrinterConfigDocument written = document();
    EXPECT_EQ(written.printers.size(), std::size_t(total)) << log;
    EXPECT_EQ(written.printers.front().name, "Edited during the load");
}

TEST_F(SyncFixture, RestoreCreatesOnlyThePrintersTheStoreLacks) {
    std::string log;
    EXPECT_EQ(restoreInto(mem, &log), 0); // no file
    EXPECT_EQ(log, "");
    home.write(R"({"printers": [], "watchedFolders": []})");
    EXPECT_EQ(restoreInto(mem, &log), 0);
    EXPECT_EQ(log, "");

    home.write(R"({"printers": [
        {"id": "A", "name": "Alpha #1", "installed": true, "deviceURI": "usb://x?serial=1"},
        {"id": "B", "name": "Beta", "installed": false, "make": "Zebra"},
        {"id": "A", "name": "Second alpha"},
        {"id": "C", "name": "Gamma", "sizes": [{"id": "s", "name": "62mm", "width": 6200, "height": 10000}],
         "actions": [{"id": "", "name": "Archive", "type": "saveToFolder", "order": 3}]}
    ]})");
    P* existing = addPrinter(QStringLiteral("Mine"));
    existing->setId(QStringLiteral("B"));
    existing->setMake(QStringLiteral("Kept as is"));
    ASSERT_TRUE(mem.context.save());

    EXPECT_EQ(restoreInto(mem, &log), 2);
    EXPECT_NE(log.find("[ConfigImporter] Restored 2 printer(s) from "), std::string::npos);
    auto printers = mem.context.fetchPrinters();
    ASSERT_TRUE(printers);
    ASSERT_EQ(printers->size(), 3);
    EXPECT_EQ((*printers)[1]->id(), "A");
    EXPECT_EQ((*printers)[2]->id(), "C");
    P* a = mem.context.printerWithId(QStringLiteral("A"));
    EXPECT_EQ(a->name(), "Alpha #1"); // the first record of that id
    EXPECT_TRUE(a->saved());
    EXPECT_TRUE(a->installed());
    EXPECT_EQ(a->installedQueueName(), "Alpha__1");
    EXPECT_EQ(a->make(), "Zebra"); // the record's, not the new printer's defaults
    EXPECT_TRUE(a->sizes().isEmpty());
    P* c = mem.context.printerWithId(QStringLiteral("C"));
    EXPECT_TRUE(c->saved());
    EXPECT_FALSE(c->installed());
    EXPECT_TRUE(c->installedQueueName().isEmpty());
    ASSERT_EQ(c->sizes().size(), 1);
    EXPECT_EQ(c->sizes()[0]->width(), 6200);
    ASSERT_EQ(c->actions().size(), 1);
    EXPECT_EQ(c->actions()[0]->name(), "Archive");
    EXPECT_EQ(mem.context.printerWithId(QStringLiteral("B"))->make(), "Kept as is");
    EXPECT_FALSE(mem.context.hasChanges()); // saved

    // Everything is there now: nothing to do, nothing printed.
    EXPECT_EQ(restoreInto(mem, &log), 0);
    EXPECT_EQ(log, "");
}

// ---- unapplied changes and revert ---------------------------------------------

TEST_F(SyncFixture, ANewPrinterCountsAsChangedOnceItHasADeviceAndRevertingDeletesIt) {
    P* p = addPrinter(QStringLiteral("New"));
    ASSERT_TRUE(mem.context.save());
    EXPECT_FALSE(p->hasUnappliedChanges(&home.store));
    p->setDeviceURI(QStringLiteral("usb://P?serial=1"));
    EXPECT_TRUE(p->hasUnappliedChanges(&home.store));
    const QString id = p->id();
    p->revertChanges(mem.context, &home.store);
    EXPECT_EQ(mem.context.printerWithId(id), nullptr);
    auto stored = mem.store->readPrinters();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->empty());
}

TEST_F(SyncFixture, AnAppliedPrinterComparesWithItsRecord) {
    P* p = addPrinter(QStringLiteral("Desk"));
    test::addChildren(*p); // holds an unnamed action
    p->setConnectionType(P::ConnectionType::USB);
    p->setDeviceURI(QStringLiteral("usb://Desk?serial=D1&location=3"));
    p->setSaved(true);
    ASSERT_TRUE(mem.context.save());
    exportCapturingLog();
    // The unnamed action's new id alone is no change.
    EXPECT_FALSE(p->hasUnappliedChanges(&home.store));
    EXPECT_FALSE(p->hasUnappliedChanges(&home.store));

    p->setDensity(12);
    p->actions()[1]->setOrder(9);
    EXPECT_TRUE(p->hasUnappliedChanges(&home.store));
    p->revertChanges(mem.context, &home.store);
    EXPECT_EQ(p->density(), 0);
    EXPECT_EQ(p->actions()[1]->order(), 1);
    EXPECT_FALSE(p->hasUnappliedChanges(&home.store));
    EXPECT_FALSE(mem.context.hasChanges()); // reverting saves

    // A naming change of the unnamed action is a change.
    p->actions()[1]->setName(QStringLiteral("Stamp"));
    EXPECT_TRUE(p->hasUnappliedChanges(&home.store));
    p->revertChanges(mem.context, &home.store);

    // A record written without the derived usbSerial and backend queue (by
    // hand, by another program) is no change: both follow from the device
    // address and the name, which are compared, and the queue installer
    // derives them again.
    PrinterConfigDocument doc = document();
    doc.printers[0].usbSerial.clear();
    doc.printers[0].usbBackendQueue.clear();
    ASSERT_TRUE(home.store.save(doc));
    EXPECT_FALSE(p->hasUnappliedChanges(&home.store));

    // Removed from the file by hand: changed, and reverting deletes it.
    doc.printers.clear();
    ASSERT_TRUE(home.store.save(doc));
    EXPECT_TRUE(p->hasUnappliedChanges(&home.store));
    const QString id = p->id();
    p->revertChanges(mem.context, &home.store);
    EXPECT_EQ(mem.context.printerWithId(id), nullptr);
}

// A record the app did not write (by hand, or with the record's default
// icon colours) gives colour components the model holds as 32-bit floats;
// restored, such a printer still has nothing unapplied.
TEST_F(SyncFixture, ARestoredHandWrittenRecordHasNothingUnapplied) {
    home.write(R"({"printers": [{"id": "H", "name": "By hand", "connectionType": "RawToFile",
        "deviceURI": "/srv/labels", "iconColor": {"red": 0.1, "green": 0.7, "blue": 0.3}}]})");
    ASSERT_EQ(restoreInto(mem), 1);
    P* p = mem.context.printerWithId(QStringLiteral("H"));
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->hasUnappliedChanges(&home.store));
    p->setIconColor(ColorComponents{0.1f, 0.7f, 0.31f});
    EXPECT_TRUE(p->hasUnappliedChanges(&home.store));
}

TEST_F(SyncFixture, WithoutPrintersJsonOnlySavedAndDeviceDecide) {
    P* p = addPrinter(QStringLiteral("P"));
    EXPECT_FALSE(p->hasUnappliedChanges(&home.store));
    p->setSaved(true);
    EXPECT_TRUE(p->hasUnappliedChanges(&home.store));
}

// ---- applying a printer's changes ---------------------------------------------

TEST_F(SyncFixture, ApplyingSavesExportsWritesIconsAndRecordsASuccessfulInstallation) {
    P* p = addPrinter(QStringLiteral("Shipping"));
    p->setDeviceURI(QStringLiteral("usb://S?serial=9"));
    ThreadedInstaller installer(true);
    CountingIconWriter icons;
    testing::internal::CaptureStdout();
    p->applyChanges(mem.context, {&home.store, &icons, &installer});
    const QString id = p->id();
    EXPECT_TRUE(test::processEventsUntil([&] { return mem.context.printerWithId(id)->installed(); }));
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(p->saved());
    EXPECT_EQ(icons.written, QStringList{id});
    ASSERT_EQ(installer.installs.size(), 1u);
    EXPECT_EQ(installer.installs[0].first.id, id.toStdString());
    EXPECT_EQ(installer.installs[0].first.usbSerial, "9");
    EXPECT_EQ(installer.installs[0].second, ""); // never installed before
    EXPECT_EQ(p->installedQueueName(), "Shipping");
    EXPECT_EQ(count(log, "[ConfigExporter] Exported 1 printer(s)"), 2) << log; // the apply and the outcome
    EXPECT_TRUE(document().printers.at(0).installed);
    EXPECT_FALSE(mem.context.hasChanges());
    EXPECT_FALSE(p->hasUnappliedChanges(&home.store));

    // Renamed since: the old queue is handed over to be replaced.
    p->setName(QStringLiteral("Shipping 2"));
    p->applyChanges(mem.context, {&home.store, &icons, &installer});
    EXPECT_TRUE(test::processEventsUntil([&] { return p->installedQueueName() == "Shipping_2"; }));
    ASSERT_EQ(installer.installs.size(), 2u);
    EXPECT_EQ(installer.installs[1].second, "Shipping");
}

TEST_F(SyncFixture, AFailedInstallationRecordsNothingAndIsReported) {
    P* p = addPrinter(QStringLiteral("Never"));
    ThreadedInstaller installer(false);
    // The switch prompt's and the quit check's Save have no page to show a
    // failure: the program's reporter tells the user, on the main thread.
    std::vector<std::pair<QString, QString>> reported;
    bool onMainThread = true;
    setInstallFailureReporter([&](const QString& name, const QString& message) {
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        reported.emplace_back(name, message);
    });
    p->applyChanges(mem.context, {&home.store, nullptr, &installer});
    // The installer's thread has finished and its queued call has run.
    installer.join();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(p->saved());
    EXPECT_FALSE(p->installed());
    EXPECT_TRUE(p->installedQueueName().isEmpty());
    ASSERT_EQ(document().printers.size(), 1u);
    EXPECT_FALSE(document().printers[0].installed);
    EXPECT_EQ(reported, (std::vector<std::pair<QString, QString>>{{QStringLiteral("Never"), QStringLiteral("lpadmin failed")}}));
    EXPECT_TRUE(onMainThread);

    // A success is not reported.
    ThreadedInstaller succeeding(true);
    p->applyChanges(mem.context, {&home.store, nullptr, &succeeding});
    succeeding.join();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(p->installed());
    EXPECT_EQ(reported.size(), 1u);
    setInstallFailureReporter({});
}

TEST_F(SyncFixture, WithoutAnInstallerApplyingSaysSoAndInstallsNothing) {
    P* p = addPrinter(QStringLiteral("Plain"));
    testing::internal::CaptureStdout();
    p->applyChanges(mem.context, {&home.store, nullptr, nullptr});
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[PrinterInstaller] no queue installer"), std::string::npos) << log;
    EXPECT_NE(log.find("[PrinterIcons] no icon writer"), std::string::npos) << log;
    EXPECT_EQ(count(log, "[ConfigExporter] Exported 1 printer(s)"), 1) << log;
    EXPECT_FALSE(p->installed());
    EXPECT_EQ(document().printers.size(), 1u);
}

TEST_F(SyncFixture, AnOutcomeForAPrinterThatIsGoneChangesNothing) {
    P* p = addPrinter(QStringLiteral("Gone"));
    ASSERT_TRUE(mem.context.save());
    const QString id = p->id();
    mem.context.remove(p);
    ASSERT_TRUE(mem.context.save());
    recordInstallOutcomeOnMain({true, "Gone", "Installed", true}, id, mem.context, home.store);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(home.exists()); // no export ran

    // Nor does one whose context is gone before the hop.
    auto ctx = std::make_unique<ModelContext>(*mem.store);
    recordInstallOutcomeOnMain({true, "Gone", "Installed", true}, id, *ctx, home.store);
    ctx.reset();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(home.exists());
}
