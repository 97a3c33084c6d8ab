// The sample page loader and the before-actions preview, checked on pixels;
// and the same actions on the same PDF through the print server's page
// actions, drawn by pdftoppm, give the same picture.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>

#include "BrevantoPrintServer/actions/PageActions.h"
#include "BrevantoPrintUtility/actions/BeforeActionsPreview.h"
#include "BrevantoPrintUtility/actions/PageImage.h"
#include "platform/files/Files.h"
#include "platform/graphics/ImageFile.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/process/Process.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"
#include "shared-model/PageActionGeometry.h"

using namespace brevanto;
using namespace brevanto::utility;
namespace fs = std::filesystem;

namespace {

void fill(cairo_t* cr, QColor c, double x, double y, double w, double h) {
    cairo_set_source_rgb(cr, c.redF(), c.greenF(), c.blueF());
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// Red, green, blue and black quarters of a 288 × 432-point page.
std::string quarters() {
    return pdf::fixtures::makePDF({pdf::fixtures::PageSpec{288, 432, [](cairo_t* cr, int) {
        fill(cr, Qt::red, 0, 0, 144, 216);
        fill(cr, Qt::green, 144, 0, 144, 216);
        fill(cr, Qt::blue, 0, 216, 144, 216);
        fill(cr, Qt::black, 144, 216, 144, 216);
    }}});
}

model::PrintActionConfig action(std::string type, std::map<std::string, std::string> parameters,
                                std::string timing = "before", std::int64_t order = 0) {
    model::PrintActionConfig a;
    a.type = std::move(type);
    a.parameters = std::move(parameters);
    a.timing = std::move(timing);
    a.order = order;
    return a;
}

bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

struct PagePreview : ::testing::Test {
    test::TempDir dir;
    fs::path watermarks = dir.path() / "watermarks";
    QImage page;
    QSizeF points;

    void SetUp() override {
        fs::create_directories(watermarks);
        ASSERT_TRUE(files::atomicWrite(dir.path() / "quarters.pdf", quarters()));
        auto loaded = loadPageImage(path("quarters.pdf"));
        ASSERT_TRUE(loaded);
        page = loaded->image;
        points = loaded->points;
        // Left half yellow, right half magenta.
        QImage stamp(40, 20, QImage::Format_RGB32);
        stamp.fill(Qt::yellow);
        for (int y = 0; y < 20; ++y)
            for (int x = 20; x < 40; ++x) stamp.setPixelColor(x, y, Qt::magenta);
        ASSERT_TRUE(stamp.save(QString::fromStdString((watermarks / "stamp.png").string())));
    }
    QString path(const char* name) const { return QString::fromStdString((dir.path() / name).string()); }
    // The colour at page point (x, y).
    static QColor at(const QImage& image, double x, double y) {
        const double r = image.devicePixelRatio();
        return image.pixelColor(int(x * r), int(y * r));
    }
};

} // namespace

TEST_F(PagePreview, APDFPageIsItsMediaBoxOnWhiteAtTwiceItsPointSize) {
    EXPECT_EQ(points, QSizeF(288, 432));
    EXPECT_EQ(page.size(), QSize(576, 864));
    EXPECT_EQ(page.devicePixelRatio(), 2);
    EXPECT_TRUE(near(at(page, 10, 10), Qt::red));
    EXPECT_TRUE(near(at(page, 280, 420), Qt::black));

    // The extension in any case; another extension is read as an image.
    ASSERT_TRUE(QFile::copy(path("quarters.pdf"), path("UPPER.PDF")));
    ASSERT_TRUE(QFile::copy(path("quarters.pdf"), path("quarters.dat")));
    EXPECT_TRUE(loadPageImage(path("UPPER.PDF")));
    EXPECT_FALSE(loadPageImage(path("quarters.dat")));
    EXPECT_FALSE(loadPageImage(path("missing.pdf")));

    // An image's pixels are its points.
    QImage wide(1000, 500, QImage::Format_RGB32);
    wide.fill(Qt::white);
    for (const char* name : {"wide.png", "wide.jpg", "wide.bmp", "wide.tiff"}) {
        ASSERT_TRUE(wide.save(path(name))) << name;
        auto loaded = loadPageImage(path(name));
        ASSERT_TRUE(loaded) << name;
        EXPECT_EQ(loaded->points, QSizeF(1000, 500)) << name;
    }
}

TEST_F(PagePreview, WithoutBeforeActionsThePictureComesBackAsItWas) {
    const QImage same = previewBeforeActions(page, points, std::vector<model::PrintActionConfig>{}, watermarks);
    EXPECT_EQ(same.cacheKey(), page.cacheKey());
    const QImage after = previewBeforeActions(
        page, points, {action("watermark", {{"image", "stamp.png"}}, "after"), action("email", {})}, watermarks);
    EXPECT_EQ(after.cacheKey(), page.cacheKey());
}

TEST_F(PagePreview, AWatermarkIsStretchedOverItsRectangleScaledByThePageSize) {
    // 288 × 432 points on 576 × 864 pixels: (10, 20, 100, 50) covers pixels
    // x 20…220 and y 40…140.
    const QImage out = previewWatermark(
        page, points, action("watermark", {{"image", "stamp.png"}, {"x", "10"}, {"y", "20"}, {"w", "100"}, {"h", "50"}}),
        watermarks);
    EXPECT_EQ(out.devicePixelRatio(), 2);
    EXPECT_TRUE(near(out.pixelColor(22, 42), Qt::yellow));
    EXPECT_TRUE(near(out.pixelColor(218, 138), Qt::magenta));
    EXPECT_TRUE(near(out.pixelColor(18, 42), Qt::red));
    EXPECT_TRUE(near(out.pixelColor(100, 142), Qt::red));

    // Only "image": 144 × 72 points at the top-left; an unreadable x ("10,5")
    // counts as 0.
    const QImage plain = previewWatermark(page, points, action("watermark", {{"image", "stamp.png"}, {"x", "10,5"}}),
                                          watermarks);
    EXPECT_TRUE(near(at(plain, 1, 1), Qt::yellow));
    EXPECT_TRUE(near(at(plain, 143, 71), Qt::magenta));
    EXPECT_TRUE(near(at(plain, 100, 74), Qt::red));

    // A quarter turn clockwise: the yellow half goes to the top.
    const QImage turned = previewWatermark(
        page, points,
        action("watermark", {{"image", "stamp.png"}, {"x", "44"}, {"y", "100"}, {"w", "200"}, {"h", "100"}, {"rotation", "90"}}),
        watermarks);
    EXPECT_TRUE(near(at(turned, 144, 60), Qt::yellow));
    EXPECT_TRUE(near(at(turned, 144, 240), Qt::magenta));

    // Half opacity over red.
    const QImage faint = previewWatermark(
        page, points, action("watermark", {{"image", "stamp.png"}, {"opacity", "0.5"}}), watermarks);
    EXPECT_TRUE(near(at(faint, 10, 10), QColor(255, 128, 0), 8));

    // No file, or a name reaching outside the folder: the page as it was.
    for (const char* name : {"gone.png", "../quarters.pdf", ""}) {
        const QImage none = previewWatermark(page, points, action("watermark", {{"image", name}}), watermarks);
        EXPECT_EQ(none.cacheKey(), page.cacheKey()) << name;
    }
}

// A sample page, a watermark or a file chosen for import that is a FIFO, a
// link to /dev/zero or past the bound gives nothing at once, rather than
// holding up the window on a read that never ends; an import leaves no file.
TEST_F(PagePreview, FilesThatAreNoPicturesGiveNothingWithoutBlocking) {
    for (const auto kind : test::hostileFiles()) {
        SCOPED_TRACE(test::hostileFileName(kind));
        for (const char* name : {"hostile.png", "hostile.pdf"}) {
            ASSERT_TRUE(test::makeHostileFile(kind, dir.path() / name, graphics::maxImageFileBytes + 1));
            EXPECT_FALSE(loadPageImage(path(name))) << name;
        }
        ASSERT_TRUE(test::makeHostileFile(kind, watermarks / "hostile.png", graphics::maxImageFileBytes + 1));
        EXPECT_TRUE(loadWatermarkImage(QStringLiteral("hostile.png"), watermarks).isNull());
        const fs::path imported = dir.path() / "imported";
        EXPECT_FALSE(importWatermark(path("hostile.png"), imported));
        EXPECT_TRUE(fs::is_empty(imported));
    }
}

TEST_F(PagePreview, RegionsMoveInOrderEachOnWhatTheOneBeforeLeft) {
    // The top-left quarter to the bottom-right: white behind, red there.
    model::MoveRegion q;
    q.srcW = q.srcH = 0.5;
    q.dstX = q.dstY = 0.5;
    const QImage moved = previewRegionMoves(page, {q});
    EXPECT_TRUE(near(at(moved, 50, 50), Qt::white));
    EXPECT_TRUE(near(at(moved, 200, 300), Qt::red));
    EXPECT_TRUE(near(at(moved, 200, 50), Qt::green));

    // Then the bottom-right quarter (now red) to the top-left.
    model::MoveRegion back = q;
    back.srcX = back.srcY = 0.5;
    back.dstX = back.dstY = 0;
    const QImage twice = previewRegionMoves(page, {q, back});
    EXPECT_TRUE(near(at(twice, 50, 50), Qt::red));
    EXPECT_TRUE(near(at(twice, 200, 300), Qt::white));

    // Nothing to move, or regions that do not decode: the page unchanged.
    model::MoveRegion flat = q;
    flat.srcW = 0;
    EXPECT_EQ(previewRegionMoves(page, {flat}).cacheKey(), page.cacheKey());
    EXPECT_EQ(previewBeforeActions(page, points, {action("pdfRegion", {{"regions", "not json"}})}, watermarks).cacheKey(),
              page.cacheKey());
}

TEST_F(PagePreview, BeforeActionsRunByOrderWhateverTheirPlaceInTheList) {
    model::MoveRegion q;
    q.srcW = q.srcH = 0.5;
    q.dstX = q.dstY = 0.5;
    const auto stamp = action("watermark", {{"image", "stamp.png"}}, "before", 2);
    const auto move = action("pdfRegion", {{"regions", model::MoveRegion::encodeList({q})}}, "before", 1);
    // The move first, then the stamp on top: the stamp survives at the top-left.
    const QImage out = previewBeforeActions(page, points, {stamp, move}, watermarks);
    EXPECT_TRUE(near(at(out, 10, 10), Qt::yellow));
    EXPECT_TRUE(near(at(out, 100, 100), Qt::white));
    EXPECT_TRUE(near(at(out, 200, 300), Qt::red));
}

namespace {

// What pdftoppm draws of a PDF's first page at 144 dpi, as the app's
// preview shows it: one pixel per half point.
QImage pdftoppm(const std::string& pdf, const fs::path& dir) {
    EXPECT_TRUE(files::atomicWrite(dir / "printed.pdf", pdf));
    auto run = process::run({"pdftoppm", "-r", "144", "-f", "1", "-l", "1", "-singlefile", "-png",
                             (dir / "printed.pdf").string(), (dir / "printed").string()});
    EXPECT_TRUE(run && run->succeeded());
    return QImage(QString::fromStdString((dir / "printed.png").string())).convertToFormat(QImage::Format_RGB32);
}

// The share of pixels whose colours differ by more than antialiasing does.
double differingShare(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size()) return 1;
    qint64 differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!near(a.pixelColor(x, y), b.pixelColor(x, y), 40)) ++differ;
    return double(differ) / (double(a.width()) * a.height());
}

} // namespace

TEST_F(PagePreview, ThePreviewShowsWhatTheServersPageActionsPrint) {
    model::MoveRegion a;
    a.srcX = 0.1, a.srcY = 0.1, a.srcW = 0.3, a.srcH = 0.2, a.dstX = 0.55, a.dstY = 0.6;
    model::MoveRegion b;
    b.srcX = 0.5, b.srcY = 0.5, b.srcW = 0.4, b.srcH = 0.25, b.dstX = 0.05, b.dstY = 0.05;
    const std::vector<model::PrintActionConfig> actions{
        action("watermark",
               {{"image", "stamp.png"}, {"x", "30.5"}, {"y", "250.0"}, {"w", "150.0"}, {"h", "75.0"},
                {"opacity", "0.6"}, {"rotation", "90"}},
               "before", 1),
        action("pdfRegion", {{"regions", model::MoveRegion::encodeList({a, b})}}, "before", 0),
        action("watermark", {{"image", "stamp.png"}, {"x", "150.0"}, {"y", "20.0"}, {"w", "100.0"}, {"h", "50.0"}},
               "before", 2),
    };
    // The server's page actions in the runner's order, on the PDF itself.
    std::string document = quarters();
    for (const auto& each : model::actionsInRunOrder(actions, true)) {
        server::LogFunction log = [](const std::string&) {};
        auto changed = each.type == "watermark" ? server::applyWatermark(each, document, 1, watermarks, log)
                                                : server::moveRegions(each, document, 1, log);
        ASSERT_TRUE(changed) << each.type;
        document = std::move(*changed);
    }
    const QImage printed = pdftoppm(document, dir.path());
    const QImage preview = previewBeforeActions(page, points, actions, watermarks);
    ASSERT_EQ(printed.size(), QSize(576, 864));
    EXPECT_LT(differingShare(preview.convertToFormat(QImage::Format_RGB32), printed), 0.01);
}
