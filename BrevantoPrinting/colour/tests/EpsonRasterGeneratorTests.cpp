/*
 * Checks the generator that turns colour and one-bit pages into ESC/P raster jobs. The page steps
 * (preparePage, monoPage, addBleed, fitToHead) are called singly on small pages whose pixels can
 * be traced to their source. Whole jobs are read back with decodeESCP2, so the tests count pages,
 * ink dots and remote commands instead of fixing the exact bytes. Bytes are compared directly
 * where two routes must give the same job, such as runs against single pages or concurrent against
 * sequential calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "BrevantoPrinting/colour/EpsonRasterGenerator.h"
#include "BrevantoPrinting/colour/tests/ESCP2Decoder.h"
#include "BrevantoPrinting/factory/GeneratorFactory.h"
#include "platform/colour/tests/ColourFixtures.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Png.h"

using namespace brevanto;
using namespace brevanto::printing;
using namespace brevanto::printing::test;
using Page = EpsonRasterGenerator::Page;

namespace {

// A page whose pixel (x, y) holds x, y, a page tag and 255, so that every
// copied pixel can be traced to its source.
Page traced(std::int64_t w, std::int64_t h, std::uint8_t tag = 7) {
    // Rows follow each other without padding, four bytes a pixel; `at` below relies on the same
    // layout.
    Page p{w, h, Bytes(static_cast<std::size_t>(w * h * 4))};
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint8_t* px = p.bgra.data() + (y * w + x) * 4;
            // Coordinates wrap at 256, so x = 500 is stored as 244. A shift by exactly 256 pixels
            // would go unnoticed; smaller ones show.
            px[0] = static_cast<std::uint8_t>(x), px[1] = static_cast<std::uint8_t>(y), px[2] = tag, px[3] = 255;
        }
    return p;
}
// There is no bounds check: x and y must lie inside the page.
std::array<std::uint8_t, 4> at(const Page& p, std::int64_t x, std::int64_t y) {
    const std::uint8_t* px = p.bgra.data() + (y * p.width + x) * 4;
    return {px[0], px[1], px[2], px[3]};
}

// The list holds the horizontal resolution, then the vertical one. Tests pass one value or none to
// reach the fallbacks.
PrinterOptions options(std::vector<std::int64_t> resolution = {360, 360}) {
    PrinterOptions o;
    o.language = "ESC/P Colour";
    o.resolution = std::move(resolution);
    return o;
}

ColourQuality borderless() {
    ColourQuality q;
    q.borderless = true;
    return q;
}

// A colour page of one opaque colour (R, G, B), as the rasteriser hands it over.
ColourImage colourPage(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    // The format is premultiplied, so each colour is scaled by alpha below: 200 at alpha 128 is
    // stored as 200 * 128 / 255 = 100.
    graphics::Image img = graphics::Image::make(w, h, graphics::PixelFormat::BGRA8Premultiplied);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4)
        img.pixels[i] = static_cast<std::uint8_t>(b * a / 255), img.pixels[i + 1] = static_cast<std::uint8_t>(g * a / 255),
        img.pixels[i + 2] = static_cast<std::uint8_t>(r * a / 255), img.pixels[i + 3] = a;
    return *ColourImage::fromImage(img);
}

// EXPECT is used because ASSERT cannot return from a function that has a result. After a failure
// the caller goes on with empty bytes.
Bytes generated(const EpsonRasterGenerator& g, const std::vector<ColourImage>& pages, const PrinterOptions& o) {
    auto r = g.generateColour(pages, o);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? *r : Bytes{};
}

// Complete printer jobs: each has one "PM" remote command and ends with "LD".
int jobsIn(const Bytes& job) {
    // Starts and ends are counted separately, so a job that is opened but not closed is noticed
    // even when others follow it.
    const DecodedJob d = decodeESCP2(job);
    EXPECT_TRUE(d.ended);
    const auto n = std::count(d.remote.begin(), d.remote.end(), "PM 0000");
    EXPECT_EQ(std::count(d.remote.begin(), d.remote.end(), "LD "), n);
    return static_cast<int>(n);
}

} // namespace

TEST(EpsonRasterGenerator, FactoryRowAndConstructors) {
    const auto g = makeGenerator("ESC/P Colour");
    const auto* epson = dynamic_cast<const EpsonRasterGenerator*>(g.get());
    ASSERT_NE(epson, nullptr);
    EXPECT_NE(asColourGenerator(*g), nullptr);
    EXPECT_FALSE(epson->separation());
    EXPECT_EQ(epson->quality(), ColourQuality{});
    // The language name is looked up without regard to case.
    EXPECT_EQ(generatorTypeFor("esc/p colour"), "EpsonRasterGenerator");

    const auto cmyk = ColourProfile::fromFile(colourtest::ghostscriptCMYK);
    const auto rgb = ColourProfile::fromFile(colourtest::colordSRGB);
    ASSERT_TRUE(cmyk && rgb);
    // Only the CMYK profile leads to a separation. An RGB profile, or none, is not an error: the
    // generator is built and its separation stays empty.
    const EpsonRasterGenerator separating(cmyk, ColourProfile::Intent::saturation, borderless());
    ASSERT_TRUE(separating.separation());
    EXPECT_EQ(separating.separation()->intent, ColourProfile::Intent::saturation);
    EXPECT_TRUE(separating.quality().borderless);
    EXPECT_FALSE(EpsonRasterGenerator(rgb, ColourProfile::Intent::perceptual, {}).separation());
    EXPECT_FALSE(EpsonRasterGenerator(std::nullopt, ColourProfile::Intent::perceptual, {}).separation());
}

TEST(EpsonRasterGenerator, Resolutions) {
    EXPECT_EQ(EpsonRasterGenerator::horizontalResolution(options({720})), 720);
    // A missing vertical value becomes 360 and is not copied from the horizontal one, so {720}
    // means 720 by 360.
    EXPECT_EQ(EpsonRasterGenerator::verticalResolution(options({720})), 360);
    EXPECT_EQ(EpsonRasterGenerator::horizontalResolution(options({})), 360);
    EXPECT_EQ(EpsonRasterGenerator::verticalResolution(options({})), 360);
    EXPECT_EQ(EpsonRasterGenerator::verticalResolution(options({720, 180})), 180);
}

TEST(EpsonRasterGenerator, BorderlessBleed) {
    const EpsonRasterGenerator g(borderless());
    // 21 dots are added on each side: 1000 + 42 = 1042 and 500 + 42 = 542.
    const Page bled = g.addBleed(traced(1000, 500), options());
    EXPECT_EQ(bled.width, 1042);
    EXPECT_EQ(bled.height, 542);
    // Edge pixels repeat outwards; the source sits 21 dots in.
    EXPECT_EQ(at(bled, 0, 0), at(traced(1000, 500), 0, 0));
    EXPECT_EQ(at(bled, 21, 21), at(traced(1000, 500), 0, 0));
    // 521 - 21 = 500 and 300 - 21 = 279, so the inside is moved, not scaled.
    EXPECT_EQ(at(bled, 521, 300), at(traced(1000, 500), 500, 279));
    // The source's own last pixel sits at (1020, 520); this outer corner is a repeat of it.
    EXPECT_EQ(at(bled, 1041, 541), at(traced(1000, 500), 999, 499));
    // 104 mm at 360 dpi is 1474 dots. A page of 1470 leaves room for 4 more, 2 a side.
    EXPECT_EQ(g.addBleed(traced(1470, 10), options()).width, 1474);  // g = 2, not 21
    EXPECT_EQ(g.addBleed(traced(1500, 10), options()).width, 1500);  // wider than 104 mm: no side bleed
    EXPECT_EQ(g.addBleed(traced(1500, 10), options()).height, 52);
    // Each axis uses its own resolution, so one bleed has different dot counts across and down.
    const Page fine = g.addBleed(traced(100, 10), options({720}));
    EXPECT_EQ(fine.width, 186);  // 43 a side at 720 dpi
    EXPECT_EQ(fine.height, 52);  // 21 at the vertical 360
    // Without borderless the page stays as it is.
    EXPECT_EQ(EpsonRasterGenerator().addBleed(traced(10, 10), options()), traced(10, 10));
}

TEST(EpsonRasterGenerator, FitToHeadTurnsMirrorsAndCuts) {
    const Page src = traced(20, 5);
    PrinterOptions o = options();
    EXPECT_EQ(EpsonRasterGenerator::fitToHead(src, o), src);
    o.orientation = "Flipped";
    const Page turned = EpsonRasterGenerator::fitToHead(src, o);
    // A half turn: the first pixel comes from the last column of the last row.
    EXPECT_EQ(at(turned, 0, 0), at(src, 19, 4));
    o.mirror = true;
    const Page upsideDown = EpsonRasterGenerator::fitToHead(src, o);
    // The half turn reverses columns and rows, and the mirror reverses the columns back, so only
    // the row order stays changed.
    EXPECT_EQ(at(upsideDown, 0, 0), at(src, 0, 4)); // the last row, not reversed
    o.orientation = "flipped";                        // not the exact text: mirror alone
    EXPECT_EQ(at(EpsonRasterGenerator::fitToHead(src, o), 0, 0), at(src, 19, 0));

    const Page wide = EpsonRasterGenerator::fitToHead(traced(1600, 2), options());
    EXPECT_EQ(wide.width, 1530);
    // The cut takes the right edge and keeps the left. Column 1529 is stored as 249; had the left
    // been cut, 1599 would stand here, stored as 63.
    EXPECT_EQ(at(wide, 1529, 1), at(traced(1600, 2), 1529, 1));
    // 3060 dots at 720 dpi are the same 4.25 inches as 1530 at 360, so the limit is a width, not a
    // number of dots.
    EXPECT_EQ(EpsonRasterGenerator::fitToHead(traced(3100, 1), options({720})).width, 3060);
    EXPECT_EQ(EpsonRasterGenerator::fitToHead(traced(1600, 1), options({})).width, 1530);
}

TEST(EpsonRasterGenerator, ColourAndOneBitPages) {
    const EpsonRasterGenerator g;
    // Transparent parts are drawn over white.
    const auto image = graphics::decodePNG(colourPage(3, 2, 200, 100, 50, 0).png);
    ASSERT_TRUE(image);
    const auto clear = g.preparePage(*image);
    ASSERT_TRUE(clear);
    EXPECT_EQ(at(*clear, 2, 1), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    const auto opaque = g.preparePage(*graphics::decodePNG(colourPage(3, 2, 200, 100, 50).png));
    // Bytes are in the order blue, green, red, so the colour (200, 100, 50) reads backwards here.
    EXPECT_EQ(at(*opaque, 0, 0), (std::array<std::uint8_t, 4>{50, 100, 200, 255}));
    // Drawing in the image's own pixels gives the same page, half covered included.
    for (std::uint8_t alpha : {0, 128, 255}) {
        const auto decoded = graphics::decodePNG(colourPage(5, 3, 200, 100, 50, alpha).png);
        // A separate copy is needed: the moved image may be drawn over, and the order in which the
        // two arguments below are evaluated is not fixed.
        graphics::Image own = *decoded;
        EXPECT_EQ(g.preparePage(std::move(own)), g.preparePage(*decoded)) << int(alpha);
    }

    // A width of 10 is not a whole number of bytes, so dot 9 checks the partly used end of a row.
    PrintImage mono = PrintImage::blank(10, 2);
    mono.setDot(9, 1);
    const Page m = EpsonRasterGenerator::monoPage(mono);
    EXPECT_EQ(at(m, 9, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(at(m, 8, 1), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    // A bitmap too short for the page is a white page, not an error.
    PrintImage shortPage{10, 2, {0xFF}};
    const Page white = EpsonRasterGenerator::monoPage(shortPage);
    // 10 * 2 pixels of four bytes, all 255: even the one byte of dots that is present is not
    // drawn.
    EXPECT_EQ(white.bgra, Bytes(80, 255));
    auto job = g.generate({shortPage}, options());
    ASSERT_TRUE(job);
    const DecodedJob d = decodeESCP2(*job);
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].dots(black), 0);

    // invert is not applied; black dots give black ink only.
    PrintImage full = PrintImage::blank(64, 230);
    std::fill(full.bitmap.begin(), full.bitmap.end(), 0xFF);
    PrinterOptions o = options();
    // If invert were applied, the full page would turn white and the black count below would be 0.
    o.invert = true;
    const DecodedJob k = decodeESCP2(*g.generate({full}, o));
    ASSERT_EQ(k.pages.size(), 1u);
    // 206 of the 230 rows are expected to carry ink, each across the full 64 dots.
    EXPECT_EQ(k.pages[0].dots(black), 64 * 206);
    EXPECT_EQ(k.pages[0].dots(cyan) + k.pages[0].dots(magenta) + k.pages[0].dots(yellow), 0);
}

TEST(EpsonRasterGenerator, CutterGroups) {
    const EpsonRasterGenerator g;
    // a and b differ in colour only, c in width, which separates grouping by size from grouping by
    // content.
    const ColourImage a = colourPage(40, 30, 255, 0, 0), b = colourPage(40, 30, 0, 0, 255),
                      c = colourPage(50, 30, 0, 0, 255);
    // No cutting: A, A, B, A of one size are one job with four printed pages.
    const Bytes one = generated(g, {a, a, b, a}, options());
    EXPECT_EQ(jobsIn(one), 1);
    // Equal neighbours are still printed one by one and not merged into a single page.
    EXPECT_EQ(decodeESCP2(one).pages.size(), 4u);
    // A page of another size starts a new group.
    EXPECT_EQ(jobsIn(generated(g, {a, c, a}, options())), 3);

    PrinterOptions o = options();
    o.operationMode = "Cutter";
    o.cutterMode = "EveryNLabels";
    o.cutterInterval = 2;
    // Five labels in groups of two make jobs of 2, 2 and 1. Each job cuts once at its end, hence
    // three end cuts and no cut set for every label.
    const Bytes pairs = generated(g, {a, a, a, a, a}, o);
    EXPECT_EQ(jobsIn(pairs), 3);
    const DecodedJob d = decodeESCP2(pairs);
    EXPECT_EQ(d.pages.size(), 5u);
    const std::string endOnly = "BC 00010000", everyLabel = "BC 00000100";
    EXPECT_EQ(std::count(d.remote.begin(), d.remote.end(), endOnly), 3);
    EXPECT_EQ(std::count(d.remote.begin(), d.remote.end(), everyLabel), 0);

    // An interval of 0 behaves like 1: one job in which the cutter is set to cut after every
    // label, instead of one job per label.
    for (std::int64_t interval : {0, 1}) {
        o.cutterInterval = interval;
        const Bytes each = generated(g, {a, a, a}, o);
        EXPECT_EQ(jobsIn(each), 1) << interval;
        const DecodedJob e = decodeESCP2(each);
        EXPECT_EQ(std::count(e.remote.begin(), e.remote.end(), everyLabel), 1);
        EXPECT_EQ(std::count(e.remote.begin(), e.remote.end(), "EX 000000002501"), 1);
    }
    // The interval is still 1 from the loop, but this mode pays no attention to it: one job, one
    // cut at the end.
    o.cutterMode = "AfterJob";
    const DecodedJob after = decodeESCP2(generated(g, {a, b}, o));
    EXPECT_EQ(std::count(after.remote.begin(), after.remote.end(), endOnly), 1);

    // Runs of one-bit pages give the same job as their pages one by one.
    const PrintImage p = PrintImage::blank(30, 10);
    EXPECT_EQ(g.generateRuns({{p, 3}}, options()), g.generate({p, p, p}, options()));
    // No pages is a success with no bytes, not an error; the helper checks the success.
    EXPECT_EQ(generated(g, {}, options()), Bytes{});
}

TEST(EpsonRasterGenerator, Failures) {
    const EpsonRasterGenerator g;
    const ColourImage page = colourPage(40, 30, 10, 20, 30);
    // 300 dpi is not supported. The job is refused rather than printed at a nearby resolution.
    auto r = g.generateColour({page}, options({300}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, GeneratorErrorCode::renderFailed);
    EXPECT_EQ(r.error().status, 3);
    EXPECT_FALSE(r.error().message.empty());
    // A label longer than 100,000 rows is refused before it is built.
    auto tall = g.generate({PrintImage::blank(8, 100001)}, options());
    ASSERT_FALSE(tall);
    EXPECT_EQ(tall.error().status, 3);
    // A page without width is told apart from one that is too long by its status, 2 instead of 3.
    auto none = g.generate({PrintImage::blank(0, 10)}, options());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().status, 2);

    // Resolutions from a hand-edited file are refused, not overflowed.
    for (std::int64_t dpi : {INT64_MAX, INT64_MIN, std::int64_t{0}, std::int64_t{-360}}) {
        // Borderless is on because the bleed is worked out from the resolution too, one more place
        // where an extreme value could overflow.
        const EpsonRasterGenerator wide(borderless());
        auto odd = wide.generateColour({page}, options({dpi, dpi}));
        ASSERT_FALSE(odd) << dpi;
        EXPECT_EQ(odd.error().code, GeneratorErrorCode::renderFailed) << dpi;
    }

    ColourImage broken = page;
    // 20 bytes end inside the PNG header, after the width and before the height, so no image size
    // can be read.
    broken.png.resize(20);
    auto bad = g.generateColour({page, broken}, options());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, GeneratorErrorCode::unreadableImage);
    // Pages are numbered from 1 in messages. One bad page fails the whole call, although the page
    // before it is good.
    EXPECT_NE(bad.error().message.find("Page 2"), std::string::npos);

    PrinterOptions far = options();
    // The offset itself fits in 64 bits, yet it must be refused, and as invalidOptions, since the
    // settings are at fault and not the page.
    far.offsetY = INT64_MAX / 1000;
    auto offset = g.generateColour({page}, far);
    ASSERT_FALSE(offset);
    EXPECT_EQ(offset.error().code, GeneratorErrorCode::invalidOptions);
}

TEST(EpsonRasterGenerator, SeparatedPagesCarryTheProfilesInk) {
    const auto cmyk = ColourProfile::fromFile(colourtest::ghostscriptCMYK);
    ASSERT_TRUE(cmyk);
    const EpsonRasterGenerator g(cmyk, ColourProfile::Intent::relative, {});
    const auto image = graphics::decodePNG(colourPage(4, 1, 0, 255, 255).png);
    const auto page = g.preparePage(*image);
    ASSERT_TRUE(page);
    // Separation gives cyan, magenta, yellow, black. The page swaps the first and third, as blue
    // and red are swapped in a colour page, hence the indexes 2, 1, 0, 3 below.
    const auto ink = cmyk->separate(*image, ColourProfile::Intent::relative);
    // Yellow, magenta, cyan, black.
    EXPECT_EQ(at(*page, 0, 0), (std::array<std::uint8_t, 4>{(*ink)[2], (*ink)[1], (*ink)[0], (*ink)[3]}));
    EXPECT_GT(at(*page, 0, 0)[2], std::max(at(*page, 0, 0)[0], at(*page, 0, 0)[1])); // mostly cyan

    // The hidden colour is black, so a separation that ignored alpha would lay down ink here.
    const DecodedJob transparent = decodeESCP2(generated(g, {colourPage(64, 230, 0, 0, 0, 0)}, options()));
    ASSERT_EQ(transparent.pages.size(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(transparent.pages[0].dots(i), 0);
    const DecodedJob cyanPage = decodeESCP2(generated(g, {colourPage(64, 230, 0, 255, 255)}, options()));
    const DecodedPage& c = cyanPage.pages[0];
    // A third of the 64 * 206 printable dots, 4394. The bound is loose because the exact count
    // depends on the profile.
    EXPECT_GT(c.dots(cyan), 64 * 206 / 3);
    EXPECT_GT(c.dots(cyan), std::max({c.dots(magenta), c.dots(yellow), c.dots(black)}));
}

TEST(EpsonRasterGenerator, ConcurrentJobsMatchSequentialOnesAndWaitForTheLock) {
    const EpsonRasterGenerator g(borderless());
    const std::vector<ColourImage> pages = {colourPage(300, 240, 30, 160, 220), colourPage(300, 240, 250, 200, 10)};
    PrinterOptions fine = options({720});
    // Reference jobs made one after the other. The two resolutions give different bytes, so
    // settings leaking from one running job into another would show.
    const Bytes first = generated(g, pages, options()), second = generated(g, pages, fine);

    std::vector<std::future<GeneratorResult>> jobs;
    for (int i = 0; i < 4; ++i)
        jobs.push_back(std::async(std::launch::async, [&, i] { return g.generateColour(pages, i % 2 ? fine : options()); }));
    for (int i = 0; i < 4; ++i) {
        auto r = jobs[static_cast<std::size_t>(i)].get();
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, i % 2 ? second : first);
    }

    // While the lock is held elsewhere no job gets its bytes.
    std::unique_lock hold(EpsonRasterGenerator::encoderLock());
    // The async policy matters: a deferred task would not start, and wait_for would then report
    // deferred instead of timeout.
    auto waiting = std::async(std::launch::async, [&] { return g.generateColour(pages, options()); });
    // A slow machine cannot fail this, as the job cannot finish while the lock is held. It must
    // stay an EXPECT: returning here would destroy `waiting` before `hold`, and that destructor
    // waits for a job that needs the lock.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // Has to come before get, which would otherwise wait for ever.
    hold.unlock();
    EXPECT_EQ(*waiting.get(), first);
}
