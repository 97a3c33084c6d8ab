// The extraction assistant's and the groups list's rules: offered sizes and
// their texts, names, notes, the group handed back, a card's summary and
// thumbnail.
#include <gtest/gtest.h>

#include "BrevantoPrintUtility/pagelayout/ExtractionRules.h"

namespace brevanto::utility::extraction {
namespace {

using model::ExtractionGroupConfig;
using model::LabelSizeConfig;

TEST(ExtractionRules, SizeTexts) {
    // Sizes are stored in hundredths of a millimetre and shown to one decimal: 10160 reads 101.6,
    // and 6223 (62.23 mm) reads 62.2.
    EXPECT_EQ(sizeOptionText({"x", "4 x 6 Inch", 10160, 15240}), "4 x 6 Inch \u00b7 101.6 \u00d7 152.4 mm");
    EXPECT_EQ(sizeOptionText({"x", "Odd", 5000, 6223}), "Odd \u00b7 50 \u00d7 62.2 mm");
}

TEST(ExtractionRules, OfferedSizes) {
    // With neither stored sizes nor a group, one 4 × 6 inch size is still offered and preselected.
    auto none = offeredSizes({}, std::nullopt);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(sizeOptionText(none[0]), "4 \u00d7 6 in \u00b7 101.6 \u00d7 152.4 mm");
    EXPECT_EQ(initialSizeTitle(none, std::nullopt), sizeOptionText(none[0]));

    const std::vector<LabelSizeConfig> sizes{{"a", "Small", 5000, 3000}, {"b", "Big", 10160, 15240}};
    ExtractionGroupConfig g;
    model::ExtractionRegionConfig r;
    // 70 × 40 mm matches neither stored size, so a third entry, "Custom", carries the group's own
    // size and is preselected.
    r.labelWidth = 7000, r.labelHeight = 4000;
    g.regions = {r};
    auto offered = offeredSizes(sizes, g);
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[2].name, "Custom");
    EXPECT_EQ(initialSizeTitle(offered, g), "Custom \u00b7 70 \u00d7 40 mm");
    // The region now equals "Big": no extra entry is added, and the stored size is preselected
    // instead.
    g.regions[0].labelWidth = 10160, g.regions[0].labelHeight = 15240;
    EXPECT_EQ(offeredSizes(sizes, g).size(), 2u);
    EXPECT_EQ(initialSizeTitle(sizes, g), sizeOptionText(sizes[1]));
    // A group without regions has no size to look for, so the choice falls back to the first
    // stored size.
    g.regions.clear();
    EXPECT_EQ(offeredSizes(sizes, g).size(), 2u);
    EXPECT_EQ(initialSizeTitle(sizes, g), sizeOptionText(sizes[0]));

    // Equal texts: only the first can be chosen.
    const std::vector<LabelSizeConfig> twins{{"a", "Twin", 10160, 5000}, {"b", "Twin", 10164, 5000}};
    // 10160 and 10164 both read 101.6 mm, so the text can't tell the twins apart. A text that
    // matches nothing also gives the first size.
    EXPECT_EQ(selectedSize(twins, sizeOptionText(twins[1])).width, 10160);
    EXPECT_EQ(selectedSize(sizes, "gone").name, "Small");
}

TEST(ExtractionRules, Names) {
    PageLayoutModel page;
    page.layout = PageLayoutModel::Layout::single;
    // Has no effect while the layout is single: columns() and rows() then give 1, hence "1×1" in
    // the names below.
    page.across = 4;
    EXPECT_EQ(suggestedName(page), "A4 1\u00d71");
    EXPECT_EQ(installedName("", page, "append", "Shop"), "Shop A4 1\u00d71");
    EXPECT_EQ(installedName("  ", page, "extraction", "Shop"), "A4 1\u00d71");
    EXPECT_EQ(installedName("", page, "append", ""), "A4 1\u00d71");
    // A typed name keeps its leading space here, next to the joining one, while the trailing space
    // goes; groupName further down trims both ends.
    EXPECT_EQ(installedName(" Parcels ", page, "append", "Shop"), "Shop  Parcels");
    page.layout = PageLayoutModel::Layout::several;
    page.across = 2, page.down = 5;
    page.preset = PageLayoutModel::Preset::custom, page.customW = 100, page.customH = 150;
    EXPECT_EQ(suggestedName(page), "100 \u00d7 150 mm 2\u00d75");
    EXPECT_EQ(groupName("  Parcels\t", page), "Parcels");
    EXPECT_EQ(groupName(" \n ", page), "100 \u00d7 150 mm 2\u00d75");
}

TEST(ExtractionRules, Notes) {
    EXPECT_EQ(analysisNote(true, 100), "Found the label on the page. Drag it to adjust.");
    // The scale is mentioned only when it differs from 100.
    EXPECT_EQ(analysisNote(true, 85), "Found the label on the page and scaled it to 85%. Drag it to adjust.");
    EXPECT_EQ(analysisNote(false, 100),
              "The label area couldn\u2019t be found automatically. Drag the label into place.");
    EXPECT_EQ(unreadableNote(), "That PDF couldn\u2019t be read.");
}

TEST(ExtractionRules, FinishedGroups) {
    PageLayoutModel page;
    page.layout = PageLayoutModel::Layout::single;
    const LabelSizeConfig size{"a", "4x6", 10160, 15240};
    auto fresh = finishedGroup(page, size, "  ", "extraction", std::nullopt);
    EXPECT_EQ(fresh.name, "A4 1\u00d71");
    EXPECT_EQ(fresh.nameMode, "extraction");
    EXPECT_EQ(fresh.customName, "");
    EXPECT_EQ(fresh.regions.at(0).labelWidth, 10160);

    ExtractionGroupConfig existing;
    existing.id = "kept", existing.customName = "Mine";
    page.layout = PageLayoutModel::Layout::several;
    page.across = 2;
    // Two regions of another label size than the one finished below, to show that region names
    // carry over by position even when the size changes.
    existing.regions = page.makeExtractionGroup(5000, 3000).regions;
    existing.regions[0].name = "Left", existing.regions[1].name = "Right";
    auto edited = finishedGroup(page, size, " Pair ", "append", existing);
    EXPECT_EQ(edited.id, "kept");
    EXPECT_EQ(edited.customName, "Mine");
    EXPECT_EQ(edited.name, "Pair");
    EXPECT_EQ(edited.regions[0].name, "Left");
    EXPECT_EQ(edited.regions[1].name, "Right");
    // The group keeps its id, but its regions are made anew with ids of their own.
    EXPECT_NE(edited.regions[0].id, existing.regions[0].id);
    // Three regions no longer pair up with the two stored ones, so no old name is kept: even the
    // first goes from "Left" to its row and column, "R1C1".
    page.across = 3;
    edited = finishedGroup(page, size, "", "append", existing);
    EXPECT_EQ(edited.regions[2].name, "R1C3");
    EXPECT_EQ(edited.regions[0].name, "R1C1");
}

TEST(ExtractionRules, CardSummaryAndThumbnail) {
    ExtractionGroupConfig g;
    g.installMode = "";
    EXPECT_EQ(groupSummary(g), "0 labels, installed as a paper size");
    // The mode is compared case-sensitively: only the exact "printer" means a separate printer,
    // while "Printer" and an empty mode count as a paper size.
    g.installMode = "Printer";
    g.regions.resize(1);
    EXPECT_EQ(groupSummary(g), "1 label, installed as a paper size");
    g.installMode = "printer";
    g.regions.resize(3);
    EXPECT_EQ(groupSummary(g), "3 labels, installed as a separate printer");

    // Without regions the thumbnail falls back to an uncropped label of 4 × 6 inches.
    g.regions.clear();
    auto t = thumbnail(g);
    EXPECT_DOUBLE_EQ(t.labelW, 101.6);
    EXPECT_DOUBLE_EQ(t.labelH, 152.4);
    EXPECT_TRUE(t.crop.isZero());
    // The label is 50 × 30 mm. Turns by 90 or 270 degrees swap its sides, 180 doesn't, and the
    // scale divides: 50 percent covers 100 × 60, 200 percent covers 25 × 15.
    for (auto [rotation, scale, w, h] : std::vector<std::tuple<int, int, double, double>>{
             {90, 100, 30, 50}, {270, 100, 30, 50}, {180, 100, 50, 30}, {0, 50, 100, 60}, {0, 200, 25, 15}}) {
        model::ExtractionRegionConfig r;
        r.labelWidth = 5000, r.labelHeight = 3000, r.rotation = rotation, r.scale = scale;
        g.regions = {r};
        t = thumbnail(g);
        EXPECT_DOUBLE_EQ(t.labelW, w) << rotation << " " << scale;
        EXPECT_DOUBLE_EQ(t.labelH, h) << rotation << " " << scale;
    }
}

} // namespace
} // namespace brevanto::utility::extraction
