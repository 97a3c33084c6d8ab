/*
 * Pins down how JobStore issues job ids, keeps its table of jobs and handles the files of pending
 * documents. Stores are opened in temporary folders, many of them through makeStore with a frozen
 * clock, so exact ids can be expected. The first id comes from the highest of the clock, the ids
 * in spool file names and the id file, and opening another store over the same folder plays a
 * restart. Tests change their own copy of a job and hand it to update() for the store to see the
 * change.
 */
#include "BrevantoPrintServer/jobs/JobStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <set>
#include <thread>

#include "platform/files/Files.h"
#include "platform/json/Json.h"
#include "platform/testing/TempHome.h"

namespace brevanto::server {
namespace {

namespace fs = std::filesystem;
using State = JobStore::Job::State;
using namespace std::chrono_literals;

// 2026-12-21T18:00:00Z
const JobStore::TimePoint kStart = JobStore::TimePoint(1797876000s);

// The ids issued are kept beside the spool folder, one file per test folder.
std::unique_ptr<JobStore> makeStore(const fs::path& dir, JobStore::TimePoint at = kStart) {
    // The clock is captured by value and never advances. The id file depends only on `dir`, so a
    // second call with the same folder finds what the first store kept.
    auto store = JobStore::create(dir, [at] { return at; }, dir.parent_path() / "job-ids.json");
    EXPECT_TRUE(store.has_value());
    return std::move(*store);
}

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // Drops the file type bits, so the result compares directly with modes such as 0600.
    return st.st_mode & 0777;
}

TEST(JobStore, idsStartAtTheClockInUnixSecondsAndCountUp) {
    test::TempDir tmp;
    auto store = makeStore(tmp.path() / "IPPJobs");
    const auto a = store->createJob("first");
    const auto b = store->createJob("second");
    const auto c = store->createJob("third");
    // The clock's second is itself the first id: an empty spool and no id file set no higher
    // floor.
    EXPECT_EQ(a.id, 1797876000);
    EXPECT_EQ(b.id, a.id + 1);
    EXPECT_EQ(c.id, a.id + 2);
    EXPECT_EQ(a.state, State::pending);
    EXPECT_EQ(a.name, "first");
    EXPECT_EQ(a.created, kStart);
    EXPECT_FALSE(a.filename.has_value());
    EXPECT_EQ(store->job(b.id), b);
}

TEST(JobStore, idsStartAboveEveryIdTheSpoolAndTheHeldJobsStillCarry) {
    test::TempDir tmp;
    const fs::path dir = tmp.path() / "IPPJobs";
    ASSERT_TRUE(files::createDirectories(dir));
    // What an earlier run that issued ids past the clock left behind.
    for (const char* name : {"job-1797876040.zpl", "job-1797876055-2026-12-21T18:00:09Z.pdf", "job-99.bin",
                             "job-x.zpl", "job-1797899999x.zpl", "other-1797899999.zpl"})
        ASSERT_TRUE(files::atomicWrite(dir / name, "x"));
    auto store = makeStore(dir);
    // 1797876055, from the archive's name, is the highest id that counts. The two names with
    // 1797899999 do not: one has a letter after the digits, the other lacks the "job-" prefix.
    // Counting either would give 1797900000 here.
    EXPECT_EQ(store->createJob("a").id, 1797876056);
    // A held job's id of the earlier run.
    store->issueIDsAbove(1797876100);
    EXPECT_EQ(store->createJob("b").id, 1797876101);
    // A floor below the counter changes nothing, so the next id is simply one more than the last.
    store->issueIDsAbove(5);
    EXPECT_EQ(store->createJob("c").id, 1797876102);

    // Only old files: the clock wins.
    test::TempDir other;
    ASSERT_TRUE(files::createDirectories(other.path() / "IPPJobs"));
    ASSERT_TRUE(files::atomicWrite(other.path() / "IPPJobs" / "job-12.zpl", "x"));
    EXPECT_EQ(makeStore(other.path() / "IPPJobs")->createJob("d").id, 1797876000);
}

TEST(JobStore, noIdIsIssuedTwiceAcrossRestartsWhateverTheClockDoes) {
    test::TempDir tmp;
    const fs::path dir = tmp.path() / "IPPJobs";
    std::int32_t highest = 0;
    {
        // A burst of Create-Jobs: the ids run far ahead of the clock and
        // leave no file in the spool.
        auto store = makeStore(dir);
        for (int i = 0; i < 300; ++i) {
            const std::int32_t id = store->createJob("burst").id;
            EXPECT_GT(id, highest);
            highest = id;
            // Kept before it is handed out.
            auto kept = files::readFile(tmp.path() / "job-ids.json");
            ASSERT_TRUE(kept);
            auto doc = json::parse(*kept);
            ASSERT_TRUE(doc);
            // The kept number may run ahead of the id just issued, hence "at least" and not
            // "equal". It must never lag behind, or a restart at this point could issue the id
            // again.
            EXPECT_GE(json::readInt(*doc, "issuedThrough"), id);
        }
    }
    // Restarted in the same second, then with the clock set back a day.
    for (const auto at : {kStart, kStart - 24h, kStart + 1s}) {
        // The burst took 300 ids from 1797876000 on, so all three clocks lie below the highest
        // one. With no job files in the spool, only the id file keeps the new store above it.
        auto store = makeStore(dir, at);
        const std::int32_t id = store->createJob("after the restart").id;
        EXPECT_GT(id, highest);
        highest = std::max(highest, id);
    }
    // A clock that has passed every reservation seeds the ids again.
    EXPECT_EQ(makeStore(dir, kStart + 24h)->createJob("a day later").id, 1797876000 + 86400);
}

TEST(JobStore, idsStillGoOutWhenTheIdFileCannotBeWritten) {
    test::TempDir tmp;
    ASSERT_TRUE(files::atomicWrite(tmp.path() / "not-a-folder", "x"));
    // The id file's parent is a regular file, so the write fails whatever the user's rights, even
    // for root.
    auto store = JobStore::create(tmp.path() / "IPPJobs", [] { return kStart; }, tmp.path() / "not-a-folder" / "ids");
    ASSERT_TRUE(store);
    // The ids still start at the clock and count up in memory; only keeping them across a restart
    // is lost.
    EXPECT_EQ((*store)->createJob("a").id, 1797876000);
    EXPECT_EQ((*store)->createJob("b").id, 1797876001);
}

TEST(JobStore, onlyTheNewestThousandFinishedJobsStayInTheTable) {
    test::TempDir tmp;
    auto store = makeStore(tmp.path() / "IPPJobs");
    const auto waiting = store->createJob("waiting");
    std::vector<JobStore::Job> finished;
    // Five more than the limit, so exactly the five oldest finished jobs must go.
    for (std::size_t i = 0; i < JobStore::maxFinishedJobs + 5; ++i) {
        auto job = store->createJob("done");
        // Alternates two terminal states to show that they share one limit.
        job.state = i % 2 ? State::completed : State::canceled;
        store->update(job);
        finished.push_back(job);
    }
    // The limit's worth of finished jobs, plus the waiting one, which does not count towards it.
    EXPECT_EQ(store->allJobs().size(), JobStore::maxFinishedJobs + 1);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(store->job(finished[i].id)) << i;
    EXPECT_TRUE(store->job(finished[5].id));
    EXPECT_TRUE(store->job(waiting.id)) << "unfinished jobs are never dropped";
    // A finished job updated again keeps its place; a reopened one leaves the count.
    auto reopened = *store->job(finished[5].id);
    reopened.state = State::processing;
    store->update(reopened);
    // Already finished and counted: counting it twice would push out an older job too early.
    store->update(finished.back());
    auto next = store->createJob("one more");
    next.state = State::stopped;
    store->update(next);
    // Reopening finished[5] left one place free and the stopped job took it, so finished[6], now
    // the oldest finished job, stays.
    EXPECT_TRUE(store->job(finished[6].id));
    EXPECT_TRUE(store->job(reopened.id));
    // The full set of finished jobs, plus the waiting and the reopened one.
    EXPECT_EQ(store->allJobs().size(), JobStore::maxFinishedJobs + 2);
}

TEST(JobStore, theRealClockSeedsTheIdMaskedTo31Bits) {
    test::TempDir tmp;
    auto seconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(JobStore::Clock::now().time_since_epoch()).count();
    };
    // The clock is read before the store is created and again after, so the seed must lie between
    // the two readings however slowly the test runs.
    const auto before = seconds() & 0x7FFFFFFF;
    auto store = JobStore::create(tmp.path() / "IPPJobs");
    ASSERT_TRUE(store.has_value());
    const auto after = seconds() & 0x7FFFFFFF;
    const auto id = (*store)->createJob("x").id;
    EXPECT_GE(id, before);
    EXPECT_LE(id, after);
}

TEST(JobStore, theSeedIsMaskedAndTheCounterWrapsToOneAfterTheLast31BitId) {
    test::TempDir tmp;
    // 0x1_7FFFFFFF seconds: the mask keeps 0x7FFFFFFF, the last usable id.
    auto store = makeStore(tmp.path() / "IPPJobs", JobStore::TimePoint(std::chrono::seconds(0x17FFFFFFFLL)));
    EXPECT_EQ(store->createJob("last").id, 0x7FFFFFFF);
    // Counting on plainly would overflow into a negative number; IPP job ids start at 1, so 0 is
    // skipped as well.
    EXPECT_EQ(store->createJob("wrapped").id, 1);
    EXPECT_EQ(store->createJob("next").id, 2);
    EXPECT_EQ(store->job(0x7FFFFFFF)->name, "last");
}

TEST(JobStore, findOrCreateKeepsStoredJobsAndNeverMovesTheCounter) {
    test::TempDir tmp;
    auto store = makeStore(tmp.path() / "IPPJobs");
    auto held = store->createJob("held one");
    held.state = State::held;
    store->update(held);

    // The stored job wins: its name and held state stay, and the name passed in is ignored.
    EXPECT_EQ(store->findOrCreateJob(held.id, "another name"), held);

    const auto restored = store->findOrCreateJob(42, "from the held file");
    EXPECT_EQ(restored.id, 42);
    EXPECT_EQ(restored.name, "from the held file");
    EXPECT_EQ(restored.state, State::pending);
    EXPECT_EQ(store->job(42), restored);

    // An id at or above the counter does not move it either.
    store->findOrCreateJob(held.id + 5, "ahead");
    EXPECT_EQ(store->createJob("next").id, held.id + 1);
}

TEST(JobStore, createJobNeverReplacesAJobRestoredUnderTheNextId) {
    test::TempDir tmp;
    auto store = makeStore(tmp.path() / "IPPJobs");
    const auto first = store->createJob("first");
    auto restored = store->findOrCreateJob(first.id + 1, "held from an earlier run");
    restored.state = State::held;
    store->update(restored);

    const auto next = store->createJob("new");
    // The counter stood at first.id + 1, which the restored job holds, so that id is passed over.
    EXPECT_EQ(next.id, first.id + 2);
    EXPECT_EQ(store->job(first.id + 1), restored);
}

TEST(JobStore, updateReplacesOrAddsAndAllJobsListsEveryJob) {
    test::TempDir tmp;
    auto store = makeStore(tmp.path() / "IPPJobs");
    EXPECT_TRUE(store->allJobs().empty());
    EXPECT_FALSE(store->job(7).has_value());

    auto job = store->createJob("a");
    job.state = State::completed;
    job.filename = "job-1-x.pdf";
    store->update(job);
    EXPECT_EQ(store->job(job.id), job);

    // This id was never issued by the store; update() adds the job instead of failing.
    JobStore::Job stranger{99, "stranger", kStart, State::stopped, std::nullopt};
    store->update(stranger);
    EXPECT_EQ(store->job(99), stranger);
    EXPECT_EQ(store->allJobs().size(), 2u);
}

TEST(JobStore, concurrentCallersGetEachIdOnce) {
    test::TempDir tmp;
    auto store = makeStore(tmp.path() / "IPPJobs");
    // Sized before the threads start, so their references stay valid, and each thread writes only
    // to its own vector. The store is all they share.
    std::vector<std::vector<std::int32_t>> ids(6);
    std::vector<std::thread> threads;
    for (auto& mine : ids)
        threads.emplace_back([&store, &mine] {
            for (int i = 0; i < 200; ++i) mine.push_back(store->createJob("j").id);
        });
    for (auto& t : threads) t.join();
    std::set<std::int32_t> all;
    for (const auto& mine : ids) all.insert(mine.begin(), mine.end());
    // 6 threads × 200 jobs; an id issued twice would make the set smaller.
    EXPECT_EQ(all.size(), 1200u);
    EXPECT_EQ(*all.begin(), 1797876000);
    // 1200 different ids between these two ends leave no gaps: no number was skipped under
    // contention.
    EXPECT_EQ(*all.rbegin(), 1797876000 + 1199);
}

TEST(JobStoreState, rawValuesAreTheIPPJobStateCodes) {
    // 6 is a valid state in IPP (processing-stopped) but has no State here, so it gives none.
    // State::stopped is 8, which IPP calls aborted, and is therefore terminal.
    const std::vector<std::pair<std::int32_t, std::optional<State>>> table = {
        {0, std::nullopt}, {1, std::nullopt},           {2, std::nullopt}, {3, State::pending},
        {4, State::held},  {5, State::processing},      {6, std::nullopt}, {7, State::canceled},
        {8, State::stopped}, {9, State::completed},     {10, std::nullopt}, {-3, std::nullopt},
    };
    for (const auto& [raw, state] : table) {
        EXPECT_EQ(JobStore::stateFromRaw(raw), state) << raw;
        if (state) {
            EXPECT_EQ(static_cast<std::int32_t>(*state), raw);
        }
    }
    for (State s : {State::pending, State::held, State::processing}) EXPECT_FALSE(JobStore::isTerminal(s));
    for (State s : {State::canceled, State::stopped, State::completed}) EXPECT_TRUE(JobStore::isTerminal(s));
}

TEST(JobStore, theSpoolFolderIsCreatedPrivateWithItsParents) {
    test::TempDir tmp;
    // "home" does not exist yet either, so both levels must be created.
    const fs::path dir = tmp.path() / "home" / "IPPJobs";
    auto store = makeStore(dir);
    EXPECT_EQ(store->directory(), dir);
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(modeOf(dir), 0700u);
}

TEST(JobStore, theDefaultFolderIsIPPJobsInTheHome) {
    test::TempHome home;
    EXPECT_EQ(JobStore::defaultDirectory(), home.path() / "IPPJobs");
}

TEST(JobStore, aSpoolFolderThatCannotBeCreatedIsAnError) {
    test::TempDir tmp;
    ASSERT_TRUE(files::atomicWrite(tmp.path() / "file", "x"));
    auto store = JobStore::create(tmp.path() / "file" / "IPPJobs");
    ASSERT_FALSE(store.has_value());
    // A path that runs through a regular file fails with ENOTDIR, and the error carries that errno
    // value unchanged.
    EXPECT_EQ(store.error().code, ENOTDIR) << store.error().message;
}

TEST(JobStorePending, documentsAreWrittenWholeAndPrivate) {
    test::TempDir tmp;
    auto store = makeStore(tmp.path() / "IPPJobs");
    // The length is given because the bytes contain a NUL, where a plain C string would end. 17 is
    // the literal's 16 characters and its terminating NUL, so the document ends in a NUL too.
    const std::string bytes("%PDF-1.4\0\x01\xff tail", 17);
    auto name = store->savePendingDocument(bytes, "7C0F2A4E-1111-4222-8333-944445555666");
    ASSERT_EQ(name, "7C0F2A4E-1111-4222-8333-944445555666.bin");
    const fs::path file = store->pendingDirectory() / *name;
    EXPECT_EQ(files::readFile(file).value(), bytes);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(store->pendingDirectory()), 0700u);
    // No temporary file is left beside it.
    EXPECT_EQ(files::listDirectory(store->pendingDirectory())->size(), 1u);
}

TEST(JobStorePending, aSecondSaveReplacesTheFileAtomically) {
    test::TempDir tmp;
    auto store = makeStore(tmp.path() / "IPPJobs");
    ASSERT_TRUE(store->savePendingDocument("old contents", "doc"));
    const fs::path file = store->pendingDirectory() / "doc.bin";
    // A reader that opened the old file keeps reading the old bytes: the new
    // file is moved into place, never written over the old one.
    FILE* reader = std::fopen(file.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(store->savePendingDocument("new", "doc"));
    char buf[32] = {};
    const auto n = std::fread(buf, 1, sizeof buf, reader);
    std::fclose(reader);
    EXPECT_EQ(std::string(buf, n), "old contents");
    EXPECT_EQ(files::readFile(file).value(), "new");
    // The second save took over the name and left no temporary file behind.
    EXPECT_EQ(files::listDirectory(store->pendingDirectory())->size(), 1u);
}

TEST(JobStorePending, namesThatLeaveTheFolderAreRefused) {
    test::TempDir tmp;
    auto store = makeStore(tmp.path() / "IPPJobs");
    for (const char* name : {"", ".", "..", "../escape", "a/b", "/abs"})
        EXPECT_FALSE(store->savePendingDocument("x", name).has_value()) << name;
    EXPECT_FALSE(fs::exists(tmp.path() / "escape.bin"));
    // Removal refuses such a name too, and the spool folder it points at by name must still be
    // there afterwards.
    EXPECT_FALSE(store->removePendingDocument("../IPPJobs").has_value());
    EXPECT_TRUE(fs::is_directory(store->directory()));
}

TEST(JobStorePending, aDocumentThatCannotBeWrittenGivesNone) {
    // Root passes over file permissions, so the failing write has to run as another user, and only
    // root can switch to one.
    if (!test::isRoot()) GTEST_SKIP() << "needs root to run the write as nobody";
    test::TempDir tmp;
    fs::permissions(tmp.path(), fs::perms::all); // let nobody reach the folder
    auto store = makeStore(tmp.path() / "IPPJobs");
    // The callback gives 0 when the save is refused; 1 would mean that nobody could write below a
    // spool folder created by root with mode 0700.
    const int status = test::runAsNobody([&] { return store->savePendingDocument("x", "doc") ? 1 : 0; });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(store->pendingDirectory() / "doc.bin"));
}

TEST(JobStorePending, removeDeletesTheFileAndReportsAMissingOne) {
    test::TempDir tmp;
    auto store = makeStore(tmp.path() / "IPPJobs");
    auto name = store->savePendingDocument("bytes", "rec");
    ASSERT_TRUE(name);
    EXPECT_TRUE(store->removePendingDocument(*name).has_value());
    EXPECT_FALSE(fs::exists(store->pendingDirectory() / *name));
    auto again = store->removePendingDocument(*name);
    ASSERT_FALSE(again.has_value());
    // ENOENT lets a caller tell a file that is already gone from one that could not be deleted.
    EXPECT_EQ(again.error().code, ENOENT);
}

TEST(JobStoreArchive, namesCarryTheIdAndTheUTCSecond) {
    using namespace std::chrono;
    // The fraction is cut off, not rounded: 5.999 seconds past 18:00:00 still gives 18:00:05.
    EXPECT_EQ(JobStore::archiveName(1797876000, kStart + 5s + 999ms), "job-1797876000-2026-12-21T18:00:05Z.pdf");
    // The id is written without padding, and the time comes from the argument alone, not from the
    // id.
    EXPECT_EQ(JobStore::archiveName(7, JobStore::TimePoint(0s)), "job-7-1970-01-01T00:00:00Z.pdf");
}

} // namespace
} // namespace brevanto::server
