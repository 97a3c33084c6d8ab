/*
 * Checks how job records, action issues and server status turn into JSON or text and back. Job
 * tests start from one minimal record and its exact JSON text: the text is first the expected
 * output, then the base that the decoding cases change key by key. The fromJSON decoders answer
 * with an optional, and an empty one means that the input was refused. Dates are written in whole
 * seconds, so a value with fractions equals its read-back copy only once they are cut.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintServer/history/JobRecord.h"
#include "BrevantoPrintServer/history/ServerStatus.h"
#include "platform/json/Json.h"
#include "platform/time/Time.h"

using namespace brevanto;
using namespace brevanto::server;
using namespace std::chrono_literals;

namespace {

WallTime at(const char* iso) { return *timefmt::parseISO8601Lenient(iso); }

// Leaves finished, payloadFile, actionIssues and reprintFile unset, and reason and message empty.
// The tests rely on this to tell an absent field, which gets no key, from an empty text, which is
// written as "".
JobRecord minimalRecord() {
    JobRecord r;
    r.id = "0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B";
    r.printerID = "zebra";
    r.printerName = "Zebra GK420d";
    r.name = "label.pdf";
    r.submitted = at("2024-05-01T10:00:00Z");
    r.state = JobRecord::State::completed;
    r.attempts = 1;
    return r;
}

json::Json parse(const char* text) { return *json::parse(text); }

// The keys stand in alphabetical order with no blanks between them, because the comparison with
// the writer's output is byte for byte.
const char* kMinimalJSON =
    R"({"attempts":1,"id":"0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","message":"","name":"label.pdf",)"
    R"("printerID":"zebra","printerName":"Zebra GK420d","reason":"","state":"completed",)"
    R"("submitted":"2024-05-01T10:00:00Z"})";

} // namespace

TEST(JobRecord, MinimalRecordWritesNineSortedKeysAndReadsBackEqual) {
    JobRecord r = minimalRecord();
    std::string text = json::writeCompact(r.toJSON());
    EXPECT_EQ(text, kMinimalJSON);
    EXPECT_EQ(JobRecord::fromJSON(r.toJSON()), r);
}

TEST(JobRecord, FullRecordWritesEveryKeyInSortedOrderWithWholeSecondDates) {
    JobRecord r = minimalRecord();
    // Both fractions lie above one half, so cutting and rounding give different seconds: 05.999
    // has to come out as 05, where rounding would give 06.
    r.submitted = at("2024-05-01T10:00:00.700Z");
    r.finished = at("2024-05-01T10:00:05.999Z");
    r.state = JobRecord::State::failed;
    r.reason = "transmit";
    r.message = "Connection refused";
    r.attempts = 3;
    r.payloadFile = "A.bin";
    r.actionIssues = std::vector<std::string>{"save|Archive|Folder missing"};
    r.reprintFile = "X.bin";
    EXPECT_EQ(json::writeCompact(r.toJSON()),
              R"({"actionIssues":["save|Archive|Folder missing"],"attempts":3,"finished":"2024-05-01T10:00:05Z",)"
              R"("id":"0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","message":"Connection refused","name":"label.pdf",)"
              R"("payloadFile":"A.bin","printerID":"zebra","printerName":"Zebra GK420d","reason":"transmit",)"
              R"("reprintFile":"X.bin","state":"failed","submitted":"2024-05-01T10:00:00Z"})");
    auto back = JobRecord::fromJSON(r.toJSON());
    ASSERT_TRUE(back);
    EXPECT_NE(*back, r); // the fractions are gone
    EXPECT_EQ(back->submitted, at("2024-05-01T10:00:00Z"));
    EXPECT_EQ(back->finished, at("2024-05-01T10:00:05Z"));
    // With only the two dates cut to whole seconds the records match, so the other fields came
    // through unchanged.
    r.submitted = at("2024-05-01T10:00:00Z");
    r.finished = at("2024-05-01T10:00:05Z");
    EXPECT_EQ(*back, r);
}

TEST(JobRecord, DecodingIsStrictForRequiredFieldsAndLenientForNullOptionals) {
    struct Case {
        const char* what;
        const char* change; // merged into the minimal record
        bool decodes;
    };
    // For an optional field null counts as absent, yet a value of the wrong type refuses the whole
    // record. Attempts may be written 2.0, which is a whole number, but not 1.5 or "1". A
    // submitted date with a fraction or an offset fails although it names a valid moment.
    const Case cases[] = {
        {"finished null reads absent", R"({"finished":null})", true},
        {"unknown key ignored", R"({"colour":"red"})", true},
        {"cancelled", R"({"state":"cancelled"})", true},
        {"every state", R"({"state":"held"})", true},
        {"integral float attempts", R"({"attempts":2.0})", true},
        {"reason null", R"({"reason":null})", false},
        {"state one l", R"({"state":"canceled"})", false},
        {"state capital", R"({"state":"Completed"})", false},
        {"state blank", R"({"state":"completed "})", false},
        {"attempts as text", R"({"attempts":"1"})", false},
        {"attempts fraction", R"({"attempts":1.5})", false},
        {"submitted with fraction", R"({"submitted":"2024-05-01T10:00:00.500Z"})", false},
        {"submitted with offset", R"({"submitted":"2024-05-01T12:00:00+02:00"})", false},
        {"finished wrong type", R"({"finished":5})", false},
        {"payloadFile wrong type", R"({"payloadFile":1})", false},
        {"actionIssues not strings", R"({"actionIssues":[1]})", false},
        {"actionIssues null", R"({"actionIssues":null})", true},
        {"id number", R"({"id":7})", false},
    };
    for (const auto& c : cases) {
        json::Json j = parse(kMinimalJSON);
        const json::Json change = parse(c.change);
        // merge_patch deletes keys set to null; set every key directly instead.
        for (const auto& item : change.items()) j[item.key()] = item.value();
        EXPECT_EQ(JobRecord::fromJSON(j).has_value(), c.decodes) << c.what;
    }
    // These nine keys are the required ones; a missing reason or message is refused, although an
    // empty text in either is fine.
    for (const char* key : {"id", "printerID", "printerName", "name", "submitted", "state", "reason", "message", "attempts"}) {
        json::Json j = parse(kMinimalJSON);
        j.erase(key);
        EXPECT_FALSE(JobRecord::fromJSON(j)) << "without " << key;
    }
    EXPECT_FALSE(JobRecord::fromJSON(parse("[]")));
}

TEST(JobRecord, StatesAndCommandsConvertOnlyFromTheirExactRawTexts) {
    const std::pair<JobRecord::State, const char*> states[] = {
        {JobRecord::State::printing, "printing"},   {JobRecord::State::waiting, "waiting"},
        {JobRecord::State::held, "held"},           {JobRecord::State::completed, "completed"},
        {JobRecord::State::failed, "failed"},       {JobRecord::State::cancelled, "cancelled"},
    };
    for (auto [state, raw] : states) {
        EXPECT_EQ(toRaw(state), raw);
        EXPECT_EQ(jobStateFromRaw(raw), state);
    }
    EXPECT_EQ(commandFromRaw("retry"), JobHistoryStore::Command::retry);
    EXPECT_EQ(commandFromRaw("cancel"), JobHistoryStore::Command::cancel);
    EXPECT_EQ(commandFromRaw("reprint"), JobHistoryStore::Command::reprint);
    // Wrong case, a trailing blank, an empty text and a longer word that begins with a command are
    // refused: nothing is trimmed, folded or matched by prefix.
    for (const char* bad : {"Retry", "retry ", "CANCEL", "", "reprints"}) EXPECT_FALSE(commandFromRaw(bad)) << bad;
    EXPECT_EQ(printerStateFromRaw("offline"), PrinterStatus::State::offline);
    EXPECT_FALSE(printerStateFromRaw("Ready"));
}

TEST(JobRecord, EqualityAndHashCoverEveryField) {
    JobRecord a = minimalRecord();
    JobRecord b = a;
    EXPECT_EQ(a, b);
    // Equal records must hash alike, or a hash set could store both. Different hashes for unequal
    // records are not asserted, since collisions are allowed.
    EXPECT_EQ(std::hash<JobRecord>{}(a), std::hash<JobRecord>{}(b));
    b.reprintFile = "";
    EXPECT_NE(a, b); // an empty reference is not an absent one
    b = a;
    // In memory the full resolution counts: one nanosecond makes the records unequal, though both
    // would be written as the same JSON.
    b.submitted += 1ns;
    EXPECT_NE(a, b);
    std::unordered_set<JobRecord> set{a, b};
    EXPECT_EQ(set.size(), 2u);
}

// The third part takes the rest of the text with its bars, so an error message may contain them:
// "SMTP said: 550|mailbox full" stays whole. Parts that are missing come back empty, not as a
// failure.
TEST(ActionIssue, SplitsAtTheFirstTwoBarsOnly) {
    EXPECT_EQ(ActionIssue::parse("email|Office|SMTP said: 550|mailbox full"),
              (ActionIssue{"email", "Office", "SMTP said: 550|mailbox full"}));
    EXPECT_EQ(ActionIssue::parse("save"), (ActionIssue{"save", "", ""}));
    EXPECT_EQ(ActionIssue::parse("script|Backup"), (ActionIssue{"script", "Backup", ""}));
    EXPECT_EQ((ActionIssue{"save", "Archive", "Folder missing"}).joined(), "save|Archive|Folder missing");
}

TEST(ServerStatus, EncodesSortedCompactAndReadsBack) {
    // With zebra before dymo the expected text shows that keys are sorted inside each object,
    // while the printers keep the order of the list.
    ServerStatus s{at("2024-05-01T10:00:00.400Z"), 4242,
                   {PrinterStatus{"zebra", PrinterStatus::State::ready, "", at("2024-05-01T09:59:58Z")},
                    PrinterStatus{"dymo", PrinterStatus::State::offline, "Not connected", at("2024-05-01T09:59:58Z")}}};
    EXPECT_EQ(json::writeCompact(s.toJSON()),
              R"({"heartbeat":"2024-05-01T10:00:00Z","pid":4242,"printers":[)"
              R"({"message":"","printerID":"zebra","state":"ready","updated":"2024-05-01T09:59:58Z"},)"
              R"({"message":"Not connected","printerID":"dymo","state":"offline","updated":"2024-05-01T09:59:58Z"}]})");
    auto back = ServerStatus::fromJSON(s.toJSON());
    ASSERT_TRUE(back);
    s.heartbeat = at("2024-05-01T10:00:00Z");
    EXPECT_EQ(*back, s);

    EXPECT_TRUE(ServerStatus::fromJSON(parse(R"({"heartbeat":"2024-05-01T10:00:00Z","pid":1,"printers":[]})")));
}

TEST(ServerStatus, FailsWhenAFieldFails) {
    // 2147483648 and -2147483649 lie just outside the range of a signed 32-bit pid. The year 2263
    // lies past what signed 64-bit nanoseconds since 1970 can count, which ends in April 2262. A
    // printers value that is null or an object refuses the whole status, unlike a bad entry inside
    // the array.
    const char* bad[] = {
        R"({"heartbeat":"2024-05-01T10:00:00Z","pid":2147483648,"printers":[]})",
        R"({"heartbeat":"2024-05-01T10:00:00Z","pid":-2147483649,"printers":[]})",
        R"({"heartbeat":"2024-05-01T10:00:00.1Z","pid":1,"printers":[]})",
        R"({"heartbeat":"2024-05-01T10:00:00Z","printers":[]})",
        R"({"heartbeat":"2024-05-01T10:00:00Z","pid":1,"printers":null})",
        R"({"heartbeat":"2024-05-01T10:00:00Z","pid":1,"printers":{}})",
        R"({"heartbeat":"2263-01-01T00:00:00Z","pid":1,"printers":[]})",
    };
    for (const char* text : bad) EXPECT_FALSE(ServerStatus::fromJSON(parse(text))) << text;
    EXPECT_TRUE(ServerStatus::fromJSON(parse(R"({"heartbeat":"2024-05-01T10:00:00Z","pid":-2147483648,"printers":[]})")));
    // Two entries with one id (two printers configured with one id) still read.
    auto twice = ServerStatus::fromJSON(parse(
        R"({"heartbeat":"2024-05-01T10:00:00Z","pid":1,"printers":[)"
        R"({"message":"","printerID":"a","state":"ready","updated":"2024-05-01T10:00:00Z"},)"
        R"({"message":"x","printerID":"a","state":"error","updated":"2024-05-01T10:00:00Z"}]})"));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->printers.size(), 2u);
}

TEST(ServerStatus, APrinterEntryThatDoesNotDecodeIsLeftOutAlone) {
    // A state this program does not know, a missing field, a date the clock
    // cannot hold, an entry that is no object: the heartbeat and the other
    // printers still read.
    auto status = ServerStatus::fromJSON(parse(
        R"({"heartbeat":"2024-05-01T10:00:00Z","pid":7,"printers":[)"
        R"({"message":"","printerID":"a","state":"paused","updated":"2024-05-01T10:00:00Z"},)"
        R"({"printerID":"b","state":"ready","updated":"2024-05-01T10:00:00Z"},)"
        R"({"message":"","printerID":"c","state":"ready","updated":"2263-01-01T00:00:00Z"},)"
        R"(17,)"
        R"({"message":"Out of paper","printerID":"d","state":"error","updated":"2024-05-01T10:00:00Z"}]})"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->pid, 7);
    // Of the five entries only d has all its fields in a valid form. The size is asserted before
    // the index is used.
    ASSERT_EQ(status->printers.size(), 1u);
    EXPECT_EQ(status->printers[0].printerID, "d");

    // Past the bound, entries are not decoded at all.
    json::Json many = parse(R"({"heartbeat":"2024-05-01T10:00:00Z","pid":7,"printers":[]})");
    const json::Json entry =
        parse(R"({"message":"","printerID":"p","state":"ready","updated":"2024-05-01T10:00:00Z"})");
    // Each entry decodes by itself, so only the bound can make the result shorter than the input.
    for (std::size_t i = 0; i < ServerStatus::maxPrinters + 5; ++i) many["printers"].push_back(entry);
    EXPECT_EQ(ServerStatus::fromJSON(many)->printers.size(), ServerStatus::maxPrinters);
}

TEST(ServerStatus, HeartbeatIsFreshForStrictlyLessThanTwelveSeconds) {
    // The ages tested are 11.9, 12 and -5 seconds: the limit itself is already stale, and a
    // heartbeat ahead of the reader's clock counts as fresh.
    WallTime now = at("2024-05-01T10:00:12Z");
    ServerStatus s;
    s.heartbeat = now - 11900ms;
    EXPECT_TRUE(s.isFresh(now));
    s.heartbeat = now - 12s;
    EXPECT_FALSE(s.isFresh(now));
    s.heartbeat = now + 5s;
    EXPECT_TRUE(s.isFresh(now));
}
