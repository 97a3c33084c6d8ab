/*
 * Draws small PDFs with cairo, turns them into bitmaps through PDFKitRasterizer and checks sizes,
 * pixel formats, page order, refusals and edge handling. A test hands rasterize the PDF's bytes
 * with a horizontal and a vertical resolution and gets back either a list of images or a
 * PDFRasterizerError, so results are asserted before they are dereferenced. Two tests run qpdf and
 * pdftoppm through the shell and fail where those tools can't be run. The last test repeats
 * conversions on several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <set>
#include <sstream>

#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "platform/files/Files.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/pdf/tests/ReleaseLibraryCaches.h"
#include "platform/testing/TempHome.h"

namespace brevanto::server {
namespace {

using graphics::Image;
using graphics::PixelFormat;
namespace fx = pdf::fixtures;

using fx::asBytes;

// A side in dots is points × dpi ÷ 72 with the fraction going up: 612 pt at 203 dpi is 1725.5, so
// 1726. A resolution of zero or less counts as 1 dpi, which turns 288 pt into 4 dots, and a side
// has at least one dot, as the 0.25 pt page shows.
TEST(PDFKitRasterizer, PageSizeInDots) {
    struct Case { double w, h; std::int64_t dx, dy; int pw, ph; };
    for (auto c : {Case{612, 792, 203, 203, 1726, 2233},
                   Case{612, 792, 300, 600, 2550, 6600},
                   Case{288, 432, 203, 203, 812, 1218},
                   Case{288, 432, 0, 0, 4, 6},
                   Case{288, 432, -300, 203, 4, 1218},
                   Case{0.25, 72, 1, 72, 1, 72}}) {
        auto pdf = fx::blankPDF(c.w, c.h);
        auto pages = PDFKitRasterizer().rasterize(asBytes(pdf), c.dx, c.dy);
        ASSERT_TRUE(pages) << describe(pages.error());
        ASSERT_EQ(pages->size(), 1u);
        EXPECT_EQ((*pages)[0].width, c.pw) << c.w << "pt at " << c.dx;
        EXPECT_EQ((*pages)[0].height, c.ph) << c.h << "pt at " << c.dy;
    }
}

// The left half of the page is green and the right half bare paper. At 72 dpi a point is one dot,
// so column 10 samples the green and column 60 the paper.
TEST(PDFKitRasterizer, GreyAndColourPages) {
    auto pdf = fx::makePDF({{72, 72, [](cairo_t* cr, int) {
        cairo_set_source_rgb(cr, 0, 0.5, 0);
        cairo_rectangle(cr, 0, 0, 36, 72);
        cairo_fill(cr);
    }}});
    auto grey = PDFKitRasterizer(false).rasterize(asBytes(pdf), 72, 72);
    auto colour = PDFKitRasterizer(true).rasterize(asBytes(pdf), 72, 72);
    ASSERT_TRUE(grey && colour);
    const Image& g = (*grey)[0];
    const Image& c = (*colour)[0];
    EXPECT_EQ(g.format, PixelFormat::Grey8);
    EXPECT_EQ(g.bytesPerRow, 72u);
    EXPECT_EQ(c.format, PixelFormat::BGRA8Premultiplied);
    EXPECT_EQ(c.bytesPerRow, 72u * 4);
    // Green at half intensity: grey by luma, colour kept; paper white in both.
    const std::uint8_t* px = c.row(10) + 10 * 4;
    // The bytes of a pixel run blue, green, red, alpha. Half of 255 is 127.5, hence the tolerance
    // of one on green.
    EXPECT_EQ(px[0], 0);
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 255);
    EXPECT_NEAR(g.row(10)[10], 75, 1); // 0.587 × 128
    EXPECT_EQ(g.row(10)[60], 255);
    const std::uint8_t* paper = c.row(10) + 60 * 4;
    EXPECT_EQ(paper[0] & paper[1] & paper[2] & paper[3], 255);
}

TEST(PDFKitRasterizer, PagesInOrder) {
    auto pdf = fx::makePDF({{72, 72, {}}, {144, 72, {}}, {72, 144, {}}});
    auto pages = PDFKitRasterizer().rasterize(asBytes(pdf), 72, 72);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 3u);
    EXPECT_EQ((*pages)[0].width, 72);
    EXPECT_EQ((*pages)[1].width, 144);
    EXPECT_EQ((*pages)[2].height, 144);
}

TEST(PDFKitRasterizer, RefusesWhatIsNoPDF) {
    for (std::string bad : {std::string(), std::string("^XA^FO10,10^FDHello^FS^XZ"), std::string(1000, '\0')}) {
        auto pages = PDFKitRasterizer().rasterize(asBytes(bad), 203, 203);
        ASSERT_FALSE(pages);
        EXPECT_EQ(pages.error(), PDFRasterizerError::invalidPDF);
    }
    EXPECT_EQ(describe(PDFRasterizerError::invalidPDF), "The document couldn't be read as a PDF.");
}

// qpdf writes a well-formed PDF with no page in it, which has its own error, apart from bytes that
// can't be read as a PDF at all.
TEST(PDFKitRasterizer, DocumentWithoutPages) {
    test::TempDir dir;
    auto path = dir.path() / "empty.pdf";
    ASSERT_EQ(std::system(("qpdf --empty '" + path.string() + "'").c_str()), 0);
    auto pdf = files::readFile(path);
    ASSERT_TRUE(pdf);
    auto pages = PDFKitRasterizer().rasterize(asBytes(*pdf), 203, 203);
    ASSERT_FALSE(pages);
    EXPECT_EQ(pages.error(), PDFRasterizerError::noPages);
}

// 14400 pt at 600 dpi is 120000 dots a side, 14.4 billion dots for the page, which has to come
// back as an error.
TEST(PDFKitRasterizer, PageTooLargeForABitmap) {
    auto pdf = fx::blankPDF(14400, 14400);
    auto pages = PDFKitRasterizer().rasterize(asBytes(pdf), 600, 600);
    ASSERT_FALSE(pages);
    EXPECT_EQ(pages.error(), PDFRasterizerError::pageTooLarge);
}

// The rectangle's edges fall inside a dot: 20.3 pt at 203 dpi is 57.2 dots. Anti-aliasing gives
// such dots a grey in between, unless the second constructor argument asks for sharp edges.
TEST(PDFKitRasterizer, SharpEdgesLeaveOnlyBlackAndWhite) {
    auto pdf = fx::makePDF({{144, 144, [](cairo_t* cr, int) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, 20.3, 20.7, 50.2, 60.35);
        cairo_fill(cr);
    }}});
    for (bool colour : {false, true}) {
        auto soft = PDFKitRasterizer(colour, false).rasterize(asBytes(pdf), 203, 203);
        auto hard = PDFKitRasterizer(colour, true).rasterize(asBytes(pdf), 203, 203);
        ASSERT_TRUE(soft && hard);
        auto levels = [](const Image& img) {
            Image g = graphics::toGrey(img);
            std::set<int> out(g.pixels.begin(), g.pixels.end());
            return out;
        };
        // The soft rendering must show more than two levels, or the two levels of the hard one
        // would prove nothing.
        EXPECT_GT(levels((*soft)[0]).size(), 2u) << colour;
        EXPECT_EQ(levels((*hard)[0]), (std::set<int>{0, 255})) << colour;
    }
}

// Reads a binary PGM as pdftoppm writes it.
std::optional<Image> readPGM(const std::string& data) {
    std::istringstream in(data);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Values that can't be parsed stay or become zero and are refused here. A maximum of 255 means
    // one byte a pixel, which is what Grey8 holds.
    if (magic != "P5" || max != 255 || w <= 0 || h <= 0) return std::nullopt;
    // Exactly one white-space byte parts the header from the pixels; skipping more would swallow
    // pixels whose value happens to be that of a blank.
    in.get();
    Image img = Image::make(w, h, PixelFormat::Grey8);
    in.read(reinterpret_cast<char*>(img.pixels.data()), static_cast<std::streamsize>(img.pixels.size()));
    if (in.gcount() != static_cast<std::streamsize>(img.pixels.size())) return std::nullopt;
    return img;
}

TEST(PDFKitRasterizer, AgreesWithPdftoppm) {
    test::TempDir dir;
    auto pdfPath = dir.path() / "label.pdf";
    const std::string pdf = fx::shippingLabelPDF();
    ASSERT_TRUE(files::atomicWrite(pdfPath, pdf));
    auto stem = dir.path() / "ref";
    // -singlefile leaves the page number out of the name, so the output is ref.pgm.
    std::string cmd = "pdftoppm -r 203 -gray -singlefile '" + pdfPath.string() + "' '" + stem.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto pgm = files::readFile(dir.path() / "ref.pgm");
    ASSERT_TRUE(pgm);
    auto ref = readPGM(*pgm);
    ASSERT_TRUE(ref);

    auto pages = PDFKitRasterizer().rasterize(asBytes(pdf), 203, 203);
    ASSERT_TRUE(pages);
    const Image& ours = (*pages)[0];
    ASSERT_EQ(ours.width, ref->width);
    ASSERT_EQ(ours.height, ref->height);

    // Different renderers anti-alias edges differently; ink and paper must
    // agree everywhere else.
    std::size_t far = 0, inkOurs = 0, inkRef = 0;
    double sum = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
        int d = std::abs(int(ours.pixels[i]) - int(ref->pixels[i]));
        sum += d;
        if (d > 128) ++far;
        inkOurs += ours.pixels[i] < 128;
        inkRef += ref->pixels[i] < 128;
    }
    const double n = static_cast<double>(ours.pixels.size());
    RecordProperty("meanDifference", std::to_string(sum / n));
    RecordProperty("farPixels", std::to_string(far));
    RecordProperty("inkOurs", std::to_string(inkOurs));
    RecordProperty("inkPdftoppm", std::to_string(inkRef));
    EXPECT_LT(sum / n, 2.0);
    // The label has 812 × 1218 = 989016 dots, so at most 1978 of them may be more than 128 levels
    // apart.
    EXPECT_LT(static_cast<double>(far) / n, 0.002);
    EXPECT_GT(inkRef, 10000u); // the fixture really has ink
    EXPECT_NEAR(static_cast<double>(inkOurs), static_cast<double>(inkRef), static_cast<double>(inkRef) * 0.02);
}

} // namespace
} // namespace brevanto::server

namespace brevanto::server {
namespace {

// Even threads convert in grey and odd ones in colour, and each alternates label and text. Pixels
// are compared for the label in grey, the form the reference has; the other conversions need only
// succeed.
TEST(PDFKitRasterizer, ConcurrentConversionsAgree) {
    // Jobs of several connections rasterise at the same time.
    const std::string label = pdf::fixtures::shippingLabelPDF();
    const std::string text = pdf::fixtures::textPDF({"Invoice", "Line two"});
    auto reference = PDFKitRasterizer().rasterize(pdf::fixtures::asBytes(label), 203, 203);
    ASSERT_TRUE(reference);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                auto pages = PDFKitRasterizer(t % 2 == 1).rasterize(
                    pdf::fixtures::asBytes(i % 2 ? text : label), 203, 203);
                if (!pages) ++mismatches;
                else if (i % 2 == 0 && t % 2 == 0 && (*pages)[0] != (*reference)[0]) ++mismatches;
            }
        });
    // The threads use locals of this test by reference, so they must end before it does and before
    // the count is read.
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace brevanto::server
