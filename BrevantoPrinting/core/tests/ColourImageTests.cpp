/*
 * Tests that turning a rendered page into a ColourImage is repeatable and lossless, accepts grey
 * pages and refuses an empty image. The first test builds its pages with page(), where equal seeds
 * give equal pixels.
 */
#include <gtest/gtest.h>

#include "BrevantoPrinting/core/PrintImage.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Png.h"

using namespace brevanto;
using printing::ColourImage;

namespace {

graphics::Image page(std::uint8_t seed) {
    graphics::Image img = graphics::Image::make(120, 80, graphics::PixelFormat::BGRA8Premultiplied);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            std::uint8_t* p = img.row(y) + x * 4;
            // The seed shifts only blue, by one step between page(1) and page(2), so the
            // comparison must notice a very small difference.
            p[0] = static_cast<std::uint8_t>(x * 2 + seed);
            p[1] = static_cast<std::uint8_t>(y * 3);
            p[2] = static_cast<std::uint8_t>(x + y);
            // Opaque pixels have the same premultiplied and plain values, so the PNG round trip
            // can be compared exactly.
            p[3] = 255;
        }
    return img;
}

} // namespace

TEST(ColourImage, IdenticalPagesGiveIdenticalPNGBytes) {
    auto a = ColourImage::fromImage(page(1));
    auto b = ColourImage::fromImage(page(1));
    auto c = ColourImage::fromImage(page(2));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->width, 120);
    EXPECT_EQ(a->height, 80);
    EXPECT_EQ(a->png, b->png);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
    auto decoded = graphics::decodePNG(a->png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, page(1));
}

TEST(ColourImage, GreyPagesAndFailures) {
    auto grey = ColourImage::fromImage(graphics::Image::make(10, 4, graphics::PixelFormat::Grey8, 200));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->width, 10);
    EXPECT_EQ(grey->height, 4);
    EXPECT_FALSE(ColourImage::fromImage(graphics::Image{}));
}
