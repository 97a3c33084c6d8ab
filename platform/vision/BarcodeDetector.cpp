#include "platform/vision/BarcodeDetector.h"

// zxing 1.4 returns text() as UTF-8 only with this set.
#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brevanto::vision {

namespace {

struct PixelBox {
    int x0, y0, x1, y1; // inclusive
};

// One line across the bars (a row for upright bars, a column for bars lying
// on their side), binarised at `threshold`, from `from` to `to` inclusive.
std::vector<bool> scanLine(const graphics::Image& grey, bool rows, int line, int from, int to, int threshold) {
    std::vector<bool> out;
    out.reserve(static_cast<std::size_t>(to - from + 1));
    for (int i = from; i <= to; ++i) {
        std::uint8_t g = rows ? grey.row(line)[i] : grey.row(i)[line];
        out.push_back(g < threshold);
    }
    return out;
}

// zxing reports a 1-D symbol as the scan line(s) that decoded it. Extends the
// box across the bars: neighbouring lines belong to the symbol while their
// dark/light pattern still matches the decoded line; the human-readable text
// and the quiet zone around the symbol do not match and end the walk.
PixelBox extendOverBars(const graphics::Image& grey, PixelBox box, bool barsUpright) {
    const int from = barsUpright ? box.x0 : box.y0;
    const int to = barsUpright ? box.x1 : box.y1;
    const int lo = barsUpright ? box.y0 : box.x0;
    const int hi = barsUpright ? box.y1 : box.x1;
    const int limit = barsUpright ? grey.height - 1 : grey.width - 1;
    if (to - from < 8) return box;
    const int mid = (lo + hi) / 2;

    int minG = 255, maxG = 0;
    for (int i = from; i <= to; ++i) {
        int g = barsUpright ? grey.row(mid)[i] : grey.row(i)[mid];
        minG = std::min(minG, g);
        maxG = std::max(maxG, g);
    }
    if (maxG - minG < 32) return box;
    const int threshold = (minG + maxG + 1) / 2;
    const std::vector<bool> reference = scanLine(grey, barsUpright, mid, from, to, threshold);
    std::size_t referenceDark = 0;
    for (bool d : reference) referenceDark += d;

    // A line belongs to the symbol while its dark pixels lie on the decoded
    // line's bars: full-height bars match whole, EAN/UPC guard bars that
    // reach further down match in part. The quiet zone (nothing dark) and
    // the human-readable text (dark between the bars) end the walk.
    auto matches = [&](int line) {
        std::vector<bool> l = scanLine(grey, barsUpright, line, from, to, threshold);
        std::size_t dark = 0, stray = 0;
        for (std::size_t i = 0; i < l.size(); ++i) {
            dark += l[i];
            stray += l[i] && !reference[i];
        }
        if (dark < std::max<std::size_t>(4, referenceDark / 20)) return false;
        return stray <= std::max<std::size_t>(3, dark / 6);
    };
    int first = lo, last = hi;
    while (first > 0 && matches(first - 1)) --first;
    while (last < limit && matches(last + 1)) ++last;
    if (barsUpright) { box.y0 = first; box.y1 = last; } else { box.x0 = first; box.x1 = last; }
    return box;
}

} // namespace

std::vector<DetectedBarcode> detectBarcodes(const graphics::Image& image) {
    std::vector<DetectedBarcode> found;
    if (image.empty() || image.pixels.size() < image.bytesPerRow * static_cast<std::size_t>(image.height)) return found;
    const graphics::Image grey = graphics::toGrey(image);

    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Any);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    ZXing::ImageView view(grey.pixels.data(), grey.width, grey.height, ZXing::ImageFormat::Lum,
                          static_cast<int>(grey.bytesPerRow));
    ZXing::Results results;
    try {
        results = ZXing::ReadBarcodes(view, hints);
    } catch (...) {
        // A detector failure means no barcodes; the page still prints.
        return found;
    }

    const double W = grey.width, H = grey.height;
    for (const ZXing::Result& r : results) {
        if (!r.isValid()) continue;
        const auto& pos = r.position();
        PixelBox box{grey.width, grey.height, -1, -1};
        for (const auto& p : pos) {
            box.x0 = std::min(box.x0, p.x);
            box.y0 = std::min(box.y0, p.y);
            box.x1 = std::max(box.x1, p.x);
            box.y1 = std::max(box.y1, p.y);
        }
        box.x0 = std::clamp(box.x0, 0, grey.width - 1);
        box.x1 = std::clamp(box.x1, 0, grey.width - 1);
        box.y0 = std::clamp(box.y0, 0, grey.height - 1);
        box.y1 = std::clamp(box.y1, 0, grey.height - 1);
        if (box.x1 < box.x0 || box.y1 < box.y0) continue;

        const bool linear = ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes).testFlag(r.format());
        if (linear) {
            // The scan line runs across the bars; the bars stand at right
            // angles to it.
            const auto dx = pos.topRight().x - pos.topLeft().x;
            const auto dy = pos.topRight().y - pos.topLeft().y;
            box = extendOverBars(grey, box, std::abs(dx) >= std::abs(dy));
        }

        DetectedBarcode b;
        b.format = ZXing::ToString(r.format());
        b.text = r.text();
        b.linear = linear;
        // Pixel edges: a box from column x0 to x1 inclusive spans x0 … x1 + 1.
        b.boundingBox.minX = box.x0 / W;
        b.boundingBox.width = (box.x1 + 1 - box.x0) / W;
        b.boundingBox.minY = 1.0 - (box.y1 + 1) / H;
        b.boundingBox.height = (box.y1 + 1 - box.y0) / H;
        found.push_back(std::move(b));
    }
    return found;
}

} // namespace brevanto::vision
