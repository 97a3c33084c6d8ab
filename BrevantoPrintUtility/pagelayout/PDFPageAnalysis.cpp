/*
 * Finds where a label of a given size lies on the first page of a PDF, whether it is turned and at
 * what scale. The page is rendered once, reduced to grey and then to a coarse grid of ink cells,
 * whose connected groups become boxes in millimetres. findLabel() compares these boxes with the
 * label, exact size before scaled size and plain groups before bridged ones, and turns the winner
 * and its look-alikes into origins. When rendering or matching fails, the page size is still
 * returned and the parts that could not be made stay empty.
 */
#include "BrevantoPrintUtility/pagelayout/PDFPageAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/pdf/Canvas.h"

namespace brevanto::utility {

namespace {

constexpr std::uint8_t inkLimit = 234; // darker than 235 is ink
constexpr int cellPixels = 10;

// Eight percent of the side, but at least 3 mm: a side of 25 allows 3, a side of 100 allows 8.
double tolerance(double side) { return std::max(3.0, 0.08 * side); }

// Clamping a position onto the page with `room` left beside the label.
double clampOnto(double p, double room) {
    // On a page 210 wide a label of 100 leaves room for 110, so a position of 120 becomes 110. A
    // label larger than the page has negative room and starts at 0.
    if (p <= 0) return 0;
    if (room <= 0) return 0;
    return std::min(p, room);
}

} // namespace

// For example, 12.3 doubles to 24.6, rounds to 25 and gives 12.5.
double roundToHalf(double v) { return std::round(2 * v) / 2; }

// Gives nullopt for sides that round to zero, are negative or are not a number, and for a bitmap
// whose area reaches pixelLimit.
std::optional<std::pair<int, int>> PDFPageAnalysis::pixelSize(double pageWidthMM, double pageHeightMM) {
    const double w = std::round(pixelsPerMM * pageWidthMM);
    const double h = std::round(pixelsPerMM * pageHeightMM);
    // Anything past the limit on one side is past it in all: no need to go
    // near the ends of int64 to refuse it.
    if (!(w > 0) || !(h > 0) || w >= static_cast<double>(pixelLimit) || h >= static_cast<double>(pixelLimit))
        return std::nullopt;
    const auto wi = static_cast<std::int64_t>(w), hi = static_cast<std::int64_t>(h);
    // The area is computed in 64 bits, since the product of two sides can exceed an int even when
    // each side fits.
    if (wi * hi >= pixelLimit) return std::nullopt;
    return std::pair<int, int>{static_cast<int>(wi), static_cast<int>(hi)};
}

std::optional<PDFPageAnalysis> PDFPageAnalysis::analyse(const std::filesystem::path& file, double labelWidthMM,
                                                        double labelHeightMM) {
    auto document = pdf::Document::openFile(file);
    if (!document || document->pageCount() < 1) return std::nullopt;
    auto size = document->pageSize(0); // the crop box as shown, /Rotate applied
    if (!size) return std::nullopt;
    PDFPageAnalysis result;
    // PDF points are 1/72 inch: 595 by 842 points come to about 209.9 by 297.0 mm.
    result.pageWidth = size->width * 25.4 / 72;
    result.pageHeight = size->height * 25.4 / 72;
    // Written as negated comparisons so that a size that is not a number is refused too.
    if (!(result.pageWidth > 1) || !(result.pageHeight > 1)) return std::nullopt;

    auto pixels = pixelSize(result.pageWidth, result.pageHeight);
    // From here on a failure costs only the preview and the label; the caller still gets the page
    // size.
    if (!pixels) return result;
    auto rendered = renderPage(*document, pixels->first, pixels->second);
    if (!rendered) return result;
    result.label = findLabel(rendered->grey.pixels, pixels->first, pixels->second, labelWidthMM, labelHeightMM,
                             result.pageWidth, result.pageHeight);
    result.preview = std::move(rendered->preview);
    return result;
}

std::optional<PDFPageAnalysis::Rendered> PDFPageAnalysis::renderPage(const pdf::Document& document, int width,
                                                                     int height) {
    auto size = document.pageSize(0);
    if (!size || !(size->width > 0) || !(size->height > 0)) return std::nullopt;
    Rendered out;
    {
        auto canvas = pdf::Canvas::make(width, height, graphics::PixelFormat::BGRA8Premultiplied);
        if (!canvas) return std::nullopt;
        // Each side was rounded to whole pixels on its own, so the two factors can differ
        // slightly; separate scaling makes the page fill the bitmap exactly.
        canvas->scale(width / size->width, height / size->height);
        if (!canvas->drawPage(document, 0)) return std::nullopt;
        if (!canvas->copyTo(out.preview)) return std::nullopt;
    } // the drawing bitmap goes before the grey one is made
    // The ink search steps through this image by its width alone, so its rows must follow each
    // other without padding.
    out.grey = graphics::Image::make(width, height, graphics::PixelFormat::Grey8, 255);
    graphics::toGreyInto(out.preview.pixels.data(), out.preview.bytesPerRow, width, height, out.grey);
    return out;
}

PDFPageAnalysis::InkGrid PDFPageAnalysis::InkGrid::of(std::span<const std::uint8_t> grey, int width, int height) {
    InkGrid grid;
    // Rounded up so that a partial cell at the edge counts: 1001 pixels give 101 columns, the last
    // one a single pixel wide.
    grid.columns = (width + cellPixels - 1) / cellPixels;
    grid.rows = (height + cellPixels - 1) / cellPixels;
    grid.cells.assign(static_cast<std::size_t>(grid.columns) * grid.rows, 0);
    // One dark pixel is enough to mark its whole cell, so thin lines survive the reduction.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = grey.data() + static_cast<std::size_t>(y) * width;
        std::uint8_t* cells = grid.cells.data() + static_cast<std::size_t>(y / cellPixels) * grid.columns;
        for (int x = 0; x < width; ++x)
            if (row[x] <= inkLimit) cells[x / cellPixels] = 1;
    }
    return grid;
}

// Collects connected groups of cells, diagonals included, and returns the bounds of each in
// millimetres. Bridging also joins groups separated by at most two empty cells.
std::vector<InkBox> PDFPageAnalysis::inkComponents(bool bridged, const InkGrid& ink, std::span<const std::uint8_t> grey,
                                                   int width, int height) {
    const int cols = ink.columns, rows = ink.rows;
    std::vector<std::uint8_t> connect = ink.cells;
    if (bridged) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // Neighbours are looked up in the original ink, not in the grown copy, so the
                // growth stops after one cell. With ink in columns 0 and 3, columns 1 and 2 are
                // filled and the two join; with ink in 0 and 4, column 2 stays empty.
                if (ink.at(c, r)) continue;
                bool near = false;
                for (int dr = -1; dr <= 1 && !near; ++dr)
                    for (int dc = -1; dc <= 1 && !near; ++dc) {
                        const int nc = c + dc, nr = r + dr;
                        if (nc >= 0 && nr >= 0 && nc < cols && nr < rows && ink.at(nc, nr)) near = true;
                    }
                if (near) connect[static_cast<std::size_t>(r) * cols + c] = 1;
            }
    }
    std::vector<InkBox> boxes;
    std::vector<std::uint8_t> visited(connect.size(), 0);
    std::vector<int> stack;
    for (int start = 0; start < static_cast<int>(connect.size()); ++start) {
        if (!connect[start] || visited[start]) continue;
        int minC = std::numeric_limits<int>::max(), maxC = -1, minR = std::numeric_limits<int>::max(), maxR = -1;
        visited[start] = 1;
        // The fill keeps its own stack instead of recursing, so a large inked area cannot exhaust
        // the call stack. Cells are marked as visited when pushed, which keeps each one from being
        // queued twice.
        stack.assign(1, start);
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            const int c = cell % cols, r = cell / cols;
            // Bridging cells connect groups but do not widen the bounds, so the box still
            // describes ink alone.
            if (ink.cells[cell]) {
                minC = std::min(minC, c), maxC = std::max(maxC, c);
                minR = std::min(minR, r), maxR = std::max(maxR, r);
            }
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int nc = c + dc, nr = r + dr;
                    if (nc < 0 || nr < 0 || nc >= cols || nr >= rows) continue;
                    const int n = nr * cols + nc;
                    if (connect[n] && !visited[n]) {
                        visited[n] = 1;
                        stack.push_back(n);
                    }
                }
        }
        if (maxC < 0) continue; // only bridging cells
        // Turns cell bounds into pixel bounds with an exclusive end, cut at the page edge: columns
        // 3 to 5 cover pixels 30 up to 60.
        const int x0 = cellPixels * minC, x1 = std::min(cellPixels * (maxC + 1), width);
        const int y0 = cellPixels * minR, y1 = std::min(cellPixels * (maxR + 1), height);
        // Cell bounds can be up to 9 pixels too wide on a side, so the rectangle is scanned again
        // for its outermost dark pixels.
        int minX = std::numeric_limits<int>::max(), maxX = -1, minY = std::numeric_limits<int>::max(), maxY = -1;
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* row = grey.data() + static_cast<std::size_t>(y) * width;
            for (int x = x0; x < x1; ++x)
                if (row[x] <= inkLimit) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        }
        if (maxX < 0) minX = x0, maxX = x1 - 1, minY = y0, maxY = y1 - 1;
        // Both ends are inclusive, hence the added one: pixels 30 to 59 are 30 wide.
        boxes.push_back({minX / pixelsPerMM, minY / pixelsPerMM, (maxX - minX + 1) / pixelsPerMM,
                         (maxY - minY + 1) / pixelsPerMM});
    }
    return boxes;
}

// Picks the box whose sides deviate least from the label, upright or turned. For a label of 100 by
// 50, a box of 98 by 51 scores 0.02 + 0.02 = 0.04.
std::optional<std::pair<InkBox, bool>> PDFPageAnalysis::matchExactSize(std::span<const InkBox> boxes, double lw,
                                                                       double lh) {
    const double tolW = tolerance(lw), tolH = tolerance(lh);
    std::optional<std::pair<InkBox, bool>> best;
    double bestScore = 0;
    auto consider = [&](const InkBox& b, bool turned, double score) {
        // A later candidate has to be clearly better, so near ties keep the earlier box, and a
        // square label stays unturned.
        if (!best || score < bestScore - 0.0001) best = {b, turned}, bestScore = score;
    };
    for (const InkBox& b : boxes) {
        if (std::abs(b.w - lw) <= tolW && std::abs(b.h - lh) <= tolH)
            consider(b, false, std::abs(b.w - lw) / lw + std::abs(b.h - lh) / lh);
        if (std::abs(b.w - lh) <= tolH && std::abs(b.h - lw) <= tolW)
            consider(b, true, std::abs(b.w - lh) / lh + std::abs(b.h - lw) / lw);
    }
    return best;
}

// Looks for a box with the label's proportions at another size. The scale is label over box in
// percent, so a label of 100 by 50 drawn as 50 by 25 gives 200.
std::optional<PDFPageAnalysis::ScaledMatch> PDFPageAnalysis::matchScaledSize(std::span<const InkBox> boxes, double lw,
                                                                             double lh) {
    std::optional<ScaledMatch> best;
    for (const InkBox& b : boxes) {
        // Small marks can share the label's proportions by chance, so boxes with a side under 20
        // mm are left out.
        if (std::min(b.w, b.h) < 20) continue;
        for (bool turned : {false, true}) {
            const double sx = (turned ? lh : lw) / b.w * 100, sy = (turned ? lw : lh) / b.h * 100;
            if (!(std::abs(sx - sy) / std::max(sx, sy) <= 0.04)) continue;
            const double s = std::round((sx + sy) / 2);
            if (!(s >= 10 && s <= 400)) continue;
            // The largest box wins, and on equal area the first one found, which tries upright
            // before turned.
            if (!best || b.w * b.h > best->box.w * best->box.h) best = ScaledMatch{b, turned, static_cast<int>(s)};
        }
    }
    return best;
}

std::optional<FoundLabel> PDFPageAnalysis::findLabel(std::span<const std::uint8_t> grey, int width, int height,
                                                     double lw, double lh, double pw, double ph) {
    // The grey buffer must hold at least width times height bytes, because the scans below index
    // it without further checks.
    if (width <= 0 || height <= 0 || grey.size() < static_cast<std::size_t>(width) * height) return std::nullopt;
    if (!(lw > 0) || !(lh > 0)) return std::nullopt;
    const InkGrid grid = InkGrid::of(grey, width, height);
    const std::vector<InkBox> plain = inkComponents(false, grid, grey, width, height);
    const std::vector<InkBox> bridged = inkComponents(true, grid, grey, width, height);
    if (plain.empty() && bridged.empty()) return std::nullopt;

    InkBox box;
    bool turned = false;
    int scale = 100;
    const std::vector<InkBox>* list = nullptr;
    // Plain groups come first because bridging can merge labels that lie close together. The list
    // that gave the match is remembered, so that further copies are sought among boxes formed the
    // same way.
    if (auto m = matchExactSize(plain, lw, lh)) {
        std::tie(box, turned) = *m, list = &plain;
    } else if (auto m2 = matchExactSize(bridged, lw, lh)) {
        std::tie(box, turned) = *m2, list = &bridged;
    } else if (auto s = matchScaledSize(plain, lw, lh)) {
        box = s->box, turned = s->turned, scale = s->scale, list = &plain;
    } else if (auto s2 = matchScaledSize(bridged, lw, lh)) {
        box = s2->box, turned = s2->turned, scale = s2->scale, list = &bridged;
    } else if (bridged.size() == 1) {
        // A label whose ink keeps well inside its edges, alone on the page.
        const InkBox& b = bridged.front();
        // The ink may be much smaller than the label here, so no scale can be read from it and 100
        // is kept.
        const double tolW = tolerance(lw), tolH = tolerance(lh);
        if (b.w <= lw + tolW && b.h <= lh + tolH)
            turned = false;
        else if (b.w <= lh + tolH && b.h <= lw + tolW)
            turned = true;
        else
            return std::nullopt;
        box = b, list = &bridged;
    } else {
        return std::nullopt;
    }

    // The label's sides as they lie on the page, first at full size and then as drawn: 100 by 50
    // at scale 200 covers 50 by 25.
    const double ew = turned ? lh : lw, eh = turned ? lw : lh;
    const double p = ew * 100 / scale, q = eh * 100 / scale;
    // Centres the drawn label on the ink and keeps it on the page. A box at 10.2 that is 48 wide
    // has its centre at 34.2; a label drawn 50 wide then starts at 9.2, rounded to 9.
    auto originOf = [&](const InkBox& b) {
        return FoundOrigin{roundToHalf(clampOnto(b.x + b.w / 2 - p / 2, pw - p)),
                           roundToHalf(clampOnto(b.y + b.h / 2 - q / 2, ph - q))};
    };
    FoundLabel found;
    found.rotated = turned;
    found.scale = scale;
    // Other boxes count as copies when their proportions agree within 4 percent and their scale
    // lies within 6 percent of the match.
    for (const InkBox& b : *list) {
        const double x = ew / b.w * 100, y = eh / b.h * 100;
        if (std::abs(x - y) / std::max(x, y) <= 0.04 && std::abs((x + y) / 2 - scale) / scale <= 0.06)
            found.origins.push_back(originOf(b));
    }
    const FoundOrigin own = originOf(box);
    found.x = own.x, found.y = own.y;
    // The matched box can fail the test above, as a lone inset one may, so its origin is added if
    // missing and the list is never empty. Exact comparison works because both sides come from the
    // same rounding.
    if (std::find(found.origins.begin(), found.origins.end(), own) == found.origins.end()) found.origins.push_back(own);
    // Sorted by y and then by x; a difference of half a millimetre in y already decides the order.
    std::stable_sort(found.origins.begin(), found.origins.end(), [](const FoundOrigin& a, const FoundOrigin& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return found;
}

} // namespace brevanto::utility
