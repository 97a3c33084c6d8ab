#include "platform/vision/PageCandidates.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace brevanto::vision::reader {

namespace {

// The page is looked at in blocks of this many pixels square; a block with
// this much difference between its lightest and darkest pixel holds ink.
constexpr int block = 8;
constexpr int inkContrast = 64;
constexpr std::size_t maxParts = 256;

// One cell per block: grows (or shrinks) the marked cells by one block each
// way, cells outside the page counting as unmarked.
void morph(std::vector<std::uint8_t>& cells, int bw, int bh, bool grow) {
    std::vector<std::uint8_t> across(cells.size());
    auto op = [grow](std::uint8_t a, std::uint8_t b, std::uint8_t c) -> std::uint8_t {
        return grow ? (a | b | c) : (a & b & c);
    };
    for (int y = 0; y < bh; ++y) {
        const std::uint8_t* in = cells.data() + static_cast<std::size_t>(y) * bw;
        std::uint8_t* out = across.data() + static_cast<std::size_t>(y) * bw;
        for (int x = 0; x < bw; ++x) out[x] = op(x > 0 ? in[x - 1] : 0, in[x], x + 1 < bw ? in[x + 1] : 0);
    }
    for (int y = 0; y < bh; ++y) {
        const std::uint8_t* up = y > 0 ? across.data() + static_cast<std::size_t>(y - 1) * bw : nullptr;
        const std::uint8_t* mid = across.data() + static_cast<std::size_t>(y) * bw;
        const std::uint8_t* down = y + 1 < bh ? across.data() + static_cast<std::size_t>(y + 1) * bw : nullptr;
        std::uint8_t* out = cells.data() + static_cast<std::size_t>(y) * bw;
        for (int x = 0; x < bw; ++x) out[x] = op(up ? up[x] : 0, mid[x], down ? down[x] : 0);
    }
}

// Blocks that hold ink.
std::vector<std::uint8_t> inkedBlocks(const GreyView& page, int bw, int bh) {
    std::vector<std::uint8_t> lo(static_cast<std::size_t>(bw) * bh, 255), hi(lo.size(), 0);
    const int whole = page.width / block;
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* row = page.pixels + static_cast<std::size_t>(y) * page.bytesPerRow;
        std::uint8_t* l = lo.data() + static_cast<std::size_t>(y / block) * bw;
        std::uint8_t* h = hi.data() + static_cast<std::size_t>(y / block) * bw;
        for (int b = 0; b < bw; ++b) {
            const std::uint8_t* p = row + b * block;
            const int n = b < whole ? block : page.width - b * block;
            std::uint8_t mn = l[b], mx = h[b];
            for (int i = 0; i < n; ++i) {
                mn = std::min(mn, p[i]);
                mx = std::max(mx, p[i]);
            }
            l[b] = mn;
            h[b] = mx;
        }
    }
    // A block whose pixels are all alike holds ink where its neighbour to
    // the right or below is alike the other way: the edge of a symbol whose
    // modules line up with the blocks lies between them.
    std::vector<std::uint8_t> inked(lo.size());
    auto even = [&](std::size_t i) { return hi[i] - lo[i] < inkContrast; };
    auto against = [&](std::size_t i, std::size_t j) {
        return even(j) && std::max(hi[i], hi[j]) - std::min(lo[i], lo[j]) >= inkContrast;
    };
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * bw + x;
            inked[i] = !even(i) || (x + 1 < bw && against(i, i + 1)) ||
                       (y + 1 < bh && against(i, i + static_cast<std::size_t>(bw)));
        }
    return inked;
}

// Right and bottom edges exclusive while parts are put together.
struct Span {
    int x0, y0, x1, y1;
};

bool mostlyShared(int a0, int a1, int b0, int b1) {
    const int common = std::min(a1, b1) - std::max(a0, b0);
    return 2 * common >= std::min(a1 - a0, b1 - b0);
}

} // namespace

std::vector<PagePart> candidateParts(const GreyView& page) {
    std::vector<PagePart> parts;
    if (!page.pixels || page.width <= 0 || page.height <= 0) return parts;
    const int bw = (page.width + block - 1) / block, bh = (page.height + block - 1) / block;
    std::vector<std::uint8_t> cells = inkedBlocks(page, bw, bh);
    // Closing fills the blank modules and the wide bars' insides of a
    // symbol (up to four blocks across); opening then drops what is at most
    // two blocks thick: ruled lines, frames, specks.
    for (bool grow : {true, true, false, false, false, true}) morph(cells, bw, bh, grow);

    std::vector<Span> spans;
    std::vector<int> stack;
    for (int start = 0; start < bw * bh; ++start) {
        if (!cells[static_cast<std::size_t>(start)]) continue;
        Span s{bw, bh, -1, -1};
        cells[static_cast<std::size_t>(start)] = 0;
        stack.push_back(start);
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % bw, y = i / bw;
            s = {std::min(s.x0, x), std::min(s.y0, y), std::max(s.x1, x + 1), std::max(s.y1, y + 1)};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= bw || yy >= bh) continue;
                    auto& cell = cells[static_cast<std::size_t>(yy) * bw + xx];
                    if (cell) {
                        cell = 0;
                        stack.push_back(yy * bw + xx);
                    }
                }
        }
        spans.push_back({s.x0 * block, s.y0 * block, s.x1 * block, s.y1 * block});
    }

    // A page of that many separate patches of ink (a scattered pattern, a
    // sheet of small labels) is read whole, as it would be without this
    // look, rather than patch by patch at a cost that grows with their
    // square.
    if (spans.size() > maxParts) return {{0, 0, page.width, page.height}};

    // A symbol whose wide bars or blank columns run across its whole height
    // (PDF417's start pattern) falls apart into pieces side by side: pieces
    // a few blocks apart that share most of their extent are one part.
    constexpr int gap = 6 * block;
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < spans.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < spans.size(); ++j) {
                Span& a = spans[i];
                const Span& b = spans[j];
                const bool beside = a.x0 <= b.x1 + gap && b.x0 <= a.x1 + gap && mostlyShared(a.y0, a.y1, b.y0, b.y1);
                const bool above = a.y0 <= b.y1 + gap && b.y0 <= a.y1 + gap && mostlyShared(a.x0, a.x1, b.x0, b.x1);
                if (!beside && !above) continue;
                a = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
                spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
                break;
            }
    }

    // Two cells of the grid around each: a symbol's quiet zone, and the
    // binarizer's 5 × 5 block neighbourhood at a third of the size.
    constexpr int margin = 2 * partGrid;
    for (const Span& s : spans) {
        const int x0 = std::max(0, (s.x0 - margin) / partGrid * partGrid);
        const int y0 = std::max(0, (s.y0 - margin) / partGrid * partGrid);
        const int x1 = std::min(page.width, (s.x1 + margin + partGrid - 1) / partGrid * partGrid);
        const int y1 = std::min(page.height, (s.y1 + margin + partGrid - 1) / partGrid * partGrid);
        parts.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    return parts;
}

} // namespace brevanto::vision::reader
