// Nothing in printers.json can crash the app or make it write a file the
// server cannot read. Real documents are mutated a few thousand times, the
// same way on every run (type swaps, deletions, unknown members, huge
// numbers and strings, deep nesting, truncation, stray bytes), and each
// result goes through the restore at launch, the test for unapplied changes
// and the export. What restores is what the server loads: one printer per id
// of the document as the server decodes it, in its order.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <unistd.h>

#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/model/tests/ConversionTestSupport.h"

using namespace brevanto::utility;
namespace model = brevanto::model;
namespace test = brevanto::utility::test;
using brevanto::utility::Json;
using brevanto::model::PrinterConfigDocument;
using P = PrinterSettings;

namespace {

// Documents as the app and a person write them.
std::vector<std::string> seedDocuments() {
    std::vector<std::string> seeds;
    {
        test::ConfigHome home;
        test::MemoryContext mem;
        home.write(R"({"bonjourSharingEnabled": true, "airPrintEnabled": false,
          "watchedFolders": [{"id": "W", "path": "~/In", "printerID": "X", "fromDPI": 300}],
          "allowedDevices": [{"id": "D", "mac": "aa:bb:cc:dd:ee:ff", "name": "Phone",
                              "lastSeen": "2026-01-02T03:04:05Z"}],
          "emailAccounts": [{"id": "E", "name": "Office", "host": "smtp.example.org", "port": 587,
                             "security": "starttls"}]})");
        P* full = P::initNewPrinter(QStringLiteral("Everything"));
        EXPECT_TRUE(mem.context.insert(full));
        test::changeEveryField(*full, 3);
        test::addChildren(*full);
        P* plain = P::initNewPrinter(QStringLiteral("Plain"));
        EXPECT_TRUE(mem.context.insert(plain));
        testing::internal::CaptureStdout();
        ConfigExporter::exportPrinters(mem.context, home.store);
        testing::internal::GetCapturedStdout();
        seeds.push_back(home.read());
    }
    seeds.push_back(R"({
      "version": 1,
      "printers": [
        {"id": "P1", "name": "Label #1", "connectionType": "Network", "networkType": "Internet Printing Protocol - IPP",
         "deviceURI": "ipp://10.0.0.5/ipp/print", "resolution": [300, 300], "ditherType": "Bayer", "ditherParam": 90,
         "iconColor": {"red": 0.1, "green": 0.2, "blue": 0.3}, "head": "Left",
         "sizes": [{"id": "a", "name": "62 mm", "width": 6200, "height": 10000}],
         "extractions": [{"id": "e", "name": "A4", "paperWidth": 21000, "paperHeight": 29700,
                          "labelSize": {"id": "l", "name": "A6", "width": 10500, "height": 14800},
                          "scale": 50, "multiLabelHGap": 30}],
         "actions": [{"id": "x", "name": "", "type": "pdfRegion",
                      "parameters": {"regions": "[{\"srcW\": 0.5}]"}, "timing": "before", "order": 2}],
         "extractionGroups": [{"id": "g", "name": "Two", "gridAcross": 2,
                               "regions": [{"id": "r", "cropLeft": 100}, {"id": "s"}]}]},
        {"id": "P2", "name": "Second", "connectionType": "USB", "deviceURI": "usb://P?serial=S%201&location=4",
         "installed": true, "colourQuality": "{\"mode\":\"fine\"}"}
      ],
      "watchedFolders": [], "allowedDevices": [], "emailAccounts": []
    })");
    return seeds;
}

class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : rng_(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    Json randomValue() {
        switch (below(24)) {
        case 0: return nullptr;
        case 1: return true;
        case 2: return false;
        case 3: return 0;
        case 4: return -1;
        case 5: return 256;
        case 6: return -300;
        case 7: return std::numeric_limits<std::int64_t>::max();
        case 8: return std::numeric_limits<std::int64_t>::min();
        case 9: return std::numeric_limits<std::uint64_t>::max();
        case 10: return 1e308;
        case 11: return -1e308;
        case 12: return 0.5;
        case 13: return 1e-320; // subnormal
        case 14: return "";
        case 15: return "USB";
        case 16: return "ESC/Label";
        case 17: return "日本語 ✓ \U0001F468\u200D\U0001F4BB";
        case 18: return std::string("nul\0inside", 10);
        case 19: return std::string(5000, 'x');
        case 20: return Json::array();
        case 21: return Json::object();
        case 22: return Json::parse(R"([1, "two", {"three": 3}])");
        default: return Json::parse(R"({"red": 1e39, "green": -0.0, "blue": 2})");
        }
    }

    // Applies 1 to 4 mutations; returns the text, deep nesting spliced in.
    std::string mutate(Json doc) {
        std::string deep;
        const std::size_t rounds = 1 + below(4);
        for (std::size_t r = 0; r < rounds; ++r) {
            std::vector<Json*> nodes;
            collect(doc, nodes);
            Json& n = *nodes[below(nodes.size())];
            switch (below(8)) {
            case 0: // a value of another type
            case 1:
                n = randomValue();
                break;
            case 2: // one member or element fewer
                if (n.is_object() && !n.empty()) {
                    auto it = n.begin();
                    std::advance(it, long(below(n.size())));
                    n.erase(it);
                } else if (n.is_array() && !n.empty()) {
                    n.erase(n.begin() + long(below(n.size())));
                }
                break;
            case 3: // one more: a copy of an element, or an unknown member
                if (n.is_array() && !n.empty()) n.push_back(Json(n[below(n.size())]));
                else if (n.is_object()) n["unknownMember" + std::to_string(below(3))] = randomValue();
                break;
            case 4: // another node's value
                n = Json(*nodes[below(nodes.size())]);
                break;
            case 5: // the order of a list turned round
                if (n.is_array()) std::reverse(n.begin(), n.end());
                break;
            case 6: // deep nesting, spliced into the text below
                if (deep.empty()) {
                    const std::size_t depth = std::size_t(10) << below(12); // 10 … 20480
                    const bool arrays = below(2) == 0;
                    deep = arrays ? std::string(depth, '[') + std::string(depth, ']') : std::string();
                    if (!arrays) {
                        for (std::size_t i = 0; i < depth; ++i) deep += "{\"printers\":";
                        deep += "1" + std::string(depth, '}');
                    }
                    n = marker;
                }
                break;
            default: // a number or text at its extremes
                if (n.is_number()) n = below(2) ? Json(1e300) : Json(std::numeric_limits<std::int64_t>::min());
                else if (n.is_string()) n = n.get<std::string>() + std::string(below(2) ? 8000 : 1, '#');
                else n = randomValue();
            }
        }
        std::string text = doc.dump(below(2) ? 2 : -1);
        if (!deep.empty()) {
            const std::string quoted = "\"" + std::string(marker) + "\"";
            if (auto at = text.find(quoted); at != std::string::npos) text.replace(at, quoted.size(), deep);
        }
        return text;
    }

    // Damage no JSON writer would make.
    std::string damage(std::string text) {
        switch (below(4)) {
        case 0: text.resize(below(text.size())); break;
        case 1: text[below(text.size())] = char(below(256)); break;
        case 2: text.insert(below(text.size()), "\xff\xfe\xc0\x80"); break;
        default: text.insert(below(text.size()), std::string(below(3) + 1, "{[,:\"}]"[below(7)])); break;
        }
        return text;
    }

private:
    static constexpr const char* marker = "@@deep nesting here@@";

    static void collect(Json& root, std::vector<Json*>& out) {
        std::vector<Json*> todo{&root};
        while (!todo.empty()) {
            Json* n = todo.back();
            todo.pop_back();
            out.push_back(n);
            if (n->is_structured())
                for (auto& child : *n) todo.push_back(&child);
        }
    }

    std::mt19937 rng_;
};

// An exported document with the ids of unnamed actions, which every export
// draws anew, taken out.
std::string withoutUnnamedActionIds(const std::string& text) {
    auto doc = brevanto::json::parse(text);
    if (!doc) return text;
    for (auto& printer : (*doc)["printers"])
        for (auto& action : printer["actions"])
            if (action["name"] == "") action["id"] = "";
    return doc->dump();
}

// A record read without an id has a new one with every reading.
template <class Record>
std::vector<Record> withoutIds(std::vector<Record> records) {
    for (auto& r : records) r.id.clear();
    return records;
}

void writePlain(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// One document through restore, comparison and (every `exportEvery`-th
// time) export twice: the second export must write what the first did.
void check(const std::string& text, bool exportToo) {
    test::ConfigHome home;
    writePlain(home.store.fileURL(), text);
    // The server's reading; a record without a usable id gets a new one with
    // every reading, so the printers are told by their names.
    const auto serverView = PrinterConfigDocument::decode(text);
    std::vector<std::string> ids, names;
    if (serverView)
        for (const auto& printer : serverView->printers)
            if (std::find(ids.begin(), ids.end(), printer.id) == ids.end()) {
                ids.push_back(printer.id);
                names.push_back(printer.name);
            }

    test::MemoryContext mem;
    testing::internal::CaptureStdout();
    const int restored = ConfigImporter::restore(mem.context, home.store);
    auto printers = mem.context.fetchPrinters();
    ASSERT_TRUE(printers);
    for (P* p : *printers) {
        (void)p->makeConfig();
        (void)p->hasUnappliedChanges(&home.store);
    }
    std::string first, second;
    if (exportToo) {
        ConfigExporter::exportPrinters(mem.context, home.store);
        first = home.read();
        test::MemoryContext again;
        writePlain(home.store.fileURL(), first);
        ConfigImporter::restore(again.context, home.store);
        ConfigExporter::exportPrinters(again.context, home.store);
        second = home.read();
    }
    const std::string log = testing::internal::GetCapturedStdout();

    ASSERT_EQ(restored, int(ids.size())) << log;
    ASSERT_EQ(printers->size(), qsizetype(ids.size()));
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ((*printers)[qsizetype(i)]->name().toStdString(), names[i]);
    if (!exportToo) return;
    const auto written = PrinterConfigDocument::decode(first);
    ASSERT_TRUE(written) << "the app wrote a document the server cannot read";
    EXPECT_EQ(written->printers.size(), ids.size());
    if (serverView) {
        EXPECT_EQ(withoutIds(written->watchedFolders), withoutIds(serverView->watchedFolders));
        EXPECT_EQ(withoutIds(written->allowedDevices), withoutIds(serverView->allowedDevices));
        EXPECT_EQ(withoutIds(written->emailAccounts), withoutIds(serverView->emailAccounts));
        EXPECT_EQ(written->bonjourSharingEnabled, serverView->bonjourSharingEnabled);
    }
    EXPECT_EQ(withoutUnnamedActionIds(first), withoutUnnamedActionIds(second));
}

} // namespace

// Five shards of 500 mutations each, so that they run side by side.
class ImportFuzz : public ::testing::TestWithParam<int> {};

TEST_P(ImportFuzz, MutatedDocumentsLoadWhatTheServerLoadsAndNeverCrash) {
    test::ensureApplication();
    // Thousands of files written and replaced: on a memory file system where
    // there is one, so the test waits for no disk.
    std::optional<brevanto::test::ScopedEnv> memoryTemp;
    if (::access("/dev/shm", W_OK | X_OK) == 0) memoryTemp.emplace("TMPDIR", "/dev/shm");
    const auto seeds = seedDocuments();
    std::vector<Json> parsed;
    for (const auto& s : seeds) parsed.push_back(Json::parse(s));
    const int shard = GetParam();
    Mutator mutator(20261227u + std::uint32_t(shard));
    constexpr int jsonMutations = 400, byteMutations = 100;
    for (int i = 0; i < jsonMutations + byteMutations; ++i) {
        const std::size_t which = std::size_t(i) % seeds.size();
        const std::string text = i < jsonMutations ? mutator.mutate(parsed[which]) : mutator.damage(seeds[which]);
        SCOPED_TRACE("shard " + std::to_string(shard) + " mutation " + std::to_string(i) + ": " + text.substr(0, 300));
        check(text, i % 8 == 0);
        if (::testing::Test::HasFatalFailure()) return;
    }
    if (shard == 0)
        for (const auto& s : seeds) check(s, true); // and the seeds themselves
}

INSTANTIATE_TEST_SUITE_P(Shards, ImportFuzz, ::testing::Range(0, 5));
