/*
 * Checks DPL jobs, in which each image is first stored under a name and then printed by a label
 * that recalls it. decodeDPL follows that order and keeps the text of the label's fields beside
 * the decoded page, so tests can look at names and counts while the round trip uses just the runs.
 * Other tests search the raw job, with fieldPosition cutting out the row and column. Positions are
 * hundredths of an inch in four digits each, so a value that needs more digits must give an error
 * instead of a job.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/DPLGenerator.h"
#include "BrevantoPrinting/generators/PCXImage.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string dpl(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(DPLGenerator{}, pages, o);
}

// An image that can't be encoded gives an empty string, so a comparison with a real job fails.
std::string pcxOf(const PrintImage& page) {
    const auto image = encodePCX(page.width, page.height, page.bitmap);
    return image ? std::string(image->begin(), image->end()) : std::string();
}

// The image field's "<row><column>" of a job's first label.
std::string fieldPosition(const std::string& s) {
    // The position follows the seven characters of the prefix: four digits of row, then four of
    // column.
    const auto at = s.find("1Y11000");
    return at == std::string::npos ? std::string() : s.substr(at + 7, 8);
}

// The fields are kept as text, so leading zeros survive; speed stays empty when the label has no P
// line.
struct Label {
    PrintRun run;
    std::string name, heat, speed, row, column;
};

std::vector<Label> decodeDPL(std::string_view bytes) {
    std::vector<Label> labels;
    JobReader r(bytes);
    // The literal is split because D is a hex digit and would otherwise become part of the escape.
    r.expect("\x01" "D");
    while (!r.atEnd() && !::testing::Test::HasFailure()) {
        Label l;
        r.expect("\x02IDP");
        l.name = r.until("\r");
        std::size_t used = 0;
        // No length stands before the image and its bytes may contain a CR, so the PCX reader
        // reports how many bytes it used and the job is read on from there.
        PrintImage page = pageFromPCX(r.rest(), &used);
        r.take(used);
        r.expect("\x02L\r");
        r.expect("D11\r");
        r.expect("H");
        l.heat = r.until("\r");
        if (r.skip("P")) l.speed = r.until("\r");
        r.expect("1Y11000");
        l.row = r.take(4);
        l.column = r.take(4);
        r.expect(l.name + "\r");
        r.expect("Q");
        const auto count = r.digits(4);
        r.expect("\r");
        r.expect("E\r");
        l.run = {std::move(page), count};
        labels.push_back(std::move(l));
    }
    return labels;
}

} // namespace

TEST(DPLGenerator, JobByteForByte) {
    PrinterOptions o;
    o.make = "Datamax";
    o.model = "E-4204";  // a 4-inch head
    o.density = 12;
    o.speed = 3;
    const PrintImage page = filled(406, 2, 0xFF);
    const std::string image = pcxOf(page);
    // The page is 406 / 203 = 2 inches wide on a 4-inch head, which leaves 1 inch on either side:
    // row 0000, column 0100.
    EXPECT_EQ(dpl({page, page}, o), "\x01" "D" "\x02IDPBP0\r" + image + "\x02L\r" "D11\r" "H12\r" "PE\r" +
                                        "1Y1100000000100BP0\r" "Q0002\r" "E\r");
    EXPECT_EQ(dpl({}, o), "\x01" "D");
}

TEST(DPLGenerator, SpeedLettersAndHeat) {
    // The letters go up in steps of two from A and stop at K, from speed 6 on. Without a positive
    // speed there is no P line at all, and the image field follows the heat directly.
    for (auto [speed, letter] : {std::pair{0, ""}, {-4, ""}, {1, "A"}, {2, "C"}, {3, "E"}, {4, "G"}, {5, "I"},
                                 {6, "K"}, {12, "K"}}) {
        PrinterOptions o;
        o.speed = speed;
        EXPECT_EQ(DPLGenerator::speedLetter(o), letter) << speed;
        const std::string lines = *letter ? "\rH00\rP" + std::string(letter) + "\r1Y" : "\rH00\r1Y";
        EXPECT_NE(dpl({filled(8, 1, 0)}, o).find(lines), std::string::npos) << speed;
    }
    PrinterOptions o;
    o.speed = INT64_MAX;
    EXPECT_EQ(DPLGenerator::speedLetter(o), "K");
    // Heat is kept within 0 to 30 and written with two digits.
    for (auto [density, line] : {std::pair{45, "\rH30\r"}, {-1, "\rH00\r"}, {7, "\rH07\r"}, {30, "\rH30\r"}}) {
        o = {};
        o.density = density;
        EXPECT_NE(dpl({filled(8, 1, 0)}, o).find(line), std::string::npos) << density;
    }
}

TEST(DPLGenerator, LabelIsCentredOnTheCataloguesHead) {
    PrinterOptions o;
    o.make = "Datamax";
    o.model = "E-4204";
    const PrintImage twoInches = filled(406, 1, 0);
    EXPECT_EQ(fieldPosition(dpl({twoInches}, o)), "00000100");
    o.offsetX = 203;
    EXPECT_EQ(fieldPosition(dpl({twoInches}, o)), "00000200");
    // 101 / 203 inch is 49.75 hundredths, which rounds to 50.
    o.offsetY = 101;  // half an inch, rounded
    EXPECT_EQ(fieldPosition(dpl({twoInches}, o)), "00500200");
    // Wider than the head: only the offset, never a negative column.
    o = {};
    o.make = "Datamax";
    o.model = "E-4204";
    o.offsetX = 20;
    // A 5-inch page would be centred at minus half an inch; that counts as 0, and the 20 dots of
    // offset alone give 9.85, rounded to 10.
    EXPECT_EQ(fieldPosition(dpl({filled(1015, 1, 0)}, o)), "00000010");
    o.offsetX = -20;
    o.offsetY = -50;
    EXPECT_EQ(fieldPosition(dpl({filled(1015, 1, 0)}, o)), "00000000");

    // The head width of the model, else of the make's first model (2.05 in),
    // else 4 inches. An 8-dot page keeps every result off a half.
    struct Case { const char* make; const char* model; double head; const char* position; };
    // 8 dots are 3.94 hundredths, so a 6.59-inch head gives (659 - 3.94) / 2 = 327.5, rounded to
    // 328. The make is matched with its exact case: "intermec" falls back to 4 inches.
    for (const auto& c : {Case{"Intermec", "PX6i", 6.59, "00000328"}, Case{"Intermec", "PX99 unknown", 2.05, "00000101"},
                          Case{"No Such Make", "X", 4.0, "00000198"}, Case{"intermec", "PX6i", 4.0, "00000198"}}) {
        o = {};
        o.make = c.make;
        o.model = c.model;
        EXPECT_DOUBLE_EQ(DPLGenerator::headWidth(o), c.head) << c.make << " " << c.model;
        EXPECT_EQ(fieldPosition(dpl({filled(8, 1, 0)}, o)), c.position) << c.make << " " << c.model;
    }
    // At 300 dpi the page's inches are its dots ÷ 300.
    o = {};
    o.make = "Datamax";
    o.model = "E-4204";
    o.resolution = {300};
    EXPECT_EQ(fieldPosition(dpl({filled(600, 1, 0)}, o)), "00000100");
}

TEST(DPLGenerator, RunsAreStoredOnceAndPrintedWithTheirQuantity) {
    const PrintImage a = filled(16, 2, 0xF0), b = filled(16, 2, 0x0F);
    const auto labels = decodeDPL(dpl({a, a, a, b}));
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].name, "BP0");
    EXPECT_EQ(labels[0].run.count, 3);
    EXPECT_EQ(labels[1].name, "BP1");
    EXPECT_EQ(labels[1].run.count, 1);
    const std::string s = dpl({a, a, a, b});
    EXPECT_NE(s.find("\rQ0003\r"), std::string::npos);
    EXPECT_NE(s.find("\rQ0001\r"), std::string::npos);
}

TEST(DPLGenerator, PositionsThatDoNotFitTheFieldsGiveNoJob) {
    PrinterOptions o;
    o.offsetY = 203 * 100;  // 100 inches: 10000 hundredths
    auto r = DPLGenerator{}.generate({filled(8, 1, 0)}, o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "The job could not be written: the vertical offset of 20300 is too large for the DPL commands.");
    o = {};
    o.offsetX = INT64_MAX;
    r = DPLGenerator{}.generate({filled(8, 1, 0)}, o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, GeneratorErrorCode::invalidOptions);
    // 99.99 inches is the farthest row.
    o = {};
    o.make = "No Such Make";
    // 20298 / 203 is 99.99 inches, so the row still fits in four digits. The 812 dots fill the
    // 4-inch head, which leaves the column at 0.
    o.offsetY = 20298;
    EXPECT_EQ(fieldPosition(dpl({filled(812, 1, 0)}, o)), "99990000");
    // A page wider than a PCX image can be.
    r = DPLGenerator{}.generate({PrintImage{70000, 0, {}}}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Page 1 could not be printed: at 70000 × 0 dots it is too large for the DPL commands.");
}

TEST(DPLGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        std::vector<PrintRun> runs;
        for (auto& l : decodeDPL(dpl(pages, o))) runs.push_back(std::move(l.run));
        expectSamePages(runs, pages, o, true, {3, 1, 1});
    }
}
