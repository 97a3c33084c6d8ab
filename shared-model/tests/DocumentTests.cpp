/*
 * Feeds JSON to the models' tolerant readers and checks what is kept, what falls back to a default
 * and what is written again. Reading follows two levels: a value of the wrong top-level type gives
 * no result, while a bad field inside an object costs just that field. Most tests read, assert
 * that a result exists before dereferencing it, then compare the written JSON. Where an id or
 * creation time is filled in during reading, the check is on its form or lower bound, since the
 * exact value changes from run to run.
 */
#include <gtest/gtest.h>

#include "shared-model/HeldJob.h"
#include "shared-model/InboxJob.h"
#include "shared-model/PrinterConfigDocument.h"
#include "shared-model/tests/TestSupport.h"

namespace brevanto::model {
namespace {

using namespace testsupport;
using std::chrono::seconds;

TEST(PrinterConfigDocument, EmptyObjectIsTheEmptyDocument) {
    auto d = PrinterConfigDocument::fromJSON(Json::object());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->toJSON(), parseOrDie(R"({"version": 1, "printers": [], "watchedFolders": [],
        "allowedDevices": [], "bonjourSharingEnabled": false, "airPrintEnabled": false, "emailAccounts": []})"));
}

TEST(PrinterConfigDocument, DecodeErrorsSayWhy) {
    struct Case {
        const char* bytes;
        const char* reason;
    };
    // The first two inputs fail in parsing, the empty text included. The other two are valid JSON
    // of the wrong type, and the error must name the type found. Reasons are matched as
    // substrings, so the wording around them may change.
    for (const Case& c : {Case{"not json", "not valid JSON"}, Case{"", "not valid JSON"},
                          Case{"[1, 2]", "found array"}, Case{"\"text\"", "found string"}}) {
        auto d = PrinterConfigDocument::decode(c.bytes);
        ASSERT_FALSE(d) << c.bytes;
        EXPECT_NE(d.error().find(c.reason), std::string::npos) << d.error();
    }
}

// Each key of the document on its own: a bad value gives its default and
// every other key keeps its stored value.
TEST(PrinterConfigDocument, EachBadKeyFallsBackAlone) {
    const Json stored = parseOrDie(R"({"version": 3, "printers": [{"id": "p1", "name": "Desk"}],
        "watchedFolders": [{"id": "w1", "path": "~/Drop"}],
        "allowedDevices": [{"id": "d1", "mac": "aa:bb", "name": "Phone", "enabled": false}],
        "bonjourSharingEnabled": true, "airPrintEnabled": true,
        "emailAccounts": [{"id": "m1", "name": "Shop", "host": "smtp.example.org", "port": 465,
                           "security": "ssl", "username": "u", "fromAddress": "a@example.org", "fromName": "A"}]})");
    // Reading fills in fields the stored text leaves out, such as the folder's "fromDPI", so
    // results are compared with this normalised form and not with the raw input. The folder,
    // device and account above carry explicit ids, because a generated one would differ between
    // two reads.
    const Json canonical = PrinterConfigDocument::fromJSON(stored)->toJSON();
    const Json defaults = PrinterConfigDocument{}.toJSON();
    struct Case {
        const char* key;
        Json bad;
    };
    // List keys fall back as a whole: in the second "printers" case the 5 discards the empty
    // object beside it too. Numbers do not stand in for booleans, so 1 gives false for sharing.
    const Case cases[] = {
        {"version", "1"},      {"printers", "printers"},          {"printers", Json::array({Json::object(), 5})},
        {"watchedFolders", Json::object()}, {"allowedDevices", Json::array({"x"})},
        {"bonjourSharingEnabled", 1}, {"airPrintEnabled", nullptr}, {"emailAccounts", Json::array({nullptr})},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps exactly one key bad at a time.
        Json in = stored;
        in[c.key] = c.bad;
        Json out = PrinterConfigDocument::fromJSON(in)->toJSON();
        EXPECT_EQ(out[c.key], defaults[c.key]) << c.key << " " << c.bad;
        EXPECT_EQ(without(out, c.key), without(canonical, c.key)) << c.key;
    }
}

TEST(PrinterConfigDocument, UnknownKeysAreDroppedOnWrite) {
    auto d = PrinterConfigDocument::fromJSON(parseOrDie(R"({"version": 1, "extra": {"a": 1}})"));
    EXPECT_FALSE(d->toJSON().contains("extra"));
}

TEST(WatchedFolderConfig, OnlyAPathGivesTheDefaults) {
    // The DPI is text here, so it is not converted: 203 comes out, not 300.
    auto w = WatchedFolderConfig::fromJSON(parseOrDie(R"({"path": "~/Labels", "fromDPI": "300"})"));
    ASSERT_TRUE(w);
    EXPECT_TRUE(isUUID(w->id));
    // The id is generated on reading, so it is checked for form above and removed before the
    // comparison.
    EXPECT_EQ(without(w->toJSON(), "id"), parseOrDie(R"({"enabled": true, "path": "~/Labels", "printerID": "",
        "allowPDF": false, "pdfMedia": "", "translateDPI": false, "fromDPI": 203, "notify": true,
        "afterPrint": "move"})"));
}

TEST(AllowedDevice, EnabledDefaultsOnAndLastSeenIsSecondsSince2001) {
    auto d = AllowedDevice::fromJSON(parseOrDie(R"({"id": "d", "mac": "AA:BB", "name": "Till"})"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->enabled);
    EXPECT_FALSE(d->lastSeen);
    Json out = d->toJSON();
    EXPECT_EQ(out["enabled"], true);
    EXPECT_FALSE(out.contains("lastSeen"));

    // 1 January 2001 plus one day and a half second.
    auto seen = AllowedDevice::fromJSON(parseOrDie(R"({"lastSeen": 86400.5})"));
    ASSERT_TRUE(seen->lastSeen);
    EXPECT_EQ(timefmt::iso8601Millis(*seen->lastSeen), "2001-01-02T00:00:00.500Z");
    EXPECT_EQ(seen->toJSON()["lastSeen"], 86400.5);
    EXPECT_EQ(*AllowedDevice::fromJSON(seen->toJSON()), *seen);

    // Date text is not accepted for this field. It reads as absent, and the key is then left out
    // on writing instead of being kept as text or null.
    auto iso = AllowedDevice::fromJSON(parseOrDie(R"({"lastSeen": "2026-01-01T00:00:00Z"})"));
    EXPECT_FALSE(iso->lastSeen);
    EXPECT_FALSE(iso->toJSON().contains("lastSeen"));
}

TEST(EmailAccount, TolerantReadingAndStoredSecurity) {
    // Three bad values at once: the quoted port gives 587 and not 25, the unknown "tls" gives
    // "starttls", and the numeric host gives an empty string.
    auto a = EmailAccount::fromJSON(parseOrDie(R"({"port": "25", "security": "tls", "host": 5})"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(isUUID(a->id));
    EXPECT_EQ(without(a->toJSON(), "id"), parseOrDie(R"({"name": "", "host": "", "port": 587,
        "security": "starttls", "username": "", "fromAddress": "", "fromName": ""})"));
    for (const char* s : {"starttls", "ssl", "none"}) {
        auto e = EmailAccount::fromJSON(Json{{"security", s}});
        EXPECT_EQ(e->toJSON()["security"], s);
    }
    EXPECT_FALSE(EmailAccount::fromJSON(Json::array()));
}

TEST(InboxJob, TolerantAndAllSixKeysWritten) {
    auto j = InboxJob::fromJSON(parseOrDie(R"({"file": "/tmp/a.pdf", "deleteAfter": "yes"})"));
    ASSERT_TRUE(j);
    EXPECT_EQ(j->toJSON(), parseOrDie(R"({"file": "/tmp/a.pdf", "printer": "", "sender": "", "note": "",
        "deleteAfter": false, "media": ""})"));
    // A wrong "deleteAfter" only resets that flag, but an array in place of the object fails the
    // whole read.
    EXPECT_FALSE(InboxJob::fromJSON(parseOrDie("[]")));
}

TEST(HeldJob, DefaultsAndOptionalKeys) {
    // Taken before the read, so a creation time filled in from the clock cannot be earlier than
    // this.
    auto before = timefmt::Clock::now();
    // The job number is one above the largest signed 32-bit value, 2147483647. It must be dropped,
    // not wrapped to a negative number, while "copies" beside it survives.
    auto j = HeldJob::fromJSON(parseOrDie(R"({"ippJobID": 2147483648, "copies": 2})"));
    ASSERT_TRUE(j);
    EXPECT_TRUE(isUUID(j->id));
    EXPECT_EQ(j->jobName, "Print Job");
    EXPECT_FALSE(j->ippJobID);
    EXPECT_EQ(j->copies, 2);
    EXPECT_GE(j->createdAt, before);
    EXPECT_FALSE(j->isOffline());

    Json out = j->toJSON();
    for (const char* key : {"mac", "ip", "userName", "media", "holdReason", "recordID", "ippJobID"})
        EXPECT_FALSE(out.contains(key)) << key;
    EXPECT_TRUE(out.contains("copies"));
    EXPECT_TRUE(timefmt::parseISO8601(out["createdAt"].get<std::string>()));
}

TEST(HeldJob, CreatedAtIsWholeSecondISOTextOnly) {
    auto before = timefmt::Clock::now();
    struct Case {
        const char* createdAt;
        bool kept;
    };
    // Fractions and numeric offsets are valid ISO 8601 but are refused here. A refused text gives
    // the current time, so the job still loads.
    for (const Case& c : {Case{"2026-03-04T05:06:07Z", true}, Case{"2026-03-04T05:06:07.250Z", false},
                          Case{"2026-03-04T05:06:07+01:00", false}, Case{"yesterday", false}}) {
        auto j = HeldJob::fromJSON(Json{{"createdAt", c.createdAt}});
        if (c.kept) EXPECT_EQ(timefmt::iso8601(j->createdAt), c.createdAt);
        else EXPECT_GE(j->createdAt, before) << c.createdAt;
    }
    // Unlike the device's "lastSeen", a number is not taken as a time here.
    auto numeric = HeldJob::fromJSON(Json{{"createdAt", 100.0}});
    EXPECT_GE(numeric->createdAt, before);
}

TEST(HeldJob, RoundTripEqualityAndOfflineReason) {
    // The time is a whole number of seconds because the stored text holds no fraction; a finer
    // value would not come back equal. The negative job number shows that the sign survives too.
    HeldJob job{"J1", "aa:bb", "10.0.0.2", "ann", "Labels", "P1", "4x6", "J1.doc",
                timefmt::TimePoint(seconds(1'800'000'000)), "offline", "R1", -5, 3};
    EXPECT_TRUE(job.isOffline());
    auto back = HeldJob::fromJSON(parseOrDie(json::writePretty(job.toJSON())));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, job);
    EXPECT_EQ(back->hash(), job.hash());
    HeldJob other = job;
    // The offline reason is matched with case, so a capital letter is enough to make it an
    // ordinary hold reason.
    other.holdReason = "Offline";
    EXPECT_FALSE(other.isOffline());
    EXPECT_NE(other, job);
    other.holdReason.reset();
    EXPECT_NE(other.hash(), job.hash());
}

TEST(SideRecords, EqualityAndHashCoverEveryField) {
    WatchedFolderConfig w{"w", true, "~/a", "p", false, "", false, 203, true, "move"};
    WatchedFolderConfig w2 = w;
    EXPECT_EQ(w, w2);
    EXPECT_EQ(w.hash(), w2.hash());
    w2.afterPrint = "delete";
    EXPECT_NE(w, w2);

    AllowedDevice d{"d", "aa", "n", true, std::nullopt};
    AllowedDevice d2 = d;
    // A default time point is still a present value, so it must differ from no time at all in both
    // equality and hash.
    d2.lastSeen = timefmt::TimePoint{};
    EXPECT_NE(d, d2);
    EXPECT_NE(d.hash(), d2.hash());
}

} // namespace
} // namespace brevanto::model
