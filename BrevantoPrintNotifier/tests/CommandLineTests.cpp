/*
 * Pins down how the notifier's arguments are read and which links count as the app's own, by
 * calling the parsing functions directly, with no bus or child process. The first test runs whole
 * command lines through readCommandLine and compares title, body and link, keeping an absent
 * option apart from an empty value. The second sorts sample links into those isAppLink accepts and
 * those it refuses. Both work from tables, so a new rule is covered by adding an entry.
 */
#include <gtest/gtest.h>

#include "BrevantoPrintNotifier/CommandLine.h"

using namespace brevanto::notifier;

namespace {

// Puts a program path in front of the options, because readCommandLine takes the arguments with
// argument 0 included.
std::vector<std::string> line(std::initializer_list<std::string> args) {
    std::vector<std::string> out = {"/opt/brevanto/BrevantoPrintNotifier"};
    out.insert(out.end(), args);
    return out;
}

} // namespace

TEST(CommandLine, ValuesAreTheArgumentAfterTheFirstOccurrence) {
    struct Case {
        std::vector<std::string> arguments;
        // No value means the command line is refused for want of a title or a body; an empty text
        // still counts as given.
        std::optional<NotifierRequest> expected;
    } cases[] = {
        {line({"--title", "Print job held", "--body", "Anna isn't approved"}),
         NotifierRequest{"Print job held", "Anna isn't approved", std::nullopt}},
        {line({"--title", "T", "--body", ""}), NotifierRequest{"T", "", std::nullopt}},
        {line({"--title", "", "--body", ""}), NotifierRequest{"", "", std::nullopt}},
        {line({"--body", "B"}), std::nullopt},
        {line({"--title", "T"}), std::nullopt},
        {line({"--title", "T", "--body"}), std::nullopt},
        {line({"--body", "B", "--title"}), std::nullopt},
        {line({}), std::nullopt},
        // A repeated option takes the value after its first occurrence.
        {line({"--title", "first", "--title", "second", "--body", "B"}), NotifierRequest{"first", "B", std::nullopt}},
        // A value that looks like an option is still a value.
        {line({"--title", "--body", "B"}), NotifierRequest{"--body", "B", std::nullopt}},
        {line({"--title", "T", "--body", "--open", "brevantoprintcolour://devices"}),
         NotifierRequest{"T", "--open", "brevantoprintcolour://devices"}},
        // "--open" last: no link.
        {line({"--title", "T", "--body", "B", "--open"}), NotifierRequest{"T", "B", std::nullopt}},
        {line({"--open", "", "--title", "T", "--body", "B"}), NotifierRequest{"T", "B", ""}},
        // Arguments that belong to no option are passed over.
        {line({"stray", "--title", "T", "-psn_0_1", "--body", "B", "extra"}), NotifierRequest{"T", "B", std::nullopt}},
        // Option names are compared exactly.
        {line({"--Title", "T", "--title=T", "--body", "B"}), std::nullopt},
        // Bytes that are not UTF-8 are mended; the link is kept as given.
        {line({"--title", "Caf\xE9", "--body", std::string("a\0b", 3), "--open", "x\xFF"}),
         NotifierRequest{"Caf\uFFFD", "a\uFFFDb", "x\xFF"}},
    };
    for (const auto& c : cases) {
        const auto got = readCommandLine(c.arguments);
        std::string shown;
        for (const auto& a : c.arguments) shown += " [" + a + "]";
        // Stops the test on a mismatch, since the comparisons below read both optionals; past this
        // point they are either both filled or both empty.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << shown;
        if (!got) continue;
        EXPECT_EQ(got->title, c.expected->title) << shown;
        EXPECT_EQ(got->body, c.expected->body) << shown;
        EXPECT_EQ(got->link, c.expected->link) << shown;
    }
    // Argument 0 is looked at too.
    EXPECT_EQ(commandLineValue(std::vector<std::string>{"--open", "x"}, "--open"), "x");
}

// The scheme matches in any letter case and needs no slashes after its colon, but must match as a
// whole: one letter more or a leading space is refused. So is a link with a blank, a line break, a
// byte outside ASCII or a broken percent escape anywhere in it.
TEST(CommandLine, OnlyTheAppsOwnLinksAreOpened) {
    for (const char* link : {"brevantoprintcolour://devices", "BrevantoPrintColour://devices",
                             "brevantoprintcolour://devices?tab=held#top", "brevantoprintcolour:devices"})
        EXPECT_TRUE(isAppLink(link)) << link;
    for (const char* link : {"", "not a url", "devices", "https://example.com/brevantoprintcolour://devices",
                             "file:///etc/passwd", "brevantoprint://devices", "brevantoprintcolourx://devices",
                             "brevantoprintcolour://dev ices", "brevantoprintcolour://devices\n",
                             "brevantoprintcolour://d\xC3\xA9vices", "brevantoprintcolour://devices\xFF",
                             "brevantoprintcolour://%zz", "-brevantoprintcolour://devices", " brevantoprintcolour://devices"})
        EXPECT_FALSE(isAppLink(link)) << link;
}
