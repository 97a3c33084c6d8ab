/*
 * Tests the records that a printer is built from, apart from the printer itself. Two kinds of
 * decoding are told apart: lenient records fill a missing or bad key with a default and go on,
 * while strict ones, the label size and the colour, fail as a whole. Where a strict record or a
 * list sits inside a lenient one, its failure costs that one field. The remaining tests cover the
 * timing of actions, comparison by value and the text form of move regions.
 */
#include <gtest/gtest.h>

#include "shared-model/ExtractionGroupConfig.h"
#include "shared-model/LabelExtractionConfig.h"
#include "shared-model/MoveRegion.h"
#include "shared-model/PrintActionConfig.h"
#include "shared-model/PrinterConfig.h"
#include "shared-model/tests/TestSupport.h"

namespace brevanto::model {
namespace {

using namespace testsupport;

// Decodes an empty object, encodes it again and removes the generated id, so that the rest can be
// compared with a fixed table.
template <class T>
Json decodedEmpty() {
    auto v = T::fromJSON(Json::object());
    // ASSERT macros return without a value and so cannot be used in a function that returns one.
    // The exception ends the test instead, and GoogleTest reports it as a failure.
    if (!v) throw std::runtime_error("empty object did not decode");
    Json j = v->toJSON();
    EXPECT_TRUE(isUUID(j["id"].get<std::string>()));
    return without(j, "id");
}

TEST(PrinterParts, EmptyObjectsDecodeToTheirDefaults) {
    EXPECT_EQ(decodedEmpty<ExtractionRegionConfig>(), parseOrDie(R"({"name": "Label", "labelWidth": 10160,
        "labelHeight": 15240, "offsetX": 0, "offsetY": 0, "scale": 100, "rotation": 0, "cropLeft": 0,
        "cropRight": 0, "cropTop": 0, "cropBottom": 0})"));
    EXPECT_EQ(decodedEmpty<ExtractionGroupConfig>(), parseOrDie(R"({"name": "Extraction", "pageWidth": 21000,
        "pageHeight": 29700, "installMode": "sizes", "nameMode": "append", "customName": "", "gridAcross": 1,
        "gridDown": 1, "gridHGap": 0, "gridVGap": 0, "regions": []})"));
    EXPECT_EQ(decodedEmpty<PrintActionConfig>(), parseOrDie(R"({"name": "", "type": "saveToFolder",
        "parameters": {}, "timing": "after", "order": 0})"));
    EXPECT_EQ(decodedEmpty<MoveRegion>(), parseOrDie(R"({"name": "Region", "srcX": 0, "srcY": 0, "srcW": 0,
        "srcH": 0, "dstX": 0, "dstY": 0})"));

    Json extraction = decodedEmpty<LabelExtractionConfig>();
    // The nested label size gets a generated id of its own, which must be checked and removed
    // before the comparison as well.
    ASSERT_TRUE(isUUID(extraction["labelSize"]["id"].get<std::string>()));
    extraction["labelSize"].erase("id");
    EXPECT_EQ(extraction, parseOrDie(R"({"name": "", "paperWidth": 0, "paperHeight": 0,
        "labelSize": {"name": "", "width": 0, "height": 0}, "scale": 100, "xOffset": 0, "yOffset": 0,
        "rotation": 0, "multiLabelHGap": 0, "multiLabelVGap": 0})"));
}

TEST(PrinterParts, StrictRecordsNeedEveryKey) {
    // In turn: no keys, a width as text, a missing height, a null id, a fractional width, and
    // something that is not an object.
    const char* const badSizes[] = {
        R"({})", R"({"id": "a", "name": "A", "width": "100", "height": 200})",
        R"({"id": "a", "name": "A", "width": 100})", R"({"id": null, "name": "A", "width": 100, "height": 200})",
        R"({"id": "a", "name": "A", "width": 100.5, "height": 200})", R"([])",
    };
    for (const char* s : badSizes) EXPECT_FALSE(LabelSizeConfig::fromJSON(parseOrDie(s))) << s;
    // Presence and type are what count: an empty name and zero sizes are accepted.
    EXPECT_TRUE(LabelSizeConfig::fromJSON(parseOrDie(R"({"id": "a", "name": "", "width": 0, "height": 0})")));
    EXPECT_FALSE(RGBColor::fromJSON(Json::object()));
    EXPECT_EQ(RGBColor::fromJSON(parseOrDie(R"({"red": 0.25, "green": 1, "blue": 0})")), (RGBColor{0.25, 1, 0}));
}

TEST(PrinterParts, ABadNestedLabelSizeGivesTheDefaultSizeOnly) {
    // The nested size lacks its height. It is strict and fails, while the extraction around it is
    // lenient and stays.
    auto e = LabelExtractionConfig::fromJSON(parseOrDie(R"({"id": "e", "name": "Kept", "scale": 50,
        "labelSize": {"id": "x", "name": "N", "width": 100}})"));
    ASSERT_TRUE(e);
    // The id is newly made and not the stored "x", so nothing of the broken size is carried over.
    EXPECT_TRUE(isUUID(e->labelSize.id));
    EXPECT_EQ(e->labelSize.name, "");
    EXPECT_EQ(e->labelSize.width, 0);
    EXPECT_EQ(e->labelSize.height, 0);
    EXPECT_EQ(e->name, "Kept");
    EXPECT_EQ(e->scale, 50);
}

TEST(PrinterParts, ListFallbacksInsideParts) {
    auto g = ExtractionGroupConfig::fromJSON(parseOrDie(R"({"id": "g", "name": "Kept", "gridAcross": 4,
        "regions": [{"name": "ok"}, "not a region"]})"));
    ASSERT_TRUE(g);
    // The first region would decode alone, but its bad neighbour empties the list; the group keeps
    // its other values.
    EXPECT_TRUE(g->regions.empty());
    EXPECT_EQ(g->name, "Kept");
    EXPECT_EQ(g->gridAcross, 4);

    // The number under "b" spoils the whole map, so the valid "a" is lost too. Parameter values
    // must be strings.
    auto a = PrintActionConfig::fromJSON(parseOrDie(R"({"name": "Kept", "parameters": {"a": "1", "b": 2}})"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->parameters.empty());
    EXPECT_EQ(a->name, "Kept");
}

TEST(PrinterParts, OnlyLowerCaseBeforeRunsAheadOfTheJob) {
    struct Case {
        const char* timing;
        bool before;
    };
    // The comparison is exact: "Before" with a capital and an empty text both mean after the job.
    for (const Case& c : {Case{"before", true}, Case{"Before", false}, Case{"after", false}, Case{"", false}}) {
        PrintActionConfig a;
        a.timing = c.timing;
        EXPECT_EQ(a.runsBeforePrinting(), c.before) << c.timing;
    }
}

TEST(PrinterParts, ActionParametersCompareAsAMap) {
    // The values follow the order of the fields: id, name, type, parameters, timing, order. The
    // same two parameters are then added in opposite orders, which may affect neither equality nor
    // hash.
    PrintActionConfig a{"id", "n", "email", {}, "after", 1};
    PrintActionConfig b = a;
    a.parameters.emplace("to", "x@example.org");
    a.parameters.emplace("subject", "Label");
    b.parameters.emplace("subject", "Label");
    b.parameters.emplace("to", "x@example.org");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.parameters["to"] = "y@example.org";
    EXPECT_NE(a, b);
}

TEST(MoveRegion, DecodeListCases) {
    // Text that is not JSON, an object in place of a list, and a list with one bad element all
    // give an empty list and no error. A caller cannot tell these from a stored "[]".
    EXPECT_TRUE(MoveRegion::decodeList("[]").empty());
    EXPECT_TRUE(MoveRegion::decodeList("").empty());
    EXPECT_TRUE(MoveRegion::decodeList("regions").empty());
    EXPECT_TRUE(MoveRegion::decodeList(R"({"srcW": 0.5})").empty());
    EXPECT_TRUE(MoveRegion::decodeList(R"([{"srcW": 0.5}, 3])").empty());

    auto one = MoveRegion::decodeList(R"([{"srcW": 0.5}])");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "Region");
    EXPECT_TRUE(isUUID(one[0].id));
    EXPECT_EQ(one[0].srcW, 0.5);
    EXPECT_EQ(one[0].srcX + one[0].srcY + one[0].srcH + one[0].dstX + one[0].dstY, 0);
}

TEST(MoveRegion, EncodeListRoundTrips) {
    EXPECT_EQ(MoveRegion::encodeList({}), "[]");
    std::vector<MoveRegion> regions = {
        MoveRegion{"A", "Address", 0.1, 0.2, 0.3, 0.4, 0.5, 0.6},
        MoveRegion{"B", "Barcode/1", 1.0 / 3.0, 0, 0.25, 0.125, 0, 2.0 / 3.0},
    };
    std::string text = MoveRegion::encodeList(regions);
    EXPECT_EQ(text.find('\n'), std::string::npos); // compact
    EXPECT_EQ(MoveRegion::decodeList(text), regions);
}

TEST(ColourProfileSetting, AutomaticIsAuto) { EXPECT_EQ(ColourProfileSetting::automatic, "auto"); }

} // namespace
} // namespace brevanto::model
