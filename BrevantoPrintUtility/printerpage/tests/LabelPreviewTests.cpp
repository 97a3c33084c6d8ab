// The label preview without widgets: label and page sizes in dots, a PDF
// page drawn whole (media box, not crop box; turned by its /Rotate) through
// the PDF layer and the printing library's dithering, the pixel cap, the
// dithering's failure, and the generators' orientation, mirror and invert.
#include <gtest/gtest.h>

#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "BrevantoPrintUtility/printerpage/preview/LabelPreview.h"
#include "BrevantoPrintUtility/printerpage/tests/PreviewPDFs.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::utility::previewtest;
using LabelPreview::Dots;
using LabelPreview::Resolution;
namespace fs = std::filesystem;

namespace {

const printing::PackedBitmapProcessor processor;

printing::ProcessingOptions threshold() {
    printing::ProcessingOptions o;
    o.ditherType = "Threshold";
    return o;
}

// Black dots in a rectangle of the page, as a share of it.
double inkIn(const printing::PrintImage& page, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    std::int64_t black = 0;
    for (std::int64_t y = y0; y < y1; ++y)
        for (std::int64_t x = x0; x < x1; ++x) black += page.dot(x, y);
    return double(black) / double((x1 - x0) * (y1 - y0));
}

struct FailingProcessor final : printing::ImageProcessor {
    std::expected<printing::PrintImage, printing::ImageProcessorError> process(
        const graphics::Image&, const printing::ProcessingOptions&) const override {
        return std::unexpected(printing::ImageProcessorError::contextCreationFailed);
    }
};

printing::PrinterOptions orientedAs(const char* orientation, bool mirror, bool invert) {
    printing::PrinterOptions o;
    o.orientation = orientation;
    o.mirror = mirror;
    o.invert = invert;
    return o;
}

} // namespace

TEST(LabelPreview, PageSizesInDots) {
    EXPECT_EQ(LabelPreview::pageSizeInDots(288, 432, {203, 203}), (Dots{812, 1218}));
    EXPECT_EQ(LabelPreview::pageSizeInDots(288, 432, {300, 600}), (Dots{1200, 3600}));
    EXPECT_EQ(LabelPreview::pageSizeInDots(595.28, 841.89, {300, 300}), (Dots{2480, 3508}));
    EXPECT_EQ(LabelPreview::pageSizeInDots(1, 2, {203, 203}), (Dots{8, 8}));
}

TEST(LabelPreview, APDFPageIsDrawnWholeAtThePrintersResolution) {
    test::TempDir dir;
    const fs::path plain = dir.path() / "label.pdf";
    const fs::path cropped = dir.path() / "cropped.pdf";
    writePDF(plain, {.content = leftHalfBlack});
    // The crop box is the page's top half: the preview still shows all of it.
    writePDF(cropped, {.cropBox = "[0 216 288 432]", .content = leftHalfBlack});
    for (const fs::path& file : {plain, cropped}) {
        const auto page = LabelPreview::renderPDFPage(file, {203, 203}, threshold(), processor);
        ASSERT_TRUE(page) << file;
        EXPECT_EQ(page->size, (Dots{812, 1218})) << file;
        EXPECT_EQ(page->page.width, 812);
        EXPECT_EQ(page->page.height, 1218);
        EXPECT_GT(inkIn(page->page, 0, 0, 400, 1218), 0.99) << file;
        EXPECT_LT(inkIn(page->page, 412, 0, 812, 1218), 0.01) << file;
    }
    // A media box away from the origin is drawn from its own corner.
    const fs::path shifted = dir.path() / "shifted.pdf";
    writePDF(shifted, {.mediaBox = "[100 50 388 482]", .content = "0 g 100 50 144 432 re f"});
    const auto page = LabelPreview::renderPDFPage(shifted, {203, 406}, threshold(), processor);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size, (Dots{812, 2436}));
    EXPECT_GT(inkIn(page->page, 0, 0, 400, 2436), 0.99);
    EXPECT_LT(inkIn(page->page, 412, 0, 812, 2436), 0.01);
}

TEST(LabelPreview, APageTurnedByItsRotateIsShownTurned) {
    test::TempDir dir;
    const fs::path file = dir.path() / "turned.pdf";
    writePDF(file, {.rotate = 90, .content = leftHalfBlack});
    const auto page = LabelPreview::renderPDFPage(file, {203, 203}, threshold(), processor);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size, (Dots{1218, 812}));
    // A quarter turn clockwise brings the page's left half to the top.
    EXPECT_GT(inkIn(page->page, 0, 0, 1218, 400), 0.99);
    EXPECT_LT(inkIn(page->page, 0, 412, 1218, 812), 0.01);
}

TEST(LabelPreview, NothingComesOfWhatCannotBeDrawnAndTheDitheringsFailureIsTold) {
    test::TempDir dir;
    const fs::path notPDF = dir.path() / "not.pdf";
    std::ofstream(notPDF) << "plain text";
    // 7500 × 8000 dots is 60,000,000 pixels: the cap.
    const fs::path huge = dir.path() / "huge.pdf";
    writePDF(huge, {.mediaBox = "[0 0 2660.1 2837.44]"});
    ASSERT_EQ(LabelPreview::pageSizeInDots(2660.1, 2837.44, {203, 203}), (Dots{7500, 8000}));
    // Nor of a FIFO, a link to /dev/zero or a file past a job's size, which
    // are neither waited on nor read.
    std::vector<fs::path> files{notPDF, huge, dir.path() / "absent.pdf"};
    for (const auto kind : test::hostileFiles()) {
        files.push_back(dir.path() / ("hostile " + std::to_string(int(kind)) + ".pdf"));
        ASSERT_TRUE(test::makeHostileFile(kind, files.back(), pdf::Document::maxFileBytes + 1));
    }
    for (const fs::path& file : files) {
        const auto page = LabelPreview::renderPDFPage(file, {203, 203}, threshold(), processor);
        ASSERT_FALSE(page) << file;
        EXPECT_FALSE(page.error().message) << file;
    }
    const fs::path label = dir.path() / "label.pdf";
    writePDF(label, {.content = leftHalfBlack});
    const auto failed = LabelPreview::renderPDFPage(label, {203, 203}, threshold(), FailingProcessor{});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message,
              std::string("A page couldn't be prepared for the printer."));
}

TEST(LabelPreview, OrientationMirrorAndInvertAsTheGeneratorsApplyThem) {
    // One black dot at the top left of a 10 × 4 page.
    printing::PrintImage page = printing::PrintImage::blank(10, 4);
    page.setDot(0, 0);
    struct Case {
        const char* orientation;
        bool mirror, invert;
        std::int64_t x, y; // where the dot lands
    } cases[] = {
        {"Normal", false, false, 0, 0}, {"Flipped", false, false, 9, 3}, {"Flipped", true, false, 0, 3},
        {"Normal", true, false, 9, 0},  {"flipped", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto shown = LabelPreview::asPrinted(page, orientedAs(c.orientation, c.mirror, c.invert));
        EXPECT_TRUE(shown.dot(c.x, c.y)) << c.orientation << c.mirror;
        EXPECT_EQ(inkIn(shown, 0, 0, 10, 4), 1.0 / 40) << c.orientation << c.mirror;
    }
    const auto inverted = LabelPreview::asPrinted(page, orientedAs("Normal", false, true));
    EXPECT_FALSE(inverted.dot(0, 0));
    EXPECT_EQ(inkIn(inverted, 0, 0, 10, 4), 39.0 / 40);
}

TEST(LabelPreview, ColourPrintersGetTheServersColourPage) {
    const auto config = [](std::string language, std::string profile = {}) {
        model::PrinterConfig c;
        c.language = std::move(language);
        c.resolution = {203, 203};
        c.colourProfile = std::move(profile);
        return c;
    };
    for (const char* language : {"ESC/Label", "ESC/P Colour"}) EXPECT_TRUE(LabelPreview::printsInColour(config(language)));
    for (const char* language : {"ZPL", "EPL", "TSPL", "ESC/POS", ""})
        EXPECT_FALSE(LabelPreview::printsInColour(config(language))) << language;

    test::TempDir dir;
    const fs::path label = dir.path() / "label.pdf";
    writePDF(label, {.mediaBox = "[0 0 72 144]", .content = "0 0 1 rg 0 0 72 144 re f"});
    const auto page = LabelPreview::renderColourPDFPage(label, config("ESC/Label"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size, (Dots{203, 406}));
    EXPECT_EQ(page->page.width, 203);
    EXPECT_EQ(page->page.height, 406);
    EXPECT_FALSE(page->page.png.empty());

    // A one-colour printer has no colour page, and a profile the server
    // cannot read is the server's refusal.
    EXPECT_FALSE(LabelPreview::renderColourPDFPage(label, config("ZPL")));
    const auto unreadable = LabelPreview::renderColourPDFPage(label, config("ESC/Label", (dir.path() / "none.icc").string()));
    ASSERT_FALSE(unreadable);
    ASSERT_TRUE(unreadable.error().message);
    EXPECT_NE(unreadable.error().message->find("none.icc"), std::string::npos) << *unreadable.error().message;
}
