/*
 * Checks CAB label jobs in two ways: against literal command text, and by reading a job back into
 * pages. Jobs are written through cab; the tests of single settings cut one line out with lineOf,
 * so they do not depend on the rest of the job. decodeCAB reads the commands in their fixed order,
 * turns the Base64 text back into a PCX image and the image into a page, and returns runs of page
 * and count for the comparison with the source pages.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/core/CommandBytes.h"
#include "BrevantoPrinting/generators/CABGenerator.h"
#include "BrevantoPrinting/generators/PCXImage.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string cab(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(CABGenerator{}, pages, o);
}

// Collects six bits per character and writes a byte as soon as eight are held. "AQI=" gives the
// bits 000000 010000 001000, so 0x01 and 0x02 come out and the two bits left over are dropped.
std::string fromBase64(std::string_view text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    EXPECT_EQ(text.size() % 4, 0u);
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        if (c == '=') break;
        const auto v = alphabet.find(c);
        EXPECT_NE(v, std::string::npos) << "not Base64: " << c;
        // A character outside the alphabet is reported but counts as 0, so decoding goes on to the
        // end.
        bits = bits << 6 | static_cast<std::uint32_t>(v == std::string::npos ? 0 : v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return out;
}

// The line of a job that starts with `prefix`, without its LF.
std::string lineOf(const std::string& s, std::string_view prefix) {
    // The search includes the LF before the line, so the first line of a job is not found; a
    // missing line gives an empty string.
    const auto at = s.find("\n" + std::string(prefix));
    return at == std::string::npos ? std::string() : s.substr(at + 1, s.find('\n', at + 1) - at - 1);
}

std::vector<PrintRun> decodeCAB(std::string_view bytes) {
    std::vector<PrintRun> runs;
    JobReader r(bytes);
    r.expect("m m\n");
    while (!r.atEnd() && !::testing::Test::HasFailure()) {
        const std::string name = "BP" + std::to_string(runs.size());
        r.expect("d PCX;" + name + "\n<BASE64>\n");
        PrintImage page = pageFromPCX(fromBase64(r.until("\n")));
        r.expect("</BASE64>\nJ\nH ");
        r.until("\n");
        r.expect("S ");
        r.until("\n");
        r.expect("I ");
        EXPECT_TRUE(r.until("\n").ends_with(",0;" + name));
        r.expect("A ");
        const auto count = r.number();
        r.expect("\n");
        runs.push_back({std::move(page), count});
    }
    return runs;
}

} // namespace

TEST(CABGenerator, JobByteForByte) {
    PrinterOptions o;
    o.speed = 4;
    o.density = 15;
    o.ribbon = true;
    o.gap = 300;
    o.offsetX = 203;
    o.offsetY = 20;
    const PrintImage page = filled(8, 3, 0x81);
    const auto image = encodePCX(8, 3, page.bitmap);
    ASSERT_TRUE(image);
    CommandBytes base64;
    base64.base64(*image);
    // At 203 dpi 3 dots are 0.4 mm, with the gap of 300 added 3.4 mm, and 8 dots are 1.0 mm. Equal
    // pages share one image and A carries the 2.
    EXPECT_EQ(cab({page, page}, o), "m m\nd PCX;BP0\n<BASE64>\n" + text(base64.bytes()) +
                                        "\n</BASE64>\nJ\nH 100,3,T\nS l1;0,0,0.4,3.4,1.0\nI 25.4,2.5,0;BP0\nA 2\n");
    EXPECT_EQ(cab({}, o), "m m\n");
}

TEST(CABGenerator, LabelSizeInMillimetres) {
    PrinterOptions o;
    o.gap = 300;
    EXPECT_EQ(lineOf(cab({filled(406, 812, 0)}, o), "S "), "S l1;0,0,101.6,104.6,50.8");
    EXPECT_EQ(lineOf(cab({filled(812, 406, 0)}, o), "S "), "S l1;0,0,50.8,53.8,101.6");
    o.resolution = {300, 600};
    o.gap = 0;
    // Width uses the first resolution and height the second: 600 / 300 is 2 inches, 600 / 600 is 1
    // inch.
    EXPECT_EQ(lineOf(cab({filled(600, 600, 0)}, o), "S "), "S l1;0,0,25.4,25.4,50.8");
    // Under German conventions the decimal point stays a point.
    GermanLocale german;
    if (german.active()) {
        EXPECT_EQ(lineOf(cab({filled(600, 600, 0)}, o), "S "), "S l1;0,0,25.4,25.4,50.8");
    }
}

TEST(CABGenerator, SpeedHeatRibbonMediaAndPosition) {
    // Speed is multiplied by 25 and kept within 25 to 300, so 20 gives 300 and not 500.
    for (auto [speed, value] : {std::pair<std::int64_t, const char*>{0, "H 25,"}, {4, "H 100,"}, {20, "H 300,"}, {-3, "H 25,"},
                                {INT64_MAX, "H 300,"}}) {
        PrinterOptions o;
        o.speed = speed;
        EXPECT_TRUE(lineOf(cab({filled(8, 1, 0)}, o), "H ").starts_with(value)) << speed;
    }
    // Heat is the density less 12, kept within -20 to 20: 40 gives 28, then 20.
    for (auto [density, value] : {std::pair<std::int64_t, const char*>{0, ",-12,D"}, {40, ",20,D"}, {-30, ",-20,D"}, {12, ",0,D"},
                                  {INT64_MIN, ",-20,D"}}) {
        PrinterOptions o;
        o.density = density;
        EXPECT_TRUE(lineOf(cab({filled(8, 1, 0)}, o), "H ").ends_with(value)) << density;
    }
    for (auto [sensing, letter] : {std::pair{"Continuous", "S e;"}, {"BlackMark", "S l0;"}, {"Gap", "S l1;"},
                                   {"continuous", "S l1;"}}) {
        PrinterOptions o;
        o.edgeSensing = sensing;
        EXPECT_TRUE(lineOf(cab({filled(8, 1, 0)}, o), "S ").starts_with(letter)) << sensing;
    }
    PrinterOptions o;
    o.offsetX = -40;
    o.offsetY = -1;
    // Negative offsets become 0.0, with no minus sign left over.
    EXPECT_EQ(lineOf(cab({filled(8, 1, 0)}, o), "I "), "I 0.0,0.0,0;BP0");
}

TEST(CABGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        expectSamePages(decodeCAB(cab(pages, o)), pages, o, true, {3, 1, 1});
    }
}
