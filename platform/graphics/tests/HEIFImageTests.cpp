// HEIC pictures through libheif: colours and coverage of a real file made by
// heif-enc (lossless), and the pixel budget checked before decoding.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/graphics/HEIFImage.h"

using namespace brevanto::graphics;

namespace {

std::string fixture(const char* name) {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/fixtures/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(HEIFImage, APhotoDecodesWithItsCoveragePremultiplied) {
    // 64 × 32: opaque red on the left, blue at half coverage on the right.
    const std::string bytes = fixture("red-and-half-blue.heic");
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(isHEIF(bytes));
    auto image = decodeHEIF(bytes, 64 * 32);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->format, PixelFormat::BGRA8Premultiplied);
    ASSERT_EQ(image->width, 64);
    ASSERT_EQ(image->height, 32);
    const std::uint8_t* red = image->row(5) + 5 * 4;
    EXPECT_LE(red[0], 3);
    EXPECT_LE(red[1], 3);
    EXPECT_GE(red[2], 250);
    EXPECT_EQ(red[3], 255);
    const std::uint8_t* blue = image->row(5) + 40 * 4;
    EXPECT_NEAR(blue[3], 128, 2);
    EXPECT_NEAR(blue[0], 128, 3); // premultiplied by its coverage
    EXPECT_LE(blue[2], 3);
}

TEST(HEIFImage, MoreThanTheBudgetOrOtherBytesDoNotDecode) {
    const std::string bytes = fixture("red-and-half-blue.heic");
    auto tooLarge = decodeHEIF(bytes, 64 * 32 - 1);
    ASSERT_FALSE(tooLarge);
    EXPECT_NE(tooLarge.error().find("too many pixels"), std::string::npos) << tooLarge.error();

    for (const std::string& other : {std::string(), std::string("\x89PNG\r\n\x1a\n0000000000", 18),
                                     bytes.substr(0, 40), std::string("%PDF-1.4\n")}) {
        EXPECT_FALSE(decodeHEIF(other, 1 << 20).has_value());
    }
}
