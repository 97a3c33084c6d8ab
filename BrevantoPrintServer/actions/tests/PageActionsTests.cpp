// Watermarks and region moves, checked on the pixels poppler's pdftoppm
// draws of the PDFs they make.
#include <gtest/gtest.h>

#include <cairo.h>
#include <cstdlib>

#include "BrevantoPrintServer/actions/PageActions.h"
#include "BrevantoPrintServer/actions/PrintActionRunner.h"
#include "platform/files/Files.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::server;
namespace fs = std::filesystem;

namespace {

// Channels are ints, not bytes, so near() can subtract two of them and get a negative difference.
struct RGB {
    int r = 0, g = 0, b = 0;
};

// Drawing and blending round each channel, so a match allows four steps either way: (252, 155,
// 150) passes for (255, 153, 153), while (250, 153, 153) fails on red alone.
bool near(RGB a, RGB b, int tolerance = 4) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Lets a failed check print the pixel it sampled instead of raw bytes.
std::ostream& operator<<(std::ostream& os, RGB c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

const RGB white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, black{0, 0, 0};

// One page as pdftoppm draws it at 72 dpi: one pixel per point.
struct Rendered {
    int width = 0, height = 0;
    // Three bytes a pixel, top row first and no padding between rows, so the size must be width ×
    // height × 3.
    std::string pixels; // RGB rows
    // x and y count from the top left and must lie inside the page. On a page 288 wide, (36, 36)
    // starts at byte (36 × 288 + 36) × 3 = 31212. The casts to unsigned char matter: where char is
    // signed, a full channel would read as -1 instead of 255.
    RGB at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
                static_cast<unsigned char>(pixels[i + 2])};
    }
};

// Pages count from 1, as pdftoppm counts them. Failures are recorded without stopping the test,
// and a missing output file gives a Rendered of size 0 × 0 with no pixels.
Rendered render(const std::string& pdf, int page) {
    test::TempDir dir;
    EXPECT_TRUE(files::atomicWrite(dir.path() / "in.pdf", pdf));
    const std::string p = std::to_string(page);
    // -f and -l name the same page, and -singlefile keeps the page number out of the file name, so
    // the output is exactly out.ppm.
    auto run = process::run({"pdftoppm", "-r", "72", "-f", p, "-l", p, "-singlefile", (dir.path() / "in.pdf").string(),
                             (dir.path() / "out").string()});
    EXPECT_TRUE(run && run->succeeded()) << (run ? run->errorOutput : run.error().message);
    Rendered out;
    auto ppm = files::readFile(dir.path() / "out.ppm");
    if (!ppm) return out;
    // "P6\n<w> <h>\n255\n" then the pixels.
    std::size_t at = 0;
    // Skips whitespace, then takes everything up to the next whitespace. It leaves `at` on that
    // whitespace byte and not past it, which the step to the pixels relies on.
    auto token = [&] {
        while (at < ppm->size() && std::isspace(static_cast<unsigned char>((*ppm)[at]))) ++at;
        const std::size_t start = at;
        while (at < ppm->size() && !std::isspace(static_cast<unsigned char>((*ppm)[at]))) ++at;
        return ppm->substr(start, at - start);
    };
    EXPECT_EQ(token(), "P6");
    out.width = std::stoi(token());
    out.height = std::stoi(token());
    // The third header number, the greatest channel value, is read only to move `at` past it.
    token();
    // Just one whitespace byte ends the header. Skipping whitespace in general would swallow
    // leading pixel bytes that happen to be 10 or 32 and shift every channel after them.
    out.pixels = ppm->substr(at + 1);
    EXPECT_EQ(out.pixels.size(), static_cast<std::size_t>(out.width) * out.height * 3);
    return out;
}

// cairo takes channels from 0 to 1 and its y grows downwards, so the coordinates given here match
// those of Rendered::at.
void fill(cairo_t* cr, RGB c, double x, double y, double w, double h) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// A PNG whose left half is red and right half blue.
void writeImage(const fs::path& path) {
    // The image is 40 × 20, the same two to one shape as the 144 × 72 watermark, so each colour
    // fills exactly half of the stamp.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
    cairo_t* cr = cairo_create(s);
    fill(cr, red, 0, 0, 20, 20);
    fill(cr, blue, 20, 0, 20, 20);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

// Timing and order keep their defaults; a test that goes through the runner sets them itself.
model::PrintActionConfig pageAction(std::string type, std::map<std::string, std::string> parameters) {
    model::PrintActionConfig a;
    a.type = std::move(type);
    a.name = "Stamp";
    a.parameters = std::move(parameters);
    return a;
}

struct PageActions : ::testing::Test {
    test::TempDir folder;
    std::vector<std::string> lines;
    // Lines are kept whole, so a test can compare the exact text and also show that nothing was
    // logged.
    LogFunction log = [this](const std::string& line) { lines.push_back(line); };
    void SetUp() override { writeImage(folder.path() / "stamp.png"); }
};

// Red, green, blue and black quarters: top left, top right, bottom left,
// bottom right.
std::string quarters() {
    // Each quarter is 144 × 216. The tests sample the centres (72, 108), (216, 108), (72, 324) and
    // (216, 324), far from edges that smoothing could blur.
    return pdf::fixtures::makePDF({pdf::fixtures::PageSpec{288, 432, [](cairo_t* cr, int) {
        fill(cr, red, 0, 0, 144, 216);
        fill(cr, green, 144, 0, 144, 216);
        fill(cr, blue, 0, 216, 144, 216);
        fill(cr, black, 144, 216, 144, 216);
    }}});
}

} // namespace

// The whole text must be a number. Surrounding spaces, a decimal comma, a unit or a second sign
// give no value at all, not the part that could be read, and "nan" and "inf", which strtod would
// take, are refused too.
TEST(PageActionNumbers, AreReadWithoutTheLocaleAndStrictly) {
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"1.5", 1.5}, {"-2", -2.0}, {"+2", 2.0}, {"1e2", 100.0}, {"0.4", 0.4},
        {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1,5", std::nullopt}, {"abc", std::nullopt},
        {"", std::nullopt}, {"+-1", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"12px", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(actionNumber(text), value) << text;
}

TEST_F(PageActions, TheDefaultWatermarkIs144By72AtTheTopLeftOnEveryPage) {
    const pdf::fixtures::PageSpec page{288, 432, [](cairo_t* cr, int) {
        pdf::fixtures::drawLines(cr, {"SHIP TO"}, 14, 18, 300);
    }};
    const std::string document = pdf::fixtures::makePDF({page, page});
    auto stamped = applyWatermark(pageAction("watermark", {{"image", "stamp.png"}, {"opacity", "0.4"}, {"x", "left"}}),
                                  document, 7, folder.path(), log);
    ASSERT_TRUE(stamped);
    // Redrawn, not turned into a picture: the text is still text.
    EXPECT_NE(pdf::Document::open(*stamped)->pageText(1).find("SHIP TO"), std::string::npos);
    EXPECT_EQ(lines, std::vector<std::string>{"[Watermark] job 7: applied stamp.png to 2 page(s)"});
    for (int page : {1, 2}) {
        SCOPED_TRACE(page);
        const Rendered r = render(*stamped, page);
        ASSERT_EQ(r.width, 288);
        ASSERT_EQ(r.height, 432);
        // 40 % of the image over white paper.
        EXPECT_TRUE(near(r.at(36, 36), {255, 153, 153})) << r.at(36, 36);
        // Each channel is 0.4 × image + 0.6 × 255, so the zero channels of blue become 153 and its
        // full one stays 255.
        EXPECT_TRUE(near(r.at(108, 36), {153, 153, 255})) << r.at(108, 36);
        // These two points lie just outside the stamp, 6 to the right and 8 below, so they catch
        // one that is too large or out of place.
        EXPECT_TRUE(near(r.at(150, 36), white)) << r.at(150, 36);
        EXPECT_TRUE(near(r.at(72, 80), white)) << r.at(72, 80);
    }
}

TEST_F(PageActions, AWatermarkTurnsClockwiseAboutItsCentreAndPagesTakeTheFirstPageSize) {
    const std::string document = pdf::fixtures::makePDF({{288, 432, {}}, {576, 864, {}}});
    auto stamped = applyWatermark(
        pageAction("watermark", {{"image", "stamp.png"}, {"x", "100"}, {"y", "100"}, {"rotation", "90"}}), document, 7,
        folder.path(), log);
    ASSERT_TRUE(stamped);
    auto opened = pdf::Document::open(*stamped);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->pageCount(), 2);
    EXPECT_EQ(opened->pageSize(1)->width, 288);
    EXPECT_EQ(opened->pageSize(1)->height, 432);
    const Rendered r = render(*stamped, 1);
    // The rectangle (100, 100) 144 × 72 turned about (172, 136): the red left
    // half now on top, the blue right half below, fully opaque.
    EXPECT_TRUE(near(r.at(172, 80), red)) << r.at(172, 80);
    EXPECT_TRUE(near(r.at(172, 190), blue)) << r.at(172, 190);
    // Turned, the rectangle covers x 136 to 208 and y 64 to 208. This point was inside it before
    // the turn and is now outside, so white shows that the stamp really turned.
    EXPECT_TRUE(near(r.at(110, 136), white)) << r.at(110, 136);
}

TEST_F(PageActions, AWatermarkThatCannotBeDrawnLeavesTheDocumentToTheCaller) {
    const std::string document = pdf::fixtures::blankPDF(288, 432);
    // Without an image parameter, or with a document that is not a PDF, the call fails silently.
    // The check that nothing was logged must come before the third case, which does log a line.
    EXPECT_FALSE(applyWatermark(pageAction("watermark", {}), document, 7, folder.path(), log));
    EXPECT_FALSE(applyWatermark(pageAction("watermark", {{"image", "stamp.png"}}), "^XA^FDraw^FS^XZ", 7,
                                folder.path(), log));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(applyWatermark(pageAction("watermark", {{"image", "gone.png"}}), document, 7, folder.path(), log));
    EXPECT_EQ(lines, std::vector<std::string>{"[Watermark] job 7: image missing at " +
                                              (folder.path() / "gone.png").string()});
}

TEST_F(PageActions, ARegionMovesToItsDestinationAndLeavesWhiteBehind) {
    // The numbers are fractions of the page: the source is the green quarter at (144, 0), 144 ×
    // 216, and it lands at (0, 216), over the blue one.
    auto moved = moveRegions(
        pageAction("pdfRegion", {{"regions", R"([{"srcX":0.5,"srcY":0,"srcW":0.5,"srcH":0.5,"dstX":0,"dstY":0.5}])"}}),
        quarters(), 7, log);
    ASSERT_TRUE(moved);
    EXPECT_EQ(lines, std::vector<std::string>{"[Region] job 7: moved 1 region(s) in order"});
    const Rendered r = render(*moved, 1);
    EXPECT_TRUE(near(r.at(72, 108), red)) << r.at(72, 108);
    EXPECT_TRUE(near(r.at(216, 108), white)) << r.at(216, 108);
    EXPECT_TRUE(near(r.at(72, 324), green)) << r.at(72, 324);
    EXPECT_TRUE(near(r.at(216, 324), black)) << r.at(216, 324);
}

TEST_F(PageActions, EachRegionWorksOnTheResultOfTheOneBefore) {
    // The first move puts red over blue on the right and leaves the left white; the second brings
    // them back. Had both read the original page, the left half would end up green over black.
    auto moved = moveRegions(pageAction("pdfRegion", {{"regions", R"([
        {"srcX":0,"srcY":0,"srcW":0.5,"srcH":1,"dstX":0.5,"dstY":0},
        {"srcX":0.5,"srcY":0,"srcW":0.5,"srcH":1,"dstX":0,"dstY":0}])"}}),
                             quarters(), 7, log);
    ASSERT_TRUE(moved);
    EXPECT_EQ(lines, std::vector<std::string>{"[Region] job 7: moved 2 region(s) in order"});
    const Rendered r = render(*moved, 1);
    EXPECT_TRUE(near(r.at(72, 108), red)) << r.at(72, 108);
    EXPECT_TRUE(near(r.at(72, 324), blue)) << r.at(72, 324);
    EXPECT_TRUE(near(r.at(216, 108), white)) << r.at(216, 108);
    EXPECT_TRUE(near(r.at(216, 324), white)) << r.at(216, 324);

    lines.clear();
    // An empty list, a region without width and broken JSON are all refused without a log line, as
    // is a missing parameter below.
    for (const std::string regions : {"[]", R"([{"srcX":0,"srcY":0,"srcW":0,"srcH":1,"dstX":0.5,"dstY":0}])", "{oops"})
        EXPECT_FALSE(moveRegions(pageAction("pdfRegion", {{"regions", regions}}), quarters(), 7, log)) << regions;
    EXPECT_FALSE(moveRegions(pageAction("pdfRegion", {}), quarters(), 7, log));
    EXPECT_TRUE(lines.empty());
}

TEST_F(PageActions, TheRunnerConvertsWhatTheBeforeActionsMadeInTheirOrder) {
    test::TempHome home;
    model::ConfigStore store({"Brevanto", "BrevantoPrintColour"}, "printers.json");
    fs::create_directories(store.directory() / "watermarks");
    writeImage(store.directory() / "watermarks" / "stamp.png");
    PrintActionOptions o;
    o.log = log;
    JobActionLog actionLog;
    // The options hold plain pointers, so the log and the store are declared before the runner and
    // outlive it.
    o.actionLog = &actionLog;
    o.configStore = &store;
    o.temporaryFolder = home.path();
    PrintActionRunner runner(o);
    model::PrinterConfig printer;
    auto stamp = pageAction("watermark", {{"image", "stamp.png"}});
    stamp.timing = "before";
    auto move = pageAction("pdfRegion", {{"regions", R"([{"srcX":0,"srcY":0,"srcW":0.5,"srcH":0.5,"dstX":0.5,"dstY":0.5}])"}});
    move.timing = "before";
    move.order = 1;
    // The move is listed first but has order 1. Run in list order, it would shift an empty quarter
    // and leave the stamp at the top left.
    printer.actions = {move, stamp};
    const std::string printed = runner.runBeforePrintActions(printer, pdf::fixtures::blankPDF(288, 432), 7);
    // Stamped first, then the stamp moved to the bottom right.
    const Rendered r = render(printed, 1);
    EXPECT_TRUE(near(r.at(36, 36), white)) << r.at(36, 36);
    // The quarter moves by (144, 216), which takes the red point (36, 36) to (180, 252).
    EXPECT_TRUE(near(r.at(144 + 36, 216 + 36), red)) << r.at(180, 252);
    // A document that is not a PDF comes back byte for byte.
    EXPECT_EQ(runner.runBeforePrintActions(printer, "^XA^XZ", 7), "^XA^XZ");
}
