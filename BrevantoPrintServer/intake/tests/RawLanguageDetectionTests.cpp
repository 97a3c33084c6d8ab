/*
 * Checks the steps that tell which label language a raw file holds. The extension gives a fixed
 * language, AUTO or nothing, and for AUTO the content decides by its opening lines. Line splitting
 * is tested by itself, with and without empty pieces and with a limit. The last case turns file
 * bytes into UTF-8 text, reading them as Latin-1 when they are not valid UTF-8.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BrevantoPrintServer/conversion/SplitLines.h"
#include "BrevantoPrintServer/intake/RawLanguageDetection.h"

using namespace brevanto::server;

namespace {

using Lang = std::optional<std::string>;

// By default there is no limit and empty pieces are dropped. The limit counts the pieces cut off
// before the rest, so a limit of 1 can give two.
std::vector<std::string> pieces(std::string_view text, std::size_t max = std::numeric_limits<std::size_t>::max(),
                                bool dropEmpty = true) {
    std::vector<std::string> out;
    for (auto p : splitLines(text, max, dropEmpty)) out.emplace_back(p);
    return out;
}

} // namespace

TEST(RawLanguageDetection, Extensions) {
    // The match is exact: upper case and a trailing blank give nothing, so a caller has to
    // lower-case the extension first.
    const std::vector<std::pair<std::string, Lang>> cases = {
        {"zpl", "ZPL"},   {"ZPL", std::nullopt}, {"epl", "EPL"},  {"epl2", "EPL"},     {"tspl", "TSPL"},
        {"tsc", "TSPL"},  {"tspl2", "TSPL"},     {"prn", "AUTO"}, {"txt", "AUTO"},     {"pdf", std::nullopt},
        {"lbl", std::nullopt}, {"", std::nullopt}, {"docx", std::nullopt}, {"zpl ", std::nullopt},
    };
    for (const auto& [ext, want] : cases) EXPECT_EQ(rawLanguageForExtension(ext), want) << "'" << ext << "'";
}

TEST(RawLanguageDetection, Contents) {
    // ZPL and TSPL openings match in either case, but EPL needs a capital N alone on its line,
    // blanks around it allowed. A ^FX comment counts as ZPL only if a ^XZ follows.
    const std::vector<std::pair<std::string, Lang>> cases = {
        {"\n\n^xa^fo50,50^fdHi^fs^xz", "ZPL"},
        {"^XA^FO50,50^FDHi^FS^XZ", "ZPL"},
        {"^FX shipping label\n^FO10,10^FDx^FS\n^XZ", "ZPL"},
        {"^FX a comment only\n^FO10,10^FDx^FS", std::nullopt},
        {"~SD15\n^XA^XZ", std::nullopt}, // a tilde first is not one of the recognised openings
        {"size 50 mm, 30 mm\nCLS\nPRINT 1", "TSPL"},
        {"CLS\r\nTEXT 10,10,\"3\",0,1,1,\"Hi\"", "TSPL"},
        {"GAP 2 mm, 0\nSIZE 4,6", "TSPL"},
        {"N\nA50,50,0,3,1,1,N,\"Hi\"\nP1", "EPL"},
        {"  \tN \t\nq812\nP1", "EPL"},
        {"\n\r\n\nN\nP1", "EPL"},
        {"N\r\nP1\r\n", "EPL"},
        {"n\nP1", std::nullopt},
        {"   \nN\nP1", std::nullopt}, // a first line of blanks only is the first line
        {"NA\nP1", std::nullopt},
        {"", std::nullopt},
        {" \t\r\n ", std::nullopt},
        {"Dear customer,\nthank you", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(rawLanguageForContent(text), want) << text;
}

TEST(RawLanguageDetection, SplitLines) {
    const std::string mixed = "a\r\n\nb\r";
    EXPECT_EQ(pieces(mixed), (std::vector<std::string>{"a", "b"}));
    // CR and LF are separators of their own, so "\r\n" encloses an empty piece: a, then two empty
    // ones before b, then one after the last CR.
    EXPECT_EQ(pieces(mixed, std::numeric_limits<std::size_t>::max(), false),
              (std::vector<std::string>{"a", "", "", "b", ""}));
    EXPECT_TRUE(pieces("").empty());
    EXPECT_EQ(pieces("", std::numeric_limits<std::size_t>::max(), false), (std::vector<std::string>{""}));
    EXPECT_EQ(pieces("\n\r\n"), std::vector<std::string>{});
    EXPECT_EQ(pieces("one"), (std::vector<std::string>{"one"}));
    // After the limit the rest, its separators included, is the last piece.
    EXPECT_EQ(pieces("\na\n\nb\nc\r\n", 1), (std::vector<std::string>{"a", "\nb\nc\r\n"}));
    // With a limit of 0 nothing is cut and the whole text is the rest.
    EXPECT_EQ(pieces("a\nb", 0), (std::vector<std::string>{"a\nb"}));
}

TEST(RawLanguageDetection, FileTextIsUTF8OrLatin1) {
    EXPECT_EQ(rawFileText("^XA^FDGrüße^FS^XZ"), "^XA^FDGrüße^FS^XZ");
    // "Grüße" in Latin-1 is not valid UTF-8.
    EXPECT_EQ(rawFileText("^XA^FDGr\xFC\xDF" "e^FS^XZ"), "^XA^FDGrüße^FS^XZ");
    // The lengths are given because the NUL would end a plain literal. The byte FF becomes the two
    // bytes of ÿ, so three bytes turn into four and the NUL survives.
    EXPECT_EQ(rawFileText(std::string("N\0\xFF", 3)), std::string("N\0ÿ", 4));
}
