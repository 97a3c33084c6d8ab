/*
 * Draws a test label for one printer and returns it as a dithered one-bit page, a PDF or encoded
 * printer commands. testLabelSpec turns millimetres into dots; both render functions check those
 * dots with the same rule and pass them to one drawing routine, so the bitmap and the PDF share
 * their geometry. Only the bitmap path goes on through packTestLabel, whose page encodeTestLabel
 * and makePreviewImage accept. Drawing coordinates grow upward from the bottom edge, while bitmap
 * rows count down from the top.
 */
#include "BrevantoPrintUtility/printerpage/testlabel/TestLabel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "BrevantoPrinting/factory/GeneratorFactory.h"
#include "platform/graphics/DrawingContext.h"

namespace brevanto::utility {

using graphics::DrawingContext;
using graphics::Font;
using graphics::Point;
using graphics::Rect;
using graphics::Segment;

namespace {

// Rounded half away from zero and at least 8; a size too large for any
// bitmap saturates rather than overflowing, and is refused when drawn.
std::int64_t dots(double millimetres, double dpi) {
    const double v = std::round(millimetres / 25.4 * dpi);
    // Written as a negated comparison so that NaN also ends up here. The limit lies below the
    // largest 64-bit integer, which keeps the cast on the next line defined.
    if (!(v < 9.0e18)) return std::numeric_limits<std::int64_t>::max();
    return std::max<std::int64_t>(static_cast<std::int64_t>(v), 8);
}

std::string decimal(std::int64_t value) {
    // The longest 64-bit value takes 20 characters, so the conversion always fits. It writes no
    // terminating zero, hence the string is built from the end pointer.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

constexpr std::string_view face = "Helvetica";

// 16 × 256 answers: black or not for a sample at each position of the
// dither matrix, position (y mod 4) × 4 + (x mod 4).
const std::array<std::array<bool, 256>, 16>& blackTable() {
    static const auto table = [] {
        std::array<std::array<bool, 256>, 16> t{};
        const auto& m = testLabelDitherMatrix();
        // Integer division sets the threshold: sample 128 gives 127 / 16 = 7, so cells 0 to 6 are
        // black. The quotient never exceeds 15, so without the test for v < 8 the cell numbered 15
        // would stay white even for sample 0.
        for (int cell = 0; cell < 16; ++cell)
            for (int v = 0; v < 256; ++v)
                t[cell][v] = v < 8 || (v <= 247 && m[cell / 4][cell % 4] < (255 - v) / 16);
        return t;
    }();
    return table;
}

} // namespace

// Holds each number from 0 to 15 once, so a threshold of n blackens exactly n of the 16 cells.
// Indexed by row, then column.
const std::array<std::array<std::uint8_t, 4>, 4>& testLabelDitherMatrix() {
    static const std::array<std::array<std::uint8_t, 4>, 4> matrix = {{
        {0, 8, 2, 10},
        {12, 4, 14, 6},
        {3, 11, 1, 9},
        {15, 7, 13, 5},
    }};
    return matrix;
}

TestLabelSpec testLabelSpec(const model::PrinterConfig& config, std::optional<TestLabelSize> size) {
    TestLabelSpec spec;
    spec.dpiX = static_cast<double>(config.dpiX());
    spec.dpiY = static_cast<double>(config.dpiY());
    const double widthMM = size ? static_cast<double>(size->width) / 100.0 : 50.8;
    const double heightMM = size ? static_cast<double>(size->height) / 100.0 : 25.4;
    spec.width = dots(widthMM, spec.dpiX);
    spec.height = dots(heightMM, spec.dpiY);
    // The caption gives the horizontal resolution alone: a 300 × 600 printer reads "300 dpi".
    spec.caption = config.name + " · " + config.language + " · " + decimal(config.dpiX()) + " dpi";
    return spec;
}

printing::PrintImage packTestLabel(const graphics::Image& grey) {
    printing::PrintImage page = printing::PrintImage::blank(grey.width, grey.height);
    const auto& table = blackTable();
    const std::size_t rowBytes = static_cast<std::size_t>(page.bytesPerRow());
    for (int y = 0; y < grey.height; ++y) {
        const std::uint8_t* samples = grey.row(y);
        // The four tables of this row's matrix line lie side by side, so x & 3 is enough to choose
        // among them: row 6 uses tables 8 to 11.
        const auto* phase = &table[static_cast<std::size_t>(y % 4) * 4];
        std::uint8_t* out = page.bitmap.data() + static_cast<std::size_t>(y) * rowBytes;
        int x = 0;
        for (std::size_t b = 0; b < rowBytes; ++b) {
            std::uint8_t byte = 0;
            // The leftmost dot goes into the highest bit. The last byte stops at the width and
            // keeps its unused low bits 0: at 9 dots, the second byte holds one dot in bit 7.
            const int end = std::min(x + 8, grey.width);
            for (int bit = 7; x < end; ++x, --bit)
                if (phase[x & 3][samples[x]]) byte |= static_cast<std::uint8_t>(1u << bit);
            out[b] = byte;
        }
    }
    return page;
}

namespace {

// Must pass before anything is drawn: the drawing divides by both resolutions, and the bitmap path
// narrows the sides to int. A size saturated by dots is turned away here.
bool drawable(std::int64_t W, std::int64_t H, double rx, double ry) {
    if (W < 8 || H < 8) return false;
    if (!std::isfinite(rx) || !std::isfinite(ry) || rx <= 0 || ry <= 0) return false;
    return W <= DrawingContext::maxBitmapSide && H <= DrawingContext::maxBitmapSide;
}

// The label in dots, whatever the surface: one unit is one dot.
void drawTestLabel(DrawingContext& g, std::int64_t W, std::int64_t H, std::string_view caption, double rx,
                   double ry) {
    // Separate scales for the two axes keep millimetres true when the resolutions differ: at 300 ×
    // 600 dpi, 10 mm is 118.1 dots across but 236.2 down.
    const auto X = [rx](double mm) { return mm / 25.4 * rx; };
    const auto Y = [ry](double mm) { return mm / 25.4 * ry; };
    const double w = static_cast<double>(W);
    const double h = static_cast<double>(H);
    const double wmm = w / rx * 25.4;
    const double hmm = h / ry * 25.4;
    const double lw = std::max(X(0.3), 2.0);
    const double tw = std::max(X(0.12), 1.0);
    // Each text centred on x with its baseline at y.
    const auto centredText = [&g](std::string_view text, const Font& font, double x, double y) {
        g.drawTextLine(text, font, x - g.textWidth(text, font) / 2, y);
    };

    g.setFillGrey(1);
    g.fillRect({0, 0, w, h});
    g.setFillGrey(0);
    g.setStrokeGrey(0);
    g.setLineWidth(lw);
    // Inset by half the line width, so the stroke stays inside the label and its inner edge lies
    // lw from the side, where the ruler ticks begin.
    g.strokeRect({lw / 2, lw / 2, w - lw, h - lw});

    // Rulers: long ticks every centimetre, middle ones every half.
    const auto tick = [](std::int64_t i, double longTick, double middle, double shortTick) {
        return i % 10 == 0 ? longTick : i % 5 == 0 ? middle : shortTick;
    };
    std::vector<Segment> ruler;
    // The end is exclusive: 50.8 mm gives ticks 0 to 50, exactly 50 mm would stop at 49.
    for (std::int64_t i = 0; static_cast<double>(i) < wmm; ++i) {
        const double x = X(static_cast<double>(i));
        ruler.push_back({{x, h - lw}, {x, h - lw - tick(i, Y(3.5), Y(2.5), Y(1.2))}});
    }
    for (std::int64_t i = 0; static_cast<double>(i) < hmm; ++i) {
        const double y = h - Y(static_cast<double>(i));
        ruler.push_back({{lw, y}, {lw + tick(i, X(3.5), X(2.5), X(1.2)), y}});
    }
    g.setLineWidth(tw);
    g.strokeSegments(ruler);

    if (hmm >= 20 && wmm - 4 > 10) {
        const Font numbers{std::string(face), Y(2.2)};
        // The baseline lies 2.6 mm below the end of the longest tick, which leaves room for digits
        // set at 2.2 mm.
        const double baseline = h - (lw + Y(3.5) + Y(2.6));
        for (std::int64_t n = 1; static_cast<double>(10 * n) < wmm - 4; ++n)
            centredText(decimal(n), numbers, X(10.0 * static_cast<double>(n)), baseline);
    }

    centredText(caption, Font{std::string(face), Y(2.3)}, w / 2, lw + Y(1.2));

    const bool swatches = wmm >= 40 && hmm >= 32;
    const double sw = X(7);
    const double sh = Y(4.5);
    if (swatches) {
        const double x0 = (w - 5 * sw) / 2;
        const double y0 = lw + Y(4);
        const double greys[5] = {0.9, 0.75, 0.5, 0.25, 1 - 0.9};
        for (int k = 0; k < 5; ++k) {
            g.setFillGrey(greys[k]);
            g.fillRect({x0 + k * sw, y0, sw, sh});
        }
        // Back to black, so that nothing drawn later takes the last swatch's grey.
        g.setFillGrey(0);
        g.setLineWidth(tw);
        g.strokeRect({x0, y0, 5 * sw, sh});
    }

    const double bottom = swatches ? Y(4) + sh + Y(1) : Y(4);
    const double top = hmm >= 20 ? lw + Y(7.5) : lw + Y(4);
    // What is left between the rulers and numbers above and the caption or swatches below. For 406
    // × 203 dots at 203 dpi: 203 − 2.4 − 32.0 − 62.3 = 106.3 dots, and 0.9 of that makes a circle
    // of 95.7.
    const double freeHeight = (h - lw - bottom) - top;
    const double freeWidth = w - 2 * (X(4) + lw);
    const double diameter = 0.9 * std::min(freeWidth, freeHeight);
    // On a small label the free space can be negative; the diameter then fails this test and the
    // whole target is left out.
    if (diameter > X(6)) {
        const double cx = w / 2;
        // top is measured from the upper edge, so the centre is flipped into upward coordinates.
        const double cy = h - (top + freeHeight / 2);
        g.setLineWidth(std::max(X(0.4), 2.0));
        g.strokeEllipse({cx - diameter / 2, cy - diameter / 2, diameter, diameter});
        g.setLineWidth(std::max(X(0.15), 1.0));
        const double arm = std::min(X(6), diameter / 2);
        const Segment cross[2] = {{{cx - arm, cy}, {cx + arm, cy}}, {{cx, cy - arm}, {cx, cy + arm}}};
        g.strokeSegments(cross);
        if (diameter > X(24))
            centredText("TEST LABEL", Font{std::string(face), Y(3.2), true}, w / 2, cy + arm + Y(1.5));
    }

}

} // namespace

std::optional<printing::PrintImage> renderTestLabel(std::int64_t W, std::int64_t H, std::string_view caption,
                                                    double rx, double ry) {
    if (!drawable(W, H, rx, ry)) return std::nullopt;
    auto surface = DrawingContext::makeGreyBitmap(static_cast<int>(W), static_cast<int>(H));
    if (!surface) return std::nullopt;
    drawTestLabel(*surface, W, H, caption, rx, ry);
    auto grey = surface->takeGreyImage();
    if (!grey) return std::nullopt;
    return packTestLabel(*grey);
}

std::optional<std::string> renderTestLabelPDF(std::int64_t W, std::int64_t H, std::string_view caption, double rx,
                                              double ry) {
    if (!drawable(W, H, rx, ry)) return std::nullopt;
    // A point is 1/72 inch: 406 dots at 203 dpi make a page 144 points wide. Scaling by the same
    // factors before drawing lets the routine keep working in dots.
    const double pointsPerDotX = 72.0 / rx;
    const double pointsPerDotY = 72.0 / ry;
    auto surface = DrawingContext::makePDF(static_cast<double>(W) * pointsPerDotX, static_cast<double>(H) * pointsPerDotY);
    if (!surface) return std::nullopt;
    surface->beginPage();
    surface->scale(pointsPerDotX, pointsPerDotY);
    drawTestLabel(*surface, W, H, caption, rx, ry);
    surface->endPage();
    return surface->finishPDF();
}

printing::GeneratorResult encodeTestLabel(const model::PrinterConfig& config, const printing::PrintImage& page) {
    return printing::makeGenerator(config.language)->generate({page}, config.makeJobSettings());
}

QImage makePreviewImage(const printing::PrintImage& page) {
    // Checked before any dot is read: the sides must fit QImage's int, and the bitmap must cover
    // every row the loop visits.
    if (page.width < 1 || page.height < 1 || page.width > std::numeric_limits<int>::max() ||
        page.height > std::numeric_limits<int>::max() || page.bitmap.size() < page.expectedBitmapSize())
        return {};
    QImage image(static_cast<int>(page.width), static_cast<int>(page.height), QImage::Format_Grayscale8);
    if (image.isNull()) return {};
    const std::size_t rowBytes = static_cast<std::size_t>(page.bytesPerRow());
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* bits = page.bitmap.data() + static_cast<std::size_t>(y) * rowBytes;
        // Fetched per row because QImage may pad its lines, so the output cannot be treated as one
        // continuous run of width × height bytes.
        uchar* out = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            out[x] = (bits[x >> 3] & (0x80u >> (x & 7))) ? 0 : 255;
    }
    return image;
}

} // namespace brevanto::utility
