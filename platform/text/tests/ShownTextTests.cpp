#include <gtest/gtest.h>

#include "platform/text/ShownText.h"

using namespace brevanto::text;

namespace {

const std::string fsi = "\xE2\x81\xA8", lri = "\xE2\x81\xA6", pdi = "\xE2\x81\xA9", rlo = "\xE2\x80\xAE";

TEST(ShownText, NamesAreOneLineWithVisibleControlsAndTheirDirectionIsolated) {
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {"Desk Printer", "Desk Printer"},
        {"two\nlines\r\nand\ttab", "two lines  and tab"},
        {"bell\x07 esc\x1B[31m", "bell␇ esc␛[31m"},
        {std::string("a\0b", 3), "a␀b"},
        {"del\x7F", "del␡"},
        {"c1\xC2\x85" "next\xC2\x9B" "csi", "c1 next�csi"},
        // A right-to-left override would show "name exe.txt" as "name txt.exe".
        {"name " + rlo + "txt.exe", "name �txt.exe"},
        {lri + "isolate" + pdi + " \xE2\x80\x8Fmark \xD8\x9C", "�isolate� �mark �"},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 2", fsi + "שלום 2" + pdi},
        {"Kasse \xD8\xA7\xD9\x84\xD9\x85", fsi + "Kasse الم" + pdi},
        {"Invalid \xFF byte, cut \xE2\x82", "Invalid � byte, cut �"},
        {"Emoji \xF0\x9F\x96\xA8", "Emoji 🖨"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(shownName(c.name), c.shown) << c.name;
}

TEST(ShownText, TextOfSixteenBitUnitsFollowsTheSameRule) {
    struct Case {
        std::u16string name, shown;
    };
    const Case cases[] = {
        {u"tab\there\nthere", u"tab here there"},
        {u"lone \xD800 high, lone \xDC00 low", u"lone \xFFFD high, lone \xFFFD low"},
        {u"pair \xD83D\xDDA8", u"pair 🖨"},
        {u"name \x202Etxt.exe", u"name \xFFFDtxt.exe"},
        {u"\x05E9 \x0085", u"\x2068\x05E9  \x2069"},
    };
    for (const Case& c : cases) EXPECT_EQ(shownName(c.name), c.shown);
}

TEST(ShownText, MessagesKeepTheirLinesAndTheIsolatesOfTheirNames) {
    struct Case {
        std::string message, shown, line;
    };
    const Case cases[] = {
        {"first\r\nsecond\rthird\x0B" "fourth\tx\x1B[31m", "first\nsecond\nthird\nfourth x␛[31m",
         "first  second third fourth x␛[31m"},
        // A sentence of shown names keeps their isolates; a lone or
        // unclosed one, an override and a mark do not stay.
        {"Printed " + fsi + "שלום" + pdi + " → Desk", "Printed " + fsi + "שלום" + pdi + " → Desk",
         "Printed " + fsi + "שלום" + pdi + " → Desk"},
        {lri + "a" + fsi + "b" + pdi + "c" + pdi, lri + "a" + fsi + "b" + pdi + "c" + pdi,
         lri + "a" + fsi + "b" + pdi + "c" + pdi},
        {pdi + "x" + fsi + "y", "�x�y", "�x�y"},
        {rlo + "exe" + pdi, "�exe�", "�exe�"},
        // An isolate ends with its line: one split by a break is no isolate.
        {fsi + "a\nb" + pdi, "�a\nb�", fsi + "a b" + pdi},
        // A message stands on its own lines: no isolation is added.
        {"\xD7\xA9", "ש", "ש"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownMessage(c.message), c.shown) << c.message;
        EXPECT_EQ(shownLine(c.message), c.line) << c.message;
    }
    std::string deep;
    for (int i = 0; i < 20; ++i) deep += lri;
    for (int i = 0; i < 20; ++i) deep += pdi;
    // Isolates nested past what any name needs are not kept; the others are.
    std::string expected;
    for (int i = 0; i < 16; ++i) expected += lri;
    for (int i = 0; i < 8; ++i) expected += "�";
    for (int i = 0; i < 16; ++i) expected += pdi;
    EXPECT_EQ(shownMessage(deep), expected);
}

TEST(ShownText, LongTextsAreCutWithoutReadingThemWhole) {
    const std::string huge(50 << 20, 'x');
    const std::string name = shownName(huge);
    EXPECT_EQ(name, std::string(maxShownNameLength, 'x') + "…");
    EXPECT_EQ(shownName(std::string(maxShownNameLength, 'y')), std::string(maxShownNameLength, 'y'));
    EXPECT_EQ(shownMessage(huge), std::string(maxShownMessageLength, 'x') + "…");
    EXPECT_EQ(shownLine(huge), std::string(maxShownMessageLength, 'x') + "…");
    // Characters, not bytes or units, are counted; a cut never splits one.
    std::string pictures;
    for (std::size_t i = 0; i < maxShownNameLength + 9; ++i) pictures += "\xF0\x9F\x96\xA8";
    const std::string cut = shownName(pictures);
    EXPECT_EQ(cut, pictures.substr(0, 4 * maxShownNameLength) + "…");
    std::u16string units;
    for (std::size_t i = 0; i < maxShownNameLength + 9; ++i) units += u"\xD83D\xDDA8";
    EXPECT_EQ(shownName(units), units.substr(0, 2 * maxShownNameLength) + u"…");
    // A right-to-left name cut stays isolated as a whole.
    std::string hebrew;
    for (std::size_t i = 0; i < maxShownNameLength + 1; ++i) hebrew += "\xD7\xA9";
    const std::string isolated = shownName(hebrew);
    EXPECT_TRUE(isolated.starts_with(fsi));
    EXPECT_TRUE(isolated.ends_with("…" + pdi));
}

} // namespace
