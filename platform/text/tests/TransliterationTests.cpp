/*
 * Pins down how text becomes Latin, unaccented, alphanumeric or plain ASCII, one test per
 * conversion. Empty input, or input of which nothing is left, gives no value in the cases that
 * check it, not an empty string.
 */
#include "platform/text/Transliteration.h"

#include <gtest/gtest.h>

namespace brevanto::text {
namespace {

TEST(Transliteration, otherScriptsBecomeLatinAndLatinStays) {
    EXPECT_EQ(latinTransliteration("Москва"), "Moskva");
    EXPECT_EQ(latinTransliteration("Front Desk's Mac_mini"), "Front Desk's Mac_mini");
    // Accents survive this step; taking them off is left to strippingCombiningMarks.
    EXPECT_EQ(latinTransliteration("Ελλάδα"), "Elláda");
    EXPECT_FALSE(latinTransliteration("").has_value());
}

TEST(Transliteration, combiningMarksAreRemoved) {
    EXPECT_EQ(strippingCombiningMarks("Café Zoë"), "Cafe Zoe");
    EXPECT_EQ(strippingCombiningMarks("e\xCC\x81"), "e"); // decomposed é
    EXPECT_FALSE(strippingCombiningMarks("\xCC\x81").has_value());
}

TEST(Transliteration, alphanumericsOfAnyScriptAreKept) {
    // The second argument names extra characters to keep, here the hyphen.
    EXPECT_EQ(keepingAlphanumerics("Front-Desk's Mac_mini #2", "-"), "Front-DesksMacmini2");
    EXPECT_EQ(keepingAlphanumerics("東京 ١٢٣ é", ""), "東京١٢٣é");
    // The literal is split because a hex escape would otherwise take in the b.
    EXPECT_EQ(keepingAlphanumerics(std::string("a\xFF" "b", 3)), "ab");
    EXPECT_TRUE(isAlphanumeric(U'\u0301')); // a mark
    EXPECT_FALSE(isAlphanumeric(U'\''));
}

} // namespace
} // namespace brevanto::text

TEST(Transliteration, ToPlainASCII) {
    EXPECT_EQ(brevanto::text::asciiTransliteration("Étiquettes Entrepôt"), "Etiquettes Entrepot");
    EXPECT_EQ(brevanto::text::asciiTransliteration("ラベル"), "raberu");
    EXPECT_EQ(brevanto::text::asciiTransliteration("Straße"), "Strasse");
    EXPECT_EQ(brevanto::text::asciiTransliteration(""), std::nullopt);
}
