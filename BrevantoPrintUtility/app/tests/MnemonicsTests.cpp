// Mnemonics of sibling titles: a letter of their own each, word starts
// first; titles in another script take one from their English text.
#include <gtest/gtest.h>

#include "BrevantoPrintUtility/app/Mnemonics.h"

using namespace brevanto::utility;

TEST(Mnemonics, EachSiblingGetsALetterOfItsOwn) {
    struct Case {
        QStringList titles, english, expected;
    } cases[] = {
        {{"File", "View", "Server", "Help"}, {}, {"&File", "&View", "&Server", "&Help"}},
        // Word starts before other letters; a taken letter is passed over.
        {{"Restart Print Server", "Repair Print Server", "Show Server Log"}, {},
         {"&Restart Print Server", "Repair &Print Server", "&Show Server Log"}},
        {{"Save", "Send", "Select"}, {}, {"&Save", "S&end", "Se&lect"}},
        // Capitals and small letters are one key.
        {{"alpha", "Apple"}, {}, {"&alpha", "A&pple"}},
        // The text's own "&" is doubled, never marked.
        {{"Approve & Print", "Print"}, {}, {"&Approve && Print", "&Print"}},
        {{"&&&"}, {}, {"&&&&&&"}},
        // Other scripts with case take their own letters (Alt+Ф).
        {{"Файл", "Вид"}, {"File", "View"}, {"&Файл", "&Вид"}},
        // Scripts without case borrow the English letter, as those desktops show it.
        {{"ファイル", "表示", "ヘルプ"}, {"File", "View", "Help"}, {"ファイル(&F)", "表示(&V)", "ヘルプ(&H)"}},
        {{"文件", "文件"}, {"File", "Find"}, {"文件(&F)", "文件(&I)"}},
        // Nothing left to take: the title stays as it is.
        {{"A", "A"}, {}, {"&A", "A"}},
        {{"…"}, {"…"}, {"…"}},
    };
    for (const Case& c : cases) EXPECT_EQ(withMnemonics(c.titles, c.english), c.expected) << c.titles.join(u',').toStdString();
}

TEST(Mnemonics, TheTitleAsItReads) {
    EXPECT_EQ(withoutMnemonic(QStringLiteral("&Quit")), QStringLiteral("Quit"));
    EXPECT_EQ(withoutMnemonic(QStringLiteral("Repair &Print Server")), QStringLiteral("Repair Print Server"));
    EXPECT_EQ(withoutMnemonic(QString::fromUtf8("表示(&V)")), QString::fromUtf8("表示"));
    EXPECT_EQ(withoutMnemonic(QStringLiteral("&Approve && Print")), QStringLiteral("Approve & Print"));
    EXPECT_EQ(withoutMnemonic(QStringLiteral("Trailing &")), QStringLiteral("Trailing &"));
}
