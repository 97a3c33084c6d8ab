// The model store on real SQLite files: what is saved comes back after the
// store is closed and opened again, deletes cascade, a save is one
// transaction, and opening deletes a store only when it is damaged — never
// one that is locked by another process or forbidden to this user.
#include <gtest/gtest.h>

#include <QPointer>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/tests/ModelTestValues.h"
#include "platform/files/Files.h"
#include "platform/testing/TempHome.h"

using namespace brevanto::utility;
namespace fs = std::filesystem;
using brevanto::test::TempDir;

namespace {

// The lock tests keep the other process's lock until the open or save has returned, so those calls
// can end only by giving up. The 100 ms keeps the tests short.
ModelStore::Options quick() { return {std::chrono::milliseconds(100)}; }

LabelSize* size(const char* name, qint64 w, qint64 h) { return new LabelSize(QString::fromUtf8(name), w, h); }

// Builds an unsaved printer worth 11 rows once stored: 1 printer, 5 sizes (3 of its own and 1
// inside each of the 2 extractions), 2 extractions and 3 actions. The row counts expected in the
// tests below are sums of these numbers, so a child added here changes them.
PrinterSettings* samplePrinter(const QString& id, const QString& name) {
    auto* p = new PrinterSettings;
    p->setId(id);
    p->setName(name);
    // The last size has an empty name and zero measures, so a store that dropped or replaced empty
    // values would show up in the comparison.
    p->setSizes({size("4x6 Inch", 10160, 15240), size("Small", 5000, 2500), size("", 0, 0)});
    auto* e1 = new LabelExtraction(QStringLiteral("Top half"), 21000, 29700, size("inner", 10500, 14850), 75, 10, 20);
    e1->setRotation(90);
    e1->setMultiLabelHGap(3);
    auto* e2 = new LabelExtraction(QStringLiteral("Second"), 1, 2, size("other", 3, 4), 100, 0, 0);
    p->setExtractions({e1, e2});
    QList<PrintAction*> actions;
    for (int i = 0; i < 3; ++i) {
        auto* a = new PrintAction;
        // The middle action gets a null QString. The reopening test compares the loaded name with
        // "", which Qt treats as equal to a null string.
        a->setName(i == 1 ? QString() : QStringLiteral("Action %1").arg(i));
        a->setType(i == 2 ? QStringLiteral("email") : QStringLiteral("saveToFolder"));
        a->setParameters({{QStringLiteral("folder"), QStringLiteral("~/PDFs/%1").arg(i)}, {QStringLiteral("n"), "ü"}});
        a->setTiming(i == 0 ? QStringLiteral("before") : QStringLiteral("after"));
        // Gives 10, 9, 8, against the list position 0, 1, 2. A load that sorted actions by this
        // value instead of keeping their list order would return them reversed.
        a->setOrder(10 - i);
        actions.append(a);
    }
    p->setActions(actions);
    return p;
}

// Everything a printer holds, as one comparable value.
QVariantList snapshot(const PrinterSettings& p) {
    // Children are appended in list order, so a reordered list gives a different value just as a
    // changed field does. Relationship fields are left out of the rows, because they would refer
    // to other objects; the loops below add those objects' own rows instead.
    QVariantList out;
    auto rowOf = [](const auto& o) {
        QVariantList r;
        // The parameter is a const reference, so its type must be stripped to the plain class
        // before the static field table can be named.
        for (const auto& f : std::remove_cvref_t<decltype(o)>::fields())
            if (!f.isRelationship()) r.append(f.get(o));
        return r;
    };
    // The explicit QVariant makes the row one nested element. Appending a QVariantList directly
    // would pick the overload that joins lists, and the borders between objects would be lost.
    out.append(QVariant(rowOf(p)));
    for (const LabelSize* s : p.sizes()) out.append(QVariant(rowOf(*s)));
    for (const LabelExtraction* e : p.extractions()) {
        out.append(QVariant(rowOf(*e)));
        // The size is dereferenced unchecked, so an extraction passed through here must have one.
        out.append(QVariant(rowOf(*e->labelSize())));
    }
    for (const PrintAction* a : p.actions()) out.append(QVariant(rowOf(*a)));
    return out;
}

// Counts through a connection of its own, so it sees only what has been committed and nothing
// still pending in a context. A table that cannot be read gives -1, which no expected count
// matches.
qint64 countRows(const fs::path& path, const char* table) {
    sqlite3* db = nullptr;
    // Read-only without the create flag, so counting in a missing file does not leave an empty
    // database behind.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    // SQLite cannot bind a table name as a parameter, so it is quoted into the text.
    const std::string sql = std::string("SELECT count(*) FROM \"") + table + "\"";
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    // The statement has to go first: sqlite3_close refuses a connection that still has an open
    // statement. Both calls accept null, which covers a failed prepare.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

// The order is printers, sizes, extractions, actions. Two saved sample printers give {2, 10, 4,
// 6}.
std::array<qint64, 4> allRows(const fs::path& path) {
    return {countRows(path, "PrinterSettings"), countRows(path, "LabelSize"), countRows(path, "LabelExtraction"),
            countRows(path, "PrintAction")};
}

// A failed fetch is recorded with its description and turned into an empty list. It uses EXPECT
// because ASSERT cannot return from a function that has a result, so callers check the size before
// indexing.
QList<PrinterSettings*> fetch(ModelContext& c) {
    auto r = c.fetchPrinters();
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().description.toStdString());
    return r ? *r : QList<PrinterSettings*>();
}

// The placeholder makes a store that has vanished compare unequal to the bytes it held before.
std::string readBytes(const fs::path& p) { return brevanto::files::readFile(p).value_or("<missing>"); }

// Another process holding the store's write lock (BEGIN EXCLUSIVE), as a
// second app instance in the middle of a save would, until destroyed.
class LockHolder {
public:
    // Forks a child that takes the lock and reports over one pipe, then waits on the other. The
    // constructor returns only after the report, so when holding() is true the lock is already in
    // place.
    explicit LockHolder(const fs::path& path) {
        int ready[2];
        // If a pipe cannot be made, child_ stays -1 and holding_ false, and the tests stop at
        // their ASSERT on holding().
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        // It has to be a real process: POSIX file locks do not conflict within the process that
        // owns them.
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]);
            // The child must drop its inherited write end. While it held one itself, its read
            // below would never see the end of the pipe and it would not exit.
            close(release_[1]);
            sqlite3* db = nullptr;
            int rc = sqlite3_open(path.c_str(), &db);
            // The transaction is neither committed nor rolled back. The lock lasts as long as the
            // child does, and the system drops it when the process ends.
            if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
            // The child reports failure as well, so the parent learns of a refused lock instead of
            // waiting for it.
            const char ok = rc == SQLITE_OK ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            char c;
            (void)!read(release_[0], &c, 1);
            // Leaves without running exit handlers or flushing buffers copied from the test
            // process, which would otherwise happen twice.
            _exit(0);
        }
        // With the parent's write end closed, a child that dies before reporting makes the read
        // below return 0 instead of blocking for good.
        close(ready[1]);
        close(release_[0]);
        char ok = 0;
        // True only if the fork worked, one byte arrived and it was 'y'. A failed fork (-1) skips
        // the read.
        holding_ = child_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
    }
    ~LockHolder() {
        // Closing the write end is the signal: the child's read returns and it exits. This must
        // come before waitpid, which would otherwise wait for a child that is waiting for us.
        // After waitpid the lock is gone, so a save right behind the scope meets no lock.
        close(release_[1]);
        int status = 0;
        if (child_ > 0) waitpid(child_, &status, 0);
    }
    bool holding() const { return holding_; }

private:
    pid_t child_ = -1;
    int release_[2] = {-1, -1};
    bool holding_ = false;
};

// Googletest builds a new fixture for each test, so each starts with an empty folder and no store
// file.
class ModelStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    fs::path path = dir.path() / "utility.store";

    // Opens the store while capturing stdout, where the container reports load failures.
    // lastOutput holds the text of the latest open only, so a test must check it before opening
    // again.
    std::unique_ptr<ModelContainer> open() {
        testing::internal::CaptureStdout();
        auto c = openModelContainer(path, quick());
        lastOutput = testing::internal::GetCapturedStdout();
        return c;
    }
    std::string lastOutput;

    // Two sample printers "A" and "B", saved.
    static std::pair<PrinterSettings*, PrinterSettings*> saveTwoPrinters(ModelContext& ctx) {
        // The raw pointers stay usable after insert, because the context works with these same
        // objects and not with copies. They must not be used once the container is gone.
        auto* a = samplePrinter(QStringLiteral("A"), QStringLiteral("Desk"));
        auto* b = samplePrinter(QStringLiteral("B"), QStringLiteral("Other"));
        ctx.insert(a);
        ctx.insert(b);
        EXPECT_TRUE(ctx.save());
        return {a, b};
    }
    // A store file holding printer "A", closed again.
    void saveOnePrinter() {
        // The container lives only in this function, so the file is closed on return. A failed
        // ASSERT leaves just this helper, not the calling test.
        auto c = open();
        c->mainContext().insert(samplePrinter(QStringLiteral("A"), QStringLiteral("Desk")));
        ASSERT_TRUE(c->mainContext().save());
    }
};

} // namespace

TEST_F(ModelStoreTest, SavedPrintersComeBackAfterReopeningInTheirOrder) {
    // Kept outside the block so they outlive the first container, whose printers cannot be looked
    // at after it closes.
    QVariantList first, second;
    qint64 firstId = 0;
    {
        auto c = open();
        ASSERT_EQ(c->outcome().kind, ModelContainerOutcome::Kind::opened);
        EXPECT_EQ(lastOutput, "");
        EXPECT_EQ(c->store().journalMode(), "wal");
        ModelContext& ctx = c->mainContext();
        EXPECT_TRUE(fetch(ctx).isEmpty());
        EXPECT_FALSE(ctx.hasChanges());
        auto* a = samplePrinter(QStringLiteral("A"), QStringLiteral("Desk"));
        auto* b = samplePrinter(QStringLiteral("B"), QStringLiteral("Warehouse"));
        // Leaves {"", "4x6 Inch"}: the third size first, then the first, with "Small" dropped.
        // After reopening, index 1 must therefore be "4x6 Inch".
        b->setSizes({b->sizes()[2], b->sizes()[0]}); // a different order, one size fewer
        ASSERT_TRUE(ctx.insert(a));
        ASSERT_TRUE(ctx.insert(b));
        std::unique_ptr<PrinterSettings> twin(samplePrinter(QStringLiteral("A"), QStringLiteral("Twin")));
        EXPECT_FALSE(ctx.insert(twin.get())); // one printer per id; the caller keeps it
        EXPECT_EQ(twin->parent(), nullptr);
        EXPECT_TRUE(ctx.hasChanges());
        ASSERT_TRUE(ctx.save());
        EXPECT_FALSE(ctx.hasChanges());
        // Saving writes the new row ids back into the objects at each level: the printer, its
        // sizes and the size inside an extraction.
        EXPECT_GT(a->persistentId(), 0);
        EXPECT_GT(a->sizes()[1]->persistentId(), 0);
        EXPECT_GT(a->extractions()[0]->labelSize()->persistentId(), 0);
        EXPECT_TRUE(fs::exists(path.string() + "-wal"));
        first = snapshot(*a);
        second = snapshot(*b);
        firstId = a->persistentId();
    }
    EXPECT_FALSE(fs::exists(path.string() + "-wal")); // the last connection closed cleanly
    // Compared for equality, so a single extra bit for group or others fails the test as much as a
    // missing one.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    auto c = open();
    ASSERT_EQ(c->outcome().kind, ModelContainerOutcome::Kind::opened);
    auto printers = fetch(c->mainContext());
    ASSERT_EQ(printers.size(), 2);
    EXPECT_EQ(printers[0]->id(), "A");
    EXPECT_EQ(printers[0]->persistentId(), firstId);
    EXPECT_EQ(snapshot(*printers[0]), first);
    EXPECT_EQ(snapshot(*printers[1]), second);
    EXPECT_EQ(printers[1]->sizes().size(), 2);
    EXPECT_EQ(printers[1]->sizes()[1]->name(), "4x6 Inch");
    EXPECT_EQ(printers[0]->extractions()[0]->scale(), 75); // the stored value, not the default
    EXPECT_EQ(printers[0]->actions()[1]->name(), "");
    EXPECT_FALSE(c->mainContext().hasChanges()); // loading is no edit
    // Compares pointers: a lookup by id must hand out the object the fetch returned, not a second
    // copy with edits of its own.
    EXPECT_EQ(c->mainContext().printerWithId(QStringLiteral("B")), printers[1]);
}

// Driven by the field tables: every field of every type, set to values other
// than the defaults, is read back as written.
TEST_F(ModelStoreTest, EveryFieldOfEveryTableRoundTrips) {
    // Sets each plain field to a value derived from its current one. When a setter refuses a
    // value, the next salt is tried until one is accepted, so a field that accepted nothing would
    // keep this loop running.
    auto fillAll = [](auto& o, int salt) {
        for (const auto& f : std::remove_cvref_t<decltype(o)>::fields()) {
            if (f.isRelationship()) continue;
            for (int s = salt; !f.set(o, test::otherValue(f, f.get(o), s)); ++s) {
            }
        }
    };
    QList<QVariantList> expected;
    {
        auto c = open();
        for (int salt = 1; salt <= 4; ++salt) {
            auto* p = new PrinterSettings;
            fillAll(*p, salt);
            // Set after fillAll, which fills the id field too and would overwrite it.
            p->setId(QStringLiteral("printer-%1").arg(salt));
            auto* s = size("", 0, 0);
            fillAll(*s, salt);
            auto* inner = size("", 0, 0);
            // A different salt from the printer's own size. Both are rows of the same table, so
            // equal values would hide a load that swapped them.
            fillAll(*inner, salt + 1);
            // The size is given here because fillAll skips relationships.
            auto* e = new LabelExtraction(QString(), 0, 0, inner, 100, 0, 0);
            fillAll(*e, salt);
            auto* a = new PrintAction;
            fillAll(*a, salt);
            p->setSizes({s});
            p->setExtractions({e});
            p->setActions({a});
            // Salts 1 to 4 become printers 0 to 3, so the checks at the end find these edge values
            // at index 3 and the untouched printer at index 4.
            if (salt == 4) { // the edge values
                p->setDitherParam(255);
                p->setIconImage(QByteArray());
                p->setHead(std::nullopt);
                p->setResolution({});
                p->setName(QString());
                a->setParameters({});
            }
            ASSERT_TRUE(c->mainContext().insert(p));
            expected.append(snapshot(*p));
        }
        auto* untouched = new PrinterSettings; // every initial value
        untouched->setId(QStringLiteral("defaults"));
        ASSERT_TRUE(c->mainContext().insert(untouched));
        expected.append(snapshot(*untouched));
        ASSERT_TRUE(c->mainContext().save());
    }
    auto c = open();
    auto printers = fetch(c->mainContext());
    ASSERT_EQ(printers.size(), expected.size());
    // Expected values were taken before the save, so this also catches a save that altered the
    // objects. The streamed index tells which printer differs.
    for (qsizetype i = 0; i < printers.size(); ++i) EXPECT_EQ(snapshot(*printers[i]), expected[i]) << i;
    EXPECT_EQ(printers[3]->ditherParam(), 255);
    ASSERT_TRUE(printers[3]->iconImage().has_value()); // empty bytes are not absent
    EXPECT_TRUE(printers[3]->iconImage()->isEmpty());
    EXPECT_FALSE(printers[3]->head().has_value());
    // An absent head and the enumeration's None are two different values. Printer 3 stores the
    // first and printer 4 the second, and neither may turn into the other.
    EXPECT_EQ(printers[4]->head(), PrinterSettings::PrintHead::None);
    EXPECT_FALSE(printers[4]->iconImage().has_value());
}

TEST_F(ModelStoreTest, DeletesCascadeToEverythingAPrinterHolds) {
    auto c = open();
    ModelContext& ctx = c->mainContext();
    auto [a, b] = saveTwoPrinters(ctx);
    EXPECT_EQ(allRows(path), (std::array<qint64, 4>{2, 10, 4, 6})); // each: 3 sizes + 2 extraction sizes

    // An extraction takes its own size with it; the printer's sizes stay.
    a->setExtractions({a->extractions()[1]});
    ASSERT_TRUE(ctx.save());
    // One extraction and its own size are gone: 10 - 1 sizes and 4 - 1 extractions, with the
    // actions unchanged.
    EXPECT_EQ(allRows(path), (std::array<qint64, 4>{2, 9, 3, 6}));
    EXPECT_EQ(a->sizes().size(), 3);

    QPointer<PrinterSettings> gone(a);
    ctx.remove(a);
    EXPECT_TRUE(ctx.hasChanges());
    // The removed printer leaves the fetched list at once, although its rows stay in the file
    // until the save.
    EXPECT_EQ(fetch(ctx), QList<PrinterSettings*>{b});
    EXPECT_EQ(allRows(path), (std::array<qint64, 4>{2, 9, 3, 6})); // nothing until the save
    ASSERT_TRUE(ctx.save());
    // By now the first printer held 3 sizes, 1 extraction with its size, and 3 actions. So 9 - 4 =
    // 5 sizes, 3 - 1 = 2 extractions and 6 - 3 = 3 actions remain.
    EXPECT_EQ(allRows(path), (std::array<qint64, 4>{1, 5, 2, 3}));
    ctx.remove(b);
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(allRows(path), (std::array<qint64, 4>{0, 0, 0, 0}));
}

TEST_F(ModelStoreTest, ListEditsReplaceSizeAndMoveChildrenBetweenPrinters) {
    {
        auto c = open();
        ModelContext& ctx = c->mainContext();
        auto [a, b] = saveTwoPrinters(ctx);
        // Reorder and drop, replace an extraction's size, move an action over.
        a->setSizes({a->sizes()[2], a->sizes()[0]});
        a->extractions()[0]->setLabelSize(size("replacement", 7, 8));
        // Taken before the list is cut. Between the next two calls the action belongs to neither
        // list, so this relies on a dropped child staying alive at least until the save.
        PrintAction* moved = a->actions()[0];
        a->setActions({a->actions()[1], a->actions()[2]});
        b->setActions(b->actions() + QList<PrintAction*>{moved});
        ASSERT_TRUE(ctx.save());
    }
    // Sizes: 10, less the dropped "Small", less the replaced inner size, plus the replacement,
    // makes 9. The action was moved and not copied, so there are still 6.
    EXPECT_EQ(allRows(path), (std::array<qint64, 4>{2, 9, 4, 6}));
    auto c = open();
    auto printers = fetch(c->mainContext());
    ASSERT_EQ(printers.size(), 2);
    EXPECT_EQ(printers[0]->sizes().size(), 2);
    EXPECT_EQ(printers[0]->sizes()[0]->name(), "");
    EXPECT_EQ(printers[0]->sizes()[1]->name(), "4x6 Inch");
    EXPECT_EQ(printers[0]->extractions()[0]->labelSize()->name(), "replacement");
    EXPECT_EQ(printers[0]->actions().size(), 2);
    ASSERT_EQ(printers[1]->actions().size(), 4);
    // The moved action carries the order value 10, the highest beside 10, 9 and 8, yet it must
    // load at the end because it was appended there.
    EXPECT_EQ(printers[1]->actions()[3]->name(), "Action 0");
}

TEST_F(ModelStoreTest, AFailedSaveWritesNothingAndKeepsTheChanges) {
    auto c = open();
    ModelContext& ctx = c->mainContext();
    auto [a, b] = saveTwoPrinters(ctx);

    // A valid edit in the same save as the clash. It must not reach the file either, which the
    // second connection checks below.
    a->setName(QStringLiteral("Renamed"));
    auto* fresh = samplePrinter(QStringLiteral("C"), QStringLiteral("New"));
    auto* clash = samplePrinter(QStringLiteral("D"), QStringLiteral("Newer"));
    ASSERT_TRUE(ctx.insert(fresh));
    ASSERT_TRUE(ctx.insert(clash));
    // insert refuses a duplicate id, so the printer goes in as "D" and is renamed afterwards. Only
    // this way does the duplicate get as far as the database.
    clash->setId(QStringLiteral("A")); // two printers with one id cannot be stored
    auto r = ctx.save();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason, StoreError::Reason::constraint);
    EXPECT_TRUE(ctx.hasChanges());
    // Ids handed out in the failed transaction are taken back.
    EXPECT_EQ(fresh->persistentId(), 0);
    EXPECT_EQ(fresh->sizes()[0]->persistentId(), 0);
    EXPECT_EQ(fresh->extractions()[1]->labelSize()->persistentId(), 0);
    EXPECT_EQ(allRows(path), (std::array<qint64, 4>{2, 10, 4, 6}));
    {
        // Reads over a second connection, because the first context still shows "Renamed" in
        // memory whatever the file holds.
        auto other = ModelStore::open(path, quick());
        ASSERT_TRUE(other);
        auto stored = (*other)->readPrinters();
        ASSERT_TRUE(stored);
        PrinterSettings probe;
        ModelStore::apply(probe, stored->at(0).row);
        EXPECT_EQ(probe.name(), "Desk");
    }

    // With the clash removed, the kept changes go through without being made again: 4 printers
    // give 4, 4 x 5 = 20, 4 x 2 = 8 and 4 x 3 = 12 rows.
    clash->setId(QStringLiteral("D"));
    ASSERT_TRUE(ctx.save());
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_GT(fresh->extractions()[1]->labelSize()->persistentId(), 0);
    EXPECT_EQ(allRows(path), (std::array<qint64, 4>{4, 20, 8, 12}));
}

TEST_F(ModelStoreTest, ReloadAndRollbackDiscardUnsavedEdits) {
    auto c = open();
    ModelContext& ctx = c->mainContext();
    auto [a, b] = saveTwoPrinters(ctx);
    const QVariantList storedA = snapshot(*a);
    // Remembered to tell the same object with its values restored from a new object with equal
    // values.
    LabelSize* kept = a->sizes()[0];

    a->setName(QStringLiteral("Edited"));
    a->setGap(1);
    kept->setWidth(1);
    // Drops two stored sizes, the edited one among them, and adds one never saved. The reload has
    // to bring back the first two and discard the last.
    a->setSizes({a->sizes()[1], size("added", 1, 1)});
    a->extractions()[0]->labelSize()->setHeight(5);
    b->setSpeed(4);
    EXPECT_TRUE(ctx.hasChanges(a));
    ASSERT_TRUE(ctx.reload(a));
    EXPECT_EQ(snapshot(*a), storedA);
    EXPECT_EQ(a->sizes()[0], kept); // the same objects, their stored values again
    EXPECT_FALSE(ctx.hasChanges(a));
    EXPECT_TRUE(ctx.hasChanges()); // b is still edited

    // A printer never saved has nothing to return to: it leaves.
    auto* fresh = samplePrinter(QStringLiteral("C"), QStringLiteral("New"));
    ctx.insert(fresh);
    QList<PrinterSettings*> removed;
    QObject::connect(&ctx, &ModelContext::printerRemoved, [&](PrinterSettings* p) { removed.append(p); });
    ASSERT_TRUE(ctx.reload(fresh));
    // Only the pointer values are compared, so it does not matter whether the printer still
    // exists.
    EXPECT_EQ(removed, QList<PrinterSettings*>{fresh});
    EXPECT_EQ(fetch(ctx), (QList<PrinterSettings*>{a, b}));

    // Rollback: the deletion, the insert and the edit all go.
    ctx.remove(a);
    ctx.insert(samplePrinter(QStringLiteral("D"), QStringLiteral("Newer")));
    ASSERT_TRUE(ctx.rollback());
    EXPECT_EQ(fetch(ctx), (QList<PrinterSettings*>{a, b}));
    // The speed set to 4 before the first reload survived that reload, which concerned the other
    // printer only, and goes here.
    EXPECT_EQ(b->speed(), 0);
    EXPECT_FALSE(ctx.hasChanges());
    a->setName(QStringLiteral("Tracked again"));
    EXPECT_TRUE(ctx.hasChanges(a)); // a restored printer's edits count again
}

// A discard among many stored printers reads that printer's rows and no
// other's, and still gives it back all it holds: its own sizes, its
// extractions with their sizes, its actions, and its place when it had been
// removed.
TEST_F(ModelStoreTest, ADiscardReadsOnlyThatPrintersRows) {
    auto c = open();
    ModelContext& ctx = c->mainContext();
    // At 11 rows each this is 22,000 rows, so a discard that read the whole store could not be
    // mistaken for one that read a single printer.
    constexpr int count = 2000;
    QList<PrinterSettings*> all;
    for (int i = 0; i < count; ++i) {
        all.append(samplePrinter(QStringLiteral("P%1").arg(i), QStringLiteral("Printer %1").arg(i)));
        ASSERT_TRUE(ctx.insertNew(all.back()));
    }
    ASSERT_TRUE(ctx.save());
    // One printer, three sizes, two extractions with a size each, three actions.
    constexpr std::uint64_t rowsOfOne = 1 + 3 + 2 + 2 + 3;

    struct Case {
        const char* what;
        int index;
        std::function<void(ModelContext&, PrinterSettings*)> edit;
    };
    const Case cases[] = {
        {"values and lists edited", 1000,
         [](ModelContext&, PrinterSettings* p) {
             p->setName(QStringLiteral("Edited"));
             p->sizes()[0]->setWidth(1);
             p->setSizes({p->sizes()[2], size("added", 1, 1)});
             p->extractions()[1]->labelSize()->setHeight(5);
             p->setExtractions({p->extractions()[1]});
             // Edits an action and then empties the list, so its stored value must come back on an
             // object no list holds any more.
             p->actions()[2]->setName(QStringLiteral("renamed"));
             p->setActions({});
         }},
        {"the first printer", 0, [](ModelContext&, PrinterSettings* p) { p->setGap(7); }},
        {"the last printer, removed", count - 1, [](ModelContext& ctx, PrinterSettings* p) { ctx.remove(p); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PrinterSettings* p = all[k.index];
        const QVariantList stored = snapshot(*p);
        LabelSize* kept = p->sizes()[0];
        k.edit(ctx, p);
        // Index 1001 is none of the indexes under test (1000, 0 and 1999). From the second case on
        // the value is already 3; the edit is still pending because no save or rollback comes
        // between.
        all[count / 2 + 1]->setSpeed(3); // another printer's edit stays
        // The counter runs on over the store's life, so only the difference across the reload
        // counts: 1 + 3 + 2 + 2 + 3 = 11.
        const std::uint64_t before = c->store().rowsRead();
        ASSERT_TRUE(ctx.reload(p));
        EXPECT_EQ(c->store().rowsRead() - before, rowsOfOne);
        EXPECT_EQ(snapshot(*p), stored);
        EXPECT_EQ(p->sizes()[0], kept);
        EXPECT_FALSE(ctx.hasChanges(p));
        EXPECT_TRUE(ctx.hasChanges(all[count / 2 + 1]));
        const auto printers = fetch(ctx);
        ASSERT_EQ(printers.size(), count);
        // Checks the place as well as the object: the removed last printer must return at index
        // 1999.
        EXPECT_EQ(printers[k.index], p);
    }

    // A printer another connection deleted meanwhile leaves, its neighbours'
    // rows still unread.
    {
        auto other = ModelStore::open(path, quick());
        ASSERT_TRUE(other);
        // Saves nothing and deletes one printer by its row id. This context is not told and still
        // lists the printer until the reload finds no rows for it.
        ASSERT_TRUE((*other)->write({}, {all[5]->persistentId()}));
    }
    QPointer<PrinterSettings> gone = all[5];
    gone->setName(QStringLiteral("Edited"));
    const std::uint64_t before = c->store().rowsRead();
    ASSERT_TRUE(ctx.reload(gone));
    EXPECT_EQ(c->store().rowsRead() - before, 0u);
    EXPECT_EQ(fetch(ctx).size(), count - 1);
    // The guarded pointer turns null if the printer has been deleted. The search then looks for
    // null, which the list does not contain either.
    EXPECT_FALSE(fetch(ctx).contains(gone.data()));
}

TEST_F(ModelStoreTest, AGarbageStoreIsRebuilt) {
    {
        // The bytes lack SQLite's file header, so this is no database at all. The side files are
        // garbage too and must not spoil the new store. The temporary streams close at the end of
        // each statement, before the open.
        std::ofstream(path) << std::string(4096, 'x');
        std::ofstream(path.string() + "-wal") << "garbage";
        std::ofstream(path.string() + "-shm") << "garbage";
    }
    auto c = open();
    EXPECT_EQ(c->outcome().kind, ModelContainerOutcome::Kind::rebuilt);
    ASSERT_TRUE(c->outcome().loadError);
    EXPECT_EQ(c->outcome().loadError->reason, StoreError::Reason::damaged);
    // rfind with position 0 can match only at the start, so the report must begin with this text.
    EXPECT_EQ(lastOutput.rfind("[ModelContainer] load failed (", 0), 0u) << lastOutput;
    EXPECT_NE(lastOutput.find("); rebuilding the local store\n"), std::string::npos) << lastOutput;
    EXPECT_EQ(lastOutput.find("rebuild failed"), std::string::npos);
    EXPECT_FALSE(c->isInMemory());
    ModelContext& ctx = c->mainContext();
    EXPECT_TRUE(fetch(ctx).isEmpty());
    ctx.insert(samplePrinter(QStringLiteral("A"), QStringLiteral("Desk")));
    ASSERT_TRUE(ctx.save());
    // Counting over a separate connection shows that the rebuilt store is a real file and not a
    // fallback in memory.
    EXPECT_EQ(countRows(path, "PrinterSettings"), 1);
}

// What stands in the store's place may be no store of ours: a FIFO is not
// waited on, and a link (to /dev/zero, which would take every save and keep
// nothing, or to a store elsewhere) is not followed. Each is left where it is
// and untouched, the load failure told, and the app works on in memory.
TEST_F(ModelStoreTest, AStoreThatIsNoPlainFileIsLeftAloneAndNeverWaitedOn) {
    TempDir elsewhere;
    const fs::path other = elsewhere.path() / "utility.store";
    {
        auto c = openModelContainer(other, quick());
        c->mainContext().insert(samplePrinter(QStringLiteral("A"), QStringLiteral("Desk")));
        ASSERT_TRUE(c->mainContext().save());
    }
    // Read after the container has closed, when SQLite has moved the log into the main file and
    // the bytes stand still.
    const std::string otherBytes = readBytes(other);
    struct Case {
        const char* name;
        std::function<bool()> make;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }},
        {"a link to /dev/zero", [&] { return ::symlink("/dev/zero", path.c_str()) == 0; }},
        {"a link to a store elsewhere", [&] { return ::symlink(other.c_str(), path.c_str()) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link itself and not its target. In the first round there is nothing to
        // remove, which is no error.
        fs::remove(path);
        ASSERT_TRUE(c.make());
        // symlink_status looks at the entry itself. A following call would report the type of the
        // link's target and miss a link replaced by a file.
        const auto before = fs::symlink_status(path).type();
        auto container = open();
        EXPECT_EQ(container->outcome().kind, ModelContainerOutcome::Kind::inMemory);
        ASSERT_TRUE(container->outcome().loadError);
        EXPECT_FALSE(container->outcome().loadError->allowsRebuild());
        EXPECT_NE(lastOutput.find("keeping the store and using an in-memory store"), std::string::npos) << lastOutput;
        EXPECT_EQ(fs::symlink_status(path).type(), before);
        ModelContext& ctx = container->mainContext();
        EXPECT_TRUE(fetch(ctx).isEmpty());
        ctx.insert(samplePrinter(QStringLiteral("M"), QStringLiteral("Memory")));
        ASSERT_TRUE(ctx.save());
        // The memory printer must not have been written through the link into the other store.
        EXPECT_EQ(readBytes(other), otherBytes);
    }
}

TEST_F(ModelStoreTest, AStoreOfAnotherSchemaIsRebuilt) {
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // A sound database that merely has another user_version. It is rebuilt like a damaged one,
        // but under its own reason.
        sqlite3_exec(db, "CREATE TABLE t(x); PRAGMA user_version = 7;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    auto c = open();
    EXPECT_EQ(c->outcome().kind, ModelContainerOutcome::Kind::rebuilt);
    EXPECT_EQ(c->outcome().loadError->reason, StoreError::Reason::unsupportedSchema);
    EXPECT_NE(lastOutput.find("version 7"), std::string::npos) << lastOutput;
}

TEST_F(ModelStoreTest, AStoreLockedByAnotherProcessIsLeftAlone) {
    saveOnePrinter();
    // Declared outside the block so the container outlives the lock and can be tested after it is
    // released.
    std::unique_ptr<ModelContainer> c;
    std::string before;
    {
        LockHolder lock(path);
        ASSERT_TRUE(lock.holding());
        before = readBytes(path);
        c = open();
    }
    EXPECT_EQ(c->outcome().kind, ModelContainerOutcome::Kind::inMemory);
    ASSERT_TRUE(c->outcome().loadError);
    EXPECT_EQ(c->outcome().loadError->reason, StoreError::Reason::busy);
    ASSERT_NE(c->outcome().inMemoryReason(), nullptr);
    EXPECT_EQ(lastOutput.find("rebuilding"), std::string::npos) << lastOutput;
    EXPECT_EQ(readBytes(path), before);
    EXPECT_TRUE(c->isInMemory());

    // The in-memory store works, and the file is whole once the lock is gone.
    ModelContext& ctx = c->mainContext();
    EXPECT_TRUE(fetch(ctx).isEmpty());
    ctx.insert(samplePrinter(QStringLiteral("M"), QStringLiteral("Memory")));
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(fetch(ctx).size(), 1);
    // Opened while the fallback container is still alive, so that one must not hold the file.
    // Finding "A" alone shows that "M" stayed in memory.
    auto again = open();
    EXPECT_EQ(again->outcome().kind, ModelContainerOutcome::Kind::opened);
    auto printers = fetch(again->mainContext());
    ASSERT_EQ(printers.size(), 1);
    EXPECT_EQ(printers[0]->id(), "A");
}

// A save that meets another process's lock fails whole and keeps the
// context's changes for the next try.
TEST_F(ModelStoreTest, ASaveThatMeetsALockKeepsItsChanges) {
    auto c = open();
    ModelContext& ctx = c->mainContext();
    auto [a, b] = saveTwoPrinters(ctx);
    // A rename, a deletion and an insertion are pending together, so the failed save has to keep
    // all three kinds.
    a->setName(QStringLiteral("Renamed"));
    ctx.remove(b);
    auto* fresh = samplePrinter(QStringLiteral("C"), QStringLiteral("New"));
    ctx.insert(fresh);
    {
        LockHolder lock(path);
        ASSERT_TRUE(lock.holding());
        auto r = ctx.save();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().reason, StoreError::Reason::busy);
        EXPECT_FALSE(r.error().allowsRebuild());
    }
    EXPECT_TRUE(ctx.hasChanges());
    EXPECT_EQ(fresh->persistentId(), 0);
    EXPECT_EQ(allRows(path), (std::array<qint64, 4>{2, 10, 4, 6}));
    ASSERT_TRUE(ctx.save());
    // One printer's rows leave and as many arrive, so the counts equal the earlier ones. Only the
    // reopened store below can tell that the save took place.
    EXPECT_EQ(allRows(path), (std::array<qint64, 4>{2, 10, 4, 6})); // B out, C in
    auto again = open();
    auto printers = fetch(again->mainContext());
    ASSERT_EQ(printers.size(), 2);
    EXPECT_EQ(printers[0]->name(), "Renamed");
    EXPECT_EQ(printers[1]->id(), "C");
}

TEST_F(ModelStoreTest, AStoreThisUserMayNotReadOrWriteIsLeftAlone) {
    saveOnePrinter();
    const std::string before = readBytes(path);
    // Gives a separate number for each failed check instead of using test assertions, so the
    // result can come back from runAsNobody as a plain int.
    auto attempt = [&]() -> int {
        testing::internal::CaptureStdout();
        auto c = openModelContainer(path, quick());
        const std::string out = testing::internal::GetCapturedStdout();
        if (c->outcome().kind != ModelContainerOutcome::Kind::inMemory) return 2;
        if (!c->outcome().loadError || c->outcome().loadError->reason != StoreError::Reason::permissionDenied) return 3;
        if (out.find("rebuilding") != std::string::npos) return 4;
        c->mainContext().insert(samplePrinter(QStringLiteral("M"), QStringLiteral("Memory")));
        if (!c->mainContext().save()) return 5;
        return 0;
    };
    // Root ignores file modes: the step runs as nobody, who may enter the
    // folder but not change it, and finds the root-owned store unreadable
    // (0600), then readable only (0644).
    for (unsigned mode : {0600u, 0644u}) {
        SCOPED_TRACE(mode);
        if (brevanto::test::isRoot()) {
            ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
            ASSERT_EQ(chmod(path.c_str(), mode), 0);
            EXPECT_EQ(brevanto::test::runAsNobody(attempt), 0);
        } else {
            // The owner's bits decide here: 0 stands in for the unreadable store and 0400 for the
            // one that can only be read.
            ASSERT_EQ(chmod(path.c_str(), mode == 0600u ? 0 : 0400), 0);
            EXPECT_EQ(attempt(), 0);
        }
        EXPECT_EQ(readBytes(path), before);
    }
    // Gives access back before the count, which would otherwise return -1 for a user who is not
    // root.
    chmod(path.c_str(), 0600);
    EXPECT_EQ(countRows(path, "PrinterSettings"), 1);
}

TEST_F(ModelStoreTest, ARebuildThatFailsFallsBackToMemory) {
    // An ordinary user owns the temporary folder and could delete the store, so the rebuild would
    // not fail.
    if (!brevanto::test::isRoot()) GTEST_SKIP() << "needs to run a step as another user";
    // nobody may read the damaged store but not delete it: the folder is not
    // theirs to change.
    std::ofstream(path) << std::string(4096, 'x');
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const int rc = brevanto::test::runAsNobody([&]() -> int {
        testing::internal::CaptureStdout();
        auto c = openModelContainer(path, quick());
        const std::string out = testing::internal::GetCapturedStdout();
        if (c->outcome().kind != ModelContainerOutcome::Kind::inMemory) return 2;
        if (out.find("[ModelContainer] load failed (") != 0) return 3;
        // The two reports must follow each other directly, which shows that the rebuild was tried
        // before memory was chosen.
        if (out.find("); rebuilding the local store\n[ModelContainer] rebuild failed (") == std::string::npos) return 4;
        if (out.find("); using an in-memory store\n") == std::string::npos) return 5;
        if (!c->outcome().rebuildError) return 6;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(ModelStoreMemory, TheInMemoryStoreHasTheSameSchema) {
    auto store = ModelStore::openInMemory();
    ASSERT_TRUE(store);
    EXPECT_TRUE((*store)->isInMemory());
    // Built straight on the store without a container. The store is declared first, so it is
    // destroyed last and the context never outlives it.
    ModelContext ctx(**store);
    auto* p = samplePrinter(QStringLiteral("A"), QStringLiteral("Desk"));
    const QVariantList expected = snapshot(*p);
    ctx.insert(p);
    ASSERT_TRUE(ctx.save());
    p->setName(QStringLiteral("changed"));
    // The rollback has to read the saved values back from memory, the same way it does from a
    // file.
    ASSERT_TRUE(ctx.rollback());
    EXPECT_EQ(snapshot(*p), expected);
    ctx.remove(p);
    ASSERT_TRUE(ctx.save());
    auto rows = (*store)->readPrinters();
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
}

TEST(ModelStoreErrors, OnlyDamageAllowsARebuild) {
    using R = StoreError::Reason;
    // Pairs a SQLite result code with the system's errno. The same code can lead to different
    // reasons: SQLITE_CANTOPEN with EACCES is permissionDenied, with ENOENT cannotOpen.
    struct Case {
        int code, err;
        R reason;
    } cases[] = {
        {SQLITE_CORRUPT, 0, R::damaged},
        {SQLITE_NOTADB, 0, R::damaged},
        {SQLITE_BUSY, 0, R::busy},
        {SQLITE_BUSY_SNAPSHOT, 0, R::busy},
        {SQLITE_LOCKED, 0, R::busy},
        {SQLITE_READONLY, 0, R::permissionDenied},
        {SQLITE_PERM, 0, R::permissionDenied},
        {SQLITE_CANTOPEN, EACCES, R::permissionDenied},
        {SQLITE_CANTOPEN, ENOENT, R::cannotOpen},
        {SQLITE_FULL, 0, R::diskFull},
        {SQLITE_IOERR_WRITE, ENOSPC, R::diskFull},
        {SQLITE_IOERR_READ, EIO, R::ioError},
        {SQLITE_CONSTRAINT_UNIQUE, 0, R::constraint},
        {SQLITE_NOMEM, 0, R::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoreError::classify(c.code, c.err), c.reason) << c.code;
        StoreError e;
        e.reason = c.reason;
        // Tested in both directions: damaged must allow a rebuild, and each other reason in the
        // table must refuse it, since a rebuild deletes the user's store.
        EXPECT_EQ(e.allowsRebuild(), c.reason == R::damaged) << c.code;
    }
    // The second reason that allows a rebuild. It has no row in the table, so it is set by hand.
    StoreError schema;
    schema.reason = R::unsupportedSchema;
    EXPECT_TRUE(schema.allowsRebuild());
}
