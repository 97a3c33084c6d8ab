// The barcode corpus of the benchmarks (shipping labels with Code 128, QR,
// PDF417, Data Matrix and Aztec symbols, upright and turned, vector and
// raster, small, several of a kind, against the label's edge): every symbol
// a page draws is found where the page draws it, at the printer resolutions
// of label printers, and still reads from the dots the printer is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"
#include "BrevantoPrintServer/conversion/tests/LabelReading.h"
#include "BrevantoPrinting/factory/GeneratorFactory.h"
#include "bench/support/LabelCorpus.h"
#include "platform/testing/TempHome.h"
#include "platform/vision/BarcodeDetector.h"

using namespace brevanto;
namespace corpus = brevanto::benchsupport::corpus;

namespace {

constexpr double pageWidth = 288, pageHeight = 432; // points

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

const std::vector<corpus::CorpusPage>& pages() {
    static const std::vector<corpus::CorpusPage> made = [] {
        test::TempDir dir;
        return corpus::labelCorpus(dir.path());
    }();
    return made;
}

std::string describe(const corpus::ExpectedSymbol& e) {
    std::ostringstream out;
    out << e.format << " \"" << e.text << "\" at (" << e.x0 << ", " << e.y0 << ") – (" << e.x1 << ", " << e.y1 << ")";
    return out.str();
}

// The found barcode's box in points from the page's top left.
corpus::ExpectedSymbol inPoints(const vision::DetectedBarcode& b) {
    const auto& r = b.boundingBox;
    return {b.format, b.text, r.minX * pageWidth, (1 - r.maxY()) * pageHeight, r.maxX() * pageWidth,
            (1 - r.minY) * pageHeight};
}

// The dots of the first graphic field of a ZPL program (^GFA, uncompressed
// hex, as the generator writes it), black as 0; empty when there is none.
graphics::Image dotsOf(const std::string& zpl) {
    const std::size_t at = zpl.find("^GFA,");
    if (at == std::string::npos) return {};
    std::size_t total = 0, bytesPerRow = 0;
    std::istringstream head(zpl.substr(at + 5, 64));
    char comma;
    head >> total >> comma >> total >> comma >> bytesPerRow >> comma;
    if (!head || bytesPerRow == 0) return {};
    const std::size_t data = at + 5 + static_cast<std::size_t>(head.tellg());
    if (data + 2 * total > zpl.size()) return {};
    const int width = static_cast<int>(bytesPerRow * 8), height = static_cast<int>(total / bytesPerRow);
    graphics::Image image = graphics::Image::make(width, height, graphics::PixelFormat::Grey8, 255);
    for (std::size_t i = 0; i < total; ++i) {
        const int byte = std::stoi(zpl.substr(data + 2 * i, 2), nullptr, 16);
        for (int bit = 0; bit < 8; ++bit)
            if (byte & (0x80 >> bit)) image.row(static_cast<int>(i / bytesPerRow))[(i % bytesPerRow) * 8 + bit] = 0;
    }
    return image;
}

// Each edge within `tolerance` of the ink's, or of where a smoothed ink
// fades out.
bool within(const corpus::ExpectedSymbol& got, const corpus::ExpectedSymbol& want, double tolerance) {
    auto low = [&](double g, double w) { return g >= w - want.spread - tolerance && g <= w + tolerance; };
    auto high = [&](double g, double w) { return g <= w + want.spread + tolerance && g >= w - tolerance; };
    return low(got.x0, want.x0) && low(got.y0, want.y0) && high(got.x1, want.x1) && high(got.y1, want.y1);
}

} // namespace

TEST(BarcodeCorpus, ListsWhatEachPageDraws) {
    ASSERT_EQ(pages().size(), 15u) << "a symbol could not be made (is zint installed?)";
    std::size_t symbols = 0;
    for (const auto& page : pages()) symbols += page.symbols.size();
    EXPECT_EQ(symbols, 39u);
    // The list comes from the drawing: a turned symbol's box is its upright
    // box turned about its corner, a QR code against the top right corner
    // ends at the page's edges.
    const auto& edge = *std::find_if(pages().begin(), pages().end(), [](const auto& p) { return p.name == "edge"; });
    EXPECT_DOUBLE_EQ(edge.symbols[0].y1, pageHeight);
    EXPECT_DOUBLE_EQ(edge.symbols[1].x1, pageWidth);
    EXPECT_DOUBLE_EQ(edge.symbols[2].x1, pageWidth);
    EXPECT_DOUBLE_EQ(edge.symbols[2].y0, 0);
    const auto& turned = pages()[1].symbols[0]; // mixed-turned: the Code 128, 50 pt bars
    EXPECT_DOUBLE_EQ(turned.x1 - turned.x0, 50);
    EXPECT_DOUBLE_EQ(turned.x0, 200);
}

// Every symbol (its format and text) is found on the page as the server
// renders it for a one-colour printer, its box within 1 pt of the ink the
// page draws (and of the dot that ink edge falls in), and nothing is found
// that the page does not draw.
TEST(BarcodeCorpus, EverySymbolIsFoundWhereThePageDrawsIt) {
    for (const std::int64_t dpi : {203, 300}) {
        for (const auto& page : pages()) {
            SCOPED_TRACE(page.name + " at " + std::to_string(dpi) + " dpi");
            auto rendered = server::PDFKitRasterizer().rasterize(bytesOf(page.pdf), dpi, dpi);
            ASSERT_TRUE(rendered);
            ASSERT_EQ(rendered->size(), 1u);
            const auto found = vision::detectBarcodes((*rendered)[0]);
            std::vector<bool> matched(found.size());
            for (const auto& want : page.symbols) {
                bool seen = false;
                for (std::size_t i = 0; i < found.size(); ++i) {
                    const auto got = inPoints(found[i]);
                    if (got.format != want.format || got.text != want.text || !within(got, want, 1.0 + 72.0 / dpi))
                        continue;
                    seen = matched[i] = true;
                }
                if (want.readable) {
                    EXPECT_TRUE(seen) << "not found: " << describe(want);
                }
            }
            for (std::size_t i = 0; i < found.size(); ++i)
                EXPECT_TRUE(matched[i]) << "found where the page draws no such symbol: " << describe(inPoints(found[i]));
        }
    }
}

// What the printer gets, not only what detection saw: each page printed to a
// ZPL printer and drawn back from the commands it was sent still reads as
// every symbol on it, by zbarimg or by the barcode reader.
TEST(BarcodeCorpus, ThePrintedLabelStillReads) {
    auto pipeline = server::PDFPrintPipeline::makeDefault();
    auto generator = printing::makeGenerator("ZPL");
    model::PrinterConfig printer;
    printer.language = "ZPL";
    printer.resolution = {203, 203};
    for (const auto& page : pages()) {
        if (page.symbols.empty()) continue;
        SCOPED_TRACE(page.name);
        auto out = pipeline.convertForPrinter(bytesOf(page.pdf), *generator, printer, std::nullopt, 1);
        ASSERT_TRUE(out) << out.error().message;
        const std::string zpl(out->begin(), out->end());
        const graphics::Image dots = dotsOf(zpl);
        ASSERT_EQ(dots.width, 816) << zpl.substr(0, 200);
        ASSERT_EQ(dots.height, 1218);
        std::vector<std::string> read;
        for (const auto& b : vision::detectBarcodes(dots)) read.push_back(b.format + ":" + b.text);
        const std::vector<std::string> zbar = test::zbarRead(dots);
        for (const auto& want : page.symbols) {
            if (!want.readable) continue;
            const bool byReader = std::count(read.begin(), read.end(), want.format + ":" + want.text) > 0;
            const bool byZbar = std::any_of(zbar.begin(), zbar.end(), [&](const std::string& line) {
                return line.ends_with(":" + want.text);
            });
            EXPECT_TRUE(byReader || byZbar) << "does not read: " << describe(want);
        }
    }
}
