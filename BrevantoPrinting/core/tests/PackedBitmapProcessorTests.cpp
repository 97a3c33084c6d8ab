#include <gtest/gtest.h>

#include <cmath>

#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Png.h"
#include "platform/testing/TempHome.h"
#include "platform/vision/BarcodeDetector.h"
#include "platform/vision/tests/BarcodeFixtures.h"

using namespace brevanto;
using namespace brevanto::printing;
using graphics::Image;
using graphics::PixelFormat;
using Region = PackedBitmapProcessor::Region;
namespace bc = brevanto::test::barcodes;

namespace {

Image uniform(int w, int h, std::uint8_t grey) { return Image::make(w, h, PixelFormat::Grey8, grey); }

Image ramp() {
    Image img = Image::make(256, 1, PixelFormat::Grey8);
    for (int x = 0; x < 256; ++x) img.row(0)[x] = static_cast<std::uint8_t>(x);
    return img;
}

ProcessingOptions opts(std::string method, std::int64_t threshold = 128, bool autoB = true, std::int64_t barcode = 128) {
    return ProcessingOptions{std::move(method), threshold, autoB, barcode};
}

PrintImage run(const Image& img, const ProcessingOptions& o, const std::vector<Region>& regions = {}) {
    auto r = PackedBitmapProcessor().process(img, o, regions);
    EXPECT_TRUE(r.has_value());
    return r.value_or(PrintImage{});
}

std::string row(const PrintImage& p, int y, int n) {
    std::string s;
    for (int x = 0; x < n; ++x) s += p.dot(x, y) ? 'B' : 'W';
    return s;
}

int blackCount(const PrintImage& p) {
    int n = 0;
    for (std::int64_t y = 0; y < p.height; ++y)
        for (std::int64_t x = 0; x < p.width; ++x) n += p.dot(x, y);
    return n;
}

// The one-bit page as a grey PNG, for readers of printed labels.
std::vector<std::uint8_t> toPNG(const PrintImage& p) {
    Image img = Image::make(static_cast<int>(p.width), static_cast<int>(p.height), PixelFormat::Grey8, 255);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (p.dot(x, y)) img.row(y)[x] = 0;
    return *graphics::encodePNG(img);
}

const char* const allMethods[] = {"Threshold", "FloydSteinberg", "Atkinson", "JarvisJudiceNinke", "Bayer"};

} // namespace

TEST(PackedBitmapProcessor, Tables) {
    const std::uint8_t expected[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    const auto& m = PackedBitmapProcessor::bayerMatrix();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(m[y][x], expected[y][x]) << x << "," << y;

    struct K { const char* name; int divisor; int weightSum; std::size_t entries; } kernels[] = {
        {"FLOYDSTEINBERG", 16, 16, 4}, {"ATKINSON", 8, 6, 6}, {"JARVISJUDICENINKE", 48, 48, 12}};
    for (const K& k : kernels) {
        const auto* kernel = PackedBitmapProcessor::kernel(k.name);
        ASSERT_NE(kernel, nullptr) << k.name;
        EXPECT_EQ(kernel->divisor, k.divisor);
        EXPECT_EQ(kernel->entries.size(), k.entries);
        int sum = 0;
        for (const auto& e : kernel->entries) {
            sum += e.weight;
            EXPECT_TRUE(e.dy > 0 || e.dx > 0) << "error may only flow forwards";
        }
        EXPECT_EQ(sum, k.weightSum) << k.name;
    }
    EXPECT_EQ(PackedBitmapProcessor::kernel("FloydSteinberg"), nullptr); // names are upper-cased first
    EXPECT_EQ(PackedBitmapProcessor::kernel("BAYER"), nullptr);
}

TEST(PackedBitmapProcessor, WhiteAndBlackPagesForEveryMethod) {
    for (const char* m : allMethods) {
        SCOPED_TRACE(m);
        PrintImage white = run(uniform(13, 9, 255), opts(m));
        EXPECT_EQ(white.width, 13);
        EXPECT_EQ(white.height, 9);
        ASSERT_TRUE(white.hasExpectedSize());
        EXPECT_EQ(white.bitmap, std::vector<std::uint8_t>(18, 0));
        PrintImage black = run(uniform(13, 9, 0), opts(m));
        for (std::size_t i = 0; i < black.bitmap.size(); i += 2) {
            EXPECT_EQ(black.bitmap[i], 0xFF);
            EXPECT_EQ(black.bitmap[i + 1], 0xF8); // the 3 bits after the last dot stay clear
        }
    }
}

TEST(PackedBitmapProcessor, PlainThresholdIsClamped) {
    struct Case { std::int64_t threshold; int firstWhite; } cases[] = {
        {-7, 1}, {0, 1}, {1, 1}, {2, 2}, {128, 128}, {254, 254}, {255, 254}, {300, 254}};
    for (const Case& c : cases) {
        PrintImage p = run(ramp(), opts("Threshold", c.threshold));
        for (int x = 0; x < 256; ++x) EXPECT_EQ(p.dot(x, 0), x < c.firstWhite) << "threshold " << c.threshold << " grey " << x;
    }
}

TEST(PackedBitmapProcessor, FixedBarcodeThresholdIsClamped) {
    const std::vector<Region> whole = {{0, 0, 256, 1}};
    struct Case { std::int64_t b; int firstWhite; } cases[] = {{-5, 0}, {0, 0}, {100, 100}, {255, 255}, {1000, 255}};
    for (const Case& c : cases) {
        // The plain threshold would make grey < 128 black; inside the barcode area only B counts.
        PrintImage p = run(ramp(), opts("Threshold", 128, false, c.b), whole);
        for (int x = 0; x < 256; ++x) EXPECT_EQ(p.dot(x, 0), x < c.firstWhite) << "B " << c.b << " grey " << x;
    }
}

TEST(PackedBitmapProcessor, ErrorDiffusionFirstDotsOnUniformGrey) {
    // Worked by hand on one row of grey 128 (no row below to take error).
    struct Case { const char* method; const char* dots; } cases[] = {
        {"FloydSteinberg", "WBWB"},      // 128 − 7/16 × 127 ≈ 72.4 → black
        {"Atkinson", "WBBW"},            // only 1/8 of the error reaches each neighbour
        {"JarvisJudiceNinke", "WBWB"},
    };
    for (const Case& c : cases) EXPECT_EQ(row(run(uniform(4, 1, 128), opts(c.method)), 0, 4), c.dots) << c.method;

    // Over a larger field Floyd–Steinberg and Jarvis–Judice–Ninke keep the
    // mean; Atkinson, dropping a quarter of the error, stays near it.
    for (const char* m : {"FloydSteinberg", "JarvisJudiceNinke", "Atkinson"}) {
        PrintImage p = run(uniform(64, 64, 128), opts(m));
        EXPECT_NEAR(blackCount(p) / 4096.0, 127.0 / 255.0, 0.03) << m;
    }
}

TEST(PackedBitmapProcessor, MethodNamesAreUpperCasedAndUnknownNamesThreshold) {
    Image img = Image::make(16, 16, PixelFormat::Grey8);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) img.row(y)[x] = static_cast<std::uint8_t>(x * 16 + y);
    const auto& M = PackedBitmapProcessor::bayerMatrix();
    PrintImage bayer = run(img, opts("bayer"));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            float level = (M[y % 8][x % 8] + 0.5f) * (1.0f / 64.0f) * 255.0f;
            EXPECT_EQ(bayer.dot(x, y), img.row(y)[x] < level) << x << "," << y;
        }
    EXPECT_EQ(run(img, opts("BAYER")), bayer);
    EXPECT_EQ(run(img, opts("floydsteinberg")), run(img, opts("FloydSteinberg")));
    const PrintImage plain = run(img, opts("Threshold", 100));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(plain.dot(x, y), img.row(y)[x] < 100);
    EXPECT_EQ(run(img, opts("Floyd-Steinberg", 100)), plain);
    EXPECT_EQ(run(img, opts("", 100)), plain);
}

TEST(PackedBitmapProcessor, OtsuSplit) {
    std::array<std::uint64_t, 256> h{};
    EXPECT_EQ(PackedBitmapProcessor::otsuThreshold(h), 128); // no pixels
    h[77] = 40;
    EXPECT_EQ(PackedBitmapProcessor::otsuThreshold(h), 128); // one grey value: no split
    h = {};
    h[0] = 10;
    h[255] = 30;
    EXPECT_EQ(PackedBitmapProcessor::otsuThreshold(h), 1); // first of the equal best scores
    h = {};
    h[50] = 5;
    h[51] = 5;
    EXPECT_EQ(PackedBitmapProcessor::otsuThreshold(h), 51); // the split value belongs to the dark class
    h = {};
    for (int i = 20; i <= 40; ++i) h[i] = 10;
    for (int i = 200; i <= 230; ++i) h[i] = 10;
    int b = PackedBitmapProcessor::otsuThreshold(h);
    EXPECT_GT(b, 40);
    EXPECT_LE(b, 200);
}

TEST(PackedBitmapProcessor, AutomaticBarcodeThresholdOnBlackAndWhiteBars) {
    Image img = uniform(40, 10, 255);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; x += 4) img.row(y)[x] = img.row(y)[x + 1] = 0;
    // The whole page is barcode; B = 1: the 0 pixels print, the 255 ones do not.
    PrintImage p = run(img, opts("FloydSteinberg", 128, true), {{0, 0, 40, 10}});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) EXPECT_EQ(p.dot(x, y), img.row(y)[x] == 0);
}

TEST(PackedBitmapProcessor, BarcodeAreaIsGrownTruncatedAndClipped) {
    // Grey 100 never prints with threshold 50, always with barcode threshold 255.
    const ProcessingOptions o = opts("Threshold", 50, false, 255);
    PrintImage p = run(uniform(60, 40, 100), o, {{20.7, 10.2, 5, 5}});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            EXPECT_EQ(p.dot(x, y), x >= 12 && x <= 33 && y >= 2 && y <= 23) << x << "," << y;

    p = run(uniform(60, 40, 100), o, {{-30, 30, 35, 50}});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) EXPECT_EQ(p.dot(x, y), x <= 13 && y >= 22) << x << "," << y;

    // Regions beyond the page, or not numbers, set nothing.
    p = run(uniform(60, 40, 100), o, {{100, 100, 10, 10}, {-50, 0, 10, 10}, {NAN, 0, 5, 5}});
    EXPECT_EQ(blackCount(p), 0);
}

TEST(PackedBitmapProcessor, NoErrorFlowsIntoOrOutOfBarcodeAreas) {
    const std::vector<Region> barcode = {{20, 12, 16, 10}}; // masked: x 12…44, y 4…30
    auto inMask = [](int x, int y) { return x >= 12 && x <= 44 && y >= 4 && y <= 30; };
    for (const char* m : {"FloydSteinberg", "Atkinson", "JarvisJudiceNinke"}) {
        SCOPED_TRACE(m);
        // Two pages that differ only inside the barcode area: black in one,
        // white in the other, with mid grey around.
        Image a = uniform(64, 48, 140), b = uniform(64, 48, 140);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (inMask(x, y)) { a.row(y)[x] = 0; b.row(y)[x] = 255; }
        PrintImage pa = run(a, opts(m), barcode), pb = run(b, opts(m), barcode);
        // Without the barcode area the same page, with no barcode at all, in grey 140 throughout.
        PrintImage plain = run(uniform(64, 48, 140), opts(m), {});
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                if (inMask(x, y)) {
                    EXPECT_TRUE(pa.dot(x, y));
                    EXPECT_FALSE(pb.dot(x, y));
                } else {
                    ASSERT_EQ(pa.dot(x, y), pb.dot(x, y)) << "error left the barcode area at " << x << "," << y;
                }
            }
        // Error does not flow into the area either: the grey pixels of the
        // area's own pixels do not matter, and the surround differs from a
        // page without the area only where the area took the error away.
        int differ = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (!inMask(x, y)) differ += pa.dot(x, y) != plain.dot(x, y);
        EXPECT_GT(differ, 0);
    }
}

TEST(PackedBitmapProcessor, MaskedGreyPixelsIgnoreAccumulatedError) {
    // A masked pixel of grey 127 with B = 128 is black whatever error its
    // neighbours would have pushed onto it.
    Image img = uniform(20, 1, 255);
    img.row(0)[18] = 127;
    img.row(0)[0] = 0;
    PrintImage p = run(img, opts("FloydSteinberg", 128, false, 128), {{18, -8, 0.5, 0}});
    // Mask: columns 10…26 clipped to 10…19.
    EXPECT_EQ(row(p, 0, 20), "BWWWWWWWWWWWWWWWWWBW");
}

TEST(PackedBitmapProcessor, ColourAndTransparentInput) {
    Image bgra = Image::make(8, 2, PixelFormat::BGRA8Premultiplied, 0); // fully transparent
    EXPECT_EQ(blackCount(run(bgra, opts("Threshold"))), 0) << "transparent areas are paper";
    for (int x = 0; x < 8; ++x) {
        std::uint8_t* px = bgra.row(0) + x * 4;
        px[0] = 0; px[1] = 0; px[2] = 200; px[3] = 255; // opaque red: luma ≈ 60
        px = bgra.row(1) + x * 4;
        px[0] = 0; px[1] = 220; px[2] = 220; px[3] = 255; // opaque yellow: luma ≈ 195
    }
    PrintImage p = run(bgra, opts("Threshold"));
    EXPECT_EQ(row(p, 0, 8), "BBBBBBBB");
    EXPECT_EQ(row(p, 1, 8), "WWWWWWWW");
}

TEST(PackedBitmapProcessor, ImagesWithoutPixelsFail) {
    PackedBitmapProcessor proc;
    const ImageProcessor& asInterface = proc;
    EXPECT_EQ(asInterface.process(Image::make(0, 10, PixelFormat::Grey8), opts("Threshold")).error(),
              ImageProcessorError::contextCreationFailed);
    EXPECT_EQ(proc.process(Image::make(10, 0, PixelFormat::Grey8), opts("Bayer")).error(),
              ImageProcessorError::contextCreationFailed);
    Image shortImg = uniform(10, 10, 255);
    shortImg.pixels.resize(20);
    EXPECT_EQ(proc.process(shortImg, opts("Threshold")).error(), ImageProcessorError::contextCreationFailed);
    EXPECT_NE(ImageProcessorError::contextCreationFailed, ImageProcessorError::unsupportedImage);
}

// Real symbols from real encoders on a grey page, dithered with the printer's
// methods: the printed page must still scan.
TEST(PackedBitmapProcessor, DitheredBarcodesStillScan) {
    test::TempDir dir;
    for (const bc::Symbol& s : bc::symbols()) {
        auto symbol = bc::encode(s, dir.path());
        ASSERT_TRUE(symbol) << s.name;
        bc::Page page = bc::compose(*symbol, 640, 420, 160, 110);
        for (const char* method : {"FloydSteinberg", "Atkinson", "JarvisJudiceNinke", "Bayer"}) {
            SCOPED_TRACE(std::string(s.name) + " " + method);
            auto result = PackedBitmapProcessor().process(page.image, opts(method, 128, true));
            ASSERT_TRUE(result.has_value());
            // The symbol was treated as a barcode: inside it the page is a
            // clean threshold (Otsu between ink 40 and paper 215).
            for (int y = page.inkY0 + 2; y < page.inkY1 - 2; y += 5)
                for (int x = page.inkX0 + 2; x < page.inkX1 - 2; ++x) {
                    std::uint8_t g = page.image.row(y)[x];
                    if (g < 60 || g > 195) {
                        ASSERT_EQ(result->dot(x, y), g < 128) << x << "," << y;
                    }
                }
            const auto png = toPNG(*result);
            const std::filesystem::path file = dir.path() / (std::string(s.name) + "-" + method + ".png");
            ASSERT_TRUE(bc::writeBytes(file, png));
            if (s.zbarReads) {
                auto texts = bc::zbarRead(file);
                ASSERT_EQ(texts.size(), 1u) << "zbarimg did not read " << file;
                EXPECT_EQ(texts[0], s.text);
            }
            // zxing's reader, framed on the symbol as a hand scanner would be
            // (its 2-D detectors lose a small symbol in a page of dither).
            const Image printed = *graphics::decodePNG(png);
            const int x0 = std::max(0, page.symbolX - 16), y0 = std::max(0, page.symbolY - 16);
            const int x1 = std::min(printed.width, page.symbolX + page.symbolWidth + 16);
            const int y1 = std::min(printed.height, page.symbolY + page.symbolHeight + 16);
            Image framed = Image::make(x1 - x0, y1 - y0, PixelFormat::Grey8);
            for (int y = y0; y < y1; ++y) std::copy_n(printed.row(y) + x0, x1 - x0, framed.row(y - y0));
            auto found = vision::detectBarcodes(framed);
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].text, s.text);
        }
    }
}
