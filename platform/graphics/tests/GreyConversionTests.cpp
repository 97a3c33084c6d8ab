// The grey conversion (eight pixels at a time where it can) against the
// formula applied to one pixel at a time.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/graphics/Image.h"

using namespace brevanto::graphics;

namespace {

std::uint8_t expectedGrey(const std::uint8_t* p) {
    const unsigned inv = 255u - p[3];
    const unsigned b = p[0] + inv, g = p[1] + inv, r = p[2] + inv;
    return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// Rows of `width` pixels `stride` bytes apart, the padding filled with
// bytes that must not be read as pixels.
void expectSameGrey(const std::vector<std::uint8_t>& bgra, std::size_t stride, int width, int height) {
    Image out;
    toGreyInto(bgra.data(), stride, width, height, out);
    ASSERT_EQ(out.width, width);
    ASSERT_EQ(out.height, height);
    ASSERT_EQ(out.pixels.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = bgra.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
            ASSERT_EQ(out.row(y)[x], expectedGrey(p))
                << "width " << width << " at " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " "
                << int(p[2]) << " " << int(p[3]);
        }
}

} // namespace

TEST(GreyConversion, EveryAlphaWithEveryValueOfEachChannel) {
    // Colour values above alpha (not properly premultiplied) included: they
    // give sums past 255, which wrap as the cast wraps them.
    for (int channel = 0; channel < 3; ++channel) {
        std::vector<std::uint8_t> px;
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 256; ++c) {
                std::uint8_t p[4] = {static_cast<std::uint8_t>(a / 2), static_cast<std::uint8_t>(a / 3),
                                     static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a)};
                p[channel] = static_cast<std::uint8_t>(c);
                px.insert(px.end(), p, p + 4);
            }
        expectSameGrey(px, 256 * 4, 256, 256);
    }
}

TEST(GreyConversion, RandomPixelsPaperAndRowEnds) {
    std::mt19937 rng(42);
    for (int width : {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 100}) {
        const int height = 9;
        const std::size_t stride = static_cast<std::size_t>(width) * 4 + 12;
        std::vector<std::uint8_t> px(stride * height, 0x5A);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = px.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
                const unsigned r = rng();
                switch (r % 4) {
                case 0: // opaque white paper
                    p[0] = p[1] = p[2] = p[3] = 255;
                    break;
                case 1: { // premultiplied colour
                    const std::uint8_t a = static_cast<std::uint8_t>(r >> 8);
                    p[3] = a;
                    for (int i = 0; i < 3; ++i) p[i] = a ? static_cast<std::uint8_t>((r >> (16 + 4 * i)) % (a + 1u)) : 0;
                    break;
                }
                case 2: // nearly white
                    p[0] = p[1] = p[3] = 255;
                    p[2] = 254;
                    break;
                default: // anything at all
                    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(rng());
                }
            }
        expectSameGrey(px, stride, width, height);
    }
}
