// The reading runs in brevanto-barcode-reader; without that program a forked
// child reads instead. Both must give the same barcodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"
#include "platform/vision/BarcodeDetector.h"
#include "platform/vision/tests/BarcodeFixtures.h"

using namespace brevanto;
namespace bc = brevanto::test::barcodes;

namespace {

const std::string readerInBuildTree = BREVANTO_BINARY_DIR "/platform/vision/brevanto-barcode-reader";

// Points detection at another program for one scope.
struct ReaderProgram {
    explicit ReaderProgram(std::filesystem::path p) { vision::setReaderProgramForTesting(std::move(p)); }
    ~ReaderProgram() { vision::setReaderProgramForTesting(std::nullopt); }
};

struct Reading {
    std::vector<vision::DetectedBarcode> found;
    vision::ReadingPath path;
};

Reading detect(const graphics::Image& page) {
    Reading r{vision::detectBarcodes(page), vision::ReadingPath::None};
    r.path = vision::lastReadingPath();
    return r;
}

// The test pages: each symbol alone, and the same 1-D content twice, on
// which zxing aborts in the full 1-D pass, so the second, safe reading runs.
std::vector<std::pair<std::string, graphics::Image>> pages(const std::filesystem::path& dir) {
    std::vector<std::pair<std::string, graphics::Image>> out;
    for (const bc::Symbol& s : bc::symbols()) {
        auto symbol = bc::encode(s, dir);
        EXPECT_TRUE(symbol) << s.name;
        if (!symbol) continue;
        out.emplace_back(s.name, std::move(bc::compose(*symbol, 640, 480, 150, 120).image));
    }
    auto code128 = bc::encode(bc::symbols()[0], dir);
    EXPECT_TRUE(code128);
    if (code128) {
        const int W = 812, H = 1218;
        bc::Page page = bc::compose(*code128, W, H, 100, 100);
        const bc::Page lower = bc::compose(*code128, W, H, 100, 700);
        for (int y = 650; y < H; ++y) std::copy_n(lower.image.row(y), W, page.image.row(y));
        out.emplace_back("Code 128 twice", std::move(page.image));
    }
    return out;
}

} // namespace

// The program is what reads the page, and every page gives exactly what the
// forked child gives; a missing program or one that refuses the page leaves
// the child to read it, with the codes still found.
TEST(BarcodeReaderProgram, IsUsedAndAnyFallbackReadsTheSame) {
    test::TempDir dir;
    for (auto& [name, page] : pages(dir.path())) {
        SCOPED_TRACE(name);
        const Reading byProgram = detect(page);
        EXPECT_EQ(byProgram.path, vision::ReadingPath::ReaderProgram);
        ASSERT_FALSE(byProgram.found.empty());
        for (const std::filesystem::path& other : {dir.path() / "no-such-reader", std::filesystem::path("/bin/false")}) {
            SCOPED_TRACE(other.string());
            ReaderProgram missing(other);
            const Reading byChild = detect(page);
            EXPECT_EQ(byChild.path, vision::ReadingPath::ForkedChild);
            ASSERT_EQ(byChild.found.size(), byProgram.found.size());
            for (std::size_t i = 0; i < byChild.found.size(); ++i) {
                EXPECT_EQ(byChild.found[i].format, byProgram.found[i].format);
                EXPECT_EQ(byChild.found[i].text, byProgram.found[i].text);
                EXPECT_EQ(byChild.found[i].linear, byProgram.found[i].linear);
                EXPECT_EQ(byChild.found[i].boundingBox, byProgram.found[i].boundingBox);
            }
        }
    }
    EXPECT_EQ(detect(graphics::Image{}).path, vision::ReadingPath::None);
}

// Input that is not a page is refused with a message, and nothing on
// standard output can pass for a reading.
TEST(BarcodeReaderProgram, RefusesWhatIsNotAPage) {
    const std::string header = "BRVBCR1\n";
    auto field = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
    const std::string tenByTen = header + field(10) + field(10) + field(0) + field(10);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"nothing", ""},
        {"another format", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0')},
        {"pixels short", tenByTen + std::string(99, '\xff')},
        {"pixels over", tenByTen + std::string(101, '\xff')},
        {"rows narrower than the width", header + field(10) + field(10) + field(0) + field(9) + std::string(90, '\xff')},
        {"unknown pixel format", header + field(10) + field(10) + field(7) + field(10) + std::string(100, '\xff')},
        {"absurd size", header + field(1u << 30) + field(1u << 30) + field(0) + field(1u << 30)},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        process::RunOptions options;
        options.input = input;
        auto r = process::run({readerInBuildTree}, options);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_TRUE(r->exited);
        EXPECT_EQ(r->exitCode, 2);
        EXPECT_TRUE(r->output.empty());
        EXPECT_NE(r->errorOutput.find("brevanto-barcode-reader"), std::string::npos);
    }
    process::RunOptions blank;
    blank.input = tenByTen + std::string(100, '\xff');
    auto r = process::run({readerInBuildTree}, blank);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->succeeded());
    EXPECT_EQ(r->output, std::string(16, '\0')) << "two empty passes";
    auto bad = process::run({readerInBuildTree, "--verbose"}, blank);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->exitCode, 2);
}
