#pragma once
// Barcode pages made by real encoders (zint, qrencode) for the detector and
// dithering tests: a symbol pasted onto a grey page, softened and greyed so
// that the page looks scanned rather than drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/graphics/Png.h"

namespace brevanto::test::barcodes {

struct Symbol {
    const char* name;       // for messages and file names
    const char* format;     // zxing's name of the symbology
    std::string text;       // what a reader decodes
    bool zbarReads;         // zbar knows the symbology
    std::vector<std::string> argv; // encoder command; the output path is appended
};

inline std::vector<Symbol> symbols() {
    return {
        {"code128", "Code128", "BREVANTO-12345", true,
         {"zint", "-b", "20", "-d", "BREVANTO-12345", "--notext", "--whitesp=10", "--vwhitesp=4", "-o"}},
        {"ean13", "EAN-13", "5901234123457", true,
         {"zint", "-b", "13", "-d", "590123412345", "--notext", "--whitesp=10", "--vwhitesp=4", "-o"}},
        {"qr", "QRCode", "https://example.com/label/42", true,
         {"qrencode", "-s", "4", "-l", "M", "https://example.com/label/42", "-o"}},
        {"datamatrix", "DataMatrix", "Lot 42 / Brevanto", false,
         {"zint", "-b", "71", "-d", "Lot 42 / Brevanto", "--square", "--scale=4", "--whitesp=2", "--vwhitesp=2", "-o"}},
    };
}

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs argv (each argument quoted) and returns its standard output, or nullopt
// when it exits non-zero.
inline std::optional<std::string> run(const std::vector<std::string>& argv) {
    std::string cmd;
    for (const auto& a : argv) cmd += shellQuote(a) + " ";
    cmd += "2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    if (status != 0) return std::nullopt;
    return out;
}

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool writeBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The encoder's own image of the symbol, in grey.
inline std::optional<graphics::Image> encode(const Symbol& s, const std::filesystem::path& dir) {
    std::filesystem::path out = dir / (std::string(s.name) + "-symbol.png");
    std::vector<std::string> argv = s.argv;
    argv.push_back(out.string());
    if (!run(argv)) return std::nullopt;
    auto img = graphics::decodePNG(readBytes(out));
    if (!img) return std::nullopt;
    return graphics::toGrey(*img);
}

struct Page {
    graphics::Image image; // Grey8
    int symbolX, symbolY;  // where the symbol's image was pasted
    int symbolWidth, symbolHeight;
    int inkX0, inkY0, inkX1, inkY1; // bounding box of the symbol's dark pixels (inclusive)
};

// The symbol on a page with a left-to-right grey gradient (so dithering has
// work to do outside it), softened by a 3 × 3 box blur, ink lifted to grey 40
// and paper lowered to 215.
inline Page compose(const graphics::Image& symbol, int pageWidth, int pageHeight, int x, int y) {
    graphics::Image page = graphics::Image::make(pageWidth, pageHeight, graphics::PixelFormat::Grey8, 255);
    for (int yy = 0; yy < pageHeight; ++yy)
        for (int xx = 0; xx < pageWidth; ++xx)
            page.row(yy)[xx] = static_cast<std::uint8_t>(110 + (145 * xx) / (pageWidth - 1));
    Page p{{}, x, y, symbol.width, symbol.height, pageWidth, pageHeight, -1, -1};
    for (int yy = 0; yy < symbol.height; ++yy)
        for (int xx = 0; xx < symbol.width; ++xx) {
            std::uint8_t v = symbol.row(yy)[xx];
            page.row(y + yy)[x + xx] = v;
            if (v < 128) {
                p.inkX0 = std::min(p.inkX0, x + xx);
                p.inkY0 = std::min(p.inkY0, y + yy);
                p.inkX1 = std::max(p.inkX1, x + xx);
                p.inkY1 = std::max(p.inkY1, y + yy);
            }
        }
    graphics::Image soft = page;
    for (int yy = 0; yy < pageHeight; ++yy)
        for (int xx = 0; xx < pageWidth; ++xx) {
            int sum = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int sx = xx + dx, sy = yy + dy;
                    if (sx < 0 || sy < 0 || sx >= pageWidth || sy >= pageHeight) continue;
                    sum += page.row(sy)[sx];
                    ++n;
                }
            int v = (sum + n / 2) / n;
            soft.row(yy)[xx] = static_cast<std::uint8_t>(40 + (v * (215 - 40) + 127) / 255);
        }
    p.image = std::move(soft);
    return p;
}

// zbarimg's reading of a PNG file: the decoded texts, one per symbol.
inline std::vector<std::string> zbarRead(const std::filesystem::path& png) {
    std::vector<std::string> texts;
    auto out = run({"zbarimg", "--quiet", "--raw", png.string()});
    if (!out) return texts;
    std::size_t start = 0;
    while (start < out->size()) {
        std::size_t end = out->find('\n', start);
        if (end == std::string::npos) end = out->size();
        if (end > start) texts.push_back(out->substr(start, end - start));
        start = end + 1;
    }
    return texts;
}

// The symbol twice on a 4 × 6 inch page at 203 dpi, one copy above y = 650
// and one below, and a band of fine chequers down the left beside both,
// which makes the whole of it one part of the page for the reading.
inline graphics::Image joinedTwice(const graphics::Image& symbol) {
    const int W = 812, H = 1218;
    Page page = compose(symbol, W, H, 100, 100);
    const Page lower = compose(symbol, W, H, 100, 700);
    for (int y = 650; y < H; ++y) std::copy_n(lower.image.row(y), W, page.image.row(y));
    for (int y = 100; y < 700 + symbol.height; ++y)
        for (int x = 48; x < 80; ++x) page.image.row(y)[x] = ((x / 4 + y / 4) % 2) ? 255 : 0;
    return std::move(page.image);
}

} // namespace brevanto::test::barcodes
