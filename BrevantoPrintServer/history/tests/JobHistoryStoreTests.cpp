/*
 * Exercises the job history store on real files in a temporary folder: the history, the server
 * status, the command markers and the reprint copies. The fixture supplies a wall clock that a
 * test sets by hand and a manual clock for the timed sweep, so ages and timers need no waiting.
 * Tests often write a file behind the store's back, then check both what the store returns and
 * what is left on disk. Some open a second store on the same folder to play the other program.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/Files.h"
#include "platform/json/Json.h"
#include "platform/testing/TempHome.h"
#include "platform/time/Time.h"

using namespace brevanto;
using namespace brevanto::server;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Command = JobHistoryStore::Command;
using Pending = JobHistoryStore::PendingCommand;

namespace {

// The parse result is dereferenced without a check, so the text passed in must be a valid date.
WallTime at(const char* iso) { return *timefmt::parseISO8601Lenient(iso); }

// Fills in a fixed printer and a name derived from the id, so tests vary just the id, the time and
// the state; other fields keep their defaults until a test sets them.
JobRecord record(std::string id, WallTime submitted, JobRecord::State state = JobRecord::State::completed) {
    JobRecord r;
    r.id = std::move(id);
    r.printerID = "zebra";
    r.printerName = "Zebra";
    r.name = r.id + ".pdf";
    r.submitted = submitted;
    r.state = state;
    return r;
}

// Reduces a list to its ids in order, so one comparison checks both which records are present and
// how they are sorted.
std::vector<std::string> ids(const std::vector<JobRecord>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.id);
    return out;
}

// File times use the file clock, which may have another epoch than the system clock, so the time
// is converted first.
void setModified(const fs::path& p, WallTime t) {
    fs::last_write_time(p, std::chrono::file_clock::from_sys(t));
}

// Member order matters here: the store is built from the folder and the clocks, so they are
// declared before it, and it is destroyed before them.
class HistoryStoreTest : public ::testing::Test {
protected:
    test::TempDir root;
    fs::path dir = root.path() / "Brevanto" / "BrevantoPrintColour";
    WallTime now = at("2024-05-01T12:00:00Z");
    // Times the store's reprint sweeps; moves only when a test advances it.
    std::shared_ptr<dispatch::ManualClock> ticks = std::make_shared<dispatch::ManualClock>();
    // The lambda reads the member at each call, so a test that changes `now` moves the store's
    // idea of the time without rebuilding the store.
    JobHistoryStore store{dir, [this] { return now; }, ticks};

    // The placeholder makes a comparison against a missing file fail with readable text.
    std::string historyText() { return files::readFile(store.historyPath()).value_or("<missing>"); }
    // Rewrites history.json in another form with the same records, so a test
    // can tell whether the store wrote the file again.
    void prettify() {
        auto j = json::parse(historyText());
        ASSERT_TRUE(j);
        ASSERT_TRUE(files::atomicWrite(store.historyPath(), json::writePretty(*j)));
    }
    // JSON escapes a newline inside a string, so a raw one can come only from the pretty layout.
    // After prettify(), a true result therefore means that the store has written the file again.
    bool isCompact() { return historyText().find('\n') == std::string::npos; }
};

} // namespace

TEST_F(HistoryStoreTest, NoFilesGiveEmptyResultsAndCreateNothingUntilTheFirstUpsert) {
    EXPECT_TRUE(store.records().empty());
    EXPECT_FALSE(store.findRecord("x"));
    EXPECT_FALSE(store.serverStatus());
    EXPECT_TRUE(store.pendingCommands().empty());
    EXPECT_FALSE(store.loadReprintPayload("x.bin"));
    // With no history there is nothing to mark, so even this call, which can write, must not
    // create the folder.
    store.markInterruptedJobs();
    EXPECT_FALSE(fs::exists(root.path() / "Brevanto"));

    JobRecord r = record("A", at("2024-05-01T10:00:00Z"));
    store.upsert(r);
    EXPECT_EQ(historyText(), "[" + json::writeCompact(r.toJSON()) + "]");
    EXPECT_EQ(store.findRecord("A"), r);
    // Ids are compared with their case: "a" does not find "A".
    EXPECT_FALSE(store.findRecord("a"));
}

TEST_F(HistoryStoreTest, UndecodableHistoryCountsAsEmptyAndIsKeptAsideBeforeTheFirstRewrite) {
    ASSERT_TRUE(files::createDirectories(dir));
    json::Json bad = json::Json::array({record("A", at("2024-05-01T10:00:00Z")).toJSON(),
                                        record("B", at("2024-05-01T09:00:00Z")).toJSON()});
    // One record without a required member makes the whole history undecodable. The intact record
    // A is not salvaged, which is why findRecord("A") finds nothing below.
    bad[1].erase("reason");
    std::string badText = json::writeCompact(bad);
    ASSERT_TRUE(files::atomicWrite(store.historyPath(), badText));

    EXPECT_TRUE(store.records().empty());
    EXPECT_FALSE(store.findRecord("A"));
    store.markInterruptedJobs();
    EXPECT_EQ(historyText(), badText); // reads never touch it
    EXPECT_FALSE(fs::exists(store.unreadableHistoryPath()));

    // This is the first write over the unreadable text. The new history starts from an empty list,
    // and the old text must survive under the other name.
    store.upsert(record("C", at("2024-05-01T11:00:00Z")));
    EXPECT_EQ(ids(store.records()), std::vector<std::string>{"C"});
    EXPECT_EQ(files::readFile(store.unreadableHistoryPath()).value_or(""), badText);

    // A readable history replaces nothing aside.
    store.upsert(record("D", at("2024-05-01T11:30:00Z")));
    EXPECT_EQ(files::readFile(store.unreadableHistoryPath()).value_or(""), badText);

    // A second unreadable text takes the place of the first one kept aside. clearFinished()
    // preserves it just as upsert() does, then writes an empty list.
    ASSERT_TRUE(files::atomicWrite(store.historyPath(), "[{\"id\":"));
    store.clearFinished();
    EXPECT_EQ(historyText(), "[]");
    EXPECT_EQ(files::readFile(store.unreadableHistoryPath()).value_or(""), "[{\"id\":");
}

TEST_F(HistoryStoreTest, UpsertKeepsNewestFirstAndIsStableForEqualTimes) {
    store.upsert(record("nine", at("2024-05-01T09:00:00Z")));
    store.upsert(record("ten-first", at("2024-05-01T10:00:00Z")));
    store.upsert(record("ten-second", at("2024-05-01T10:00:00Z")));
    // For equal times the record inserted later comes first, so "ten-second" precedes "ten-first".
    const std::vector<std::string> order{"ten-second", "ten-first", "nine"};
    EXPECT_EQ(ids(store.records()), order);

    // Replacing either keeps the order and the count.
    JobRecord changed = record("ten-first", at("2024-05-01T10:00:00Z"), JobRecord::State::failed);
    changed.reason = "transmit";
    // Saving "ten-first" again must not lift it above "ten-second": at an equal time, a replaced
    // record keeps its place instead of counting as newly inserted.
    store.upsert(changed);
    store.upsert(record("ten-second", at("2024-05-01T10:00:00Z"), JobRecord::State::cancelled));
    auto list = store.records();
    EXPECT_EQ(ids(list), order);
    EXPECT_EQ(list[1], changed);

    // A replaced record moves to its sorted place.
    store.upsert(record("nine", at("2024-05-01T11:00:00Z")));
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"nine", "ten-second", "ten-first"}));
}

TEST_F(HistoryStoreTest, AFreshFractionSortsBeforeAStoredRecordOfTheSameSecond) {
    store.upsert(record("stored", at("2024-05-01T10:00:00.700Z")));
    // The stored form has whole seconds, so 10:00:00.700 reads back as 10:00:00.
    EXPECT_EQ(store.records()[0].submitted, at("2024-05-01T10:00:00Z"));
    // The new record still has its fraction when it is sorted: .300 is later than the stored .000
    // and goes first. Had the stored record kept its .700, the order would be the other way round.
    store.upsert(record("fresh", at("2024-05-01T10:00:00.300Z")));
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"fresh", "stored"}));
}

TEST_F(HistoryStoreTest, EveryReadSeesTheFileAsItIsNowWhoeverWroteIt) {
    // The configuration app's store over the same folder.
    JobHistoryStore other{dir, [this] { return now; }, ticks};
    JobRecord a = record("a", at("2024-05-01T10:00:00Z"));
    a.message = "aaaa";
    store.upsert(a);

    // The other program changes the record to text of the same length.
    a.message = "bbbb";
    other.upsert(a);
    // The text length did not change, so a cache checked by file size alone would still answer
    // "aaaa" here.
    EXPECT_EQ(store.findRecord("a")->message, "bbbb");
    // An upsert has to start from the file as it is now. Working from the list of this store's
    // last write would bring "aaaa" back.
    store.upsert(record("b", at("2024-05-01T11:00:00Z")));
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(other.findRecord("a")->message, "bbbb") << "our write kept the other program's change";

    // A hand edit that keeps the records but not the text, then one that
    // makes the file unreadable.
    prettify();
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"b", "a"}));
    ASSERT_TRUE(files::atomicWrite(store.historyPath(), "[{\"id\":"));
    EXPECT_TRUE(store.records().empty());

    // A name that is not UTF-8 reads back as the file has it, in this store
    // and in the other.
    JobRecord c = record("c", at("2024-05-01T12:00:00Z"));
    c.name = "label \xff.pdf";
    store.upsert(c);
    // The byte 0xFF cannot occur in UTF-8, so writing replaces it with U+FFFD, the three bytes EF
    // BF BD. The rest of the name stays as it was.
    EXPECT_EQ(store.findRecord("c")->name, "label \xEF\xBF\xBD.pdf");
    EXPECT_EQ(store.records(), other.records());
    // The history was unreadable when "c" was saved and so counted as empty; "a" and "b" do not
    // return from memory.
    EXPECT_EQ(store.records().size(), 1u);
}

// A write encodes only the records that changed and takes the others' text
// from the write before: the file is still exactly the whole list encoded,
// after records changed back and forth, a fraction of a second dropped, the
// other program's write and a hand edit.
TEST_F(HistoryStoreTest, EveryWriteIsTheWholeListEncoded) {
    JobHistoryStore other{dir, [this] { return now; }, ticks};
    // Encodes what the store reads back and compares it with the file byte for byte. Since both
    // sides come from the same file, this checks the form of the text and not which records are
    // there; the separate checks of message and ids cover that.
    auto expectWhole = [&](const char* step) {
        json::Json list = json::Json::array();
        for (const auto& r : store.records()) list.push_back(r.toJSON());
        EXPECT_EQ(historyText(), json::writeCompact(list)) << step;
    };
    // The fraction is dropped in the file, so this record in memory differs from its stored form.
    // Text reused from an earlier write must still match what a reader of the file would encode.
    JobRecord a = record("a", at("2024-05-01T10:00:00.700Z"), JobRecord::State::printing);
    store.upsert(a);
    store.upsert(record("b", at("2024-05-01T11:00:00Z")));
    expectWhole("two records");
    a.state = JobRecord::State::completed;
    a.reprintFile = "a.bin";
    store.upsert(a);
    expectWhole("one changed");
    // The record returns to its first state, so text remembered from the "completed" write must
    // not be used for it again.
    a.state = JobRecord::State::printing;
    a.reprintFile.reset();
    store.upsert(a);
    expectWhole("changed back");
    JobRecord b = *store.findRecord("b");
    b.message = "changed by the app";
    other.upsert(b);
    store.upsert(record("c", at("2024-05-01T12:00:00Z")));
    expectWhole("after the other program's write");
    EXPECT_EQ(store.findRecord("b")->message, "changed by the app");
    prettify();
    // The file is in the pretty layout at this point, yet the write must produce the compact form
    // for the records it leaves unchanged too.
    store.removeRecord("c");
    expectWhole("after a hand edit");
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"b", "a"}));
}

TEST_F(HistoryStoreTest, KeepsTheTwoHundredNewestAndRewritesEvenWhenTheNewOneIsDropped) {
    WallTime base = at("2024-05-01T00:00:00Z");
    std::vector<JobRecord> many;
    // One record a minute: r0 at 00:00 is the oldest and r199 at 03:19 the newest.
    for (int i = 0; i < 200; ++i) many.push_back(record(std::string("r").append(std::to_string(i)), base + std::chrono::minutes(i)));
    // The history file lists the newest record first, so the list is turned round before it is
    // written.
    std::reverse(many.begin(), many.end());
    json::Json arr = json::Json::array();
    for (const auto& r : many) arr.push_back(r.toJSON());
    ASSERT_TRUE(files::createDirectories(dir));
    ASSERT_TRUE(files::atomicWrite(store.historyPath(), json::writeCompact(arr)));

    // At 1000 minutes after the base this sorts first and makes 201 records, so the last one is
    // cut off.
    store.upsert(record("newest", base + 1000min));
    auto list = store.records();
    ASSERT_EQ(list.size(), 200u);
    EXPECT_EQ(list.front().id, "newest");
    EXPECT_EQ(list.back().id, "r1"); // r0, the oldest, went

    prettify();
    // One minute before the base is older than the 200 records already there, so the new record
    // becomes number 201 and is dropped at once. The file is written all the same, which the
    // compact form shows.
    store.upsert(record("ancient", base - 1min));
    list = store.records();
    ASSERT_EQ(list.size(), 200u);
    EXPECT_FALSE(store.findRecord("ancient"));
    EXPECT_TRUE(isCompact());
}

TEST_F(HistoryStoreTest, UpsertsFromManyThreadsAtOnceAllLandWithTheirLastState) {
    // As the job road does it: each job saves its record printing, then
    // completed, while the other jobs do the same.
    WallTime base = at("2024-05-01T10:00:00Z");
    // Twelve threads with eight jobs each give 96 records, below the limit of 200, so none may be
    // missing at the end.
    constexpr int threads = 12, jobsEach = 8;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int j = 0; j < jobsEach; ++j) {
                // Gives each job its own number: thread 2, job 3 becomes 19, and the range runs
                // from 0 to 95. The number also sets the time, so the final order does not depend
                // on how the threads interleave.
                const int n = t * jobsEach + j;
                JobRecord r = record("job" + std::to_string(n), base + std::chrono::seconds(n),
                                     JobRecord::State::printing);
                store.upsert(r);
                // Written before upsert returns: the reader finds it at once.
                if (store.findRecord(r.id) != r) ADD_FAILURE() << r.id;
                r.state = JobRecord::State::completed;
                // Same id, so this replaces the "printing" record. A write built on an outdated
                // list could lose another thread's job or put back its earlier state.
                store.upsert(r);
            }
        });
    for (auto& w : workers) w.join();
    auto list = store.records();
    ASSERT_EQ(list.size(), static_cast<std::size_t>(threads * jobsEach));
    for (std::size_t i = 0; i < list.size(); ++i) {
        // With 96 records, index 0 must be job95 and index 95 must be job0.
        EXPECT_EQ(list[i].id, "job" + std::to_string(list.size() - 1 - i)); // newest first
        EXPECT_EQ(list[i].state, JobRecord::State::completed);
    }
    EXPECT_TRUE(isCompact());
}

TEST_F(HistoryStoreTest, OnlyTheFiveNewestRecordsWithACopyKeepTheirReference) {
    WallTime base = at("2024-05-01T10:00:00Z");
    for (int i = 0; i < 6; ++i) {
        std::string id = "job" + std::to_string(i);
        // The copy is stored before the record that names it, as the name returned here is what
        // goes into the record.
        auto file = store.storeReprintPayload("^XA^FDlabel " + std::to_string(i) + "^XZ", id);
        ASSERT_EQ(file, id + ".bin");
        JobRecord r = record(id, base + std::chrono::seconds(i));
        r.reprintFile = file;
        // This is the newest record of all, but it has no copy. If it took one of the five places,
        // job1 would lose its reference as well as job0.
        if (i == 5) store.upsert(record("plain", base + 10s)); // no copy: not counted
        // In the last round job5 becomes the sixth record with a copy, and the oldest of them,
        // job0, loses its reference.
        store.upsert(r);
        setModified(store.reprintFolder() / *file, now - 2min); // older than the grace
    }
    auto list = store.records();
    EXPECT_EQ(ids(list), (std::vector<std::string>{"plain", "job5", "job4", "job3", "job2", "job1", "job0"}));
    for (const auto& r : list) {
        if (r.id == "plain" || r.id == "job0") EXPECT_FALSE(r.reprintFile) << r.id;
        else EXPECT_EQ(r.reprintFile, r.id + ".bin");
    }
    // job0's copy lost its reference and is old, but saving does not sweep:
    // the store's own timer does, once a minute.
    EXPECT_TRUE(fs::exists(store.reprintFolder() / "job0.bin"));
    // One second short of the interval, so the sweep is not due yet and the old, unreferenced copy
    // must still be there.
    ticks->advance(JobHistoryStore::reprintSweepInterval - 1s);
    (void)store.records(); // runs after anything due on the store's queue
    EXPECT_TRUE(fs::exists(store.reprintFolder() / "job0.bin"));
    // This completes the interval and makes the sweep due; the read that follows ensures it has
    // run before the check.
    ticks->advance(1s);
    (void)store.records();
    EXPECT_FALSE(fs::exists(store.reprintFolder() / "job0.bin"));
    for (int i = 1; i < 6; ++i) EXPECT_TRUE(fs::exists(store.reprintFolder() / ("job" + std::to_string(i) + ".bin")));
    EXPECT_EQ(store.loadReprintPayload("job5.bin"), "^XA^FDlabel 5^XZ");
}

TEST_F(HistoryStoreTest, SweepRemovesOnlyUnreferencedEntriesOlderThanSixtySeconds) {
    JobRecord kept = record("kept", at("2024-05-01T10:00:00Z"));
    kept.reprintFile = "kept.bin";
    ASSERT_TRUE(store.storeReprintPayload("k", "kept"));
    ASSERT_TRUE(store.storeReprintPayload("y", "young"));
    ASSERT_TRUE(store.storeReprintPayload("s", "sixty"));
    ASSERT_TRUE(files::atomicWrite(store.reprintFolder() / ".hidden", "h"));
    ASSERT_TRUE(files::atomicWrite(store.reprintFolder() / "odd name.txt", "o"));
    ASSERT_TRUE(files::createDirectories(store.reprintFolder() / "folder" / "inner"));
    ASSERT_TRUE(files::atomicWrite(store.reprintFolder() / "folder" / "inner" / "f", "f"));
    fs::path f = store.reprintFolder();
    // A day old, but named by a record: the reference protects a copy whatever its age.
    setModified(f / "kept.bin", now - 24h);
    setModified(f / "young.bin", now - 30s);
    // Exactly at the limit. The comparison is strict, so 60 s stays and 61 s goes.
    setModified(f / "sixty.bin", now - 60s);
    setModified(f / ".hidden", now - 61s);
    setModified(f / "odd name.txt", now - 61s);
    // Set after the contents were made, because adding an entry to a folder renews its
    // modification time. The folder is not empty, so the sweep has to remove it with what is
    // inside.
    setModified(f / "folder", now - 61s);

    // The reference has to be in the history before the sweep, or kept.bin would count as an old
    // stray.
    store.upsert(kept);
    store.sweepReprintFolder();
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(f)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"kept.bin", "young.bin", "sixty.bin"}));

    // Moving the clock ages the files without touching them.
    now += 31s; // young.bin is now 61 s old, sixty.bin 91 s
    store.sweepReprintFolder();
    left.clear();
    for (const auto& e : fs::directory_iterator(f)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"kept.bin"});
}

TEST_F(HistoryStoreTest, MarkInterruptedJobsFailsOnlyPrintingRecords) {
    JobRecord a = record("a", at("2024-05-01T11:00:00Z"), JobRecord::State::printing);
    JobRecord w = record("w", at("2024-05-01T10:30:00Z"), JobRecord::State::waiting);
    w.reason = "offline";
    JobRecord b = record("b", at("2024-05-01T10:00:00Z"), JobRecord::State::printing);
    // An end time from an earlier attempt must be overwritten with the time of the marking and not
    // kept.
    b.finished = at("2024-05-01T09:00:00Z"); // an earlier end, from before a retry
    b.attempts = 2;
    store.upsert(b);
    store.upsert(w);
    store.upsert(a);

    store.markInterruptedJobs();
    auto list = store.records();
    ASSERT_EQ(ids(list), (std::vector<std::string>{"a", "w", "b"}));
    // The expected records are the originals with four fields changed. Comparing whole records
    // therefore also shows that the rest, such as the two attempts of "b", is left alone.
    for (JobRecord* expected : {&a, &b}) {
        expected->state = JobRecord::State::failed;
        expected->finished = now;
        expected->reason = "interrupted";
        expected->message = "Interrupted when the server restarted.";
    }
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], w);
    EXPECT_EQ(list[2], b);

    prettify();
    store.markInterruptedJobs(); // nothing printing: not rewritten
    // Still in the pretty layout, so the call found no printing record and did not write.
    EXPECT_FALSE(isCompact());
}

TEST_F(HistoryStoreTest, ClearFinishedKeepsUnendedRecordsInOrderAndAlwaysRewrites) {
    // Unlike markInterruptedJobs(), this writes even when there is no history yet, and leaves an
    // empty list on disk.
    store.clearFinished();
    EXPECT_EQ(historyText(), "[]");

    WallTime t = at("2024-05-01T10:00:00Z");
    const std::pair<const char*, JobRecord::State> rows[] = {
        {"p", JobRecord::State::printing}, {"c", JobRecord::State::completed}, {"w", JobRecord::State::waiting},
        {"f", JobRecord::State::failed},   {"h", JobRecord::State::held},      {"x", JobRecord::State::cancelled},
    };
    int i = 0;
    // Each row is a minute older than the one before, from "p" at 10:00 to "x" at 09:55, so the
    // history has the order of the table and the kept ids can be compared in that order.
    for (auto [id, state] : rows) store.upsert(record(id, t - std::chrono::minutes(i++), state));
    store.clearFinished();
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"p", "w", "h"}));

    prettify();
    // The three remaining records have not ended, so there is nothing to remove; the file is
    // rewritten nevertheless.
    store.clearFinished();
    EXPECT_TRUE(isCompact());
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"p", "w", "h"}));

    // Removal by id takes no account of the state: a waiting record goes too.
    store.removeRecord("w");
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"p", "h"}));
}

TEST_F(HistoryStoreTest, TheAppsClearKeepsUnendedRecordsAndSweepsOnlyOldUnreferencedCopies) {
    using Outcome = JobHistoryStore::ClearOutcome;
    EXPECT_EQ(store.clearFinishedIfReadable(), Outcome::cleared); // a missing history is empty
    EXPECT_EQ(historyText(), "[]");

    // Has not ended, so the record and its copy must both outlast the clear, although the copy is
    // made older than the limit below.
    JobRecord waiting = record("w", now - 1min, JobRecord::State::waiting);
    waiting.reprintFile = "w.bin";
    JobRecord done = record("c", now - 2min, JobRecord::State::completed);
    done.reprintFile = "c.bin";
    store.upsert(waiting);
    store.upsert(done);
    store.upsert(record("h", now - 3min, JobRecord::State::held));
    store.upsert(record("f", now - 4min, JobRecord::State::failed));
    ASSERT_TRUE(files::createDirectories(store.reprintFolder()));
    // Named by a kept record, named only by a cleared one (old and young),
    // and named by nobody (old and young).
    for (const char* name : {"w.bin", "c.bin", "young-c.bin", "stray.bin", "young-stray.bin"})
        ASSERT_TRUE(files::atomicWrite(store.reprintFolder() / name, "x"));
    // Two seconds separate the groups: 61 s is past the 60 s limit and 59 s is not.
    for (const char* name : {"w.bin", "c.bin", "stray.bin"}) setModified(store.reprintFolder() / name, now - 61s);
    for (const char* name : {"young-c.bin", "young-stray.bin"}) setModified(store.reprintFolder() / name, now - 59s);

    // The call sweeps by itself, with no timer advanced. The records go first, so c.bin has lost
    // its reference by the time the folder is swept.
    EXPECT_EQ(store.clearFinishedIfReadable(), Outcome::cleared);
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"w", "h"}));
    EXPECT_EQ(store.records()[0].reprintFile, "w.bin");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(store.reprintFolder())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"w.bin", "young-c.bin", "young-stray.bin"}));
}

TEST_F(HistoryStoreTest, TheAppsClearNeverWritesOverAnUndecodableHistory) {
    ASSERT_TRUE(files::createDirectories(dir));
    const std::string bad = "[{\"id\": \"half";
    ASSERT_TRUE(files::atomicWrite(store.historyPath(), bad));
    // clearFinished() would set the text aside and write an empty list. This variant reports the
    // problem and leaves the file as it is, so nothing is kept aside either.
    EXPECT_EQ(store.clearFinishedIfReadable(), JobHistoryStore::ClearOutcome::unreadable);
    EXPECT_EQ(historyText(), bad);
    EXPECT_FALSE(fs::exists(store.unreadableHistoryPath()));
}

TEST_F(HistoryStoreTest, TheAppsClearReadsAgainWhenTheFileChangedUnderIt) {
    store.upsert(record("old", now - 5min, JobRecord::State::completed));
    store.upsert(record("p", now - 4min, JobRecord::State::printing));
    // Another writer (one that takes no lock) adds a waiting job between the
    // clear's read and its replace: the clear reads again and keeps it.
    std::vector<JobRecord> newer = store.records();
    // Inserted at the front, because its time is the latest and the file is ordered newest first.
    newer.insert(newer.begin(), record("new", now, JobRecord::State::waiting));
    json::Json list = json::Json::array();
    for (const auto& r : newer) list.push_back(r.toJSON());
    int calls = 0;
    // The argument is the number of the try, starting at 0. The file is changed during the first
    // try alone, so the second can finish.
    store.setClearRaceHook([&](int attempt) {
        ++calls;
        if (attempt == 0) {
            ASSERT_TRUE(files::atomicWrite(store.historyPath(), json::writeCompact(list)));
        }
    });
    EXPECT_EQ(store.clearFinishedIfReadable(), JobHistoryStore::ClearOutcome::cleared);
    // Try 0 is discarded because the file changed, and try 1 succeeds.
    EXPECT_EQ(calls, 2);
    // "old" had completed and is cleared; "new" is there because the second try worked from the
    // other writer's list.
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"new", "p"}));

    // A file that changes on every try is left to the other writer.
    int n = 0;
    // After the first try the hook writes the same bytes again each time. That still has to count
    // as a change, so comparing the content alone would not be enough.
    store.setClearRaceHook([&](int) {
        ASSERT_TRUE(files::atomicWrite(store.historyPath(), json::writeCompact(list)));
        ++n;
    });
    EXPECT_EQ(store.clearFinishedIfReadable(), JobHistoryStore::ClearOutcome::changing);
    EXPECT_EQ(n, JobHistoryStore::clearAttempts);
    // The store gave up without writing, so the other writer's list remains whole, with the
    // completed "old" in it.
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"new", "p", "old"}));
}

TEST_F(HistoryStoreTest, MarkersFollowTheirGrammarAndEveryListedEntryIsDeleted) {
    ASSERT_TRUE(files::createDirectories(store.commandsFolder()));
    // The id is whatever follows the first dash: it may contain dashes, end in one ("7-") or be
    // empty ("cancel-"). A wrong case, a missing dash, an unknown word or a stray file gives no
    // command.
    for (const char* name : {"retry-0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B", "cancel-", "Retry-abc", "reprint",
                             ".DS_Store", "reprint-7", "reprint-7-", "unknown-1"})
        ASSERT_TRUE(files::atomicWrite(store.commandsFolder() / name, ""));
    // A folder can be a marker as well. It is not empty, so deleting it has to include its
    // contents.
    ASSERT_TRUE(files::createDirectories(store.commandsFolder() / "cancel-dir" / "sub"));

    auto got = store.pendingCommands();
    auto key = [](const Pending& p) { return std::string(toRaw(p.command)) + "|" + p.jobID; };
    // The order in which a folder is listed is not defined, so the result is compared without
    // order. A multiset, unlike a set, would also reveal a command returned twice.
    std::multiset<std::string> keys;
    for (const auto& p : got) keys.insert(key(p));
    EXPECT_EQ(keys, (std::multiset<std::string>{"retry|0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B", "cancel|",
                                                "reprint|7", "reprint|7-", "cancel|dir"}));
    // Entries that gave no command are gone too, so they are not looked at again on each later
    // call.
    EXPECT_TRUE(fs::is_empty(store.commandsFolder()));
    EXPECT_TRUE(store.pendingCommands().empty());
}

TEST_F(HistoryStoreTest, PostingTheSameCommandTwiceLeavesOneMarker) {
    store.postCommand(Command::reprint, "0F8E2C1A-3B4D");
    // The marker's name is made of the command and the id, so the second post lands on the same
    // file.
    store.postCommand(Command::reprint, "0F8E2C1A-3B4D");
    store.postCommand(Command::cancel, "../escape"); // not a file name: ignored
    EXPECT_FALSE(fs::exists(dir / "escape"));
    EXPECT_TRUE(fs::exists(store.commandsFolder() / "reprint-0F8E2C1A-3B4D"));
    EXPECT_EQ(store.pendingCommands(), (std::vector<Pending>{{Command::reprint, "0F8E2C1A-3B4D"}}));
    // Reading consumes the markers: a second call must not return the command again.
    EXPECT_TRUE(store.pendingCommands().empty());
}

TEST_F(HistoryStoreTest, AnUndeletableMarkerIsObeyedOnceUntilItIsPostedAgain) {
    // Root ignores folder permissions and could delete the marker anyway, so the main step has to
    // run as another user, and switching to that user takes root.
    if (!test::isRoot()) GTEST_SKIP() << "needs root to run the step as nobody";
    ASSERT_TRUE(files::createDirectories(store.commandsFolder(), 0755));
    // Opens each folder from the commands folder up to and including the temporary root, since the
    // other user needs search permission on the whole path to reach the marker. Write permission
    // stays with the owner, which is what prevents the deletion.
    for (fs::path p = store.commandsFolder(); p != root.path().parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::path marker = store.commandsFolder() / "reprint-J1";
    ASSERT_TRUE(files::atomicWrite(marker, "", 0644));
    // nobody owns the marker (so it may re-date it) but cannot delete it from
    // the root-owned folder.
    ASSERT_EQ(chown(marker.c_str(), 65534, 65534), 0);

    // Each step that fails returns its own number, so the value of rc in the failure message tells
    // which one it was.
    int rc = test::runAsNobody([&] {
        JobHistoryStore s(dir);
        if (s.pendingCommands() != std::vector<Pending>{{Command::reprint, "J1"}}) return 10;
        if (!s.pendingCommands().empty()) return 11; // the same file: not again
        if (!s.pendingCommands().empty()) return 12;
        // The file and its name are the same as before, so the store must recognise the renewed
        // request by something other than the name.
        s.postCommand(Command::reprint, "J1"); // the user asks again
        if (s.pendingCommands() != std::vector<Pending>{{Command::reprint, "J1"}}) return 13;
        if (!s.pendingCommands().empty()) return 14;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    // Confirms that the marker could not be deleted, so the empty results above came from the
    // store remembering it and not from the file being gone.
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(HistoryStoreTest, ReprintCopiesAreStoredUnderTheNameAndReadBack) {
    // The length is given because the text contains a NUL: without it the string would end after 7
    // of the 13 bytes, and the test would not show that binary data survives.
    std::string bytes("\x1b@label\0bytes", 13);
    EXPECT_EQ(store.storeReprintPayload(bytes, "J1"), "J1.bin");
    EXPECT_EQ(store.loadReprintPayload("J1.bin"), bytes);
    // Storing under the same id replaces the earlier copy and does not add a second name.
    EXPECT_EQ(store.storeReprintPayload("second", "J1"), "J1.bin");
    EXPECT_EQ(store.loadReprintPayload("J1.bin"), "second");
    EXPECT_FALSE(store.loadReprintPayload("J2.bin"));

    // Names that would leave the folder are refused both ways.
    ASSERT_TRUE(files::atomicWrite(dir / "secret.bin", "s"));
    // The file exists one level above the reprint folder, so a read that followed the path would
    // succeed. An empty result means the name itself was refused.
    EXPECT_FALSE(store.loadReprintPayload("../secret.bin"));
    EXPECT_FALSE(store.loadReprintPayload(".."));
    EXPECT_FALSE(store.storeReprintPayload("x", "../J3"));
    EXPECT_FALSE(store.storeReprintPayload("x", ""));

    // A "reprint" that is a file cannot take copies.
    test::TempDir other;
    JobHistoryStore broken(other.path());
    ASSERT_TRUE(files::atomicWrite(other.path() / "reprint", "not a folder"));
    EXPECT_FALSE(broken.storeReprintPayload("x", "J4"));
}

// A job's command file gives its copy a second name, which outlives the
// command file; a file that does not hold the payload gives it nothing.
TEST_F(HistoryStoreTest, ACopyOfTheCommandFileIsASecondNameOfIt) {
    test::TempDir spool;
    const std::string bytes = "^XA^FO20,20^FDlabel^FS^XZ";
    const auto command = spool.path() / "job-7.zpl";
    ASSERT_TRUE(files::createNewFile(command, bytes));
    // The third argument offers a file that already holds the payload, so its data can be shared
    // instead of written a second time.
    ASSERT_EQ(store.storeReprintPayload(bytes, "J7", &command), "J7.bin");
    struct stat a {}, b {};
    ASSERT_EQ(::stat(command.c_str(), &a), 0);
    ASSERT_EQ(::stat((store.reprintFolder() / "J7.bin").c_str(), &b), 0);
    // The same inode number means one file with two names, a hard link, and not a second set of
    // bytes.
    EXPECT_EQ(a.st_ino, b.st_ino);
    // Removes one of the two names; the data stays until the last name is gone.
    std::filesystem::remove(command);
    EXPECT_EQ(store.loadReprintPayload("J7.bin"), bytes);

    // Shorter than the payload (or gone): the payload itself is written.
    const auto cut = spool.path() / "job-8.zpl";
    // Just the first five bytes, "^XA^F". Linking this file would leave a copy that prints an
    // incomplete label.
    ASSERT_TRUE(files::createNewFile(cut, bytes.substr(0, 5)));
    ASSERT_EQ(store.storeReprintPayload(bytes, "J8", &cut), "J8.bin");
    EXPECT_EQ(store.loadReprintPayload("J8.bin"), bytes);
    // The command file was removed above, so this covers the case where the file offered is gone.
    ASSERT_EQ(store.storeReprintPayload(bytes, "J9", &command), "J9.bin");
    EXPECT_EQ(store.loadReprintPayload("J9.bin"), bytes);
}

TEST_F(HistoryStoreTest, ServerStatusRoundTripsAndAnUndecodableFileGivesNone) {
    ServerStatus s{at("2024-05-01T12:00:00Z"), static_cast<std::int32_t>(getpid()),
                   {PrinterStatus{"zebra", PrinterStatus::State::error, "Out of paper", at("2024-05-01T11:59:57Z")}}};
    store.writeServerStatus(s);
    EXPECT_EQ(store.serverStatus(), s);
    EXPECT_EQ(files::readFile(store.statusPath()).value_or(""), json::writeCompact(s.toJSON()));

    // Valid JSON with a good heartbeat and pid but no list of printers, and that alone makes the
    // whole status undecodable.
    ASSERT_TRUE(files::atomicWrite(store.statusPath(), R"({"heartbeat":"2024-05-01T12:00:00Z","pid":1})"));
    EXPECT_FALSE(store.serverStatus());
    // The history is not swept by a status write.
    ASSERT_TRUE(store.storeReprintPayload("x", "old"));
    // Old and named by no record, so a sweep would remove it; that it survives shows that none
    // ran.
    setModified(store.reprintFolder() / "old.bin", now - 1h);
    store.writeServerStatus(s);
    EXPECT_TRUE(fs::exists(store.reprintFolder() / "old.bin"));
}

TEST_F(HistoryStoreTest, AFIFOALinkOrAnOversizedFileReadsAsNoHistoryNoStatusAndNoCopyWithoutBlocking) {
    // Any program of the user's can put these in place. A blocking read of a
    // FIFO would stop the reader for good; a link to /dev/zero would read
    // gigabytes. Each would also be told only once on standard output.
    ASSERT_TRUE(files::createDirectories(store.reprintFolder()));
    const fs::path copy = store.reprintFolder() / "J1.bin";
    // Puts an obstacle in place of the file: 0 is a FIFO, 1 a link to an endless device, 2 a
    // folder. What the previous round left there is removed first.
    auto hostile = [&](const fs::path& path, int kind) {
        std::error_code ec;
        fs::remove(path, ec);
        if (kind == 0) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        if (kind == 1) fs::create_symlink("/dev/zero", path);
        if (kind == 2) fs::create_directory(path);
    };
    for (int kind : {0, 1, 2}) {
        hostile(store.historyPath(), kind);
        hostile(store.statusPath(), kind);
        hostile(copy, kind);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(store.records().empty()) << kind;
        EXPECT_FALSE(store.recordsIfReadable()) << kind;
        EXPECT_FALSE(store.serverStatus()) << kind;
        EXPECT_FALSE(store.loadReprintPayload("J1.bin")) << kind;
        EXPECT_FALSE(store.serverStatus()) << kind;
        const std::string told = testing::internal::GetCapturedStdout();
        // The history and the status are each read twice and the copy once, but one line per file
        // is expected. Each round expects three again, so a new kind of obstacle is reported anew.
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 3) << told;
    }
    fs::remove(store.historyPath());
    // One byte over the limit. Spaces between brackets are a valid empty list, so the size is the
    // one reason left to refuse it.
    std::string big(JobHistoryStore::maxHistoryBytes + 1, ' ');
    big.front() = '[';
    big.back() = ']';
    ASSERT_TRUE(files::atomicWrite(store.historyPath(), big));
    EXPECT_FALSE(store.recordsIfReadable());
}

TEST_F(HistoryStoreTest, AHistoryLongerThanTheServerWritesIsReadToItsNewestTwoHundred) {
    json::Json list = json::Json::array();
    // Each record is a second older than the one before, so the file is already newest first, and
    // the 200 to keep are R0 to R199.
    for (int i = 0; i < 1000; ++i)
        list.push_back(record("R" + std::to_string(i), at("2024-05-01T10:00:00Z") - std::chrono::seconds(i)).toJSON());
    ASSERT_TRUE(files::createDirectories(dir));
    ASSERT_TRUE(files::atomicWrite(store.historyPath(), json::writeCompact(list)));
    const auto read = store.records();
    ASSERT_EQ(read.size(), JobHistoryStore::maxRecords);
    EXPECT_EQ(read.front().id, "R0");
    EXPECT_EQ(read.back().id, "R199");
}

TEST_F(HistoryStoreTest, DatesPastTheClocksEndAreNoDates) {
    // A record or heartbeat dated after 2262 does not decode (its conversion
    // would overflow); a printer entry so dated is left out alone.
    ASSERT_TRUE(files::createDirectories(dir));
    json::Json late = record("A", at("2024-05-01T10:00:00Z")).toJSON();
    late["submitted"] = "2263-01-01T00:00:00Z";
    ASSERT_TRUE(files::atomicWrite(store.historyPath(), json::writeCompact(json::Json::array({late}))));
    EXPECT_FALSE(store.recordsIfReadable());
    // The pid and the empty list are valid, so the date alone makes this status fail.
    ASSERT_TRUE(files::atomicWrite(store.statusPath(), R"({"heartbeat":"9999-12-31T23:59:59Z","pid":1,"printers":[]})"));
    EXPECT_FALSE(store.serverStatus());
}

TEST_F(HistoryStoreTest, AStatusWithAPrinterStateThisProgramDoesNotKnowStillShowsALiveServer) {
    ASSERT_TRUE(files::createDirectories(dir));
    ASSERT_TRUE(files::atomicWrite(store.statusPath(),
                                   R"({"heartbeat":"2024-05-01T12:00:00Z","pid":1,"printers":[)"
                                   R"({"message":"","printerID":"a","state":"paused","updated":"2024-05-01T12:00:00Z"},)"
                                   R"({"message":"","printerID":"b","state":"ready","updated":"2024-05-01T12:00:00Z"}]})"));
    const auto status = store.serverStatus();
    ASSERT_TRUE(status);
    // The heartbeat equals the fixture's time, an age of zero. The unknown state "paused" of
    // printer "a" must not affect this.
    EXPECT_TRUE(status->isFresh(now));
    ASSERT_EQ(status->printers.size(), 1u);
    EXPECT_EQ(status->printers[0].printerID, "b");
}

TEST_F(HistoryStoreTest, ACommandThatCannotBeWrittenIsAnError) {
    EXPECT_TRUE(store.postCommand(Command::retry, "J1"));
    // The first post created the folder; it has to go before a regular file can take its name.
    fs::remove_all(store.commandsFolder());
    // The folder is a regular file: no marker can be made in it.
    ASSERT_TRUE(files::atomicWrite(store.commandsFolder(), "x"));
    auto posted = store.postCommand(Command::cancel, "J1");
    ASSERT_FALSE(posted);
    // The system's own error code reaches the caller: a path that leads through a regular file
    // gives ENOTDIR.
    EXPECT_EQ(posted.error().code, ENOTDIR);
    EXPECT_FALSE(store.postCommand(Command::retry, "a/b"));
}
