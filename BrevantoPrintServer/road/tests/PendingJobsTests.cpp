// The map of Create-Job jobs waiting for their documents: order of the
// payloads, who may add to them, the limits, and concurrent senders.
#include <gtest/gtest.h>

#include <thread>

#include "BrevantoPrintServer/road/PendingJobs.h"

namespace brevanto::server {
namespace {

using Outcome = PendingJobs::Append::Outcome;

// Has both a MAC and an address, so tests can match or miss it on either one.
const ipp::DeviceIdentity owner{std::string("198.51.100.7"), std::string("0a:1b:2c:3d:4e:5f"), std::string("o"), {}};

// Copies and media get distinctive values so a test can see them come back with the finished job;
// the document stays empty, so its bytes come from append alone.
PendingJob entry(std::int32_t id, ipp::DeviceIdentity sender = owner) {
    PendingJob e;
    e.job.id = id;
    e.job.name = "Print Job";
    e.identity = std::move(sender);
    e.copies = 3;
    e.media = "oe_4x6-label_4x6in";
    return e;
}

TEST(PendingJobs, PayloadsAreJoinedInOrderAndTheLastTakesTheEntryOut) {
    PendingJobs jobs;
    ASSERT_TRUE(jobs.add(entry(5)));
    // The third argument marks the last payload; the fifth says whether the sender is an approved
    // device.
    EXPECT_EQ(jobs.append(5, "one,", false, owner, false).outcome, Outcome::stored);
    EXPECT_EQ(jobs.append(5, "two,", false, owner, false).outcome, Outcome::stored);
    // Four bytes of "one," and four of "two,".
    EXPECT_EQ(jobs.totalBytes(), 8u);
    auto last = jobs.append(5, "three", true, owner, false);
    ASSERT_EQ(last.outcome, Outcome::last);
    // The last payload moves the entry to the caller, which is why the map and its byte total are
    // empty below.
    ASSERT_TRUE(last.entry);
    EXPECT_EQ(last.entry->document, "one,two,three");
    EXPECT_EQ(last.entry->copies, 3);
    EXPECT_EQ(last.entry->media, "oe_4x6-label_4x6in");
    EXPECT_EQ(jobs.size(), 0u);
    EXPECT_EQ(jobs.totalBytes(), 0u);
    // An id whose entry was taken out is unknown again; a late payload does not bring it back.
    EXPECT_EQ(jobs.append(5, "late", true, owner, false).outcome, Outcome::noEntry);
}

// Equal MACs match whatever the address, and two different MACs never do. The address decides only
// where a MAC is missing on at least one side, two empty identities do not match, and approval
// overrides the comparison.
TEST(PendingJobs, OnlyTheCreateJobsSenderOrAnApprovedOneMayAddDocuments) {
    struct Case {
        const char* name;
        ipp::DeviceIdentity creator;
        ipp::DeviceIdentity sender;
        bool approved;
        bool accepted;
    };
    const std::string ip = "198.51.100.7", otherIP = "198.51.100.8";
    const std::string mac = "0a:1b:2c:3d:4e:5f", otherMAC = "0a:1b:2c:3d:4e:60";
    const std::vector<Case> cases = {
        {"same MAC, new address", {ip, mac, {}, {}}, {otherIP, mac, {}, {}}, false, true},
        {"same address, no MAC known", {ip, {}, {}, {}}, {ip, {}, {}, {}}, false, true},
        {"same address, MAC known on one side only", {ip, mac, {}, {}}, {ip, {}, {}, {}}, false, true},
        {"same address, another MAC", {ip, mac, {}, {}}, {ip, otherMAC, {}, {}}, false, false},
        {"another device", {ip, mac, {}, {}}, {otherIP, otherMAC, {}, {}}, false, false},
        {"nothing known of either", {}, {}, false, false},
        {"another device, approved", {ip, mac, {}, {}}, {otherIP, otherMAC, {}, {}}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PendingJobs jobs;
        ASSERT_TRUE(jobs.add(entry(9, c.creator)));
        // Sent as the last payload, so an accepted one takes the entry out and a refused one must
        // not.
        const auto added = jobs.append(9, "second", true, c.sender, c.approved);
        if (c.accepted) {
            ASSERT_EQ(added.outcome, Outcome::last);
        } else {
            EXPECT_EQ(added.outcome, Outcome::refused);
            EXPECT_FALSE(added.entry);
            // Untouched: the entry waits on with what it had.
            EXPECT_EQ(jobs.size(), 1u);
            // take() asks for no sender; it removes the entry by id alone.
            auto taken = jobs.take(9);
            ASSERT_TRUE(taken);
            EXPECT_EQ(taken->document, "");
        }
    }
}

TEST(PendingJobs, TheByteLimitDropsTheJobThatWouldPassIt) {
    PendingJobs::Limits limits;
    limits.maxTotalBytes = 100;
    PendingJobs jobs(limits);
    ASSERT_TRUE(jobs.add(entry(1)));
    ASSERT_TRUE(jobs.add(entry(2)));
    // The limit covers the jobs together: 60 bytes here and 40 for job 2 make exactly 100.
    EXPECT_EQ(jobs.append(1, std::string(60, 'a'), false, owner, false).outcome, Outcome::stored);
    EXPECT_EQ(jobs.append(2, std::string(40, 'b'), false, owner, false).outcome, Outcome::stored);
    // Exactly at the limit is fine; one byte more is not.
    auto over = jobs.append(2, "c", false, owner, false);
    ASSERT_EQ(over.outcome, Outcome::tooLarge);
    // The dropped job is handed back, so the caller still knows which one it was.
    ASSERT_TRUE(over.entry);
    EXPECT_EQ(over.entry->job.id, 2);
    EXPECT_EQ(jobs.size(), 1u);
    // Job 2's 40 bytes are released with it and the refused byte was never added: 100 - 40 = 60.
    EXPECT_EQ(jobs.totalBytes(), 60u);
    // Job 1 can now use the room job 2 left, again up to exactly 100 bytes; being last, it then
    // releases them.
    EXPECT_EQ(jobs.append(1, std::string(40, 'a'), true, owner, false).outcome, Outcome::last);
    EXPECT_EQ(jobs.totalBytes(), 0u);
}

TEST(PendingJobs, TheEntryLimitRefusesNewJobsButReplacesOne) {
    PendingJobs::Limits limits;
    limits.maxEntries = 2;
    PendingJobs jobs(limits);
    EXPECT_TRUE(jobs.add(entry(1)));
    EXPECT_TRUE(jobs.add(entry(2)));
    EXPECT_FALSE(jobs.add(entry(3)));
    EXPECT_EQ(jobs.senderOf(3), std::nullopt);
    // Gives job 2 three bytes, so the replacement below has something to give back.
    jobs.append(2, "xyz", false, owner, false);
    // Allowed although the map is full, because replacing does not raise the number of entries.
    EXPECT_TRUE(jobs.add(entry(2))) << "the same id replaces its entry";
    // The replaced entry's three bytes must leave the total, or the byte limit would slowly fill
    // up.
    EXPECT_EQ(jobs.totalBytes(), 0u);
    EXPECT_TRUE(jobs.take(1));
    EXPECT_TRUE(jobs.add(entry(3)));
}

TEST(PendingJobs, OneSenderCannotLockEveryoneElseOut) {
    PendingJobs jobs; // the server's limits
    // One unapproved device opens jobs and never sends their documents.
    std::int32_t id = 1;
    while (jobs.add(entry(id))) ++id;
    // The loop above ends at the sender's own limit, not at the limit for the whole map.
    EXPECT_EQ(jobs.size(), jobs.limits().maxEntriesPerSender);
    EXPECT_LT(jobs.size(), jobs.limits().maxEntries);
    // Everyone else, this host included, still gets a Create-Job through.
    const ipp::DeviceIdentity local{std::string("127.0.0.1"), std::nullopt, std::string("clerk"), {}};
    const ipp::DeviceIdentity other{std::string("198.51.100.9"), std::string("0a:1b:2c:3d:4e:99"), {}, {}};
    // The id is raised first, since the loop stopped on one that was refused.
    EXPECT_TRUE(jobs.add(entry(++id, local)));
    EXPECT_TRUE(jobs.add(entry(++id, other)));
    // The same device by its MAC under another address counts as the same sender.
    const ipp::DeviceIdentity moved{std::string("198.51.100.44"), owner.mac, {}, {}};
    // Refused for the sender's count alone: two other senders were just let in.
    EXPECT_FALSE(jobs.add(entry(++id, moved)));
}

TEST(PendingJobs, AnEntryIdleTooLongExpiresAndEachDocumentRestartsItsTime) {
    auto now = PendingJobs::Clock::time_point{};
    // The lambda reads now by reference, so now is declared first and outlives the map.
    PendingJobs jobs(PendingJobs::Limits{}, [&] { return now; });
    jobs.add(entry(1));
    jobs.add(entry(2));
    now += std::chrono::minutes(20);
    jobs.append(2, "still here", false, owner, false);
    now += std::chrono::minutes(10);
    // At 30 minutes, job 1 has been idle for 30 and is taken; job 2 has been idle for only 10
    // since its document at minute 20.
    auto expired = jobs.takeExpired();
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_EQ(expired[0].job.id, 1);
    EXPECT_EQ(jobs.senderOf(2), owner);
    now += std::chrono::minutes(20);
    // Minute 50 is 30 minutes after job 2's document, so it expires now, with what it had
    // received.
    expired = jobs.takeExpired();
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_EQ(expired[0].document, "still here");
    EXPECT_EQ(jobs.totalBytes(), 0u);
}

TEST(PendingJobs, ConcurrentSendersLoseNoPayload) {
    PendingJobs jobs;
    constexpr int threads = 8, perThread = 200;
    ASSERT_TRUE(jobs.add(entry(42)));
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&, t] {
            // Each thread writes its own letter, so a lost payload shows up in that letter's
            // count.
            for (int i = 0; i < perThread; ++i) jobs.append(42, std::string(1, static_cast<char>('a' + t)), false, owner, false);
        });
    for (auto& s : senders) s.join();
    // An empty last payload adds no bytes; it only takes the entry out so the document can be
    // read.
    auto last = jobs.append(42, "", true, owner, false);
    ASSERT_EQ(last.outcome, Outcome::last);
    // 8 threads with 200 one-byte payloads each: 1600 bytes. How the letters interleave is left
    // open.
    ASSERT_EQ(last.entry->document.size(), static_cast<std::size_t>(threads * perThread));
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(std::count(last.entry->document.begin(), last.entry->document.end(), static_cast<char>('a' + t)),
                  perThread);
}

} // namespace
} // namespace brevanto::server
