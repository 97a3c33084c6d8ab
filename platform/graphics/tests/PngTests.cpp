/*
 * Encodes small images, decodes the result and compares, covering grey, padded and premultiplied
 * colour input, repeatable output and refusals. A few header bytes are also read by offset, to
 * confirm which PNG type was written.
 */
#include <gtest/gtest.h>

#include "platform/graphics/Image.h"
#include "platform/graphics/Png.h"

using namespace brevanto::graphics;

namespace {

// Neighbours differ in both directions, so shifted or swapped rows would show. Values wrap at 256:
// x = 36, y = 10 gives 252 + 130 = 382, stored as 126.
Image greyRamp(int w, int h) {
    Image img = Image::make(w, h, PixelFormat::Grey8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
    return img;
}

} // namespace

TEST(Png, GreyRoundTripsExactly) {
    const Image img = greyRamp(37, 11);
    auto png = encodePNG(img);
    ASSERT_TRUE(png);
    // The PNG signature, then IHDR with colour type 0 (greyscale) and depth 8.
    ASSERT_GT(png->size(), 33u);
    EXPECT_EQ((*png)[1], 'P');
    // The signature takes 8 bytes, the chunk's length and name 8, width and height 8, which puts
    // the depth at offset 24 and the colour type at 25.
    EXPECT_EQ((*png)[24], 8);
    EXPECT_EQ((*png)[25], 0);
    auto back = decodePNG(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, img);
}

TEST(Png, PaddedRowsAreWrittenWithoutThePadding) {
    Image img = Image::make(5, 3, PixelFormat::Grey8);
    // Three bytes of padding follow each row of five pixels; 8 bytes × 3 rows gives the 24
    // assigned next.
    img.bytesPerRow = 8;
    img.pixels.assign(24, 0xEE); // padding bytes hold junk
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) img.row(y)[x] = static_cast<std::uint8_t>(x * 50 + y);
    auto back = decodePNG(*encodePNG(img));
    ASSERT_TRUE(back);
    // The decoded rows are tightly packed, so the two images are compared pixel by pixel instead
    // of as whole objects.
    EXPECT_EQ(back->bytesPerRow, 5u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(back->row(y)[x], img.row(y)[x]);
}

TEST(Png, PremultipliedColourIsWrittenStraightAndReadBackPremultiplied) {
    Image img = Image::make(4, 1, PixelFormat::BGRA8Premultiplied);
    const std::uint8_t px[4][4] = {
        {0, 0, 255, 255},   // opaque red
        {0, 0, 0, 0},       // transparent
        {0, 64, 0, 128},    // half-transparent green: straight value 128
        {10, 20, 30, 255},  // opaque
    };
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 4; ++c) img.row(0)[x * 4 + c] = px[x][c];
    auto png = encodePNG(img);
    ASSERT_TRUE(png);
    EXPECT_EQ((*png)[25], 6); // RGBA
    auto back = decodePNG(*png);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->format, PixelFormat::BGRA8Premultiplied);
    // Exact equality holds because rounding cancels out for these values: green 64 at alpha 128 is
    // written as 128 and read back as 64.
    EXPECT_EQ(*back, img);
}

TEST(Png, IdenticalImagesGiveIdenticalBytes) {
    const Image a = greyRamp(300, 200);
    const Image b = greyRamp(300, 200);
    EXPECT_EQ(*encodePNG(a), *encodePNG(b));
    Image c = Image::make(64, 64, PixelFormat::BGRA8Premultiplied, 0x80);
    EXPECT_EQ(*encodePNG(c), *encodePNG(Image(c)));
}

TEST(Png, RefusesWhatCannotBeEncodedOrDecoded) {
    EXPECT_FALSE(encodePNG(Image::make(0, 5, PixelFormat::Grey8)));
    Image shortImg = Image::make(10, 10, PixelFormat::Grey8);
    // Width, height and stride still describe 100 bytes, so only the buffer length gives this
    // image away.
    shortImg.pixels.resize(50);
    EXPECT_FALSE(encodePNG(shortImg));
    EXPECT_FALSE(decodePNG({}));
    // Begins like a PNG but ends before the 8-byte signature is complete.
    const std::vector<std::uint8_t> junk = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_FALSE(decodePNG(junk));
    // A truncated file fails instead of giving a partial image.
    auto png = *encodePNG(greyRamp(50, 50));
    png.resize(png.size() / 2);
    EXPECT_FALSE(decodePNG(png));
}
