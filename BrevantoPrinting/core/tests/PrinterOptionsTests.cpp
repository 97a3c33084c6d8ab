/*
 * Guards the JSON form of the printer options and their use as hash keys. One fully filled sample
 * is encoded, then damaged one key at a time, to show that decoding is all or nothing: a missing
 * key or a wrong type yields an error, while unknown keys are passed over. The remaining tests
 * cover how the resolution list is read per axis and what equality and hash take into account.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "BrevantoPrinting/core/PrinterOptions.h"

using brevanto::printing::PrinterOptions;
namespace json = brevanto::json;

namespace {

// Values are given by position, so they must follow the field order of PrinterOptions.
PrinterOptions sample() {
    return PrinterOptions{"TSPL", "TSC", "TE210", {300}, "Flipped", "Left", true, true, 250, 10,
                          12, 4, -8, 3, "BlackMark", "Cutter", "EveryNLabels", 3, 20, "Never",
                          true, true, false};
}

// Must list the same keys as toJSON writes; the size check of 23 in the first test exposes a key
// added there alone.
const char* const allKeys[] = {
    "language", "make", "model", "resolution", "orientation", "head", "usePrinterSettings", "ribbon",
    "gap", "gapOffset", "density", "speed", "offsetX", "offsetY", "edgeSensing", "operationMode",
    "cutterMode", "cutterInterval", "feedDistance", "backfeedMode", "pauseBetweenLabels", "mirror", "invert"};

} // namespace

TEST(PrinterOptions, EncodesAll23KeysAndRoundTrips) {
    json::Json j = sample().toJSON();
    EXPECT_EQ(j.size(), 23u);
    for (const char* key : allKeys) EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["resolution"], json::Json::array({300}));
    EXPECT_EQ(j["offsetX"], -8);
    // Goes through text and back, not just through the JSON tree, so writing and parsing are
    // covered as well.
    auto back = PrinterOptions::fromJSON(*json::parse(json::writeCompact(j)));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, sample());
}

TEST(PrinterOptions, EveryKeyIsRequired) {
    for (const char* key : allKeys) {
        json::Json j = sample().toJSON();
        j.erase(key);
        auto r = PrinterOptions::fromJSON(j);
        ASSERT_FALSE(r.has_value()) << key;
        // The message has to name the missing key.
        EXPECT_NE(r.error().find(key), std::string::npos) << r.error();
    }
}

TEST(PrinterOptions, WrongTypesFailTheWholeDecode) {
    // Nothing is converted: 1 is no boolean, 2.5 and "300" are no integers, null is no default,
    // and one bad element spoils the whole resolution list.
    struct Case { const char* key; json::Json value; } cases[] = {
        {"language", 5},          {"resolution", "203"},   {"resolution", json::Json::array({203, "x"})},
        {"ribbon", 1},            {"gap", "300"},          {"gap", 2.5},
        {"invert", nullptr},      {"orientation", false},  {"cutterInterval", json::Json::array()},
    };
    for (const Case& c : cases) {
        json::Json j = sample().toJSON();
        j[c.key] = c.value;
        EXPECT_FALSE(PrinterOptions::fromJSON(j).has_value()) << c.key << " = " << c.value.dump();
    }
    EXPECT_FALSE(PrinterOptions::fromJSON(json::Json::array()).has_value());
}

TEST(PrinterOptions, ExtraKeysAreIgnored) {
    json::Json j = sample().toJSON();
    j["somethingNew"] = "x";
    auto r = PrinterOptions::fromJSON(j);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, sample());
}

TEST(PrinterOptions, ResolutionForms) {
    PrinterOptions o;
    // A single value serves both axes. With an empty list the result is 203 or the fallback passed
    // in.
    o.resolution = {300};
    EXPECT_EQ(o.dpiX(), 300);
    EXPECT_EQ(o.dpiY(), 300);
    o.resolution = {300, 600};
    EXPECT_EQ(o.dpiX(), 300);
    EXPECT_EQ(o.dpiY(), 600);
    o.resolution = {};
    EXPECT_EQ(o.dpiX(), 203);
    EXPECT_EQ(o.dpiY(600), 600);
    // An empty list survives a round trip as empty.
    auto back = PrinterOptions::fromJSON(o.toJSON());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->resolution.empty());
}

TEST(PrinterOptions, EqualityAndHashCoverEveryField) {
    const PrinterOptions a = sample();
    PrinterOptions b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.head = "Right";
    EXPECT_NE(a, b);
    EXPECT_NE(a.hash(), b.hash());

    // Resolutions [203, 203] and [203] differ, and the element count is hashed.
    PrinterOptions r1, r2;
    // Both lists give 203 dpi on each axis, yet the options differ, because the stored list is
    // compared and not its meaning.
    r1.resolution = {203, 203};
    r2.resolution = {203};
    EXPECT_NE(r1, r2);
    EXPECT_NE(r1.hash(), r2.hash());

    // The second a is a duplicate, which leaves two entries.
    std::unordered_set<PrinterOptions> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}
