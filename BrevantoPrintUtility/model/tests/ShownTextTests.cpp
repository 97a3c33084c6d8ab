/*
 * Checks how names and messages from outside are made fit to show. Both kinds get visible signs
 * for control characters and a length limit, but a name is forced onto one line while a message
 * keeps its line breaks.
 */
#include <gtest/gtest.h>

#include "BrevantoPrintUtility/model/ShownText.h"

using namespace brevanto::utility;

namespace {

TEST(ShownText, NamesAreOneLineWithVisibleControlsAndTheirDirectionIsolated) {
    struct Case {
        std::string name;
        QString shown;
    };
    // U+2068 and U+2069 open and close a direction isolate. Of the names below, the Hebrew one is
    // wrapped in them, which keeps its direction from reordering the text around it.
    const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
    const Case cases[] = {
        {"Desk Printer", QStringLiteral("Desk Printer")},
        {"two\nlines\r\nand\ttab", QStringLiteral("two lines  and tab")},
        {"bell\x07 nul", QStringLiteral("bell␇ nul")},
        {std::string("a\0b", 3), QStringLiteral("a␀b")},
        {"del\x7F", QStringLiteral("del␡")},
        {"c1\xC2\x85" "next\xC2\x9B", QStringLiteral("c1 next�")},
        // A right-to-left override would show "eman RLO txt.exe" reversed.
        {"name \xE2\x80\xAE" "exe.txt", QStringLiteral("name �exe.txt")},
        {"\xE2\x81\xA6" "isolate\xE2\x81\xA9 \xE2\x80\x8Fmark", QStringLiteral("�isolate� �mark")},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 2", fsi + QStringLiteral("שלום 2") + pdi},
        {"Invalid \xFF byte", QStringLiteral("Invalid � byte")},
        {"Emoji \xF0\x9F\x96\xA8", QStringLiteral("Emoji 🖨")},
    };
    for (const Case& c : cases) EXPECT_EQ(shownName(c.name), c.shown) << c.name;
    EXPECT_EQ(shownName(QStringView(u"tab\there")), QStringLiteral("tab here"));
}

TEST(ShownText, LongTextsAreCutAndMessagesKeepTheirLines) {
    // 50 << 20 is 52,428,800 characters. The extra 1 in the expected size is the ellipsis; a text
    // of exactly the limit gets none.
    const std::string huge(50 << 20, 'x');
    const QString name = shownName(huge);
    EXPECT_EQ(name.size(), maxShownNameLength + 1);
    EXPECT_TRUE(name.endsWith(QChar(u'…')));
    EXPECT_EQ(shownName(std::string(maxShownNameLength, 'y')).size(), maxShownNameLength);
    // Characters, not bytes, are counted; a cut never splits one.
    const QString wide = shownName(std::string(300, 'a') + std::string(4 * 300, '\xF0'));
    EXPECT_EQ(wide.size(), maxShownNameLength + 1);
    std::string emoji;
    for (int i = 0; i < 300; ++i) emoji += "\xF0\x9F\x96\xA8";
    const QString pictures = shownName(emoji);
    // Each emoji takes two UTF-16 units, so the limit in characters is twice that in units. A low
    // surrogate before the ellipsis shows that the last pair is whole.
    EXPECT_EQ(pictures.size(), 2 * maxShownNameLength + 1);
    EXPECT_TRUE(pictures.at(pictures.size() - 2).isLowSurrogate());

    // "\r\n" counts as one line break here, whereas in a name it becomes two blanks.
    EXPECT_EQ(shownMessage("first\r\nsecond\rthird\x0B" "fourth\tx\x1B[31m"),
              QStringLiteral("first\nsecond\nthird\nfourth x␛[31m"));
    const QString message = shownMessage(huge);
    EXPECT_EQ(message.size(), maxShownMessageLength + 1);
    // A message stands on its own lines: no isolation is needed.
    EXPECT_EQ(shownMessage("\xD7\xA9"), QStringLiteral("ש"));
}

} // namespace
