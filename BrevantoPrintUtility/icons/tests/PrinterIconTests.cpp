// Printer icons drawn from their stored fields, measured on the pixels, and
// the icon files: the 512 px PNG and the ICNS with its ten members, read back
// by Qt and by icnsutils' icns2png.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <fstream>

#include "BrevantoPrintUtility/icons/IcnsWriter.h"
#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/icons/tests/IconTestSupport.h"
#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterIconWriter.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/model/tests/ConversionTestSupport.h"
#include "platform/testing/TempHome.h"
#include "shared-model/PrinterIconFiles.h"

using namespace brevanto::utility;
using brevanto::test::covered;
using brevanto::test::ensureGuiApplication;
using brevanto::test::pixelBounds;
namespace fs = std::filesystem;

namespace {

// Each test sets fields on a fresh PrinterSettings, renders it and checks the result by the
// position and colour of its pixels. Helpers find the bounds of one colour, build pictures in
// memory, including a PNG with a false size, and split an ICNS file into its members. The later
// tests write the icon files and read them back from disk, also after a failed write and with
// unusable ids. The fixture makes sure the application exists before a test body draws anything.
class PrinterIconTest : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApplication(); }
    PrinterSettings printer;
};

constexpr ColorComponents red{1, 0, 0};
constexpr ColorComponents green{0, 1, 0};
constexpr ColorComponents blue{0, 0, 1};
constexpr ColorComponents white{1, 1, 1};

// Alpha must exceed 200 whatever the colour, so a half-transparent red is not red here. With the
// default tolerance, (215, 40, 40) still passes as red and (214, 40, 40) does not.
bool isColour(QRgb p, int r, int g, int b, int tolerance = 40) {
    return qAlpha(p) > 200 && std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance &&
           std::abs(qBlue(p) - b) <= tolerance;
}

// The tolerance of 60 lets in some blended edge pixels. For white on red, green and blue must
// reach 195, about 76 % white, so a measured side can fall slightly short of the computed one. No
// match gives an empty rectangle, which tests use to show that a colour is absent.
QRect symbolBounds(const QImage& icon, int r, int g, int b) {
    return pixelBounds(icon, [&](QRgb p) { return isColour(p, r, g, b, 60); });
}

int longSide(const QRect& r) { return std::max(r.width(), r.height()); }

// PNG is lossless, so the colours put into a test picture can be compared with a tolerance as
// small as 2 after rendering.
QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// The CRC-32 that PNG requires after each chunk, computed bit by bit: start with all ones, end
// with the complement.
std::uint32_t crc32Of(const QByteArray& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : data) {
        // The cast comes first because char may be signed: a byte such as 0x89 would otherwise be
        // sign-extended and flip the upper 24 bits too.
        crc ^= std::uint8_t(ch);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Highest byte first, the order PNG uses for its numbers: 13 becomes 00 00 00 0D.
void appendBE(QByteArray& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xFF));
}

// A PNG whose header announces `w` × `h` pixels; the data that follows is a
// single tiny row, far less than announced.
QByteArray pngAnnouncing(std::uint32_t w, std::uint32_t h) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    appendBE(ihdr, w);
    appendBE(ihdr, h);
    // The explicit length is needed because the literal holds zero bytes, at which QByteArray
    // would otherwise stop. The five bytes say 8 bits per channel, RGBA, and the standard
    // compression and filter methods without interlacing.
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    // The length counts only the data, 4 + 4 + 5 = 13, while the CRC below also covers the four
    // letters of the type.
    appendBE(png, 13);
    png.append(ihdr);
    appendBE(png, crc32Of(ihdr));
    for (const QByteArray& chunk : {QByteArray("IDAT\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 13), QByteArray("IEND")}) {
        // The chunk strings begin with their type, so four bytes come off the length: 13 − 4 = 9
        // for IDAT and 0 for IEND.
        appendBE(png, std::uint32_t(chunk.size() - 4));
        png.append(chunk);
        appendBE(png, crc32Of(chunk));
    }
    return png;
}

struct IcnsMember {
    QByteArray type;
    QByteArray data;
};

// Splits an ICNS file into its members in file order. The file begins with "icns" and its total
// length, and each member with a type and a length that includes its own 8-byte header: a length
// of 24 means 16 bytes of data. A malformed file gives an empty list.
std::vector<IcnsMember> readIcns(const QByteArray& file) {
    auto be = [&](qsizetype at) {
        return (std::uint32_t(std::uint8_t(file[at])) << 24) | (std::uint32_t(std::uint8_t(file[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(file[at + 2])) << 8) | std::uint32_t(std::uint8_t(file[at + 3]));
    };
    std::vector<IcnsMember> members;
    if (file.size() < 8 || file.left(4) != "icns" || be(4) != std::uint32_t(file.size())) return members;
    for (qsizetype at = 8; at + 8 <= file.size();) {
        const std::uint32_t len = be(at + 4);
        // A length below 8 would not even cover the header, and zero would keep the loop in place.
        // Returning nothing, rather than the members read so far, keeps a damaged file from
        // passing as a shorter one.
        if (len < 8 || at + len > std::uint32_t(file.size())) return {};
        members.push_back({file.mid(at, 4), file.mid(at + 8, len - 8)});
        at += len;
    }
    return members;
}

// A file that cannot be opened reads as empty, so a missing icon shows up in the callers as a
// wrong image size or member count.
QByteArray readAll(const fs::path& p) {
    QFile f(QString::fromStdString(p.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(PrinterIconTest, TheModelDefaultsDrawABlackPrinterOfSixtyPercentWithoutBackground) {
    const QImage icon = renderPrinterIcon(printer, 512);
    ASSERT_EQ(icon.size(), QSize(512, 512));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    // This point near the top edge is inside both the circle and the rounded square, so its
    // transparency shows that no background was drawn; the corner alone would not.
    EXPECT_EQ(qAlpha(icon.pixel(256, 2)), 0);
    const QRect symbol = symbolBounds(icon, 0, 0, 0);
    EXPECT_NEAR(longSide(symbol), 307.2, 3.0); // edge pixels of the outline are partly covered
    EXPECT_NEAR(symbol.center().x(), 256, 2);
    EXPECT_NEAR(symbol.center().y(), 256, 2);
    // Only black pixels: no background, no colour.
    EXPECT_EQ(pixelBounds(icon, [](QRgb p) { return qAlpha(p) > 0 && (qRed(p) | qGreen(p) | qBlue(p)) > 8; }), QRect());
}

TEST_F(PrinterIconTest, SymbolSizeFollowsScaleBoxAndLimits) {
    // The symbol's box is 0.68 of the icon for circle and roundedSquare and the whole icon for
    // plain. The scale, taken as at least 10 %, is applied to that box, and the result is kept
    // between 8 px and the icon's side.
    struct Case {
        const char* style;
        qint64 scale;
        double S;
        double expected;
    };
    const Case cases[] = {
        {"circle", 148, 512, 512},          // 515.3 limited to the icon
        {"circle", 100, 512, 348.16},       // 0.68 × 512
        {"roundedSquare", 5, 22, 8},        // 10 % of 14.96 is 1.5, raised to 8
        {"plain", 100, 256, 256},
        {"plain", 5, 512, 51.2},            // drawn at the smallest scale, 10 %
    };
    printer.setIconColor(white);
    printer.setIconBackgroundColor(red);
    for (const auto& c : cases) {
        printer.setIconStyle(c.style);
        printer.setIconScale(c.scale);
        const QImage icon = renderPrinterIcon(printer, c.S);
        const QRect symbol = symbolBounds(icon, 255, 255, 255);
        // The tolerance is 1 % of the expected size but at least 3 px: 5.12 for 512, and 3 for the
        // 8 px symbol.
        EXPECT_NEAR(longSide(symbol), c.expected, std::max(3.0, c.expected * 0.01)) << c.style << " " << c.scale;
        EXPECT_NEAR(symbol.center().x(), c.S / 2, 2) << c.style << " " << c.scale;
    }
    // With the whole icon as its box, a plain symbol fills it at 100 %. In the 0.68 box, 147 %
    // gives 0.9996 of the side and 148 % gives 1.0064, so 148 is the first whole percentage that
    // fills it.
    EXPECT_EQ(maxIconScale("plain"), 100);
    // The comparison is exact: an empty style or "Plain" with a capital gets the limit of the
    // styles with a background.
    for (const char* s : {"circle", "roundedSquare", "", "Plain"}) EXPECT_EQ(maxIconScale(s), 148) << s;
}

TEST_F(PrinterIconTest, BackgroundShapePerStyle) {
    printer.setIconBackgroundColor(red);
    // (20, 20) lies outside the rounded corner's arc, (45, 45) inside it but
    // outside the circle; the middle of an edge is inside both.
    struct Case {
        const char* style;
        bool corner20;
        bool corner45;
        bool edge;
    };
    // The empty and the unknown style must draw the rounded square; only "plain" goes without a
    // shape. For the circle, (45, 45) is about 211 px from the centre on both axes, so about 298
    // px away, well beyond the radius of 256.
    const Case cases[] = {
        {"circle", false, false, true},
        {"roundedSquare", false, true, true},
        {"", false, true, true},
        {"anything", false, true, true},
        {"plain", false, false, false},
    };
    for (const auto& c : cases) {
        printer.setIconStyle(c.style);
        const QImage icon = renderPrinterIcon(printer, 512);
        EXPECT_EQ(isColour(icon.pixel(20, 20), 255, 0, 0), c.corner20) << c.style;
        EXPECT_EQ(isColour(icon.pixel(45, 45), 255, 0, 0), c.corner45) << c.style;
        EXPECT_EQ(isColour(icon.pixel(256, 2), 255, 0, 0), c.edge) << c.style;
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << c.style;
    }
}

TEST_F(PrinterIconTest, TheGradientRunsFromTheBackgroundAtTheTopToTheGradientColourAtTheBottom) {
    printer.setIconStyle("roundedSquare");
    printer.setIconBackgroundColor(red);
    printer.setIconGradientColor(blue);
    printer.setIconGradient(true);
    const QImage icon = renderPrinterIcon(printer, 512);
    EXPECT_TRUE(isColour(icon.pixel(256, 2), 255, 0, 0, 12)) << std::hex << icon.pixel(256, 2);
    EXPECT_TRUE(isColour(icon.pixel(256, 509), 0, 0, 255, 12)) << std::hex << icon.pixel(256, 509);
    // Halfway down, red has fallen and blue has risen to half of 255, about 128 each. The point is
    // at the left edge, clear of the symbol in the middle.
    EXPECT_TRUE(isColour(icon.pixel(2, 256), 128, 0, 128, 12)) << std::hex << icon.pixel(2, 256);

    printer.setIconStyle("plain");
    // The gradient setting is still on here: plain drops the whole background, gradient included.
    const QImage plain = renderPrinterIcon(printer, 512);
    for (QPoint p : {QPoint(256, 2), QPoint(256, 509), QPoint(2, 256)}) EXPECT_EQ(qAlpha(plain.pixel(p)), 0);
}

TEST_F(PrinterIconTest, TheShadowFallsBelowTheSymbolOnly) {
    // The shadow is sampled in the symbol's centre column, so the shape needs top and bottom edges
    // that cross that column at its bounds, as a square's do.
    printer.setIconSymbol("material:crop_square");
    printer.setIconColor(white);
    printer.setIconScale(50);
    const QImage flat = renderPrinterIcon(printer, 512);
    printer.setIconShadow(true);
    const QImage shadowed = renderPrinterIcon(printer, 512);
    const QRect symbol = symbolBounds(flat, 255, 255, 255);
    ASSERT_FALSE(symbol.isEmpty());
    // Equal bounds with and without the shadow show that it neither moves the symbol nor hides
    // part of it.
    EXPECT_EQ(symbolBounds(shadowed, 255, 255, 255), symbol);
    // Just below and just above the symbol, at the same distance: the shadow
    // is offset downwards by 0.02 × S, and never darker than 0.35 black.
    const int x = symbol.center().x();
    const int below = qAlpha(shadowed.pixel(x, symbol.bottom() + 6));
    const int above = qAlpha(shadowed.pixel(x, symbol.top() - 6));
    EXPECT_GT(below, 30);
    // 0.35 × 255 is 89.25, rounded up to 90, with one more step allowed for rounding in the
    // drawing: at most 91.
    EXPECT_LE(below, int(std::ceil(0.35 * 255)) + 1);
    // The offset is 0.02 × 512 = 10.24 px. Six pixels below the symbol is therefore still inside
    // the shifted copy, while six above is about 16 px from that copy's top edge.
    EXPECT_LT(above, below);
    EXPECT_EQ(qRed(shadowed.pixel(x, symbol.bottom() + 6)), 0);
    // Without the shadow the same pixel is empty, so the alpha measured below the symbol is the
    // shadow's and not a soft edge of the symbol.
    EXPECT_EQ(qAlpha(flat.pixel(x, symbol.bottom() + 6)), 0);
    EXPECT_EQ(qAlpha(shadowed.pixel(2, 2)), 0);
}

TEST_F(PrinterIconTest, APictureIsDrawnAloneAndFitted) {
    printer.setIconImage(pngOf(solid(200, 100, Qt::red)));
    printer.setIconStyle("circle");
    printer.setIconBackgroundColor(blue);
    printer.setIconShadow(true);
    const QImage icon = renderPrinterIcon(printer, 512);
    // 200 × 100 scaled to the full width gives 512 × 256, with (512 − 256) / 2 = 128 rows free
    // above and below. A circle behind the picture would widen these bounds.
    EXPECT_EQ(pixelBounds(icon, covered), QRect(0, 128, 512, 256));
    EXPECT_EQ(symbolBounds(icon, 0, 0, 255), QRect()); // no background
    EXPECT_TRUE(isColour(icon.pixel(256, 256), 255, 0, 0, 2));
}

// A photo far larger than the icon is drawn from a copy scaled down ahead;
// it still fills the same rectangle, at every size, and its colour stays.
TEST_F(PrinterIconTest, ALargePhotoFitsAtEverySize) {
    printer.setIconImage(pngOf(solid(3000, 1500, Qt::red)));
    // One printer is drawn smaller, then larger, then at the first size again, so the result must
    // depend on S and not on the sizes drawn before. For 32 the expected rectangle is (0, 8, 32,
    // 16).
    for (int S : {96, 32, 512, 96}) {
        const QImage icon = renderPrinterIcon(printer, S);
        EXPECT_EQ(pixelBounds(icon, covered), QRect(0, S / 4, S, S / 2)) << S;
        EXPECT_TRUE(isColour(icon.pixel(S / 2, S / 2), 255, 0, 0, 2)) << S;
    }
}

TEST_F(PrinterIconTest, ATemplateImageIsTintedAndStyledLikeASymbol) {
    printer.setIconImage(pngOf(solid(200, 100, Qt::red)));
    // The flag moves the image from the picture path, which ignores the style, to the symbol path:
    // its alpha becomes the shape, the icon colour fills it, and background and scale apply again.
    printer.setIconImageTemplate(true);
    printer.setIconColor(green);
    printer.setIconStyle("circle");
    printer.setIconBackgroundColor(blue);
    const QImage icon = renderPrinterIcon(printer, 512);
    const QRect tinted = symbolBounds(icon, 0, 255, 0);
    // The box is 0.68 × 512, the image 60 % of it and fitted: 208.9 × 104.4.
    EXPECT_NEAR(tinted.width(), 208.9, 2);
    EXPECT_NEAR(tinted.height(), 104.4, 2);
    EXPECT_NEAR(tinted.center().y(), 256, 2);
    EXPECT_EQ(symbolBounds(icon, 255, 0, 0), QRect());
    EXPECT_TRUE(isColour(icon.pixel(256, 20), 0, 0, 255, 2));
}

TEST_F(PrinterIconTest, ImagesThatDoNotDecodeOrAreTooLargeCountAsAbsent) {
    // Drawn before any image is set, this is the reference: a rejected image must give exactly the
    // same pixels, symbol included.
    const QImage symbolOnly = renderPrinterIcon(printer, 128);
    // At four bytes a pixel, a picture of this size would take 40 GB once decoded, although the
    // file itself is tiny.
    const QByteArray huge = pngAnnouncing(100000, 100000);
    {
        QByteArray copy = huge;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(QImageReader(&buffer).size(), QSize(100000, 100000)); // the header itself reads
    }
    // The signature and the header chunk take 8 + 25 = 33 bytes, so cutting at 40 leaves a
    // readable size but breaks off early in the next chunk.
    for (const QByteArray& bytes : {QByteArray("not an image"), QByteArray(), pngOf(solid(4, 4, Qt::red)).left(40), huge}) {
        EXPECT_FALSE(decodeIconImage(bytes));
        for (bool asTemplate : {false, true}) {
            printer.setIconImage(bytes);
            printer.setIconImageTemplate(asTemplate);
            EXPECT_EQ(renderPrinterIcon(printer, 128), symbolOnly);
        }
    }
}

// A phone's photo: HEIC through libheif, fitted like any picture.
TEST_F(PrinterIconTest, AHeicPhotoIsDrawnFitted) {
    QFile file(QStringLiteral(BREVANTO_SOURCE_DIR "/platform/graphics/tests/fixtures/red-and-half-blue.heic"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    printer.setIconImage(file.readAll()); // 64 × 32: red, then blue at half coverage
    const QImage icon = renderPrinterIcon(printer, 512);
    // The blue half has an alpha of about 128, right at the limit of `covered`, so a lower
    // threshold of 100 is used to count both halves.
    EXPECT_EQ(pixelBounds(icon, [](QRgb p) { return qAlpha(p) > 100; }), QRect(0, 128, 512, 256));
    EXPECT_TRUE(isColour(icon.pixel(100, 256), 255, 0, 0, 6)) << std::hex << icon.pixel(100, 256);
    EXPECT_NEAR(qAlpha(icon.pixel(400, 256)), 128, 4);
}

// A PDF's first page is a picture without paper: as a template only what
// the page draws takes the colour.
TEST_F(PrinterIconTest, APdfPageIsAPictureWithoutPaper) {
    QByteArray pdf;
    {
        // The inner scope matters: leaving it destroys the painter, then the writer, then the
        // buffer, and the PDF is complete only once painter and writer have finished. Reading
        // `pdf` earlier would give a partial file.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so x from 100 to 200 is exactly the
        // right half of the 200-point page.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRectF(100, 0, 100, 100), QColor(0, 255, 0)); // the right half
    }
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    printer.setIconImage(pdf);
    const QImage picture = renderPrinterIcon(printer, 512);
    EXPECT_NEAR(symbolBounds(picture, 0, 255, 0).left(), 256, 3);
    EXPECT_EQ(qAlpha(picture.pixel(100, 256)), 0); // no white paper

    printer.setIconImageTemplate(true);
    printer.setIconColor(red);
    printer.setIconScale(100);
    const QImage tinted = renderPrinterIcon(printer, 512);
    const QRect drawn = symbolBounds(tinted, 255, 0, 0);
    // The whole page is fitted, not just what it draws: 200 × 100 becomes 512 × 256 and the square
    // starts at 256. Fitted by itself, the 100 × 100 square would fill the icon.
    EXPECT_NEAR(drawn.left(), 256, 3);
    EXPECT_NEAR(drawn.right(), 511, 3);
    EXPECT_NEAR(drawn.top(), 128, 3);
    EXPECT_NEAR(drawn.bottom(), 383, 3);
}

TEST_F(PrinterIconTest, AnSvgImageIsDrawnSharpAtIconSize) {
    printer.setIconImage(QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="20">)"
                                    R"(<rect width="10" height="20" fill="#00ff00"/></svg>)"));
    const QImage icon = renderPrinterIcon(printer, 512);
    // There is no tolerance because the vector is drawn at its final size, enlarged 25.6 times
    // from 20 to 512; a small bitmap enlarged that much would have blurred edges.
    EXPECT_EQ(symbolBounds(icon, 0, 255, 0), QRect(128, 0, 256, 512));
}

TEST_F(PrinterIconTest, ThePngIs512Pixels) {
    printer.setIconStyle("circle");
    const auto png = printerIconPNGData(printer, 512);
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    const QImage back = QImage::fromData(*png, "PNG");
    EXPECT_EQ(back.size(), QSize(512, 512));
    EXPECT_TRUE(back.hasAlphaChannel());
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);
}

TEST_F(PrinterIconTest, TheIconFilesAndTheirTenMembersReadBack) {
    brevanto::test::TempHome home;
    printer.setId("5F1E0C2A-PRINTER");
    printer.setIconStyle("roundedSquare");
    printer.setIconBackgroundColor(red);
    EXPECT_EQ(brevanto::model::existingIconPath(printer.id().toStdString()), std::nullopt);
    writePrinterIconFiles(printer);
    const fs::path folder = brevanto::model::printerIconFolder();
    const fs::path png = folder / "5F1E0C2A-PRINTER.png";
    const fs::path icns = folder / "5F1E0C2A-PRINTER.icns";
    EXPECT_EQ(QImage::fromData(readAll(png), "PNG").size(), QSize(512, 512));
    // Both files exist now, and the ICNS takes precedence over the PNG.
    EXPECT_EQ(brevanto::model::existingIconPath(printer.id().toStdString()), icns);

    const auto members = readIcns(readAll(icns));
    const auto& expected = iconSetMembers();
    // The count must stop the test on failure, since the loop indexes `members` by the expected
    // list. It also requires the members to be stored in the order of that list.
    ASSERT_EQ(members.size(), std::size_t(expected.size()));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(members[i].type, QByteArray(expected[i].type));
        EXPECT_TRUE(members[i].data.startsWith("\x89PNG")) << expected[i].fileName;
        const QImage img = QImage::fromData(members[i].data, "PNG");
        EXPECT_EQ(img.size(), QSize(expected[i].pixels, expected[i].pixels)) << expected[i].fileName;
    }

    // Qt's own ICNS reader.
    QImageReader reader(QString::fromStdString(icns.string()), "icns");
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.imageCount(), 10);
    QList<int> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << i;
        sizes << img.width();
    }
    std::sort(sizes.begin(), sizes.end());
    // Five sizes, 16, 32, 128, 256 and 512, each with its double. That is why 32, 256 and 512
    // appear twice; sorting makes the check independent of the reader's order.
    EXPECT_EQ(sizes, (QList<int>{16, 32, 32, 64, 128, 256, 256, 512, 512, 1024}));

    // icnsutils: it lists the file's members and extracts the 1024 px one.
    QProcess list;
    list.start("icns2png", {"-l", QString::fromStdString(icns.string())});
    // This also fails when icns2png cannot be started, so the tool has to be installed on the
    // machine that runs the test.
    ASSERT_TRUE(list.waitForFinished(30000));
    const QString listing = QString::fromUtf8(list.readAllStandardOutput() + list.readAllStandardError());
    EXPECT_EQ(list.exitCode(), 0) << listing.toStdString();
    for (const char* type : {"ic07", "ic08", "ic09", "ic10"}) EXPECT_TRUE(listing.contains(type)) << listing.toStdString();
    QProcess extract;
    // icns2png writes the extracted PNG into its working directory, so the process runs in the
    // temporary home, where the result is then looked for.
    extract.setWorkingDirectory(QString::fromStdString(home.path().string()));
    extract.start("icns2png", {"-x", "-s", "1024", QString::fromStdString(icns.string())});
    ASSERT_TRUE(extract.waitForFinished(30000));
    EXPECT_EQ(extract.exitCode(), 0) << extract.readAllStandardError().toStdString();
    const QImage extracted(QString::fromStdString((home.path() / "5F1E0C2A-PRINTER_1024x1024x32.png").string()));
    EXPECT_EQ(extracted.size(), QSize(1024, 1024));
    EXPECT_TRUE(isColour(extracted.pixel(512, 4), 255, 0, 0, 2));

    // Only the PNG left: its path.
    fs::remove(icns);
    EXPECT_EQ(brevanto::model::existingIconPath(printer.id().toStdString()), png);
}

// A file size limit below the ICNS size makes every write fail half-way (the
// kernel refuses the bytes past the limit); the stale ICNS of an earlier save
// must not stay, while the small PNG is written.
TEST_F(PrinterIconTest, AFailedIcnsBuildLeavesNoIcnsFile) {
    brevanto::test::TempHome home;
    printer.setId("P1");
    const fs::path folder = brevanto::model::printerIconFolder();
    fs::create_directories(folder);
    std::ofstream(folder / "P1.icns") << "an icon set of an earlier save";
    const auto png = printerIconPNGData(printer, 512);
    ASSERT_TRUE(png);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignoring it turns a write past the limit into an
    // ordinary error, so this has to happen before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, which lets the process raise it back
    // afterwards.
    small.rlim_cur = rlim_t(png->size() + 8); // a single-member ICNS needs 16 more
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    writePrinterIconFiles(printer);
    // The limit holds for the whole process, so it is lifted before the checks, and the signal
    // handler returns only once writes are no longer restricted.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(fs::exists(folder / "P1.icns"));
    EXPECT_EQ(readAll(folder / "P1.png"), *png);
    // The PNG must be the only entry, so the failed build may not leave a partial or temporary
    // file under another name either.
    for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_TRUE(e.path().filename() == "P1.png") << e.path();
    }
    EXPECT_EQ(brevanto::model::existingIconPath("P1"), folder / "P1.png");
}

TEST_F(PrinterIconTest, AnIdThatIsNoFileNameGetsNoFiles) {
    brevanto::test::TempHome home;
    for (const char* id : {"../outside", "", "..", "a/b"}) {
        printer.setId(id);
        writePrinterIconFiles(printer);
        EXPECT_EQ(brevanto::model::existingIconPath(id), std::nullopt) << id;
    }
    EXPECT_FALSE(fs::exists(home.dataHome() / "Brevanto" / "outside.png"));
    // The folder may be missing or empty. Existence is tested first because is_empty throws for a
    // path that does not exist.
    EXPECT_FALSE(fs::exists(brevanto::model::printerIconFolder()) && !fs::is_empty(brevanto::model::printerIconFolder()));
}

// Applying a printer's changes writes its icon files through the app's
// writer, beside printers.json; the PPD then finds the ICNS.
TEST_F(PrinterIconTest, ApplyingChangesWritesTheIconFiles) {
    brevanto::utility::test::ConfigHome home;
    brevanto::utility::test::MemoryContext mem;
    auto* p = PrinterSettings::initNewPrinter(QStringLiteral("Shipping"));
    ASSERT_TRUE(mem.context.insert(p));
    p->setIconStyle("circle");
    testing::internal::CaptureStdout();
    // The writer is handed in with the store; the captured output must then not mention a missing
    // icon writer, and the files must appear in the store's own icons folder.
    p->applyChanges(mem.context, {&home.store, &printerIconFileWriter(), nullptr});
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("no icon writer"), std::string::npos) << log;
    const fs::path folder = home.store.directory() / "icons";
    const std::string id = p->id().toStdString();
    EXPECT_EQ(QImage::fromData(readAll(folder / (id + ".png")), "PNG").size(), QSize(512, 512));
    EXPECT_EQ(readIcns(readAll(folder / (id + ".icns"))).size(), std::size_t(10));
    EXPECT_EQ(brevanto::model::existingIconPath(id), folder / (id + ".icns"));
}

// An icon with every part of the style, kept beside the screenshots for a
// look: a white printer with a shadow on a red-to-blue rounded square.
TEST_F(PrinterIconTest, ASampleIconIsKeptForALook) {
    printer.setIconStyle("roundedSquare");
    printer.setIconBackgroundColor(red);
    printer.setIconGradientColor(blue);
    printer.setIconGradient(true);
    printer.setIconColor(white);
    printer.setIconShadow(true);
    printer.setIconScale(80);
    const QImage icon = renderPrinterIcon(printer, 256);
    fs::create_directories(BREVANTO_SCREENSHOT_DIR);
    // Only the saving is checked; no pixel is measured. At 80 % the printer's long side comes to
    // about 0.68 × 256 × 0.8 = 139 px.
    EXPECT_TRUE(icon.save(QString::fromUtf8(BREVANTO_SCREENSHOT_DIR "/printer-icon-sample.png")));
}
