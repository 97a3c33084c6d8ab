// The look at the page that tells the barcode reading where to read.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/vision/PageCandidates.h"

using namespace brevanto;
using vision::reader::PagePart;

namespace {

void fill(graphics::Image& page, int x0, int y0, int w, int h, std::uint8_t v) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) page.row(y)[x] = v;
}

// Squares of `module` pixels in a chequer: texture as a symbol has it.
void chequer(graphics::Image& page, int x0, int y0, int side, int module) {
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if ((x / module + y / module) % 2) page.row(y0 + y)[x0 + x] = 0;
}

std::vector<PagePart> partsOf(const graphics::Image& page) {
    return vision::reader::candidateParts(vision::reader::viewOf(page));
}

bool holds(const PagePart& p, int x0, int y0, int x1, int y1) {
    return p.x <= x0 && p.y <= y0 && p.x + p.width >= x1 && p.y + p.height >= y1;
}

} // namespace

// Blank paper and a label's ruled frame give nothing to read.
TEST(PageCandidates, NothingOnBlankPaperOrRuledLines) {
    graphics::Image page = graphics::Image::make(812, 1218, graphics::PixelFormat::Grey8, 255);
    EXPECT_TRUE(partsOf(page).empty());
    fill(page, 25, 25, 762, 6, 0);
    fill(page, 25, 1187, 762, 6, 0);
    fill(page, 25, 25, 6, 1168, 0);
    fill(page, 781, 25, 6, 1168, 0);
    fill(page, 100, 603, 600, 8, 0); // a 2 pt rule at 300 dpi, across two blocks
    EXPECT_TRUE(partsOf(page).empty());
    EXPECT_TRUE(partsOf(graphics::Image{}).empty());
}

// Each symbol is a part of its own with room around it, on the grid of the
// binarizer's blocks at full size and at a third, also where its modules
// line up with the blocks (every block of one shade) and where it touches
// the page's edge; a symbol inside the frame is not joined to the frame.
TEST(PageCandidates, EachSymbolIsAPartOnTheGrid) {
    graphics::Image page = graphics::Image::make(812, 1218, graphics::PixelFormat::Grey8, 255);
    fill(page, 25, 25, 762, 6, 0);
    fill(page, 25, 25, 6, 1168, 0);
    chequer(page, 104, 104, 160, 8);  // modules on the block grid
    chequer(page, 500, 700, 90, 3);   // small and fine
    chequer(page, 730, 1100, 82, 4);  // against the right edge and near the foot
    const auto parts = partsOf(page);
    ASSERT_EQ(parts.size(), 3u);
    const int boxes[3][4] = {{104, 104, 264, 264}, {500, 700, 590, 790}, {730, 1100, 812, 1182}};
    for (const auto& box : boxes) {
        int holding = 0;
        for (const PagePart& p : parts)
            if (holds(p, box[0] - 16, box[1] - 16, std::min(812, box[2] + 16), box[3] + 16)) ++holding;
        EXPECT_EQ(holding, 1) << box[0] << "," << box[1];
    }
    for (const PagePart& p : parts) {
        EXPECT_EQ(p.x % vision::reader::partGrid, 0);
        EXPECT_EQ(p.y % vision::reader::partGrid, 0);
        EXPECT_TRUE(p.x + p.width == 812 || p.width % vision::reader::partGrid == 0);
        EXPECT_TRUE(p.y + p.height == 1218 || p.height % vision::reader::partGrid == 0);
        EXPECT_LT(p.width, 400) << "the frame is no part of it";
    }
}

// A symbol whose wide bars run across its whole height falls apart into
// pieces in the look; pieces close beside each other are one part.
TEST(PageCandidates, PiecesOfOneSymbolAreOnePart) {
    graphics::Image page = graphics::Image::make(812, 1218, graphics::PixelFormat::Grey8, 255);
    chequer(page, 100, 300, 120, 3);
    fill(page, 220, 300, 40, 120, 0); // a bar as wide as five blocks
    chequer(page, 260, 300, 120, 3);
    const auto parts = partsOf(page);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(holds(parts[0], 100, 300, 380, 420));
}

// Hundreds of separate patches of texture are not read one by one: the page
// is one part, read whole.
TEST(PageCandidates, APageOfManyPatchesIsReadWhole) {
    graphics::Image page = graphics::Image::make(1680, 2376, graphics::PixelFormat::Grey8, 255);
    for (int y = 40; y + 40 < page.height; y += 80)
        for (int x = 40; x + 40 < page.width; x += 80) chequer(page, x, y, 32, 4);
    const auto parts = partsOf(page);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], (PagePart{0, 0, 1680, 2376}));
}
