#pragma once
// Shipping labels with real symbols, made on the spot as PDFs: Code 128,
// QR, PDF417, Aztec and Data Matrix, upright and turned 90°, small and large,
// drawn as vectors or embedded as raster images (crisp, or smoothed as a
// scaled picture is), on a 4 × 6 inch label with the address text around
// them; and a page of the A4 delivery note the benchmarks print. The barcode
// reading's corpus: every symbol a page draws is listed with its format,
// text and where the drawing puts its ink, for the tests that check that
// detection finds it and that the printed label still reads.
#include <cairo.h>
#include <sys/wait.h>
#include <spawn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/OfficeDocument.h"
#include "platform/graphics/BarcodeSymbols.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Png.h"
#include "platform/pdf/tests/PDFFixtures.h"

extern char** environ;

namespace brevanto::benchsupport::corpus {

// How a symbol is put on the page.
enum class Drawn { Vector, CrispImage, SmoothImage };

// A symbol as made by its encoder, with what a reader decodes from it.
struct Symbol {
    graphics::Image image; // one pixel per module (a linear symbol one pixel high), 0 dark
    std::string format;    // zxing's name of the symbology
    std::string text;
};

struct Placed {
    Symbol symbol;
    double x, y;            // its top left corner, points from the page's top left
    double module;          // points per module
    double barHeight = 0;   // a linear symbol's height in points
    bool turned = false;    // turned 90° clockwise
    Drawn drawn = Drawn::Vector;
};

// A symbol a page draws: its ink's box in points from the page's top left.
struct ExpectedSymbol {
    std::string format, text;
    double x0, y0, x1, y1;
    // How far the ink fades out beyond that box: a smoothed image's edge
    // modules reach half a module further.
    double spread = 0;
    // The installed barcode library reads it from the rendered page; false
    // for the one it cannot (a smoothed Aztec image).
    bool readable = true;
};

struct CorpusPage {
    std::string name;
    std::string pdf;
    std::vector<ExpectedSymbol> symbols;
};

inline std::optional<Symbol> symbolOf(graphics::BarcodeKind kind, const std::string& message, std::string format) {
    auto image = graphics::encodeBarcode(kind, {reinterpret_cast<const std::uint8_t*>(message.data()), message.size()});
    if (!image) return std::nullopt;
    return Symbol{std::move(*image), std::move(format), message};
}

// Where the drawing of `p` puts ink, from the symbol's own dark modules.
inline ExpectedSymbol expectedOf(const Placed& p) {
    const graphics::Image& s = p.symbol.image;
    int c0 = s.width, c1 = -1, r0 = s.height, r1 = -1;
    for (int row = 0; row < s.height; ++row)
        for (int col = 0; col < s.width; ++col)
            if (s.row(row)[col] < 128) {
                c0 = std::min(c0, col);
                c1 = std::max(c1, col);
                r0 = std::min(r0, row);
                r1 = std::max(r1, row);
            }
    const double rowHeight = s.height == 1 ? p.barHeight : p.module;
    const double h = s.height * rowHeight;
    ExpectedSymbol e{p.symbol.format, p.symbol.text, 0, 0, 0, 0};
    const double spread = p.drawn == Drawn::SmoothImage ? p.module / 2 : 0;
    if (!p.turned) {
        e.x0 = p.x + c0 * p.module;
        e.x1 = p.x + (c1 + 1) * p.module;
        e.y0 = p.y + r0 * rowHeight;
        e.y1 = p.y + (r1 + 1) * rowHeight;
    } else {
        // Turned clockwise about its top left corner, then moved right by its
        // height: the symbol's row r runs down at x = x + h - r.
        e.x0 = p.x + h - (r1 + 1) * rowHeight;
        e.x1 = p.x + h - r0 * rowHeight;
        e.y0 = p.y + c0 * p.module;
        e.y1 = p.y + (c1 + 1) * p.module;
    }
    e.spread = spread;
    return e;
}

// Runs a program to its end; true when it exited with 0.
inline bool runProgram(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Data Matrix is not among the symbologies the server draws: zint makes it,
// one pixel per module without its quiet zone.
inline std::optional<Symbol> dataMatrixOf(const std::string& message, const std::filesystem::path& dir) {
    const std::filesystem::path out = dir / "datamatrix.png";
    if (!runProgram({"zint", "-b", "71", "-d", message, "--square", "--scale=0.5", "-o", out.string()})) return std::nullopt;
    std::ifstream in(out, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto png = graphics::decodePNG(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!png) return std::nullopt;
    return Symbol{graphics::toGrey(*png), "DataMatrix", message};
}

inline void drawPlaced(cairo_t* cr, const Placed& p) {
    const graphics::Image& s = p.symbol.image;
    const double rowHeight = s.height == 1 ? p.barHeight : p.module;
    const double w = s.width * p.module, h = s.height * rowHeight;
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    if (p.turned) {
        cairo_translate(cr, h, 0);
        cairo_rotate(cr, M_PI / 2);
    }
    if (p.drawn == Drawn::Vector) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int row = 0; row < s.height; ++row)
            for (int col = 0; col < s.width; ++col)
                if (s.row(row)[col] < 128) cairo_rectangle(cr, col * p.module, row * rowHeight, p.module, rowHeight);
        cairo_fill(cr);
    } else {
        // As a label program embeds a symbol: an image of its modules, a
        // linear one as tall in modules as its bars.
        const int imageRows = s.height == 1 ? std::max(1, static_cast<int>(std::lround(p.barHeight / p.module))) : s.height;
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, s.width, imageRows);
        cairo_surface_flush(image);
        auto* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int row = 0; row < imageRows; ++row)
            for (int col = 0; col < s.width; ++col) {
                const std::uint32_t g = s.row(s.height == 1 ? 0 : row)[col];
                reinterpret_cast<std::uint32_t*>(data + row * stride)[col] = (g << 16) | (g << 8) | g;
            }
        cairo_surface_mark_dirty(image);
        cairo_scale(cr, w / s.width, h / imageRows);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr),
                                 p.drawn == Drawn::CrispImage ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
        cairo_surface_destroy(image);
    }
    cairo_restore(cr);
}

// A 4 × 6 inch shipping label: frame, service, address, reference lines,
// then the symbols.
inline std::string labelPDF(const std::vector<Placed>& symbols) {
    using namespace pdf::fixtures;
    return makePDF({PageSpec{288, 432, [symbols](cairo_t* cr, int) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 2);
        cairo_rectangle(cr, 9, 9, 270, 414);
        cairo_stroke(cr);
        cairo_select_font_face(cr, "Nimbus Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 22);
        cairo_move_to(cr, 20, 40);
        cairo_show_text(cr, "PRIORITY");
        cairo_select_font_face(cr, "Nimbus Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 9);
        const char* lines[] = {"Ada Example", "12 Harbour Road", "Springfield 40412", "REF 4711 / 12 boxes",
                               "Weight 3.2 kg  Ship 2026-12-27"};
        for (int i = 0; i < 5; ++i) {
            cairo_move_to(cr, 20, 60 + i * 11);
            cairo_show_text(cr, lines[i]);
        }
        for (const Placed& p : symbols) drawPlaced(cr, p);
    }}});
}

// The pages; `dir` is a scratch folder for the encoder's files. A symbol
// that cannot be made leaves its page out, which the caller notices by the
// count.
inline std::vector<CorpusPage> labelCorpus(const std::filesystem::path& dir) {
    using graphics::BarcodeKind;
    std::vector<CorpusPage> pages;
    const auto code128 = symbolOf(BarcodeKind::code128, "1Z999AA10123456784", "Code128");
    const auto shortCode = symbolOf(BarcodeKind::code128, "4711-0042", "Code128");
    const auto qr = symbolOf(BarcodeKind::qr, "https://example.com/track/1Z999AA10123456784", "QRCode");
    const auto pdf417 = symbolOf(BarcodeKind::pdf417, "[)>06P4711Q12 1T42 SHIP TO ADA EXAMPLE 12 HARBOUR RD", "PDF417");
    const auto aztec = symbolOf(BarcodeKind::aztec, "TICKET 2026-12-27 SEAT 14C", "Aztec");
    const auto dataMatrix = dataMatrixOf("Lot 42 / Brevanto 0815", dir);
    const auto lotMatrix = dataMatrixOf("LOT 42", dir);
    const auto serialMatrix = dataMatrixOf("SN 0815-4711", dir);
    if (!code128 || !shortCode || !qr || !pdf417 || !aztec || !dataMatrix || !lotMatrix || !serialMatrix) return pages;
    auto add = [&](std::string name, std::vector<Placed> placed, std::vector<std::size_t> unreadable = {}) {
        CorpusPage page{std::move(name), labelPDF(placed), {}};
        for (std::size_t i = 0; i < placed.size(); ++i) {
            page.symbols.push_back(expectedOf(placed[i]));
            page.symbols.back().readable = std::find(unreadable.begin(), unreadable.end(), i) == unreadable.end();
        }
        pages.push_back(std::move(page));
    };
    using enum Drawn;
    // The shipping label as printed: a tracking Code 128 under the address,
    // a QR code beside it, a PDF417 and a Data Matrix at the foot.
    add("mixed", {{*code128, 30, 130, 1.0, 60}, {*qr, 190, 40, 2.0},
                  {*pdf417, 24, 230, 0.9}, {*dataMatrix, 200, 330, 3.0}});
    add("mixed-turned", {{*code128, 200, 120, 1.0, 50, true}, {*qr, 30, 320, 2.0, 0, true},
                         {*pdf417, 40, 140, 0.9, 0, true}, {*dataMatrix, 120, 330, 3.0, 0, true}});
    add("code128-large", {{*code128, 30, 150, 1.2, 90}});
    add("code128-small", {{*shortCode, 40, 150, 0.75, 20}, {*code128, 40, 200, 0.75, 25, true}});
    add("code128-images", {{*code128, 30, 130, 1.0, 60, false, CrispImage},
                           {*shortCode, 150, 220, 1.2, 60, true, SmoothImage}});
    add("code128-twice", {{*shortCode, 30, 150, 1.0, 40}, {*shortCode, 30, 300, 1.0, 40}});
    add("qr-sizes", {{*qr, 20, 140, 1.2}, {*qr, 130, 140, 3.2}, {*qr, 30, 330, 0.9, 0, true}});
    add("qr-images", {{*qr, 20, 140, 2.0, 0, false, CrispImage}, {*qr, 150, 250, 2.6, 0, true, SmoothImage}});
    add("pdf417", {{*pdf417, 20, 140, 1.0}, {*pdf417, 210, 200, 0.8, 0, true}});
    add("pdf417-images", {{*pdf417, 20, 140, 1.1, 0, false, SmoothImage},
                          {*pdf417, 200, 200, 0.9, 0, true, CrispImage}});
    add("datamatrix", {{*dataMatrix, 30, 150, 1.2}, {*dataMatrix, 150, 150, 4.0, 0, true},
                       {*dataMatrix, 40, 320, 2.5, 0, false, SmoothImage}});
    // zxing 1.4 reads no smoothed Aztec image at this size, alone or not.
    add("aztec", {{*aztec, 30, 150, 1.5}, {*aztec, 160, 250, 3.0, 0, true, CrispImage},
                  {*aztec, 40, 330, 2.0, 0, false, SmoothImage}}, {2});
    // Small Data Matrix symbols, several of them with different contents,
    // one turned, one as an image.
    add("datamatrix-small", {{*lotMatrix, 30, 150, 1.0}, {*serialMatrix, 120, 150, 1.2},
                             {*lotMatrix, 200, 150, 1.4, 0, true}, {*serialMatrix, 40, 260, 1.5, 0, false, CrispImage},
                             {*dataMatrix, 150, 260, 1.5}});
    // Symbols that touch the label's edge: a Code 128 whose bars end at the
    // foot, a turned one whose bars end at the right edge; a QR code in the
    // top right corner and a Data Matrix against the left edge, which have
    // lost their quiet zone there and which zxing 1.4 does not read.
    add("edge", {{*shortCode, 150, 432 - 60, 0.9, 60}, {*shortCode, 288 - 50, 120, 1.0, 50, true},
                 {*qr, 288 - qr->image.width * 2.0, 0, 2.0}, {*lotMatrix, 0, 200, 2.0}}, {2, 3});
    pages.push_back({"a4-delivery-note", benchsupport::a4Document(1), {}});
    return pages;
}

} // namespace brevanto::benchsupport::corpus
