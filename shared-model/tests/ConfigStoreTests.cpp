/*
 * Runs the configuration store against real files in a temporary home and checks what it returns,
 * prints and leaves on disk. Most tests plant bytes with writeRaw, behind the store's back, then
 * call the store and compare the folder or the captured output. The store reports trouble on
 * standard output, so capturing has to begin before the call that may print. The tests in the
 * second fixture run as the user nobody, because file modes do not stop root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/files/Files.h"
#include "platform/testing/TempHome.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/tests/TestSupport.h"

namespace brevanto::model {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;
using std::chrono::seconds;

// Holds the temporary home and the paths the store is expected to use in it. The paths are spelled
// out here rather than asked of the store, so that a wrong path in the store shows up.
class ConfigStoreTest : public ::testing::Test {
protected:
    test::TempHome home;
    fs::path dir() const { return home.dataHome() / "Brevanto" / "BrevantoPrintColour"; }
    fs::path file() const { return dir() / "printers.json"; }
    fs::path held() const { return dir() / "held"; }

    // Plants a file without the store's checks. A failed assertion here ends this helper and marks
    // the test as failed, but the test body runs on.
    void writeRaw(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(files::atomicWrite(p, bytes));
    }
    // An unreadable file gives a marker text, so a comparison fails with something readable in its
    // message.
    std::string readRaw(const fs::path& p) {
        auto b = files::readFile(p);
        return b ? *b : std::string("<unreadable>");
    }
    // A missing file gives 0, which differs from the modes expected in these tests. The mask keeps
    // the permission bits and drops the file type.
    static unsigned modeOf(const fs::path& p) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) return 0;
        return st.st_mode & 07777;
    }
    // Directory order is unspecified, so the names are sorted. Dot files are included, which lets
    // a leftover temporary file show up; a missing folder gives an empty list through the error
    // code.
    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Gives each caller a store of its own, with nothing read or reported yet, unlike the process-wide
// ConfigStore::shared().
ConfigStore makeStore() { return ConfigStore({"Brevanto", "BrevantoPrintColour"}, "printers.json"); }

// A stored document in which every key holds something other than its default.
const char* const kStoredDocument = R"({
  "version": 3,
  "printers": [{"id": "P1", "name": "Desk"}],
  "watchedFolders": [{"id": "W1", "path": "~/Drop", "printerID": "P1"}],
  "allowedDevices": [{"id": "D1", "mac": "AA:BB:CC:DD:EE:FF", "name": "Till", "enabled": false, "lastSeen": 1000.25}],
  "bonjourSharingEnabled": true,
  "airPrintEnabled": true,
  "emailAccounts": [{"id": "M1", "name": "Shop", "host": "smtp.example.org", "port": 465, "security": "ssl",
                     "username": "shop", "fromAddress": "shop@example.org", "fromName": "Shop"}]
})";

// Asking for paths must not create folders; the check on the disk comes after the path calls for
// that reason. The last line compares addresses, so shared() has to return the same object twice.
TEST_F(ConfigStoreTest, PathsComeFromTheDataHomeAndTouchNothing) {
    ConfigStore store = makeStore();
    EXPECT_EQ(store.directory(), dir());
    EXPECT_EQ(store.fileURL(), file());
    EXPECT_EQ(store.heldFolder(), held());
    EXPECT_EQ(store.queue().label(), "com.brevanto.print.configstore");
    EXPECT_FALSE(fs::exists(home.dataHome() / "Brevanto"));
    EXPECT_EQ(ConfigStore::shared().fileURL(), file());
    EXPECT_EQ(&ConfigStore::shared(), &ConfigStore::shared());
}

// A first start without a file is normal: it gives defaults with version 1, prints nothing and
// creates nothing.
TEST_F(ConfigStoreTest, MissingFileGivesTheEmptyDocumentSilently) {
    ConfigStore store = makeStore();
    testing::internal::CaptureStdout();
    PrinterConfigDocument doc = store.document();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(doc.toJSON(), PrinterConfigDocument{}.toJSON());
    EXPECT_EQ(doc.version, 1);
    EXPECT_TRUE(store.watchedFolders().empty());
    EXPECT_FALSE(fs::exists(dir()));
}

TEST_F(ConfigStoreTest, UndecodableFilePrintsOneLineAndGivesTheEmptyDocument) {
    ConfigStore store = makeStore();
    // An array, plain text, an empty file, a cut-off object and a bare number: some are valid
    // JSON, but none is an object. Each differs from the one before, so one store reports all
    // five.
    for (const char* bytes : {"[{\"id\": \"P1\"}]", "this is not JSON", "", "{\"printers\": [", "42"}) {
        writeRaw(file(), bytes);
        testing::internal::CaptureStdout();
        PrinterConfigDocument doc = store.document();
        std::string out = testing::internal::GetCapturedStdout();
        std::string prefix = "[ConfigStore] Failed to decode " + file().string() + ": ";
        EXPECT_TRUE(out.starts_with(prefix)) << out;
        // The extra 1 is the line break at the end, so at least one character of reason must stand
        // between the prefix and it.
        EXPECT_GT(out.size(), prefix.size() + 1) << "the reason is given";
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_TRUE(doc.printers.empty());
        EXPECT_EQ(doc.toJSON(), PrinterConfigDocument{}.toJSON());
    }
}

// Follows one store through good, broken, mended and broken again. What it remembers between reads
// is under test, so the same store object has to serve throughout.
TEST_F(ConfigStoreTest, ABrokenFileIsReportedOncePerContentWithItsPositionAndTheLastGoodDocumentStays) {
    ConfigStore store = makeStore();
    writeRaw(file(), kStoredDocument);
    const PrinterConfigDocument good = store.document();
    ASSERT_EQ(good.printers.size(), 1u);

    const std::string prefix = "[ConfigStore] Failed to decode " + file().string() + ": ";
    // Plants the bytes, reads them 2 * times times, through document() and readDocument() in turn,
    // and returns what was printed. With times = 5 that makes ten reads for a single line of
    // output.
    auto readsOf = [&](const std::string& bytes, int times) {
        writeRaw(file(), bytes);
        testing::internal::CaptureStdout();
        for (int i = 0; i < times; ++i) {
            // Work under way keeps the printers last read well ...
            EXPECT_EQ(store.document().toJSON(), good.toJSON());
            // ... while a caller that starts new work is told.
            auto read = store.readDocument();
            EXPECT_FALSE(read);
            // A lambda that returns a string cannot use ASSERT, so this skips error() on a result
            // that unexpectedly holds a document.
            if (read) continue;
            EXPECT_EQ(read.error().code, ConfigStoreError::Code::undecodable);
            EXPECT_NE(read.error().message.find(file().string()), std::string::npos) << read.error().message;
        }
        return testing::internal::GetCapturedStdout();
    };
    // The third line has four blanks and then {"id": "P1",}. The brace opens at column 5, the
    // comma is at column 16, and the closing brace where the parser gives up is at column 17.
    const std::string first = readsOf("{\n  \"printers\": [\n    {\"id\": \"P1\",}\n", 5);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1) << first;
    EXPECT_TRUE(first.starts_with(prefix + "The data is not valid JSON: line 3, column 17: ")) << first;
    // The same content again: nothing more.
    EXPECT_EQ(readsOf("{\n  \"printers\": [\n    {\"id\": \"P1\",}\n", 3), "");
    // Another content: its own line.
    const std::string array = readsOf("\n\n  [1, 2]", 3);
    EXPECT_EQ(array, prefix + "line 3, column 3: Expected a JSON object at the top level but found array.\n");
    // Mended, then broken the first way again: reported again.
    writeRaw(file(), "{}");
    // A good read clears the memory of what was reported and makes "{}" the last good document.
    EXPECT_TRUE(store.readDocument());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(store.document().printers.empty()) << "the mended file is the last good one now";
    writeRaw(file(), "nonsense");
    (void)store.document();
    (void)store.document();
    const std::string again = testing::internal::GetCapturedStdout();
    // Two reads of the same broken content give one line. The parser accepts the n, which could
    // begin null, and stops at the o, hence column 2.
    EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 1) << again;
    EXPECT_NE(again.find(": line 1, column 2: "), std::string::npos) << again;
}

// The shared view reads the file as freshly as a copy does; while the file
// does not decode it is the last good reading itself, not a copy of it.
TEST_F(ConfigStoreTest, TheSharedViewIsFreshAndSharesTheLastGoodReading) {
    ConfigStore store = makeStore();
    // With no file yet, the view is the default document rather than a null pointer.
    EXPECT_EQ(store.documentView()->toJSON(), PrinterConfigDocument{}.toJSON());
    writeRaw(file(), kStoredDocument);
    const auto good = store.documentView();
    EXPECT_EQ(good->toJSON(), store.document().toJSON());
    ASSERT_EQ(good->printers.size(), 1u);
    EXPECT_EQ(good->printers[0].name, "Desk");
    // Compares pointers, not contents: the file is unchanged, yet a second view is a new object.
    EXPECT_NE(store.documentView(), good) << "every view reads the file again";

    // Taken again because the view above replaced good as the latest reading; the next check needs
    // exactly that object.
    const auto last = store.documentView();
    writeRaw(file(), "nonsense");
    testing::internal::CaptureStdout();
    // Pointer equality shows that the last good reading itself is handed out while the file is
    // broken.
    EXPECT_EQ(store.documentView(), last);
    EXPECT_EQ(store.document().toJSON(), last->toJSON());
    (void)testing::internal::GetCapturedStdout();

    // What a caller holds stays as it was read when the file changes.
    writeRaw(file(), kStoredDocument);
    // The store writes and rereads a changed document, while last still holds the value true it
    // was read with. A view is a snapshot, so a caller needs a new one to see changes.
    ASSERT_TRUE(store.setSharing(false, false));
    EXPECT_TRUE(last->bonjourSharingEnabled);
    EXPECT_FALSE(store.documentView()->bonjourSharingEnabled);
}

// A value of the wrong type falls back to that key's default in silence, while the rest of the
// document loads as stored. This differs from a file that is no JSON object, which is rejected
// whole and reported.
TEST_F(ConfigStoreTest, ABadKeyLosesOnlyThatKey) {
    Json stored = parseOrDie(kStoredDocument);
    stored["printers"] = "Desk";
    writeRaw(file(), json::writePretty(stored));
    ConfigStore store = makeStore();
    testing::internal::CaptureStdout();
    PrinterConfigDocument doc = store.document();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(doc.printers.empty());
    EXPECT_EQ(doc.version, 3);
    ASSERT_EQ(doc.watchedFolders.size(), 1u);
    EXPECT_EQ(doc.allowedDevices.at(0).mac, "AA:BB:CC:DD:EE:FF");
    EXPECT_TRUE(doc.bonjourSharingEnabled);
    EXPECT_EQ(doc.emailAccounts.at(0).security, EmailAccount::Security::ssl);
}

// Saving into an empty home has to create both folder levels, and the modes are checked on each:
// 0700 for the folders, 0600 for the file.
TEST_F(ConfigStoreTest, FirstSetterCreatesPrivateFoldersAndAFullSortedDocument) {
    ConfigStore store = makeStore();
    ASSERT_TRUE(store.setSharing(true, false));
    EXPECT_EQ(modeOf(home.dataHome() / "Brevanto"), 0700u);
    EXPECT_EQ(modeOf(dir()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(names(dir()), std::vector<std::string>{"printers.json"}); // no temporary left behind

    std::string text = readRaw(file());
    // Fixes the file format byte for byte: two blanks of indentation, sorted keys, defaults
    // written out and a line break at the end.
    EXPECT_EQ(text, R"({
  "airPrintEnabled": false,
  "allowedDevices": [],
  "bonjourSharingEnabled": true,
  "emailAccounts": [],
  "printers": [],
  "version": 1,
  "watchedFolders": []
}
)");
}

// A printer holds nested objects, so this checks the sorting below the top level, which the empty
// document cannot show.
TEST_F(ConfigStoreTest, SavedPrintersAreWrittenWithSortedKeysAtEveryLevel) {
    ConfigStore store = makeStore();
    PrinterConfig p;
    p.id = "P1";
    ASSERT_TRUE(store.setPrinters({p}));
    std::string text = readRaw(file());
    // Keys of the printer object appear in byte order.
    std::vector<std::size_t> at;
    for (const char* key : {"\"actions\"", "\"airPrint\"", "\"backfeedMode\"", "\"iconBackgroundColor\"",
                            "\"iconColor\"", "\"id\"", "\"usbSerial\""})
        at.push_back(text.find(key));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
    // The brace, the line break and eight blanks are 10 characters, so the sum is where the quote
    // of "blue" stands. Equality means that the first "blue" directly follows an opening brace and
    // is thus the first key of its object.
    EXPECT_EQ(text.find("\"blue\""), text.find("{\n        \"blue\"") + 10) << "colour keys sorted too";
    EXPECT_EQ(store.document().printers.at(0), p);
}

// Each setter replaces its own fields and writes every other one back as read.
TEST_F(ConfigStoreTest, SettersKeepTheOtherFields) {
    // One row per setter: the call, the keys it may change and their new values. Keys outside
    // changedKeys must come back as they were.
    struct Case {
        const char* name;
        std::function<ConfigStore::Result(ConfigStore&)> set;
        std::vector<std::string> changedKeys;
        Json expected; // the changed keys' values
    };
    PrinterConfig newPrinter;
    newPrinter.id = "P2";
    WatchedFolderConfig folder{"W2", false, "/srv/in", "P2", true, "4x6", true, 300, false, "delete"};
    AllowedDevice device{"D2", "11:22", "Phone", true, std::nullopt};
    EmailAccount account{"M2", "Office", "mail.example.org", 25, EmailAccount::Security::none, "o", "o@x", "O"};
    // setPrinters also resets the version from the stored 3 to 1, so it lists "version", and lists
    // it last because the final check looks at back(). The same device is passed twice to show
    // that setAllowedDevices keeps duplicates.
    const Case cases[] = {
        {"setPrinters", [&](ConfigStore& s) { return s.setPrinters({newPrinter}); }, {"printers", "version"},
         Json{{"printers", Json::array({newPrinter.toJSON()})}, {"version", 1}}},
        {"setWatchedFolders", [&](ConfigStore& s) { return s.setWatchedFolders({folder}); }, {"watchedFolders"},
         Json{{"watchedFolders", Json::array({folder.toJSON()})}}},
        {"setSharing", [](ConfigStore& s) { return s.setSharing(false, true); },
         {"bonjourSharingEnabled", "airPrintEnabled"}, Json{{"bonjourSharingEnabled", false}, {"airPrintEnabled", true}}},
        {"setEmailAccounts", [&](ConfigStore& s) { return s.setEmailAccounts({account}); }, {"emailAccounts"},
         Json{{"emailAccounts", Json::array({account.toJSON()})}}},
        {"setAllowedDevices", [&](ConfigStore& s) { return s.setAllowedDevices({device, device}); },
         {"allowedDevices"}, Json{{"allowedDevices", Json::array({device.toJSON(), device.toJSON()})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from the same full document and a new store, so one setter's result
        // cannot hide a fault in the next.
        writeRaw(file(), kStoredDocument);
        ConfigStore store = makeStore();
        // Taken through the store, so fields the stored text leaves out already carry their
        // defaults, as they will in the file written afterwards.
        Json before = store.document().toJSON();
        ASSERT_TRUE(c.set(store));
        Json after = parseOrDie(readRaw(file()));
        Json expected = before;
        for (const auto& key : c.changedKeys) expected[key] = c.expected[key];
        EXPECT_EQ(after, expected);
        EXPECT_EQ(after["version"], c.changedKeys.back() == "version" ? 1 : 3);
    }
}

// Unknown keys do not survive a save, because the file is written from the decoded document. The
// count of 7 matches the keys in the full empty document above.
TEST_F(ConfigStoreTest, SaveDropsUnknownKeysAndReplacesTheWholeDocument) {
    Json stored = parseOrDie(kStoredDocument);
    stored["futureKey"] = {{"a", 1}};
    writeRaw(file(), stored.dump());
    ConfigStore store = makeStore();
    PrinterConfigDocument doc = store.document();
    ASSERT_TRUE(store.save(doc));
    Json after = parseOrDie(readRaw(file()));
    EXPECT_FALSE(after.contains("futureKey"));
    EXPECT_EQ(after, doc.toJSON());
    EXPECT_EQ(after.size(), 7u);
}

// A setter has to write, but the broken file may hold printers someone can still rescue. It is
// renamed with a time stamp, its bytes unchanged, and the new name is printed so that it can be
// found.
TEST_F(ConfigStoreTest, ASetterMovesAnUndecodableFileAsideInsteadOfOverwritingIt) {
    const std::string broken = "{\"printers\": [{\"id\": \"P1\", \"name\": \"Desk\"}],,";
    writeRaw(file(), broken);
    ConfigStore store = makeStore();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(store.setSharing(true, true));
    std::string out = testing::internal::GetCapturedStdout();

    std::vector<std::string> entries = names(dir());
    // A shorter name sorts before a longer one that starts with it, so the new file is entry 0 and
    // the one set aside is entry 1.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "printers.json");
    ASSERT_TRUE(entries[1].starts_with("printers.json.unreadable-")) << entries[1];
    EXPECT_TRUE(timefmt::parseISO8601(entries[1].substr(std::string("printers.json.unreadable-").size())));
    EXPECT_EQ(readRaw(dir() / entries[1]), broken);
    EXPECT_NE(out.find("[ConfigStore] Failed to decode " + file().string() + ": "), std::string::npos) << out;
    EXPECT_NE(out.find((dir() / entries[1]).string()), std::string::npos) << out;
    EXPECT_TRUE(store.document().bonjourSharingEnabled);

    // A second broken file within the same second keeps the first one.
    writeRaw(file(), "still broken");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(store.setSharing(false, false));
    testing::internal::GetCapturedStdout();
    // If the second file had taken the first one's name, two entries would remain: the document
    // and one file set aside.
    EXPECT_GE(names(dir()).size(), 3u);
}

// A held job is a JSON record plus its document. Saving under the same id and file name must
// replace both and leave no third file behind.
TEST_F(ConfigStoreTest, HeldJobIsSavedAsTwoPrivateFilesAndReplacedWhenSavedAgain) {
    ConfigStore store = makeStore();
    HeldJob job;
    job.id = "J1";
    job.documentFile = "J1.doc";
    job.createdAt = timefmt::TimePoint(seconds(1'700'000'000));
    job.ippJobID = 12;
    // The length is given because the text contains a zero byte: 8 characters, the zero and 6 more
    // make 15. Without it the string would end after "%PDF-1.4".
    ASSERT_TRUE(store.saveHeldJob(job, std::string("%PDF-1.4\0binary", 15)));
    EXPECT_EQ(modeOf(held()), 0700u);
    EXPECT_EQ(modeOf(held() / "J1.doc"), 0600u);
    EXPECT_EQ(modeOf(held() / "J1.json"), 0600u);
    EXPECT_EQ(names(held()), (std::vector<std::string>{"J1.doc", "J1.json"}));

    std::string stored = readRaw(held() / "J1.json");
    // 1,700,000,000 seconds after the epoch is this time in UTC; the stored text carries no
    // fraction and no local offset.
    EXPECT_NE(stored.find("\"createdAt\": \"2023-11-14T22:13:20Z\""), std::string::npos) << stored;
    EXPECT_LT(stored.find("\"createdAt\""), stored.find("\"documentFile\"")); // sorted keys

    job.jobName = "Again";
    ASSERT_TRUE(store.saveHeldJob(job, "second"));
    EXPECT_EQ(names(held()), (std::vector<std::string>{"J1.doc", "J1.json"}));
    EXPECT_EQ(store.heldDocumentData(job), "second");
    auto listed = store.heldJobs();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], job);
}

TEST_F(ConfigStoreTest, HeldJobNamesMustBePlainFileNames) {
    ConfigStore store = makeStore();
    struct Case {
        std::string id, documentFile;
    };
    // Covers empty names, the dot folders, separators, absolute paths and a zero byte, at which a
    // C path would end early. The last pair is a plain name but equals the job's own JSON file, so
    // the document and the record would overwrite each other.
    const Case cases[] = {
        {"", "a.doc"},        {".", "a.doc"},      {"..", "a.doc"},          {"../escape", "a.doc"},
        {"a/b", "a.doc"},     {std::string("a\0b", 3), "a.doc"}, {"J", ""}, {"J", "../../printers.json"},
        {"J", "/etc/passwd"}, {"J", ".."},         {"J", "J.json"},
    };
    for (const auto& c : cases) {
        HeldJob job;
        job.id = c.id;
        job.documentFile = c.documentFile;
        auto r = store.saveHeldJob(job, "bytes");
        ASSERT_FALSE(r) << c.id << " / " << c.documentFile;
        EXPECT_EQ(r.error().code, ConfigStoreError::Code::invalidFileName);
    }
    // The names are checked before anything is created, so even the folder must be missing after
    // these calls.
    EXPECT_FALSE(fs::exists(held()));
    EXPECT_FALSE(fs::exists(dir() / "printers.json"));
}

// Most files planted here must be left out. Their creation time is in 2020, earlier than the jobs
// that belong, so one let in by mistake would appear at the front of the list.
TEST_F(ConfigStoreTest, HeldJobListingRules) {
    ConfigStore store = makeStore();
    EXPECT_TRUE(store.heldJobs().empty()); // no folder yet
    auto jobJSON = [](const std::string& id, const std::string& createdAt) {
        Json j{{"id", id}, {"documentFile", id + ".doc"}, {"jobName", id}, {"printerID", "P1"}};
        if (!createdAt.empty()) j["createdAt"] = createdAt;
        return j.dump();
    };
    writeRaw(held() / "B.json", jobJSON("B", "2026-01-02T00:00:00Z"));
    writeRaw(held() / "A.json", jobJSON("A", "2026-01-03T00:00:00Z"));
    writeRaw(held() / "C.json", jobJSON("C", "2026-01-01T00:00:00Z"));
    writeRaw(held() / "Late.json", jobJSON("Late", "")); // takes the time of reading
    // This and the next two miss the exact ".json" ending or are hidden; the ones after them have
    // the right name but unusable content.
    writeRaw(held() / "Capital.JSON", jobJSON("Capital", "2020-01-01T00:00:00Z"));
    writeRaw(held() / ".hidden.json", jobJSON("Hidden", "2020-01-01T00:00:00Z"));
    writeRaw(held() / "Backup.json.bak", jobJSON("Backup", "2020-01-01T00:00:00Z"));
    writeRaw(held() / "broken.json", "{\"id\": ");
    writeRaw(held() / "array.json", "[]");
    writeRaw(held() / "Escape.json", jobJSON("../Escape", "2020-01-01T00:00:00Z"));
    writeRaw(held() / "NoDoc.json", Json{{"id", "NoDoc"}, {"createdAt", "2020-01-01T00:00:00Z"}}.dump());
    writeRaw(held() / "Traversal.json",
             Json{{"id", "Traversal"}, {"documentFile", "../printers.json"}, {"createdAt", "2020-01-01T00:00:00Z"}}
                 .dump());
    // A folder whose name looks like a job file has to be passed over as well.
    fs::create_directories(held() / "folder.json");

    std::vector<std::string> ids;
    for (const auto& j : store.heldJobs()) ids.push_back(j.id);
    // Oldest first by creation time, not by file name: C is from the 1st, B from the 2nd and A
    // from the 3rd of January.
    EXPECT_EQ(ids, (std::vector<std::string>{"C", "B", "A", "Late"}));
}

// The id falls back to the file name without its ending. Removal builds the JSON path from the id,
// so an empty one would leave the file in the list for good.
TEST_F(ConfigStoreTest, AHeldFileWithoutIdIsNamedAfterItsFileSoItCanBeRemoved) {
    ConfigStore store = makeStore();
    writeRaw(held() / "Orphan.json", R"({"documentFile": "Orphan.doc", "createdAt": "2026-01-01T00:00:00Z"})");
    writeRaw(held() / "Orphan.doc", "doc");
    auto listed = store.heldJobs();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "Orphan");
    EXPECT_EQ(store.heldDocumentData(listed[0]), "doc");
    store.removeHeldJob(listed[0]);
    EXPECT_TRUE(names(held()).empty());
    EXPECT_TRUE(store.heldJobs().empty());
}

// Removal works from the two names in the job, not from the stored record, so a job with an empty
// document name leaves its document on disk.
TEST_F(ConfigStoreTest, RemovingHeldJobs) {
    ConfigStore store = makeStore();
    HeldJob withDoc;
    withDoc.id = "J1";
    withDoc.documentFile = "J1.doc";
    HeldJob other;
    other.id = "J2";
    other.documentFile = "J2.doc";
    ASSERT_TRUE(store.saveHeldJob(withDoc, "one"));
    ASSERT_TRUE(store.saveHeldJob(other, "two"));

    HeldJob noDoc = withDoc;
    noDoc.documentFile = "";
    store.removeHeldJob(noDoc); // only the JSON file
    EXPECT_EQ(names(held()), (std::vector<std::string>{"J1.doc", "J2.doc", "J2.json"}));

    store.removeHeldJob(withDoc);
    store.removeHeldJob(withDoc); // already gone: nothing happens
    EXPECT_EQ(names(held()), (std::vector<std::string>{"J2.doc", "J2.json"}));
    EXPECT_FALSE(store.heldDocumentData(withDoc));

    // Seen from the held folder, "../printers" with ".json" added and the document name both lead
    // to printers.json one level up. Neither removal nor reading may follow them.
    HeldJob escaping = other;
    escaping.id = "../printers";
    escaping.documentFile = "../printers.json";
    writeRaw(file(), "{}");
    store.removeHeldJob(escaping);
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_FALSE(store.heldDocumentData(escaping));
}

TEST_F(ConfigStoreTest, OperationsMayRunInsideTheStoresOwnQueue) {
    ConfigStore store = makeStore();
    ASSERT_TRUE(store.setSharing(true, true));
    // The calls run on the store's own queue. If they waited for that queue in the usual way, they
    // would wait for themselves and the test would hang.
    auto [doc, jobs] = store.queue().sync([&] { return std::make_pair(store.loadDocument(), store.heldJobs()); });
    EXPECT_TRUE(doc.airPrintEnabled);
    EXPECT_TRUE(jobs.empty());
}

// Another process reading while this one rewrites printers.json sees either
// the old or the new document, never a part of one.
TEST_F(ConfigStoreTest, AConcurrentReaderNeverSeesAPartialFile) {
    // The marker lies outside the configuration folder, so the final listing there shows just what
    // the store left.
    const fs::path done = home.path() / "writer-done";
    // The child becomes the reader and leaves through _exit, so it runs no test teardown and does
    // not remove the parent's temporary home.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int reads = 0;
        // Ends the child by itself if the parent stops before it writes the marker.
        auto deadline = std::chrono::steady_clock::now() + seconds(60);
        while (!fs::exists(done) && std::chrono::steady_clock::now() < deadline) {
            auto bytes = files::readFile(file());
            if (!bytes) {
                // Before the first write there is no file yet. That is neither an error nor a read
                // that proves something, so it is not counted.
                if (bytes.error().code == ENOENT) continue;
                _exit(2);
            }
            auto parsed = json::parse(*bytes);
            if (!parsed || !parsed->is_object()) _exit(3);
            auto n = (*parsed)["printers"].size();
            // The writer saves lists of 1 or 40 printers and nothing else; another count would
            // mean a mixed or cut document.
            if (n != 1 && n != 40) _exit(4);
            ++reads;
        }
        // A child that read nothing has shown nothing, so that counts as a failure of its own.
        _exit(reads > 0 ? 0 : 5);
    }
    {
        ConfigStore store = makeStore();
        std::vector<PrinterConfig> few(1), many(40);
        // Even rounds write one printer and odd rounds forty, so the length of the file changes
        // with each write and a partial replacement would break the JSON.
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(store.setPrinters(i % 2 ? many : few));
    }
    // Written after the last save, so the child keeps reading through the whole run; waitpid then
    // collects its verdict.
    ASSERT_TRUE(files::atomicWrite(done, ""));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: read error, 3: partial JSON, 4: unexpected content, 5: no reads";
    EXPECT_EQ(names(dir()), std::vector<std::string>{"printers.json"});
}

// A FIFO, a link to a device, a folder or a file larger than any the system
// writes, in the place of one of the folder's files: read without blocking
// and without reading the device, taken as no file, and told once.
TEST_F(ConfigStoreTest, AFileThatIsNoRegularFileOrTooLargeIsRefusedWithoutBlockingAndToldOnce) {
    ConfigStore store = makeStore();
    const Json good{{"id", "G"}, {"documentFile", "G.doc"}, {"printerID", "P1"}, {"createdAt", "2026-01-01T00:00:00Z"}};
    writeRaw(held() / "G.json", good.dump());
    writeRaw(held() / "G.doc", "document");
    writeRaw(held() / "L.doc", "document");
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so a plain
    // read would hang or fill the memory. A folder opens but cannot be read as a file.
    enum Kind { fifo, deviceLink, folder };
    for (Kind kind : {fifo, deviceLink, folder}) {
        for (const fs::path& p : {file(), held() / "x.json", held() / "L.doc"}) {
            std::error_code ec;
            // Clears what the previous round left in this place; remove_all deletes a link itself
            // and not the device behind it.
            fs::remove_all(p, ec);
            if (kind == fifo) {
                ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
            }
            if (kind == deviceLink) fs::create_symlink("/dev/zero", p);
            if (kind == folder) fs::create_directory(p);
        }
        testing::internal::CaptureStdout();
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(store.document().printers.empty()) << kind;
            std::vector<std::string> ids;
            for (const auto& j : store.heldJobs()) ids.push_back(j.id);
            EXPECT_EQ(ids, std::vector<std::string>{"G"}) << kind;
            // This job is made by hand because no record names L.doc, and its document is asked
            // for directly.
            HeldJob linked;
            linked.documentFile = "L.doc";
            EXPECT_FALSE(store.heldDocumentData(linked)) << kind;
        }
        auto setter = store.setSharing(true, false);
        // The document is there but unreadable, so replacing it could lose data. A file with
        // broken JSON, in contrast, can be moved aside.
        ASSERT_FALSE(setter) << "nothing is written over a file that is there";
        EXPECT_EQ(setter.error().code, ConfigStoreError::Code::unreadable);
        const std::string told = testing::internal::GetCapturedStdout();
        // Three places, each tried three times, give three lines. The setter's own attempt at
        // printers.json adds none.
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 3) << told;
        EXPECT_NE(told.find("[ConfigStore] Couldn't read " + file().string() + ": "), std::string::npos) << told;
    }
    EXPECT_EQ(store.heldDocumentData(store.heldJobs().at(0)), "document");

    fs::remove_all(file());
    fs::remove_all(held() / "x.json");
    // One byte over the limit is the smallest size that must be refused. The content is blanks, so
    // the expected message shows that the size was the reason and not the JSON.
    writeRaw(file(), std::string(ConfigStore::maxDocumentBytes + 1, ' '));
    writeRaw(held() / "x.json", std::string(ConfigStore::maxHeldJSONBytes + 1, ' '));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(store.document().printers.empty());
    EXPECT_EQ(store.heldJobs().size(), 1u);
    const std::string told = testing::internal::GetCapturedStdout();
    EXPECT_NE(told.find("printers.json: it is larger than 16 MiB"), std::string::npos) << told;
    EXPECT_NE(told.find("x.json: it is larger than 1 MiB"), std::string::npos) << told;
}

// ---- cases that need a user whom file modes stop --------------------------

class ConfigStoreAsNobody : public ConfigStoreTest {
protected:
    // Filled in by SetUp; a test that runs has the ids of nobody here.
    uid_t uid = 0;
    gid_t gid = 0;
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies may rely on being
        // root and on uid and gid being set.
        if (!test::isRoot()) GTEST_SKIP() << "needs root to switch to nobody";
        struct passwd* pw = ::getpwnam("nobody");
        if (!pw) GTEST_SKIP() << "no user nobody";
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        // nobody may pass through the temporary home but not write to it.
        for (fs::path p : {home.path(), home.path() / ".local", home.dataHome()}) ::chmod(p.c_str(), 0755);
    }
    void giveToNobody(const fs::path& p) { ASSERT_EQ(::chown(p.c_str(), uid, gid), 0) << p; }
    // Runs fn as nobody and returns its exit status with what it printed.
    std::pair<int, std::string> asNobody(const std::function<int()>& fn) {
        // Surrounds the whole run, so a test can also check that the store stayed silent.
        testing::internal::CaptureStdout();
        int rc = test::runAsNobody(fn);
        return {rc, testing::internal::GetCapturedStdout()};
    }
};

// The folder belongs to nobody, so the system would let that user rename a new file over root's.
// The refusal therefore has to come from the store, which must not replace a document it could not
// read.
TEST_F(ConfigStoreAsNobody, AnUnreadableDocumentIsEmptySilentlyAndNoSetterReplacesIt) {
    writeRaw(file(), kStoredDocument);
    giveToNobody(home.dataHome() / "Brevanto");
    giveToNobody(dir());
    ::chmod(file().c_str(), 0600); // root's file: nobody cannot read it

    // The numbers tell which step went wrong: 10 the empty document, 11 a setter that succeeded,
    // 12 its error code, 13 the second setter.
    auto [rc, out] = asNobody([] {
        ConfigStore store = makeStore();
        PrinterConfigDocument doc = store.document();
        if (!doc.printers.empty() || doc.version != 1) return 10;
        auto r = store.setSharing(false, false);
        if (r) return 11;
        if (r.error().code != ConfigStoreError::Code::unreadable) return 12;
        if (store.setPrinters({})) return 13;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(readRaw(file()), kStoredDocument);
}

// The reverse case: the document can be read, but its folder cannot be written. The setter gets as
// far as the write, while the held job already fails at creating its folder, and the two error
// codes differ accordingly.
TEST_F(ConfigStoreAsNobody, AFolderThatCannotBeCreatedFailsTheWriteAndChangesNothing) {
    writeRaw(file(), kStoredDocument); // folders owned by root, 0700 then 0755 below
    ::chmod((home.dataHome() / "Brevanto").c_str(), 0755);
    ::chmod(dir().c_str(), 0755);
    ::chmod(file().c_str(), 0644);
    auto [rc, out] = asNobody([] {
        ConfigStore store = makeStore();
        if (store.document().version != 3) return 10; // readable
        auto r = store.setSharing(false, false);      // the folder is not nobody's to write
        if (r) return 11;
        if (r.error().code != ConfigStoreError::Code::write) return 12;
        HeldJob job;
        job.id = "J";
        job.documentFile = "J.doc";
        auto h = store.saveHeldJob(job, "bytes");
        if (h || h.error().code != ConfigStoreError::Code::createDirectory) return 13;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(readRaw(file()), kStoredDocument);
    // The failed save must not leave a half-made held folder behind.
    EXPECT_FALSE(fs::exists(held()));

    // With no configuration folder at all, the first write cannot make one.
    fs::remove_all(home.dataHome() / "Brevanto");
    // The data home belongs to root with mode 0755, so nobody can enter it but not create the
    // first folder there.
    auto [rc2, out2] = asNobody([] {
        auto r = makeStore().setSharing(true, true);
        return (!r && r.error().code == ConfigStoreError::Code::createDirectory) ? 0 : 1;
    });
    EXPECT_EQ(rc2, 0);
    EXPECT_FALSE(fs::exists(home.dataHome() / "Brevanto"));
}

TEST_F(ConfigStoreAsNobody, UnreadableHeldFilesAreLeftOut) {
    // Sets mode and owner file by file; what stays with root at 0600 is closed to nobody.
    auto write = [&](const std::string& name, const std::string& bytes, unsigned mode, bool nobodys) {
        writeRaw(held() / name, bytes);
        ::chmod((held() / name).c_str(), mode);
        if (nobodys) giveToNobody(held() / name);
    };
    // Job A is fully readable, B has a record nobody cannot open, and C has a readable record with
    // a closed document.
    write("A.json", R"({"id": "A", "documentFile": "A.doc", "createdAt": "2026-01-01T00:00:00Z"})", 0600, true);
    write("A.doc", "doc A", 0600, true);
    write("B.json", R"({"id": "B", "documentFile": "B.doc", "createdAt": "2026-01-02T00:00:00Z"})", 0600, false);
    write("C.json", R"({"id": "C", "documentFile": "C.doc", "createdAt": "2026-01-03T00:00:00Z"})", 0600, true);
    write("C.doc", "doc C", 0600, false);
    for (fs::path p : {home.dataHome() / "Brevanto", dir()}) ::chmod(p.c_str(), 0755);
    // nobody needs the folder itself to list it, whatever the modes of the files inside.
    giveToNobody(held());

    auto [rc, out] = asNobody([] {
        ConfigStore store = makeStore();
        auto jobs = store.heldJobs();
        // C is still listed: its closed document shows up when it is asked for, not in the
        // listing.
        if (jobs.size() != 2 || jobs[0].id != "A" || jobs[1].id != "C") return 10;
        if (store.heldDocumentData(jobs[0]) != "doc A") return 11;
        if (store.heldDocumentData(jobs[1])) return 12;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "");
}

TEST_F(ConfigStoreTest, HeldFilesThatAKilledSaveLeftAreSweptOnceOld) {
    ConfigStore store = makeStore();
    HeldJob kept;
    kept.printerID = "P1";
    kept.documentFile = kept.id + ".doc";
    ASSERT_TRUE(store.saveHeldJob(kept, "held document"));
    const fs::path held = store.heldFolder();
    // An hour old, far beyond the 60 seconds passed below, so the result does not hang on the
    // speed of the test.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // A document without a record and two temporary files, one of a document and one of a record,
    // as an interrupted save can leave them.
    for (const char* name : {"orphan.doc", ".orphan2.doc.tmp-AbC123", ".9a.json.tmp-xYz789"}) {
        writeRaw(held / name, "left behind");
        fs::last_write_time(held / name, old);
    }
    // Also has no record, but is too young: a save that is still running may be about to write it.
    writeRaw(held / "young.doc", "a save at work");
    // Made just as old as the orphans, so the kept job survives because its record names the
    // document and not because of its age.
    fs::last_write_time(held / (kept.id + ".doc"), old);
    fs::last_write_time(held / (kept.id + ".json"), old);

    EXPECT_EQ(store.removeAbandonedHeldFiles(seconds(60)), 3u);
    EXPECT_EQ(names(held), (std::vector<std::string>{kept.id + ".doc", kept.id + ".json", "young.doc"}));
    EXPECT_EQ(store.heldDocumentData(kept), "held document");

    // A held file that does not decode might name any document: all stay.
    writeRaw(held / "broken.json", "{");
    writeRaw(held / "another.doc", "x");
    fs::last_write_time(held / "another.doc", old);
    // another.doc is old and unnamed like orphan.doc above, so the broken record alone accounts
    // for the 0.
    EXPECT_EQ(store.removeAbandonedHeldFiles(seconds(60)), 0u);
    EXPECT_TRUE(fs::exists(held / "another.doc"));
}

} // namespace
} // namespace brevanto::model
