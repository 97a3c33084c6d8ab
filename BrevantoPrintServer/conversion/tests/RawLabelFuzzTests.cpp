/*
 * Builds ZPL, TSPL and EPL text, parses it and checks whatever label comes back. languages()
 * supplies fragments and seeds, randomProgram or mutated turns them into a program, and the label
 * that parsing yields is scaled and, for a share of the rounds, drawn. A single generator with a
 * fixed seed is passed by reference through all of this, so each run makes the same programs in
 * the same sequence and a failure can be repeated. Adding or removing a draw changes every program
 * after it.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BrevantoPrintServer/conversion/EPLInterpreter.h"
#include "BrevantoPrintServer/conversion/PrintedLookPDF.h"
#include "BrevantoPrintServer/conversion/RawLabelDrawing.h"
#include "BrevantoPrintServer/conversion/TSPLInterpreter.h"
#include "BrevantoPrintServer/conversion/ZPLInterpreter.h"

// Random and mutated programs through the interpreters and the renderer:
// nothing may crash, read out of bounds (the sanitizer build runs these too)
// or allocate beyond the label limits.
namespace brevanto::server {
namespace {

using Parser = std::optional<RawLabel> (*)(std::string_view, std::int64_t, std::int64_t);

// Values around the edges of 64-bit integers, one too long to fit, and text that is no plain
// integer, so that both range handling and fallback to defaults are exercised.
const char* const numbers[] = {"0", "1", "-1", "50", "203", "812", "32767", "99999999", "-99999999",
                               "9223372036854775807", "-9223372036854775808", "99999999999999999999", "",
                               "x", "1.5", "+7", " 3 "};

// What the fuzz loop needs for one language: randomProgram fills in and joins the commands, while
// mutated starts from a seed that is a complete program.
struct Language {
    const char* name;
    Parser parse;
    std::vector<std::string> commands; // with "#" where a number goes
    std::string separator;
    std::vector<std::string> seeds;
};

// ZPL has no separator because its commands start with their own ^ or ~; the other two are read
// line by line. Bare pieces such as "^FD" or a lone quote leave commands unfinished, so they run
// into whatever is appended next.
std::vector<Language> languages() {
    return {
        {"ZPL", parseZPL,
         {"^XA", "^XZ", "^PW#", "^LL#", "^PQ#", "^FO#,#", "^FT#,#", "^BY#,#,#", "^BCN,#,Y", "^BCR,#", "^B3N,N,#",
          "^BEN,#", "^BQN,2,#", "^B7N,#", "^BXN,#", "^GB#,#,#", "^A0N,#,#", "^ADI,#", "^FDHello^FS", "^FD12345^FS",
          "^FDQA,hello^FS", "~DG", "^FD", "^", "~", ",", "\"", "\r\n", "^FH^FD_41^FS"},
         "",
         {"^XA^FO50,60^A0N,30,30^FDHello^FS^XZ", "^XA^BY3,2,80^BCR,120,N^FO10,20^FD12345^FS^XZ",
          "^XA^FO20,20^BQN,2,5^FDQA,hello^FS^FO10,10^GB200,100,3^FS^PQ2^XZ"}},
        {"TSPL", parseTSPL,
         {"SIZE # mm, # mm", "SIZE #,#", "SIZE # dot,# dot", "TEXT #,#,\"3\",#,1,#,\"Hi, there\"",
          "TEXT #,#,\"ROMAN.TTF\",0,#,#,x", "BARCODE #,#,\"128\",#,1,#,#,6,\"ABC\"", "BARCODE #,#,\"39\",#,0,0,#,6,\"A1\"",
          "QRCODE #,#,L,#,A,#,M2,S7,\"hello\"", "BAR #,#,#,#", "BOX #,#,#,#,#", "PRINT #", "CLS", "GAP #,0"},
         "\r\n",
         {"SIZE 100 mm, 50 mm\r\nCLS\r\nTEXT 10,20,\"3\",0,1,1,\"Hello, world\"\r\nPRINT 1\r\n",
          "SIZE 4,6\nBARCODE 10,10,\"128\",80,1,90,3,6,\"ABC\"\nBOX 100,100,50,300,2\nPRINT 3\n"}},
        {"EPL", parseEPL,
         {"N", "q#", "Q#,24", "A#,#,#,3,1,#,N,\"Hi\"", "B#,#,#,1,#,6,#,B,\"12345\"", "b#,#,0,3,#,6,#,N,\"AB\"",
          "LO#,#,#,#", "P#", "P#,1", "X#,#,#,#,#"},
         "\n",
         {"N\nq812\nQ1218,24\nA50,60,1,3,1,2,N,\"Hi\"\nP1\n", "N\r\nB10,10,0,1,2,6,100,B,\"12345\"\r\nLO0,0,100,4\r\nP3\r\n"}},
    };
}

// Joins 0 to 39 commands, so an empty program is possible too.
std::string randomProgram(const Language& language, std::mt19937_64& rng) {
    std::string program;
    const int count = int(rng() % 40);
    for (int i = 0; i < count; ++i) {
        std::string command = language.commands[rng() % language.commands.size()];
        // Replaces the first # until none is left, drawing a new number each time: "SIZE #,#" may
        // become "SIZE 812,-1". It ends because no entry of numbers contains a # itself.
        for (std::size_t at; (at = command.find('#')) != std::string::npos;)
            command.replace(at, 1, numbers[rng() % std::size(numbers)]);
        program += command + language.separator;
    }
    return program;
}

// Takes the program by value, so the seed stays intact for later rounds, and applies 1 to 8 edits
// in a row, each to the result of the one before.
std::string mutated(std::string program, std::mt19937_64& rng) {
    const int edits = 1 + int(rng() % 8);
    for (int i = 0; i < edits; ++i) {
        // An earlier edit may have emptied the program; the test avoids a remainder by zero, and
        // position 0 is still valid for inserting and resizing.
        const std::size_t at = program.empty() ? 0 : rng() % program.size();
        switch (rng() % 5) {
        case 0: if (!program.empty()) program[at] = char(rng()); break;
        case 1: program.insert(at, 1, char(rng())); break;
        case 2: if (!program.empty()) program.erase(at, 1 + rng() % 8); break;
        // Repeats up to 31 bytes in front of themselves; substr makes a copy first, so the string
        // is not inserted from its own changing storage.
        case 3: program.insert(at, program.substr(at, rng() % 32)); break;
        case 4: program.resize(at); break;
        }
    }
    return program;
}

TEST(RawLabelFuzz, RandomAndMutatedProgramsStayWithinBounds) {
    std::mt19937_64 rng(0xB7E5A17F);
    // Zero, negative and huge resolutions are included because the parsers derive default sizes
    // from them.
    const std::int64_t resolutions[] = {1, 100, 203, 300, -5, 0, INT64_MAX};
    int rendered = 0;
    for (const Language& language : languages()) {
        SCOPED_TRACE(language.name);
        for (int i = 0; i < 1500; ++i) {
            // One round in three uses random commands, the others a damaged seed.
            std::string program = i % 3 == 0 ? randomProgram(language, rng)
                                              : mutated(language.seeds[rng() % language.seeds.size()], rng);
            if (i % 50 == 0) { // plain noise now and then
                program.resize(rng() % 200);
                for (char& c : program) c = char(rng());
            }
            const std::int64_t dpi = resolutions[rng() % std::size(resolutions)];
            auto label = language.parse(program, dpi, dpi);
            // Refusing a program is a valid outcome; the checks below apply to labels that were
            // accepted.
            if (!label) continue;
            ASSERT_FALSE(label->elements.empty());
            ASSERT_LE(label->elements.size(), RawLabel::maxElements);
            ASSERT_GE(label->quantity, 1);
            const RawLabel scaled = label->scaled(300, 203);
            ASSERT_EQ(scaled.elements.size(), label->elements.size());
            // Drawing is the costly part: a share of the labels, kept small.
            if (i % 10 != 0) continue;
            // Draws the label as parsed and as scaled. The cap works only from above: a zero or
            // negative size reaches the renderer unchanged and must still give an image.
            for (const RawLabel* l : {static_cast<const RawLabel*>(&*label), &scaled}) {
                auto image = renderRawLabelImage(std::min<std::int64_t>(l->widthDots, 600),
                                                 std::min<std::int64_t>(l->heightDots, 600), l->elements);
                ASSERT_TRUE(image);
                ASSERT_LE(image->width, 600);
                ++rendered;
            }
            // The limits are checked before the multiplication, so the area is computed only for
            // sizes already accepted. A label of 812 by 1218 dots has 989,016 and passes.
            if (i % 100 == 0 && rawLabelFitsLimits(label->widthDots, label->heightDots) &&
                label->widthDots * label->heightDots <= 2'000'000)
                (void)drawLabelAsPDF(*label);
        }
    }
    // Without this the test would also pass if nearly every program were refused and nothing
    // drawn.
    EXPECT_GT(rendered, 100);
}

TEST(RawLabelFuzz, LongAndRepetitiveInputIsRefusedOrCheap) {
    // A run of fields far beyond any label: refused, never drawn.
    std::string zpl;
    for (int i = 0; i < 20'000; ++i) zpl += "^FO1,1^GB9999,9999,9999^FS";
    EXPECT_FALSE(parseZPL(zpl, 203, 203));
    // One enormous field: parsed once, drawn within the label.
    const std::string data(60'000, 'W');
    // Neither field sets a label size, so the canvas is the default 812 by 1218 dots, far smaller
    // than the text and the bar height asked for.
    auto label = parseZPL("^FO0,0^A0N,2000,2000^FD" + data + "^FS^FO0,0^BCN,99999^FD" + data, 203, 203);
    ASSERT_TRUE(label);
    EXPECT_TRUE(renderRawLabelImage(label->widthDots, label->heightDots, label->elements));
}

} // namespace
} // namespace brevanto::server
