#include <gtest/gtest.h>

#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "platform/files/Files.h"
#include "platform/pdf/Canvas.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/Render.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/pdf/tests/ReleaseLibraryCaches.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"

namespace brevanto::pdf {
namespace {

namespace fs = std::filesystem;

using graphics::Image;
using graphics::PixelFormat;

TEST(PDFDocument, RefusesWhatIsNoPDF) {
    for (std::string_view bytes : {std::string_view(""), std::string_view("^XA^FDhello^FS^XZ"),
                                   std::string_view("%PDF-1.4\ngarbage")}) {
        auto doc = Document::open(bytes);
        ASSERT_FALSE(doc) << bytes;
        EXPECT_EQ(doc.error().code, PDFErrorCode::notPDF);
        EXPECT_FALSE(doc.error().message.empty());
    }
}

TEST(PDFDocument, OpensFilesAndReportsMissingOnes) {
    test::TempDir dir;
    auto path = dir.path() / "label.pdf";
    ASSERT_TRUE(files::atomicWrite(path, fixtures::blankPDF(288, 432, 2)));
    auto doc = Document::openFile(path);
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->pageCount(), 2);

    auto missing = Document::openFile(dir.path() / "none.pdf");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, PDFErrorCode::unreadable);
}

// A document's file is anyone's to replace: a FIFO is not waited on, a link
// to /dev/zero is not read and a file past the bound is not read at all,
// each refused as unreadable with the reason; a link to a real document (a
// file the user linked) still opens.
TEST(PDFDocument, OpensOnlyRegularFilesWithinTheBoundWithoutBlocking) {
    test::TempDir dir;
    for (const auto kind : test::hostileFiles()) {
        SCOPED_TRACE(test::hostileFileName(kind));
        const auto path = dir.path() / "job.pdf";
        ASSERT_TRUE(test::makeHostileFile(kind, path, Document::maxFileBytes + 1));
        auto doc = Document::openFile(path);
        ASSERT_FALSE(doc);
        EXPECT_EQ(doc.error().code, PDFErrorCode::unreadable);
        EXPECT_EQ(doc.error().message.rfind("Couldn't read " + path.string() + ": it is "), 0u) << doc.error().message;
    }
    const auto real = dir.path() / "real.pdf";
    ASSERT_TRUE(files::atomicWrite(real, fixtures::blankPDF(288, 432, 1)));
    const auto link = dir.path() / "linked.pdf";
    fs::create_symlink(real, link);
    auto linked = Document::openFile(link);
    ASSERT_TRUE(linked) << linked.error().message;
    EXPECT_EQ(linked->pageCount(), 1);
}

TEST(PDFDocument, PageSizesInPoints) {
    auto bytes = fixtures::makePDF({{612, 792, {}}, {595.28, 841.89, {}}, {288, 432, {}}});
    auto doc = Document::open(bytes);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 3);
    EXPECT_NEAR(doc->pageSize(0)->width, 612, 0.01);
    EXPECT_NEAR(doc->pageSize(0)->height, 792, 0.01);
    EXPECT_NEAR(doc->pageSize(1)->width, 595.28, 0.01);
    EXPECT_NEAR(doc->pageSize(2)->height, 432, 0.01);
    EXPECT_FALSE(doc->pageSize(3));
    EXPECT_FALSE(doc->pageSize(-1));
}

TEST(PDFDocument, RotatedPageIsMeasuredAndDrawnUpright) {
    // qpdf sets /Rotate without touching the content: the page shows 432 wide.
    test::TempDir dir;
    auto in = dir.path() / "in.pdf", out = dir.path() / "out.pdf";
    ASSERT_TRUE(files::atomicWrite(in, fixtures::makePDF({{288, 432, [](cairo_t* cr, int) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, 0, 0, 72, 72); // top-left corner of the unrotated page
        cairo_fill(cr);
    }}})));
    std::string cmd = "qpdf --rotate=+90 '" + in.string() + "' '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto doc = Document::openFile(out);
    ASSERT_TRUE(doc);
    EXPECT_NEAR(doc->pageSize(0)->width, 432, 0.01);
    EXPECT_NEAR(doc->pageSize(0)->height, 288, 0.01);
    auto img = renderPage(*doc, 0, {.dpiX = 72, .dpiY = 72});
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 432);
    EXPECT_EQ(img->height, 288);
    // Rotated clockwise, the top-left square lands in the top-right corner.
    EXPECT_EQ(img->row(36)[432 - 36], 0);
    EXPECT_EQ(img->row(36)[36], 255);
}

TEST(PDFDocument, TextOfPagesInOrder) {
    auto bytes = fixtures::makePDF({
        {612, 792, [](cairo_t* cr, int) { fixtures::drawLines(cr, {"^XA", "^FO50,50^FDHello^FS", "^XZ"}); }},
        {612, 792, {}},
        {612, 792, [](cairo_t* cr, int) { fixtures::drawLines(cr, {"Second page"}); }},
    });
    auto doc = Document::open(bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pageText(0), "^XA\n^FO50,50^FDHello^FS\n^XZ");
    EXPECT_EQ(doc->pageText(1), "");
    EXPECT_EQ(doc->pageText(9), "");
    EXPECT_EQ(doc->text(), "^XA\n^FO50,50^FDHello^FS\n^XZ\n\nSecond page");
}

// poppler's process-wide parameters as the library holds them now (its
// exported `globalParams`, one pointer); nullopt when this poppler does not
// export it.
std::optional<void*> popplerParameters() {
    void* symbol = ::dlsym(RTLD_DEFAULT, "globalParams");
    if (!symbol) return std::nullopt;
    return *static_cast<void* const*>(symbol);
}

TEST(PDFDocument, PopplerParametersOutliveEveryDocumentOnEveryThread) {
    const std::string label = fixtures::shippingLabelPDF();
    Image reference;
    {
        auto doc = Document::open(label);
        ASSERT_TRUE(doc);
        auto page = renderPage(*doc, 0, {.dpiX = 72, .dpiY = 72});
        ASSERT_TRUE(page);
        reference = std::move(*page);
    }
    // No document is open now: poppler by itself would have thrown its
    // parameters away and would read its data folders for the next one.
    const auto parameters = popplerParameters();
    if (!parameters) GTEST_SKIP() << "this poppler does not export globalParams";
    ASSERT_NE(*parameters, nullptr);

    // Documents opened, read, drawn and closed at once on many threads, a
    // document that fails among them: each sees whole parameters and the
    // same ones.
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (std::size_t t = 0; t < good.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                if (i % 4 == 0) (void)Document::open(std::string_view("%PDF-1.4\ngarbage"));
                auto doc = Document::open(label);
                if (!doc || doc->pageText(0).find("PRIORITY") == std::string::npos) continue;
                auto page = renderPage(*doc, 0, {.dpiX = 72, .dpiY = 72});
                if (page && *page == reference) ++good[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < good.size(); ++t) EXPECT_EQ(good[t], 12) << "thread " << t;
    EXPECT_EQ(popplerParameters(), parameters);
}

#if !defined(__SANITIZE_ADDRESS__)
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Every document gets faces of its own for its embedded fonts, which cairo
// kept after the document closed, the last 256 of them: a print server that
// renders label after label grew by about 150 KB a label until the list was
// full. Closed documents now leave nothing of their fonts.
TEST(Render, ClosedDocumentsLeaveNoFontsBehind) {
    const std::string label = fixtures::shippingLabelPDF();
    PageRenderer renderer;
    Image page;
    auto renderLabel = [&] {
        auto doc = Document::open(label);
        ASSERT_TRUE(doc);
        ASSERT_TRUE(renderer.render(*doc, 0, {.dpiX = 203, .dpiY = 203}, page));
    };
    for (int i = 0; i < 5; ++i) renderLabel();
    const std::size_t before = heapInUse();
    for (int i = 0; i < 150; ++i) renderLabel();
    const std::size_t after = heapInUse();
    EXPECT_LT(after, before + (std::size_t{2} << 20)) << (after - before) / 1024 << " KiB more after 150 labels";
}
#endif

TEST(Render, PixelSizeRoundsHalvesUpAndNeverDropsToZero) {
    struct Case { PageSize page; double dx, dy; int w, h; };
    for (auto c : {Case{{612, 792}, 203, 203, 1726, 2233},
                   Case{{612, 792}, 300, 600, 2550, 6600},
                   Case{{288, 432}, 203, 203, 812, 1218},
                   Case{{288, 432}, 0, -5, 4, 6},
                   Case{{0.2, 0.2}, 72, 72, 1, 1},
                   Case{{3, 1}, 12, 12, 1, 1},     // 0.5 rounds away from zero
                   Case{{9, 3}, 12, 12, 2, 1}}) {  // 1.5 → 2, 0.5 → 1
        auto px = pixelSize(c.page, c.dx, c.dy);
        EXPECT_EQ(px.width, c.w) << c.page.width << " at " << c.dx;
        EXPECT_EQ(px.height, c.h) << c.page.height << " at " << c.dy;
    }
}

TEST(Render, WhitePaperAndLumaGrey) {
    auto bytes = fixtures::makePDF({{72, 72, [](cairo_t* cr, int) {
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, 0, 0, 36, 36);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, 36, 0, 36, 36);
        cairo_fill(cr);
    }}});
    auto doc = Document::open(bytes);
    ASSERT_TRUE(doc);
    auto grey = renderPage(*doc, 0, {.dpiX = 144, .dpiY = 144});
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->format, PixelFormat::Grey8);
    EXPECT_EQ(grey->bytesPerRow, 144u);
    EXPECT_EQ(grey->row(36)[36], 76);    // 0.299 × 255
    EXPECT_EQ(grey->row(36)[108], 29);   // 0.114 × 255
    EXPECT_EQ(grey->row(108)[72], 255);  // nothing drawn: paper

    auto colour = renderPage(*doc, 0, {.dpiX = 144, .dpiY = 144, .format = PixelFormat::BGRA8Premultiplied});
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->bytesPerRow, 144u * 4);
    const std::uint8_t* red = colour->row(36) + 36 * 4;
    EXPECT_EQ(red[0], 0); EXPECT_EQ(red[1], 0); EXPECT_EQ(red[2], 255); EXPECT_EQ(red[3], 255);
    const std::uint8_t* paper = colour->row(108) + 72 * 4;
    EXPECT_EQ(paper[0] & paper[1] & paper[2] & paper[3], 255);
    EXPECT_EQ(graphics::toGrey(*colour), *grey);
}

// A page drawn as a picture keeps what it does not draw transparent; the
// renderer that kept a white bitmap does not hand its paper on.
TEST(Render, APageWithoutPaperLeavesTheRestTransparent) {
    auto bytes = fixtures::makePDF({{72, 72, [](cairo_t* cr, int) {
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, 0, 0, 36, 36);
        cairo_fill(cr);
    }}});
    auto doc = Document::open(bytes);
    ASSERT_TRUE(doc);
    const RenderOptions paper{.dpiX = 72, .dpiY = 72, .format = PixelFormat::BGRA8Premultiplied};
    RenderOptions transparent = paper;
    transparent.background = Background::transparent;
    const RenderOptions picture = transparent;
    PageRenderer renderer;
    Image page;
    for (const RenderOptions* options : {&paper, &picture, &picture, &paper}) {
        ASSERT_TRUE(renderer.render(*doc, 0, *options, page));
        const std::uint8_t* red = page.row(10) + 10 * 4;
        EXPECT_EQ(red[2], 255);
        EXPECT_EQ(red[3], 255);
        const std::uint8_t* rest = page.row(60) + 60 * 4;
        EXPECT_EQ(rest[3], options->background == Background::white ? 255 : 0);
    }
}

std::set<int> levels(const Image& img) {
    std::set<int> out;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) out.insert(img.row(y)[x]);
    return out;
}

TEST(Render, AntialiasOffGivesOnlyBlackAndWhite) {
    auto bytes = fixtures::makePDF({{144, 72, [](cairo_t* cr, int) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, 10.3, 10.3, 40.4, 20.45);   // edges between pixels
        cairo_fill(cr);
        fixtures::drawLines(cr, {"Sharp 123"}, 14, 60, 50);
    }}});
    auto doc = Document::open(bytes);
    ASSERT_TRUE(doc);
    auto soft = renderPage(*doc, 0, {.dpiX = 203, .dpiY = 203});
    auto hard = renderPage(*doc, 0, {.dpiX = 203, .dpiY = 203, .antialias = false});
    ASSERT_TRUE(soft && hard);
    EXPECT_GT(levels(*soft).size(), 2u);
    EXPECT_EQ(levels(*hard), (std::set<int>{0, 255}));
}

TEST(Render, MissingPageAndImpossibleBitmap) {
    auto doc = Document::open(fixtures::blankPDF(72, 72));
    ASSERT_TRUE(doc);
    EXPECT_EQ(renderPage(*doc, 1, {}).error(), RenderError::noPage);
    // Far beyond what an image surface can hold.
    EXPECT_EQ(renderPage(*doc, 0, {.dpiX = 100000, .dpiY = 100000}).error(), RenderError::tooLarge);
}

TEST(Canvas, DrawsBitmapsMovedRotatedAndClipped) {
    // A 4 × 2 grey bitmap with distinct pixels.
    Image src = Image::make(4, 2, PixelFormat::Grey8);
    for (int i = 0; i < 8; ++i) src.pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 10);

    auto canvas = Canvas::make(6, 6, PixelFormat::Grey8);
    ASSERT_TRUE(canvas);
    canvas->setInterpolation(Interpolation::none);
    canvas->translate(3, 1);
    canvas->rotate(90);        // clockwise: source x runs down, source y runs left
    ASSERT_TRUE(canvas->drawImage(src));
    auto out = canvas->image();
    ASSERT_TRUE(out);
    for (int sy = 0; sy < 2; ++sy)
        for (int sx = 0; sx < 4; ++sx)
            EXPECT_EQ(out->row(1 + sx)[2 - sy], src.row(sy)[sx]) << sx << "," << sy;
    EXPECT_EQ(out->row(0)[0], 255);

    auto clipped = Canvas::make(4, 2, PixelFormat::BGRA8Premultiplied);
    ASSERT_TRUE(clipped);
    clipped->clip(1, 0, 2, 1);
    ASSERT_TRUE(clipped->drawImage(src));
    auto grey = graphics::toGrey(*clipped->image());
    EXPECT_EQ(grey.row(0)[0], 255);
    EXPECT_EQ(grey.row(0)[1], 10);
    EXPECT_EQ(grey.row(0)[2], 20);
    EXPECT_EQ(grey.row(0)[3], 255);
    EXPECT_EQ(grey.row(1)[1], 255);
}

TEST(Canvas, RefusesEmptySizes) {
    EXPECT_FALSE(Canvas::make(0, 5, PixelFormat::Grey8));
    EXPECT_FALSE(Canvas::make(5, -1, PixelFormat::Grey8));
    auto c = Canvas::make(2, 2, PixelFormat::Grey8);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->drawImage(Image{}));
}

} // namespace
} // namespace brevanto::pdf
