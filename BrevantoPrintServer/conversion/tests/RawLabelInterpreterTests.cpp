/*
 * Fixes how ZPL, TSPL and EPL text becomes a RawLabel, along with the argument helpers and the
 * scaling to another resolution. Each parser takes the program and two resolutions and returns an
 * empty optional when nothing drawable was found. Most checks compare a whole element, so a change
 * to one field, such as a default height or rotation, shows up at once. Sizes and positions are in
 * dots, which is why the resolution passed in decides many of the expected numbers.
 */
#include <gtest/gtest.h>

#include "BrevantoPrintServer/conversion/EPLInterpreter.h"
#include "BrevantoPrintServer/conversion/RawLabel.h"
#include "BrevantoPrintServer/conversion/TSPLInterpreter.h"
#include "BrevantoPrintServer/conversion/ZPLInterpreter.h"

namespace brevanto::server {
namespace {

using Kind = RawLabel::Barcode::Kind;
using Text = RawLabel::TextElement;
using Barcode = RawLabel::BarcodeElement;
using Fill = RawLabel::FillElement;
using Box = RawLabel::BoxElement;

// The name is given for Kind::other, where it carries the symbology as the program wrote it, such
// as "MSI".
RawLabel::Barcode sym(Kind k, std::string name = {}) { return {k, std::move(name)}; }

// Returns a reference into the label. When the label is a temporary, as in most calls here, the
// reference lasts only to the end of the full expression, so it must be compared there and not
// stored. A different element type makes std::get throw, which fails the test.
template <class T>
const T& only(const std::optional<RawLabel>& label) {
    EXPECT_TRUE(label);
    EXPECT_EQ(label->elements.size(), 1u);
    return std::get<T>(label->elements.at(0));
}

TEST(LabelArguments, SplitAndNumbers) {
    EXPECT_EQ(splitLabelArguments(""), std::vector<std::string>{""});
    EXPECT_EQ(splitLabelArguments("a,"), (std::vector<std::string>{"a", ""}));
    // Blanks around a field are dropped, a comma inside quotes does not split, and the quotes
    // themselves go even in the middle of a field.
    EXPECT_EQ(splitLabelArguments(" 10 ,\t\"Hello, world\" ,x\"y\""),
              (std::vector<std::string>{"10", "Hello, world", "xy"}));
    EXPECT_EQ(parseIntOrDefault(" 42\t", 7), 42);
    EXPECT_EQ(parseIntOrDefault("+5", 7), 5);
    EXPECT_EQ(parseIntOrDefault("-5", 7), -5);
    // The whole text must be a number. Spaces and tabs around it are accepted but a newline is
    // not, and a value too large for 64 bits gives the default instead of the nearest limit.
    for (const char* bad : {"", "  ", "+", "-", "5a", "1 2", "0x10", "99999999999999999999", "50\n"})
        EXPECT_EQ(parseIntOrDefault(bad, 7), 7) << bad;
    EXPECT_EQ(parseIntOrDefault("9223372036854775807", 0), INT64_MAX);
    EXPECT_EQ(parseIntOrDefault("-9223372036854775808", 0), INT64_MIN);
}

TEST(RawLabelScaling, RescalesCoordinatesAndKeepsMinimums) {
    RawLabel label;
    label.widthDots = 812;
    label.heightDots = 1218;
    label.quantity = 4;
    label.elements = {Text{100, 10, "x", 30, 90}, Barcode{0, 0, sym(Kind::code128), "1", 100, 2, 0, true},
                      Box{10, 10, 100, 50, 1}, Fill{1, 1, 1, 1}};
    // No resolution is set above, so the label counts as 203 dpi and scaling to the same value
    // must change nothing.
    EXPECT_EQ(label.scaled(203, 203), label);

    const RawLabel up = label.scaled(300, 300);
    EXPECT_EQ(up.dpiX, 300);
    EXPECT_EQ(up.widthDots, 1200);  // 812 × 300 / 203
    EXPECT_EQ(up.heightDots, 1800);
    EXPECT_EQ(up.quantity, 4);
    // Rounded to nearest: 100 × 300 / 203 is 147.8 and gives 148, 10 gives 15 and 30 gives 44. The
    // rotation is an angle and stays 90.
    EXPECT_EQ(std::get<Text>(up.elements[0]), (Text{148, 15, "x", 44, 90}));
    EXPECT_EQ(std::get<Barcode>(up.elements[1]).module, 3);

    const RawLabel down = label.scaled(20, 20);
    EXPECT_EQ(std::get<Barcode>(down.elements[1]).module, 1); // 0.2 rounds to 0, kept at 1
    EXPECT_EQ(std::get<Box>(down.elements[2]).thickness, 1);
    EXPECT_EQ(label.scaled(0, -1).dpiX, 0); // targets below 1 scale as 1 but are stored as given

    // Coordinates near the end of the range stop there instead of wrapping.
    RawLabel huge = label;
    // Scaling by 600 / 203 would take these values almost three times past the range.
    huge.elements = {Fill{INT64_MAX, INT64_MIN, INT64_MAX, 1}};
    const RawLabel scaledUp = huge.scaled(600, 600);
    const auto& f = std::get<Fill>(scaledUp.elements[0]);
    EXPECT_EQ(f.x, INT64_MAX);
    EXPECT_EQ(f.y, INT64_MIN);
}

TEST(ZPLInterpreter, TextSizeAndDefaults) {
    // Without a field or a graphic there is no label, even when the format is opened and closed
    // properly.
    EXPECT_FALSE(parseZPL("", 203, 203));
    EXPECT_FALSE(parseZPL("^XA^XZ", 203, 203));

    auto label = parseZPL("^XA^FO50,60^A0N,30,30^FDHello^FS^XZ", 203, 203);
    ASSERT_TRUE(label);
    // The default label is 4 by 6 inches: 4 × 203 = 812 and 6 × 203 = 1218 dots. At 100 dpi below,
    // the same rule gives 400 by 600.
    EXPECT_EQ(label->widthDots, 812);
    EXPECT_EQ(label->heightDots, 1218);
    EXPECT_EQ(label->quantity, 1);
    EXPECT_EQ(label->dpiX, 203);
    EXPECT_EQ(only<Text>(label), (Text{50, 60, "Hello", 30, 0}));

    auto small = parseZPL("^FO0,0^FDx", 100, 100);
    EXPECT_EQ(small->widthDots, 400);
    EXPECT_EQ(small->heightDots, 600);
    // ^PW and ^LL replace the default size, and a quantity of 0 is raised to 1.
    auto sized = parseZPL("^PW600^LL400^PQ0^FDx", 203, 203);
    EXPECT_EQ(sized->widthDots, 600);
    EXPECT_EQ(sized->heightDots, 400);
    EXPECT_EQ(sized->quantity, 1);

    // Line breaks are dropped before numbers and data are read.
    auto lines = parseZPL("^XA\r\n^PW600\n^FO50,50\r\n^A0N,30,30\n^FDHello\n^FS\n^XZ\n", 203, 203);
    EXPECT_EQ(lines->widthDots, 600);
    EXPECT_EQ(only<Text>(lines), (Text{50, 50, "Hello", 30, 0}));

    // A tilde starts a new command just as ^ does, so it ends the field data.
    EXPECT_EQ(only<Text>(parseZPL("^FDa~b^FS", 203, 203)).string, "a");
    EXPECT_EQ(only<Text>(parseZPL("^A0r,30,30^FDx", 203, 203)).rotation, 0);
    // Command names are read in either case, but the rotation letter counts only in upper case: B
    // gives 270, while the r above is ignored. Spaces in field data are kept.
    EXPECT_EQ(only<Text>(parseZPL("^fo5,6^a0B,44^fd x ", 203, 203)), (Text{5, 6, " x ", 44, 270}));
    EXPECT_EQ(only<Text>(parseZPL("^A@N,50^FDx", 203, 203)).height, 30); // not a font command
}

TEST(ZPLInterpreter, Barcodes) {
    // ^BY sets module 3 and a height of 80, and the 120 in ^BC overrides that height for its
    // field. The barcode command holds for one field only, so the second ^FD is text again, yet
    // the rotation of 90 carries over to it.
    auto label = parseZPL("^BY3,2,80^BCR,120,N^FO10,20^FD12345^FS^FO0,0^FDx", 203, 203);
    ASSERT_TRUE(label);
    ASSERT_EQ(label->elements.size(), 2u);
    EXPECT_EQ(std::get<Barcode>(label->elements[0]), (Barcode{10, 20, sym(Kind::code128), "12345", 120, 3, 90, true}));
    EXPECT_EQ(std::get<Text>(label->elements[1]).rotation, 90);

    auto code39 = parseZPL("^A0I,20^B3N,N,70^FDABC", 203, 203);
    EXPECT_EQ(only<Barcode>(code39), (Barcode{0, 0, sym(Kind::code39), "ABC", 70, 2, 180, true}));
    // The field data is kept whole, including its "QA," prefix, and a QR code has no readable
    // line.
    auto qr = parseZPL("^BQN,2,5^FDQA,hello", 203, 203);
    EXPECT_EQ(only<Barcode>(qr), (Barcode{0, 0, sym(Kind::qr), "QA,hello", 100, 2, 0, false}));
    EXPECT_EQ(only<Barcode>(parseZPL("^BY4^BEN,60^FD590123412345", 203, 203)),
              (Barcode{0, 0, sym(Kind::ean13), "590123412345", 60, 4, 0, true}));
    EXPECT_EQ(only<Barcode>(parseZPL("^B7N^FDp", 203, 203)).symbology, sym(Kind::pdf417));
    EXPECT_EQ(only<Barcode>(parseZPL("^BXN,5^FDd", 203, 203)).symbology, sym(Kind::datamatrix));
    // A module of 0 is raised to 1, and the unreadable height leaves the default in place.
    EXPECT_EQ(only<Barcode>(parseZPL("^BY0,2,x^BC^FDx", 203, 203)).module, 1);
}

TEST(ZPLInterpreter, GraphicBoxesAndSeveralLabels) {
    // A side shorter than the line thickness is raised to it, so height 0 with thickness 4 becomes
    // 4. A shape as thin as its own line is a solid Fill; 200 by 100 with thickness 3 has an
    // inside and stays a Box.
    EXPECT_EQ(only<Fill>(parseZPL("^FO1,2^GB200,0,4", 203, 203)), (Fill{1, 2, 200, 4}));
    EXPECT_EQ(only<Fill>(parseZPL("^GB4,200,4", 203, 203)), (Fill{0, 0, 4, 200}));
    EXPECT_EQ(only<Box>(parseZPL("^GB200,100,3", 203, 203)), (Box{0, 0, 200, 100, 3}));
    EXPECT_EQ(only<Fill>(parseZPL("^GB", 203, 203)), (Fill{0, 0, 1, 1}));

    // Both formats end up in one RawLabel, and the quantity given in the second applies to the
    // whole.
    auto two = parseZPL("^XA^FO0,0^FDa^XZ^XA^FO0,0^FDb^PQ3^XZ", 203, 203);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->elements.size(), 2u);
    EXPECT_EQ(two->quantity, 3);
    EXPECT_EQ(std::get<Text>(two->elements[1]), (Text{0, 0, "b", 30, 0}));
}

TEST(ZPLInterpreter, OutsideInputIsBounded) {
    // Sizes are only recorded; the renderer refuses what it cannot draw.
    auto wide = parseZPL("^PW99999999^LL-5^FDx", 203, 203);
    EXPECT_EQ(wide->widthDots, 99999999);
    EXPECT_EQ(wide->heightDots, -5);
    // The default width would be four times the resolution; it stops at the largest value instead
    // of wrapping.
    EXPECT_EQ(parseZPL("^FDx", INT64_MAX, INT64_MAX)->widthDots, INT64_MAX);

    std::string many;
    // The <= makes one field more than allowed, which refuses the whole program. Each "^FDx" is
    // four characters, so cutting four leaves exactly the maximum.
    for (std::size_t i = 0; i <= RawLabel::maxElements; ++i) many += "^FDx";
    EXPECT_FALSE(parseZPL(many, 203, 203));
    many.resize(many.size() - 4);
    EXPECT_EQ(parseZPL(many, 203, 203)->elements.size(), RawLabel::maxElements);
}

TEST(TSPLInterpreter, SizesTextAndQuantity) {
    auto label = parseTSPL("SIZE 100 mm, 50 mm\r\nGAP 2 mm,0\r\nCLS\r\nTEXT 10,20,\"3\",0,1,1,\"Hello, world\"\r\nPRINT 2,1\r\n",
                           203, 203);
    ASSERT_TRUE(label);
    // Millimetres are rounded: 100 / 25.4 × 203 is 799.2 and 50 / 25.4 × 203 is 399.6, hence 799
    // and 400.
    EXPECT_EQ(label->widthDots, 799);
    EXPECT_EQ(label->heightDots, 400);
    EXPECT_EQ(label->quantity, 2);
    EXPECT_EQ(only<Text>(label), (Text{10, 20, "Hello, world", 20, 0}));

    struct Case { const char* size; std::int64_t dpiX, dpiY, width, height; };
    // Inches are cut off, not rounded: 2.5 × 203 = 507.5 gives 507. Each side uses its own
    // resolution, a minus sign is dropped (-2 gives 406), and a side that cannot be read falls
    // back to 4 or 6 inches by itself.
    for (const auto& c : {Case{"SIZE 4,6", 203, 300, 812, 1800}, Case{"SIZE 2.5,1", 203, 203, 507, 203},
                          Case{"SIZE 400 dot,600 dot", 203, 203, 400, 600}, Case{"size -2,x", 203, 203, 406, 1218},
                          Case{"SIZE", 203, 203, 812, 1218}, Case{"SIZE 1.2.3,,", 100, 100, 400, 600}}) {
        // The bar is there because a program that draws nothing would give no label to measure.
        auto l = parseTSPL(std::string(c.size) + "\nBAR 0,0,1,1", c.dpiX, c.dpiY);
        ASSERT_TRUE(l) << c.size;
        EXPECT_EQ(l->widthDots, c.width) << c.size;
        EXPECT_EQ(l->heightDots, c.height) << c.size;
    }
    // The last factor multiplies the font height: 24 × 2 = 48.
    EXPECT_EQ(only<Text>(parseTSPL("TEXT 0,0,\"ROMAN.TTF\",0,1,2,\"x\"", 203, 203)).height, 48);
    // Unquoted content is split at its comma, so everything from the seventh field on is joined
    // again.
    EXPECT_EQ(only<Text>(parseTSPL("TEXT 5,5,\"1\",270,1,1,a,b", 203, 203)), (Text{5, 5, "a,b", 12, 270}));
    EXPECT_FALSE(parseTSPL("TEXT 0,0,\"1\",0,1,1", 203, 203)); // six fields
    EXPECT_FALSE(parseTSPL("SIZE 4,6\nGAP 0,0\nCLS\n", 203, 203));
    EXPECT_EQ(parseTSPL("BAR 0,0,1,1\nPRINT 0", 203, 203)->quantity, 1);
    // "SIZE 9999 mm" is only a number here; far too large a label is refused
    // when it is drawn.
    EXPECT_EQ(parseTSPL("SIZE 9999 mm,1e400\nBAR 0,0,1,1", 203, 203)->widthDots, 79913);
}

TEST(TSPLInterpreter, BarcodesBarsAndBoxes) {
    EXPECT_EQ(only<Barcode>(parseTSPL("BARCODE 10,10,\"128\",80,0,90,3,6,\"ABC\"", 203, 203)),
              (Barcode{10, 10, sym(Kind::code128), "ABC", 80, 3, 90, false}));
    EXPECT_EQ(only<Barcode>(parseTSPL("BARCODE 10,10,\"EAN128\",80,1,0,3,6,\"ABC\"", 203, 203)).symbology,
              sym(Kind::code128));
    EXPECT_EQ(only<Barcode>(parseTSPL("BARCODE 10,10,\"MSI\",80,1,0,3,6,\"ABC\"", 203, 203)).symbology,
              sym(Kind::other, "MSI"));
    // A bar width of 0 is raised to 1, while the rotation of 45 is passed on unchanged.
    EXPECT_EQ(only<Barcode>(parseTSPL("BARCODE 0,0,\"39\",80,1,45,0,6,\"A\"", 203, 203)),
              (Barcode{0, 0, sym(Kind::code39), "A", 80, 1, 45, true}));
    // Everything after the sixth field is joined into the data, so M2 and S7 become part of it.
    // The cell size 5 becomes the module.
    EXPECT_EQ(only<Barcode>(parseTSPL("QRCODE 10,10,L,5,A,0,M2,S7,\"hello\"", 203, 203)),
              (Barcode{10, 10, sym(Kind::qr), "M2,S7,hello", 0, 5, 0, false}));
    // BOX gives two corners, so the sides are differences: 300 - 100 = 200, and 50 - 100 is
    // negative and raised to 1.
    EXPECT_EQ(only<Box>(parseTSPL("BOX 100,100,50,300,2", 203, 203)), (Box{100, 100, 1, 200, 2}));
    // The difference of these corners exceeds 64 bits and stops at the largest value.
    EXPECT_EQ(only<Box>(parseTSPL("BOX -9223372036854775808,0,9223372036854775807,1,0", 203, 203)).width,
              INT64_MAX);
    EXPECT_EQ(only<Fill>(parseTSPL("BAR 1,2,300,4", 203, 203)), (Fill{1, 2, 300, 4}));
    // Settings draw nothing, a tab does not end a keyword, and a BOX without its fifth field is
    // ignored.
    for (const char* keyword : {"REFERENCE 10,10", "DIRECTION 1", "BAR\t1,2,3,4", "BOX 1,2,3,4"})
        EXPECT_FALSE(parseTSPL(keyword, 203, 203)) << keyword;
}

TEST(EPLInterpreter, LabelTextBarcodesAndQuantity) {
    auto label = parseEPL("N\nq812\nQ1218,24\nA50,60,1,3,1,2,N,\"Hi\"\nP1\n", 203, 203);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->widthDots, 812);
    EXPECT_EQ(label->heightDots, 1218);
    // The rotation counts quarter turns, so 1 gives 90, and the vertical factor doubles a font
    // height of 20 to 40.
    EXPECT_EQ(only<Text>(label), (Text{50, 60, "Hi", 40, 90}));

    EXPECT_EQ(only<Barcode>(parseEPL("B10,10,0,1,2,6,100,B,\"12345\"", 203, 203)),
              (Barcode{10, 10, sym(Kind::code128), "12345", 100, 2, 0, true}));
    // N turns the readable line off; both B above and 1 below leave it on.
    EXPECT_FALSE(only<Barcode>(parseEPL("B10,10,0,1,2,6,100,N,\"12345\"", 203, 203)).humanReadable);
    EXPECT_TRUE(only<Barcode>(parseEPL("b10,10,0,3,2,6,100,1,\"1\"", 203, 203)).humanReadable);
    // Quarter turns are multiplied by 90 without being brought into 0 to 270, so -1 stays -90.
    EXPECT_EQ(only<Barcode>(parseEPL("B0,0,-1,E30,2,6,100,N,\"1\"", 203, 203)).rotation, -90);
    EXPECT_EQ(only<Barcode>(parseEPL("B0,0,0,XYZ,2,6,100,N,\"1\"", 203, 203)).symbology, sym(Kind::other, "XYZ"));
    EXPECT_EQ(only<Fill>(parseEPL("LO10,20,300,4", 203, 203)), (Fill{10, 20, 300, 4}));
    EXPECT_FALSE(parseEPL("LE10,20,300,4\nX1,1,2,2,2\nN", 203, 203));
    EXPECT_EQ(only<Text>(parseEPL("A0,0,0,9,1,1,N,a,b", 203, 203)), (Text{0, 0, "a,b", 16, 0}));

    struct Case { const char* line; std::int64_t quantity; };
    // Only the first number counts as the quantity, and 0 or unreadable text gives 1.
    for (const auto& c : {Case{"P3", 3}, Case{"P0", 1}, Case{"P2,1", 2}, Case{"Px", 1}}) {
        auto l = parseEPL(std::string("LO0,0,1,1\r\n") + c.line + "\r\n", 203, 203);
        EXPECT_EQ(l->quantity, c.quantity) << c.line;
    }
}

} // namespace
} // namespace brevanto::server
