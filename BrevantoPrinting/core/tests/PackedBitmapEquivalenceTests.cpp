// The dithering's fast paths (whole bytes of paper or black at once, several
// rows worked side by side, vector thresholds) against the plain dot by dot
// loop over a whole-page error buffer, on pages made to hit their edges:
// every packed byte must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "platform/graphics/Image.h"
#include "platform/text/Unicode.h"

using namespace brevanto;
using namespace brevanto::printing;
using graphics::Image;
using graphics::PixelFormat;
using Region = PackedBitmapProcessor::Region;

namespace {

// The obvious implementation: one float per dot for the whole page, each
// dot's error shared with every neighbour on the page outside a barcode.
PrintImage reference(const Image& grey, const ProcessingOptions& o, const std::vector<Region>& regions) {
    const int W = grey.width, H = grey.height;
    std::vector<std::vector<bool>> mask(static_cast<std::size_t>(H), std::vector<bool>(static_cast<std::size_t>(W)));
    for (const Region& r : regions) {
        // The box grows by 8 dots on each side: x = -3 with width 5.5 gives -11 to 10.5, which
        // ends up as columns 0 to 10.
        const double l = r.x - 8, ri = r.x + r.width + 8, t = r.y - 8, b = r.y + r.height + 8;
        // Has to come before the casts below, as converting NaN or infinity to int is undefined.
        if (!std::isfinite(l) || !std::isfinite(ri) || !std::isfinite(t) || !std::isfinite(b)) continue;
        // Both ends are inclusive. A box past the right edge gets x0 > x1, and the loops then mark
        // nothing.
        const int x0 = std::max(static_cast<int>(std::trunc(l)), 0), x1 = std::min(static_cast<int>(std::trunc(ri)), W - 1);
        const int y0 = std::max(static_cast<int>(std::trunc(t)), 0), y1 = std::min(static_cast<int>(std::trunc(b)), H - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) mask[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = true;
    }
    auto masked = [&](int x, int y) { return mask[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]; };
    // With the strict g < B below, 0 prints nothing in a barcode area and 255 prints all but pure
    // paper.
    int B = static_cast<int>(std::clamp<std::int64_t>(o.barcodeThreshold, 0, 255));
    // One histogram pools the masked pixels of all regions, so every barcode on the page shares
    // the same B.
    if (o.barcodeAutoThreshold) {
        std::array<std::uint64_t, 256> histogram{};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (masked(x, y)) ++histogram[grey.row(y)[x]];
        B = PackedBitmapProcessor::otsuThreshold(histogram);
    }
    // Kept within 1 to 254 so that grey 0 still prints and 255 never does, whatever the option
    // says; 300 becomes 254.
    const int T = static_cast<int>(std::clamp<std::int64_t>(o.threshold, 1, 254));
    const std::string method = text::uppercased(o.ditherType);
    // Null for a method that does not diffuse error; the dot loop uses that to choose its branch.
    const auto* kernel = PackedBitmapProcessor::kernel(method);
    const auto& bayer = PackedBitmapProcessor::bayerMatrix();

    PrintImage out = PrintImage::blank(W, H);
    // Starts as the page's greys and collects error on top, so an entry is a dot's grey plus all
    // that earlier dots passed to it.
    std::vector<std::vector<float>> err(static_cast<std::size_t>(H), std::vector<float>(static_cast<std::size_t>(W)));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) err[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = grey.row(y)[x];
    // Rows from the top, dots from the left: the kernels only point forwards, so a dot's entry is
    // complete when it is read. Another order would give other dots.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint8_t g = grey.row(y)[x];
            bool black;
            // Tested first and decided on the untouched grey, so a barcode dot neither uses error
            // nor passes any on.
            if (masked(x, y)) {
                black = g < B;
            } else if (kernel) {
                const float v = err[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                black = v < 128.0f;
                // The wanted value less the printed one, 0 or 255. Grey 128 prints white and
                // leaves -127; 7/16 of that takes a following 128 down to about 72.4, which prints
                // black.
                const float error = black ? v : v - 255.0f;
                for (const auto& k : kernel->entries) {
                    const int nx = x + k.dx, ny = y + k.dy;
                    // A share that would land off the page or in a barcode is dropped, not spread
                    // over the other neighbours. ny needs no lower check because no entry points
                    // to a row above.
                    if (nx < 0 || nx >= W || ny >= H || masked(nx, ny)) continue;
                    // The weight is divided before it is multiplied, all in float. Since the
                    // comparison is exact, regrouping this could round a value near 128 to the
                    // other side and change a dot.
                    err[static_cast<std::size_t>(ny)][static_cast<std::size_t>(nx)] +=
                        static_cast<float>(k.weight) / static_cast<float>(kernel->divisor) * error;
                }
            } else if (method == "BAYER") {
                // The half step keeps levels off both ends: matrix value 0 gives about 1.99 and 63
                // about 253.01, so grey 0 is black and 255 white in every cell.
                const float level = (static_cast<float>(bayer[static_cast<std::size_t>(y % 8)][static_cast<std::size_t>(x % 8)]) + 0.5f) *
                                    (1.0f / 64.0f) * 255.0f;
                black = static_cast<float>(g) < level;
            } else {
                black = g < T;
            }
            out.setDot(x, y, black);
        }
    return out;
}

using Painter = std::function<std::uint8_t(int x, int y)>;

Image paint(int w, int h, const Painter& f) {
    Image img = Image::make(w, h, PixelFormat::Grey8, 255);
    // Calls f once per pixel in row order. The random painters draw from a shared generator as
    // they go, so this order is part of what makes their pages repeatable.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.row(y)[x] = f(x, y);
    return img;
}

// Text-like marks on paper: strokes whose edges fall anywhere in a pixel,
// so their edge pixels are the greys a rasteriser's antialiasing gives.
Image textPage(int w, int h, unsigned seed, bool antialiased) {
    Image img = Image::make(w, h, PixelFormat::Grey8, 255);
    std::mt19937 rng(seed);
    // Scales the raw 32-bit draw by 2^32 by hand: the standard fixes mt19937's output but not that
    // of its distributions, so the pages stay the same across libraries.
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
    for (double base = 6; base + 12 < h; base += uniform(14, 22)) {
        for (double x = uniform(0, 6); x < w;) {
            const double stroke = uniform(0.8, 3.2), height = uniform(5, 12);
            const double x0 = x, x1 = x + stroke, y0 = base - height, y1 = base;
            // Strokes on the first line can start above the page, as base 6 less a height of up to
            // 12 is negative; hence the clamp. The + 1 takes in a partly covered last row.
            for (int y = std::max(0, static_cast<int>(y0)); y < std::min(h, static_cast<int>(y1) + 1); ++y)
                for (int px = std::max(0, static_cast<int>(x0)); px < std::min(w, static_cast<int>(x1) + 1); ++px) {
                    // The width of the pixel that the stroke covers: a stroke from 2.25 to 4.5
                    // covers 0.75 of pixel 2, all of 3 and half of 4.
                    const double cx = std::max(0.0, std::min(x1, px + 1.0) - std::max(x0, static_cast<double>(px)));
                    const double cy = std::max(0.0, std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y)));
                    double cover = cx * cy;
                    if (!antialiased) cover = cover > 0.5 ? 1 : 0;
                    // Full cover turns paper to 0, and half cover gives 127.5, rounded to 128.
                    const int g = static_cast<int>(std::lround(img.row(y)[px] - 255.0 * cover));
                    img.row(y)[px] = static_cast<std::uint8_t>(std::max(0, g));
                }
            // About one gap in five may be up to 14 dots wide, which leaves whole bytes of paper
            // between strokes.
            x += stroke + uniform(1, rng() % 5 == 0 ? 14 : 4);
        }
    }
    return img;
}

struct PageCase {
    std::string name;
    Image image;
};

std::vector<PageCase> pages() {
    std::vector<PageCase> cases;
    auto add = [&](std::string name, Image img) { cases.push_back({std::move(name), std::move(img)}); };
    // Shared by the random pages below, so adding, removing or moving one of them changes the
    // content of those after it.
    std::mt19937 rng(1234);
    // Widths on each side of one and two bytes, then 813, which is 101 bytes and 5 dots.
    for (int w : {1, 7, 8, 9, 15, 16, 17, 40, 813}) {
        const std::string size = std::to_string(w);
        for (int h : {1, 2, 3, 5, 13}) {
            add("white " + size + "x" + std::to_string(h), Image::make(w, h, PixelFormat::Grey8, 255));
            add("black " + size + "x" + std::to_string(h), Image::make(w, h, PixelFormat::Grey8, 0));
        }
        add("random " + size, paint(w, 29, [&](int, int) { return static_cast<std::uint8_t>(rng() & 0xFF); }));
        add("random near paper and black " + size, paint(w, 23, [&](int, int) {
                const std::uint8_t v[] = {0, 1, 254, 255, 255, 255, 0, 127, 128};
                return v[rng() % 9];
            }));
        // Sparse greys on paper and on black: errors large enough to move
        // later decisions flowing into bytes that were settled before.
        add("sparse greys " + size, paint(w, 31, [&](int, int) {
                // One draw serves three choices: its upper bits pick paper or black, the remainder
                // by 23 picks the rare greys, and the bits from 8 up pick their value.
                const unsigned r = rng();
                const bool paper = (r >> 20) % 3 != 0;
                if (r % 23 != 0) return static_cast<std::uint8_t>(paper ? 255 : 0);
                // Paper gets 128 to 227 and black 1 to 126: each grey alone prints like its field
                // but leaves an error behind.
                return static_cast<std::uint8_t>(paper ? 128 + (r >> 8) % 100 : 1 + (r >> 8) % 126);
            }));
        // The same above a band of mid grey, whose pattern moves with the
        // least error flowing into it: an error lost or added on the paper
        // above shows as different dots.
        for (std::uint8_t band : {std::uint8_t{100}, std::uint8_t{160}, std::uint8_t{230}})
            add("sparse greys over " + std::to_string(band) + " " + size, paint(w, 40, [&](int, int y) {
                    // Returns before drawing, so the band's 16 rows use up no random numbers.
                    if (y >= 24) return band;
                    const unsigned r = rng();
                    if (r % 17 != 0) return static_cast<std::uint8_t>(y % 12 < 9 ? 255 : 0);
                    return static_cast<std::uint8_t>(100 + (r >> 8) % 150);
                }));
        add("text " + size, textPage(w, 61, 7u + static_cast<unsigned>(w), true));
    }
    // Black runs on paper starting and ending on each side of a byte's edge.
    for (int start : {0, 1, 6, 7, 8, 9, 15, 16}) {
        // For example 7+9 blackens dots 7 to 15: the last dot of one byte and the whole of the
        // next.
        for (int length : {1, 7, 8, 9, 16, 17}) {
            add("run " + std::to_string(start) + "+" + std::to_string(length), paint(41, 11, [=](int x, int y) {
                    return static_cast<std::uint8_t>(y % 3 != 2 && x >= start && x < start + length ? 0 : 255);
                }));
        }
    }
    // Almost paper and almost black next to paper and black: a tiny error
    // that has to flow on, in and next to a byte of settled dots.
    for (std::uint8_t odd : {std::uint8_t{254}, std::uint8_t{1}, std::uint8_t{253}, std::uint8_t{2}})
        for (int at : {0, 3, 7, 8, 15, 31}) {
            add("lone " + std::to_string(odd) + " at " + std::to_string(at), paint(33, 19, [=](int x, int y) {
                    // 254 and 253 sit on paper, 1 and 2 on black, so the odd dot differs from its
                    // field by 1 or 2 only.
                    const std::uint8_t field = odd > 128 ? 255 : 0;
                    return x == at && y % 5 == 1 ? odd : field;
                }));
        }
    add("halves", paint(64, 20, [](int x, int) { return static_cast<std::uint8_t>(x < 32 ? 0 : 255); }));
    // Blocks 3 dots wide never line up with 8-dot bytes for long, so their edges fall at changing
    // places within a byte.
    add("stripes", paint(50, 30, [](int x, int y) { return static_cast<std::uint8_t>((x / 3 + y / 4) % 2 ? 255 : 0); }));
    add("ramp", paint(256, 9, [](int x, int) { return static_cast<std::uint8_t>(x); }));
    // 128 and 127 lie on either side of the diffusion's v < 128 decision.
    add("uniform 128", Image::make(37, 17, PixelFormat::Grey8, 128));
    add("uniform 127", Image::make(37, 17, PixelFormat::Grey8, 127));
    add("gradient block", paint(203, 90, [](int x, int y) {
            return static_cast<std::uint8_t>(x > 20 && x < 180 && y > 10 && y < 70
                                                 ? 127.5 + 127.5 * std::sin(x * 0.07) * std::cos(y * 0.11)
                                                 : 255);
        }));
    add("hard text", textPage(203, 120, 99u, false));
    // A form: text, then shaded boxes under it, so that whatever the text
    // leaves in the error shows in the shading.
    Image form = textPage(813, 150, 31u, true);
    for (int y = 0; y < form.height; ++y)
        for (int x = 0; x < form.width; ++x) {
            // Boxes fill the last 20 rows of each 50. At x = 150, y = 35 the box is 1 and the grey
            // 128; at x = 250, y = 80 it is 3 and the text stays.
            const int box = (x / 100 + y / 50) % 4;
            if (y % 50 >= 30 && box != 3) form.row(y)[x] = static_cast<std::uint8_t>(box == 0 ? 64 : box == 1 ? 128 : 200);
        }
    add("form", std::move(form));
    add("text 300 dpi", textPage(1200, 40, 5u, true));
    return cases;
}

// Boxes are made from the page's size, so that one case meets the same edges on a page 1 dot wide
// and on one of 1200.
struct RegionCase {
    const char* name;
    std::function<std::vector<Region>(int w, int h)> make;
};

// Fractional positions exercise the truncation: on a 40 by 13 page "thin middle" masks columns 3
// to 20 and rows 0 to 6.
const RegionCase regionCases[] = {
    {"none", [](int, int) { return std::vector<Region>{}; }},
    {"left edge", [](int, int h) { return std::vector<Region>{{-3, h / 3.0, 5.5, 4}}; }},
    {"right edge", [](int w, int h) { return std::vector<Region>{{w - 4.5, h / 2.0 - 2, 10, 3}}; }},
    {"overlapping rows",
     [](int w, int h) { return std::vector<Region>{{w * 0.1, 0, w * 0.2, h * 0.5}, {w * 0.5, h * 0.3, w * 0.3, h * 0.5}}; }},
    {"whole page", [](int w, int h) { return std::vector<Region>{{0, 0, static_cast<double>(w), static_cast<double>(h)}}; }},
    {"thin middle", [](int w, int h) { return std::vector<Region>{{w / 2.0 - 8.3, h / 2.0 - 8.6, 1, 0.5}}; }},
    {"top and bottom",
     [](int w, int h) { return std::vector<Region>{{w / 3.0, -20, 4, 5}, {w / 4.0, h - 2.0, 12, 30}}; }},
};

// Fields are in the order ProcessingOptions takes them. With autoB set, barcode has no effect, as
// the histogram's split replaces it.
struct OptionCase {
    const char* method;
    std::int64_t threshold;
    bool autoB;
    std::int64_t barcode;
};

// threshold matters only to the plain method, which the empty name also falls back to; 1 and 254
// are the ends of its clamp and 300 lies beyond.
const OptionCase optionCases[] = {
    {"FloydSteinberg", 128, true, 128}, {"Atkinson", 128, true, 128}, {"JarvisJudiceNinke", 128, false, 90},
    {"floydsteinberg", 128, false, 0},  {"Bayer", 128, true, 128},   {"Bayer", 128, false, 255},
    {"Threshold", 128, true, 128},      {"Threshold", 1, false, 200}, {"Threshold", 254, true, 128},
    {"Threshold", 77, false, 1},        {"", 300, true, 128},
};

} // namespace

TEST(PackedBitmapEquivalence, EveryMethodMatchesThePlainLoop) {
    const PackedBitmapProcessor proc;
    int compared = 0;
    for (const PageCase& page : pages()) {
        for (const RegionCase& regions : regionCases) {
            const auto boxes = regions.make(page.image.width, page.image.height);
            for (const OptionCase& oc : optionCases) {
                const ProcessingOptions o{oc.method, oc.threshold, oc.autoB, oc.barcode};
                auto fast = proc.process(page.image, o, boxes);
                // Stops the test before the result is dereferenced below.
                ASSERT_TRUE(fast.has_value());
                const PrintImage expected = reference(page.image, o, boxes);
                // Compares whole bytes, so the unused bits after a row's last dot must match as
                // well. The first mismatch ends the test, and the message names the case.
                ASSERT_EQ(fast->bitmap, expected.bitmap)
                    << page.name << ", barcodes " << regions.name << ", " << oc.method << " T " << oc.threshold;
                ++compared;
            }
        }
    }
    // Guards against passing with next to nothing compared: each page gives 7 × 11 = 77
    // comparisons, so at least 13 pages must have run.
    EXPECT_GT(compared, 1000);
}
