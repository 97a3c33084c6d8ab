/*
 * Checks that a printer's settings survive the way from JSON to the object and back, and that
 * damaged input costs as little as possible. Two JSON texts carry most tests: the table of
 * defaults, and a full printer derived from it in which the fields differ from those defaults. A
 * test damages a copy of the full printer, decodes and encodes it, and compares the result with
 * both. A fallback therefore shows as the default value, while an untouched key shows as its
 * changed one. Further tests cover ids, hashing, resolution and the settings handed to a print
 * job.
 */
#include <gtest/gtest.h>

#include "BrevantoPrinting/core/PrinterOptions.h"
#include "shared-model/PrinterConfig.h"
#include "shared-model/tests/TestSupport.h"

namespace brevanto::model {
namespace {

using namespace testsupport;

// Every key of a printer decoded from {}, as it is written back.
const char* const kDefaultPrinter = R"({
  "name": "Untitled Printer", "location": "localhost", "resolution": [203, 203],
  "orientation": "Normal", "head": "None", "shared": true, "airPrint": true, "installed": false,
  "iconSymbol": "printer.fill", "iconStyle": "plain",
  "iconColor": {"red": 0, "green": 0, "blue": 0},
  "iconBackgroundColor": {"red": 0.5, "green": 0.5, "blue": 0.5},
  "iconGradient": false, "iconGradientColor": {"red": 0.2, "green": 0.4, "blue": 0.9},
  "iconScale": 60, "iconShadow": false, "iconImageTemplate": false,
  "connectionType": "USB", "deviceURI": "", "usbSerial": "", "usbBackendQueue": "",
  "usbMatchByLocation": false, "serialBaud": 9600, "networkType": "Zebra Print Server",
  "networkQueue": "", "colourProfile": "", "colourIntent": "Perceptual", "colourQuality": "",
  "make": "Zebra", "model": "GK420d", "language": "ZPL", "usePrinterSettings": false,
  "ribbon": false, "gap": 300, "gapOffset": 0, "density": 0, "speed": 0,
  "ditherType": "FloydSteinberg", "ditherParam": 128, "barcodeAutoThreshold": true,
  "barcodeThreshold": 128, "offsetX": 0, "offsetY": 0, "edgeSensing": "Gap",
  "operationMode": "Tear", "cutterMode": "AfterJob", "cutterInterval": 1, "feedDistance": 0,
  "backfeedMode": "Default", "pauseBetweenLabels": false, "mirror": false, "invert": false,
  "pdfSavePath": "", "pdfSaveMode": "single",
  "sizes": [], "extractions": [], "actions": [], "extractionGroups": []
})";

// A printer in which every one of the 59 fields differs from its default.
Json fullPrinterJSON() {
    // Starting from the default table means that a scalar key added there is changed here by
    // itself. A new list or object key needs its own assignment below, because the loop leaves
    // those alone.
    Json j = parseOrDie(kDefaultPrinter);
    for (auto it = j.begin(); it != j.end(); ++it) {
        Json& v = it.value();
        // By kind of value: "USB" becomes "USB-changed", true becomes false, and a gap of 300
        // becomes 307. The results need not be sensible settings, because decoding checks the type
        // and not the meaning.
        if (v.is_string()) v = v.get<std::string>() + "-changed";
        else if (v.is_boolean()) v = !v.get<bool>();
        else if (v.is_number()) v = v.get<std::int64_t>() + 7;
    }
    // The default table has no id, since a missing one is generated. Adding it here brings its 58
    // keys to 59.
    j["id"] = "PRINTER-1";
    j["resolution"] = {300, 600};
    j["iconColor"] = {{"red", 0.1}, {"green", 0.2}, {"blue", 0.3}};
    // The whole number 1 stands among fractions on purpose: it must be read as a colour part and
    // compare equal after being written back.
    j["iconBackgroundColor"] = {{"red", 1}, {"green", 0.75}, {"blue", 0.25}};
    j["iconGradientColor"] = {{"red", 0.9}, {"green", 0.8}, {"blue", 0.7}};
    j["sizes"] = parseOrDie(R"([{"id": "4x6|10160x15240", "name": "4x6", "width": 10160, "height": 15240},
                                 {"id": "s2", "name": "Small", "width": 5000, "height": 2500}])");
    j["extractions"] = parseOrDie(R"([{"id": "e1", "name": "Half", "paperWidth": 21000, "paperHeight": 29700,
        "labelSize": {"id": "ls", "name": "L", "width": 10000, "height": 15000}, "scale": 75, "xOffset": 3,
        "yOffset": 4, "rotation": 90, "multiLabelHGap": 5, "multiLabelVGap": 6}])");
    j["actions"] = parseOrDie(R"([{"id": "a1", "name": "Copy", "type": "saveToFolder",
        "parameters": {"folder": "~/Labels", "overwrite": "yes"}, "timing": "before", "order": 2}])");
    j["extractionGroups"] = parseOrDie(R"([{"id": "g1", "name": "Sheet", "pageWidth": 21000, "pageHeight": 29700,
        "installMode": "printer", "nameMode": "extraction", "customName": "Mine", "gridAcross": 2, "gridDown": 3,
        "gridHGap": 100, "gridVGap": 200, "regions": [{"id": "r1", "name": "Top", "labelWidth": 10000,
        "labelHeight": 5000, "offsetX": 1, "offsetY": 2, "scale": 90, "rotation": 180, "cropLeft": 3,
        "cropRight": 4, "cropTop": 5, "cropBottom": 6}]}])");
    return j;
}

TEST(PrinterConfig, EmptyObjectGivesTheDefaultTable) {
    auto p = PrinterConfig::fromJSON(Json::object());
    ASSERT_TRUE(p);
    Json written = p->toJSON();
    EXPECT_EQ(written.size(), 59u);
    // The generated id differs from run to run, so only its form can be checked; it is taken out
    // before the comparison with the table.
    EXPECT_TRUE(isUUID(written["id"].get<std::string>())) << written["id"];
    EXPECT_EQ(without(written, "id"), parseOrDie(kDefaultPrinter));
    EXPECT_EQ(p->dpiX(), 203);
    EXPECT_EQ(p->dpiY(), 203);
}

TEST(PrinterConfig, OnlyANonObjectFailsToDecode) {
    // One text for each JSON kind other than an object. An empty array fails too, although an
    // empty object is accepted.
    for (const char* text : {"[]", "\"printer\"", "3", "null", "true"})
        EXPECT_FALSE(PrinterConfig::fromJSON(parseOrDie(text))) << text;
}

TEST(PrinterConfig, EveryKeyIsReadAndWrittenBack) {
    Json full = fullPrinterJSON();
    auto p = PrinterConfig::fromJSON(full);
    ASSERT_TRUE(p);
    // A key that was not read would come back with its default, and a key that was not written
    // would be missing. Both show here because the input holds no defaults.
    EXPECT_EQ(p->toJSON(), full);
}

// Each key on its own: missing, null or of another type gives that key's
// default and leaves the 58 others as stored.
TEST(PrinterConfig, EachBadKeyFallsBackAloneToItsDefault) {
    const Json full = fullPrinterJSON();
    const Json defaults = parseOrDie(kDefaultPrinter);
    for (auto it = full.begin(); it != full.end(); ++it) {
        const std::string& key = it.key();
        // Variant 0 removes the key, 1 sets it to null and 2 gives it another type, so 59 keys
        // make 177 decodes.
        for (int variant = 0; variant < 3; ++variant) {
            // The damage is done to a copy. The key is a reference into the full object, so
            // erasing from that object would leave the reference and the iterator dangling.
            Json input = full;
            if (variant == 0) input.erase(key);
            else if (variant == 1) input[key] = nullptr;
            else input[key] = wrongTypeFor(it.value());
            auto p = PrinterConfig::fromJSON(input);
            ASSERT_TRUE(p) << key;
            Json out = p->toJSON();
            SCOPED_TRACE(key + " variant " + std::to_string(variant));
            // The id has no fixed default to compare with; a bad one is replaced by a newly
            // generated UUID.
            if (key == "id") {
                EXPECT_TRUE(isUUID(out["id"].get<std::string>()));
            } else {
                EXPECT_EQ(out[key], defaults[key]);
            }
            // The second half of the rule: with the damaged key taken out of both sides, the rest
            // must equal the input, so one fallback may not reset a neighbour.
            EXPECT_EQ(without(out, key), without(full, key));
        }
    }
}

TEST(PrinterConfig, ValueCasesFromStoredFiles) {
    struct Case {
        const char* json;
        std::function<bool(const PrinterConfig&)> check;
        const char* what;
    };
    // Values are neither converted nor rounded to fit. A gap of 2.5 gives the default 300 and not
    // 2, the text "12" is not read as a number, and 9223372036854775808 is one above the 64-bit
    // maximum. A list with one bad entry falls back whole, so [300, "600"] gives 203 twice and not
    // 300 and 203. An empty list, however, is a valid value and is kept.
    const Case cases[] = {
        {R"({"density": "12"})", [](auto& p) { return p.density == 0; }, "a density as text gives 0"},
        {R"({"gap": 2.5})", [](auto& p) { return p.gap == 300; }, "a fractional gap gives 300"},
        {R"({"gap": 250.0})", [](auto& p) { return p.gap == 250; }, "an integral float is an integer"},
        {R"({"shared": null})", [](auto& p) { return p.shared; }, "a null shared stays on"},
        {R"({"shared": 0})", [](auto& p) { return p.shared; }, "0 is not a flag"},
        {R"({"name": 42})", [](auto& p) { return p.name == "Untitled Printer"; }, "a number as name"},
        {R"({"resolution": [300, "600"]})",
         [](auto& p) { return p.resolution == std::vector<std::int64_t>{203, 203}; }, "one bad dpi entry"},
        {R"({"resolution": []})", [](auto& p) { return p.resolution.empty(); }, "an empty list is a value"},
        {R"({"sizes": []})", [](auto& p) { return p.sizes.empty(); }, "an empty sizes list"},
        {R"({"speed": 9223372036854775808})", [](auto& p) { return p.speed == 0; }, "beyond 64 bits"},
        {R"({"unknownKey": 1, "name": "Kept"})", [](auto& p) { return p.name == "Kept"; }, "unknown keys ignored"},
    };
    for (const auto& c : cases) {
        auto p = PrinterConfig::fromJSON(parseOrDie(c.json));
        // A bad value must not make the decode itself fail; this also guards the dereference in
        // the check below.
        ASSERT_TRUE(p) << c.json;
        EXPECT_TRUE(c.check(*p)) << c.what << ": " << c.json;
    }
}

TEST(PrinterConfig, UnknownKeysAreNotWrittenBack) {
    Json in = fullPrinterJSON();
    in["futureSetting"] = "x";
    // Writing goes by the known fields alone, so a key from elsewhere is lost once a printer is
    // read and saved.
    EXPECT_FALSE(PrinterConfig::fromJSON(in)->toJSON().contains("futureSetting"));
}

// A bad element spoils its whole list, and only that list.
TEST(PrinterConfig, OneBadElementGivesTheWholeListItsDefault) {
    struct Case {
        const char* key;
        const char* list;
    };
    // In the first row the elements a and c are valid and only b lacks its height, yet all three
    // are dropped. An element such as {"name":"ok"} is good by itself, because extractions and
    // actions fill in missing keys; there it is the string or the number beside it that spoils the
    // list.
    const Case cases[] = {
        {"sizes", R"([{"id":"a","name":"A","width":1,"height":2},{"id":"b","name":"B","width":1},
                      {"id":"c","name":"C","width":3,"height":4}])"},
        {"sizes", R"([{"id":"a","name":"A","width":"1","height":2}])"},
        {"sizes", R"([{"id":"a","name":"A","width":1,"height":2}, null])"},
        {"extractions", R"([{"name":"ok"}, "not an object"])"},
        {"actions", R"([{"name":"ok"}, 7])"},
        {"extractionGroups", R"([[]])"},
        {"resolution", R"([300, 600.5])"},
    };
    const Json full = fullPrinterJSON();
    const Json defaults = parseOrDie(kDefaultPrinter);
    for (const auto& c : cases) {
        Json in = full;
        in[c.key] = parseOrDie(c.list);
        Json out = PrinterConfig::fromJSON(in)->toJSON();
        EXPECT_EQ(out[c.key], defaults[c.key]) << c.key << " " << c.list;
        // The other lists of the full printer are not empty, so this also shows that they were not
        // reset along with the bad one.
        EXPECT_EQ(without(out, c.key), without(full, c.key)) << c.key;
    }
}

TEST(PrinterConfig, AColourNeedsAllThreeNumbersOrTakesTheFieldsDefault) {
    // A colour is taken whole or not at all: red 1 and green 1 without blue give the field's
    // default, not a mix such as 1, 1, 0.
    const char* const badColours[] = {
        R"({"red": 1, "green": 1})", R"({"red": 1, "green": 1, "blue": "1"})",
        R"({"red": null, "green": 1, "blue": 1})", R"({})", R"([1, 1, 1])", R"("#FFFFFF")",
    };
    for (const char* colour : badColours) {
        Json in = fullPrinterJSON();
        in["iconColor"] = parseOrDie(colour);
        // The same bad value goes into three fields with different defaults, which shows that the
        // fallback belongs to the field and not to the colour type.
        in["iconBackgroundColor"] = parseOrDie(colour);
        in["iconGradientColor"] = parseOrDie(colour);
        auto p = PrinterConfig::fromJSON(in);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->iconColor, (RGBColor{0, 0, 0})) << colour;
        EXPECT_EQ(p->iconBackgroundColor, (RGBColor{0.5, 0.5, 0.5})) << colour;
        EXPECT_EQ(p->iconGradientColor, (RGBColor{0.2, 0.4, 0.9})) << colour;
        EXPECT_EQ(p->name, "Untitled Printer-changed");
    }
    // Integers are numbers; extra keys are ignored.
    auto p = PrinterConfig::fromJSON(parseOrDie(R"({"iconColor": {"red": 1, "green": 0, "blue": 1, "alpha": 0}})"));
    EXPECT_EQ(p->iconColor, (RGBColor{1, 0, 1}));
}

TEST(PrinterConfig, AMissingIdIsFreshEachDecodeAndStableOnceWritten) {
    auto a = PrinterConfig::fromJSON(Json::object());
    auto b = PrinterConfig::fromJSON(Json::object());
    EXPECT_NE(a->id, b->id);
    // Passing through text, as a saved file would, shows that the generated id was written out;
    // otherwise this decode would make up a third one.
    auto again = PrinterConfig::fromJSON(parseOrDie(json::writePretty(a->toJSON())));
    EXPECT_EQ(again->id, a->id);
}

TEST(PrinterConfig, EncodeDecodeRoundTripIsEqualAndHashesAlike) {
    auto p = PrinterConfig::fromJSON(fullPrinterJSON());
    ASSERT_TRUE(p);
    // The colours hold fractions such as 0.1, so equality here also needs the text to keep them
    // exactly.
    auto back = PrinterConfig::fromJSON(parseOrDie(json::writePretty(p->toJSON())));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *p);
    EXPECT_EQ(back->hash(), p->hash());
    // The standard hash must agree with the member function, so that printers behave the same as
    // keys in unordered containers.
    EXPECT_EQ(std::hash<PrinterConfig>{}(*back), p->hash());

    PrinterConfig changed = *p;
    // This is one of the deepest values, a number in a region in a group in the printer. Going
    // from 6 to 7 must reach both the comparison and the hash, so neither may stop at the outer
    // fields.
    changed.extractionGroups[0].regions[0].cropBottom += 1;
    EXPECT_NE(changed, *p);
    // Unequal objects may in principle share a hash; this holds for the pair at hand.
    EXPECT_NE(changed.hash(), p->hash());
}

TEST(PrinterConfig, DotsPerInch) {
    struct Case {
        std::vector<std::int64_t> resolution;
        std::int64_t x, y;
    };
    // With no entry both axes take 203, a single entry serves both, and entries after the second
    // are ignored.
    const Case cases[] = {{{}, 203, 203}, {{300}, 300, 300}, {{300, 600}, 300, 600}, {{300, 600, 1200}, 300, 600}};
    for (const auto& c : cases) {
        PrinterConfig p;
        p.resolution = c.resolution;
        EXPECT_EQ(p.dpiX(), c.x);
        EXPECT_EQ(p.dpiY(), c.y);
    }
}

TEST(PrinterConfig, MakeJobSettingsCopiesTheTwentyThreeFieldsUnchanged) {
    auto p = PrinterConfig::fromJSON(fullPrinterJSON());
    Json options = p->makeJobSettings().toJSON();
    Json printer = p->toJSON();
    EXPECT_EQ(options.size(), 23u);
    // The loop walks the job's keys, so each must exist in the printer under the same name with
    // the same value. The count of 23 above catches a field that was dropped from the job.
    for (auto it = options.begin(); it != options.end(); ++it) {
        ASSERT_TRUE(printer.contains(it.key())) << it.key();
        EXPECT_EQ(it.value(), printer[it.key()]) << it.key();
    }
    p->resolution.clear();
    // The job gets the list as stored: an empty one stays empty, although dpiX and dpiY would
    // answer 203 for it.
    EXPECT_TRUE(p->makeJobSettings().resolution.empty());
}

} // namespace
} // namespace brevanto::model
