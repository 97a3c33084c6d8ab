// The PCX images the DPL, CAB and Direct Protocol jobs carry: the run rules
// byte for byte, and netpbm's pcxtoppm reading every image back dot for dot.
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/PCXImage.h"
#include "platform/process/Process.h"

using namespace brevanto;
using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string pcx(const PrintImage& page) {
    auto r = encodePCX(page.width, page.height, page.bitmap);
    EXPECT_TRUE(r.has_value());
    return r ? std::string(r->begin(), r->end()) : std::string();
}

// The encoded rows after the 128-byte header.
std::string rows(const PrintImage& page) { return pcx(page).substr(128); }

// A one-row page of the given bytes (each bit a dot).
PrintImage row(std::string_view bytes) {
    PrintImage p = PrintImage::blank(static_cast<std::int64_t>(bytes.size()) * 8, 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) p.bitmap[i] = static_cast<std::uint8_t>(bytes[i]);
    return p;
}

// pcxtoppm's picture of the image: a dot is black where the pixel is black.
std::optional<PrintImage> readByPcxtoppm(const std::string& image) {
    process::RunOptions options;
    options.input = image;
    options.timeLimit = std::chrono::seconds(30);
    auto run = process::run({"pcxtoppm"}, options);
    if (!run || !run->succeeded()) {
        ADD_FAILURE() << "pcxtoppm failed: " << (run ? run->errorOutput : run.error().message);
        return std::nullopt;
    }
    // P6 <width> <height> <maxval> and one byte of whitespace, then RGB.
    std::istringstream in(run->output);
    std::string magic;
    std::int64_t width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxval, 255);
    const std::string pixels = run->output.substr(static_cast<std::size_t>(in.tellg()));
    EXPECT_EQ(pixels.size(), static_cast<std::size_t>(width * height * 3));
    PrintImage page = PrintImage::blank(width, height);
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>((y * width + x) * 3);
            if (i + 2 >= pixels.size()) continue;
            const auto r = static_cast<std::uint8_t>(pixels[i]), g = static_cast<std::uint8_t>(pixels[i + 1]),
                       b = static_cast<std::uint8_t>(pixels[i + 2]);
            EXPECT_TRUE((r == 0 && g == 0 && b == 0) || (r == 255 && g == 255 && b == 255)) << x << "," << y;
            if (r == 0) page.setDot(x, y);
        }
    return page;
}

} // namespace

TEST(PCXImage, HeaderFields) {
    const std::string image = pcx(filled(9, 3, 0));
    ASSERT_GE(image.size(), 128u);
    std::string header(128, '\0');
    header[0] = 0x0A, header[1] = 5, header[2] = 1, header[3] = 1;
    header[8] = 8, header[10] = 2;            // Xmax 8, Ymax 2
    header[12] = char(203), header[14] = char(203); // 203 dpi, whatever the printer's
    header[19] = header[20] = header[21] = char(0xFF);
    header[65] = 1;
    header[66] = 2;  // 9 dots: 2 bytes a row, already even
    header[68] = 1;
    EXPECT_EQ(image.substr(0, 128), header);
    // 8 dots: 1 byte a row, padded to 2.
    EXPECT_EQ(pcx(filled(8, 1, 0))[66], 2);
    EXPECT_EQ(pcx(filled(17, 1, 0))[66], 4);
}

TEST(PCXImage, RunsByteForByte) {
    // Ink is a 0 bit: a white byte is FF, a black one 00.
    EXPECT_EQ(rows(filled(8, 1, 0)), "\xC2\xFF");  // the byte and its white pad: a run of 2
    EXPECT_EQ(rows(filled(8, 1, 0xFF)), std::string("\x00\xC1\xFF", 3));
    // A lone C5 is written as C1 C5 (it would read as a count); a lone 3C alone.
    EXPECT_EQ(rows(row("\xC3\x3A")), "\x3C\xC1\xC5");
    EXPECT_EQ(rows(row("\x3A\xC3")), "\xC1\xC5\x3C");
    // 63 equal bytes are one run (then the pad); 64 are a run of 63 and one byte.
    EXPECT_EQ(rows(row(std::string(63, '\xFF'))), std::string("\xFF\x00\xC1\xFF", 4));
    EXPECT_EQ(rows(row(std::string(64, '\xFF'))), std::string("\xFF\x00\x00", 3));
    // Every row is encoded on its own: two white rows are two runs.
    EXPECT_EQ(rows(filled(16, 2, 0)), "\xC2\xFF\xC2\xFF");
}

TEST(PCXImage, PagesTooLargeForTheFormatGiveNothing) {
    EXPECT_FALSE(encodePCX(65537, 1, std::vector<std::uint8_t>(8193, 0)));
    EXPECT_FALSE(encodePCX(8, 65537, std::vector<std::uint8_t>(65537, 0)));
    EXPECT_TRUE(encodePCX(65536, 1, std::vector<std::uint8_t>(8192, 0)));
    // A page without width still has its rows, as one white dot each.
    auto empty = encodePCX(0, 3, {});
    ASSERT_TRUE(empty);
    const PrintImage back = pageFromPCX(std::string(empty->begin(), empty->end()));
    EXPECT_EQ(back, PrintImage::blank(1, 3));
}

TEST(PCXImage, PcxtoppmReadsEveryImageBackDotForDot) {
    PrintImage checker = PrintImage::blank(37, 5);
    for (std::int64_t y = 0; y < 5; ++y)
        for (std::int64_t x = 0; x < 37; ++x) checker.setDot(x, y, (x + y) % 2 == 0);
    const std::vector<PrintImage> pages = {label(), otherLabel(), filled(1, 1, 0x80), filled(1, 1, 0), filled(8, 2, 0xFF),
                                           filled(9, 4, 0xFF), checker, row(std::string(64, '\xC5'))};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        const std::string image = pcx(pages[i]);
        EXPECT_EQ(pageFromPCX(image), pages[i]);
        const auto read = readByPcxtoppm(image);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->width, pages[i].width);
        EXPECT_EQ(read->height, pages[i].height);
        EXPECT_TRUE(*read == pages[i]);
    }
}
