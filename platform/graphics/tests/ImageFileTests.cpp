/*
 * Writes small files into a temporary directory and reads them through loadImageFile: a PNG from
 * encodePNG, a JPEG made by the external program pnmtojpeg, and inputs that have to be refused.
 * The PNG must come back byte for byte, while the lossy JPEG is checked only for its size and
 * near-white bytes.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/graphics/ImageFile.h"
#include "platform/graphics/Png.h"
#include "platform/process/Process.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::graphics;

TEST(ImageFile, PicturesOfEachFormatReadAsPremultipliedBGRA) {
    test::TempDir dir;
    // 2 × 1: opaque red, then blue at half coverage.
    Image source = Image::make(2, 1, PixelFormat::BGRA8Premultiplied);
    // Bytes run blue, green, red, alpha. The second pixel's blue equals its alpha, so it is full
    // blue premultiplied: the PNG stores 255 and reading has to bring back 128.
    const std::uint8_t pixels[] = {0, 0, 255, 255, 128, 0, 0, 128};
    std::copy(std::begin(pixels), std::end(pixels), source.pixels.begin());
    auto png = encodePNG(source);
    ASSERT_TRUE(png);
    std::ofstream(dir.path() / "two.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    auto read = loadImageFile(dir.path() / "two.png");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->format, PixelFormat::BGRA8Premultiplied);
    ASSERT_EQ(read->width, 2);
    ASSERT_EQ(read->height, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(read->pixels.begin(), read->pixels.end()),
              std::vector<std::uint8_t>(std::begin(pixels), std::end(pixels)));

    // A JPEG, through netpbm: 3 × 2 white, opaque.
    process::RunOptions run;
    // A binary PPM: size, largest sample value, then 3 × 2 pixels of three bytes each, which makes
    // the 18 bytes of white.
    run.input = "P6\n3 2\n255\n" + std::string(18, '\xff');
    auto jpeg = process::run({"pnmtojpeg"}, run);
    ASSERT_TRUE(jpeg && jpeg->succeeded());
    std::ofstream(dir.path() / "white.jpg", std::ios::binary) << jpeg->output;
    auto photo = loadImageFile(dir.path() / "white.jpg");
    ASSERT_TRUE(photo) << photo.error();
    EXPECT_EQ(photo->width, 3);
    EXPECT_EQ(photo->height, 2);
    // The loop covers alpha as well as colour, so it also shows that the photo is opaque.
    for (std::uint8_t byte : photo->pixels) EXPECT_GE(byte, 250);

    // The extension says PNG but the content does not, and the failure has to carry a message.
    std::ofstream(dir.path() / "notes.png") << "not a picture";
    auto bad = loadImageFile(dir.path() / "notes.png");
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().empty());
    EXPECT_FALSE(loadImageFile(dir.path() / "missing.png"));
}

// A watermark's file is anyone's to replace: a FIFO, a link to /dev/zero or
// a file past the bound is refused at once, never waited on or read whole.
TEST(ImageFile, FilesThatAreNoPicturesAreRefusedWithoutBlocking) {
    test::TempDir dir;
    for (const auto kind : test::hostileFiles()) {
        SCOPED_TRACE(test::hostileFileName(kind));
        const auto path = dir.path() / "stamp.png";
        // One byte past the limit is the smallest size that must be refused.
        ASSERT_TRUE(test::makeHostileFile(kind, path, maxImageFileBytes + 1));
        EXPECT_FALSE(loadImageFile(path));
    }
}
