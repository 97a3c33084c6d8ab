/*
 * Fixes the order in which names are listed, the canonical equality of differently encoded text,
 * and the splitting of names into tokens. Non-ASCII input is mostly spelled out as bytes, so that
 * composed and decomposed forms stay distinct in the source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/Collation.h"
#include "platform/text/Transliteration.h"

using namespace brevanto::text;

TEST(Collation, LocalizedStandardOrder) {
    // The mixed case is the point: byte order would put "cab" and "iDPRT" after "Zebra", since
    // lower-case letters have higher codes.
    std::vector<std::string> makes = {"Zebra", "cab", "Citizen", "Brother", "BIXOLON", "iDPRT", "GoDEX"};
    std::sort(makes.begin(), makes.end(), LocalizedStandardLess{});
    EXPECT_EQ(makes, (std::vector<std::string>{"BIXOLON", "Brother", "cab", "Citizen", "GoDEX", "iDPRT", "Zebra"}));
    EXPECT_LT(localizedStandardCompare("QL-800", "QL-1100"), 0);   // digit runs by value
    EXPECT_LT(localizedStandardCompare("file9", "file10"), 0);
    EXPECT_LT(localizedStandardCompare("abc", "ABD"), 0);          // case ignored before the last letter
    EXPECT_NE(localizedStandardCompare("resume", "r\xC3\xA9sum\xC3\xA9"), 0);  // accents count
    // Width and case alone do not order, but the order is still fixed.
    const std::string fullWidthA = "\xEF\xBC\xA1";  // Ａ
    // By bytes the full-width letter, starting with 0xEF, would come after "B"; it has to sort as
    // an "A".
    EXPECT_LT(localizedStandardCompare(fullWidthA + "1", "B1"), 0);
    EXPECT_NE(localizedStandardCompare("a", "A"), 0);
    // Swapping the arguments must flip the sign, or std::sort would get a comparison that
    // contradicts itself.
    EXPECT_EQ(localizedStandardCompare("a", "A"), -localizedStandardCompare("A", "a"));
    EXPECT_EQ(localizedStandardCompare("same", "same"), 0);
}

TEST(Collation, CanonicalEquality) {
    EXPECT_TRUE(canonicallyEqual("abc", "abc"));
    EXPECT_FALSE(canonicallyEqual("abc", "ABC"));
    EXPECT_TRUE(canonicallyEqual("caf\xC3\xA9", "cafe\xCC\x81"));  // é composed and decomposed
    // U+212A decomposes canonically to the plain letter, so the two are equal although they share
    // no bytes.
    EXPECT_TRUE(canonicallyEqual("\xE2\x84\xAA", "K"));           // KELVIN SIGN
    EXPECT_FALSE(canonicallyEqual("caf\xC3\xA9", "cafe"));
    EXPECT_FALSE(canonicallyEqual("", " "));
}

TEST(Transliteration, AlphanumericTokens) {
    EXPECT_EQ(alphanumericTokens("Matte_Paper C4000 (300).icc"),
              (std::vector<std::string>{"Matte", "Paper", "C4000", "300", "icc"}));
    EXPECT_EQ(alphanumericTokens("LabelWriter 450 Turbo"), (std::vector<std::string>{"LabelWriter", "450", "Turbo"}));
    EXPECT_EQ(alphanumericTokens("CW-C4000e"), (std::vector<std::string>{"CW", "C4000e"}));
    // The mark U+0301 stays with its "e" and the hyphen separates. The two ideographs are letters
    // with nothing between them, so they form one token.
    EXPECT_EQ(alphanumericTokens("cafe\xCC\x81-\xE6\x9D\xB1\xE4\xBA\xAC"),
              (std::vector<std::string>{"cafe\xCC\x81", "\xE6\x9D\xB1\xE4\xBA\xAC"}));
    EXPECT_TRUE(alphanumericTokens("").empty());
    EXPECT_TRUE(alphanumericTokens(" -/ ").empty());
    EXPECT_EQ(alphanumericTokens("\xCC\x81x"), std::vector<std::string>{"x"});  // a lone mark separates
}
