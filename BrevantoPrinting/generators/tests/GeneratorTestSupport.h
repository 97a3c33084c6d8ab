#pragma once
// What the generator tests share: pages, a real label page (text, a box and a
// Code 128 symbol, dithered like a printed PDF), a reader for the job bytes
// that the per-language decoders build on, and a German locale.
#include <gtest/gtest.h>
#include <cairo.h>
#include <stdlib.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoPrinting/core/BrevantoPrintingLog.h"
#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "BrevantoPrinting/core/PrinterGenerator.h"
#include "platform/graphics/Image.h"
#include "platform/testing/TempHome.h"
#include "platform/vision/tests/BarcodeFixtures.h"

using namespace std::string_literals;

namespace brevanto::printing::test {

inline PrintImage filled(std::int64_t width, std::int64_t height, std::uint8_t fill) {
    PrintImage p = PrintImage::blank(width, height);
    std::fill(p.bitmap.begin(), p.bitmap.end(), fill);
    // Keep the bits after the last dot clear, as pages the library makes do.
    if (width % 8 != 0)
        for (std::int64_t y = 0; y < height; ++y)
            p.bitmap[static_cast<std::size_t>((y + 1) * p.bytesPerRow() - 1)] &=
                static_cast<std::uint8_t>(0xFF << (8 - width % 8));
    return p;
}

inline std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::string job(const PrinterGenerator& generator, const std::vector<PrintImage>& pages,
                       const PrinterOptions& options) {
    auto r = generator.generate(pages, options);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
    return r ? text(*r) : std::string();
}

inline int count(std::string_view haystack, std::string_view needle) {
    int n = 0;
    for (auto at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// Collects the library's log lines while it lives.
class LogLines {
public:
    LogLines() {
        BrevantoPrintingLog::setHandler([this](std::string_view line) {
            std::lock_guard g(m_);
            lines_.emplace_back(line);
        });
    }
    ~LogLines() { BrevantoPrintingLog::setHandler({}); }
    std::vector<std::string> lines() {
        std::lock_guard g(m_);
        return lines_;
    }

private:
    std::mutex m_;
    std::vector<std::string> lines_;
};

// Bytes written as hexadecimal pairs with blanks between them ("1B 40").
inline std::string hexBytes(std::string_view pairs) {
    std::string out;
    for (std::size_t i = 0; i + 1 < pairs.size();) {
        if (pairs[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(pairs.substr(i, 2)), nullptr, 16));
        i += 2;
    }
    return out;
}

// A label as the road makes it: text in a real font, a frame and a Code 128
// symbol drawn at `width` × `height` dots, then dithered to one bit. The
// width is best not a multiple of 8, so that row padding is exercised.
inline PrintImage labelPage(int width = 603, int height = 300) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_select_font_face(cr, "Nimbus Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, height / 9.0);
    cairo_move_to(cr, width * 0.06, height * 0.16);
    cairo_show_text(cr, "SHIP TO");
    cairo_set_font_size(cr, height / 14.0);
    cairo_move_to(cr, width * 0.06, height * 0.27);
    cairo_show_text(cr, "Brevanto Warehouse, Dock 4");
    cairo_set_line_width(cr, 3);
    cairo_rectangle(cr, 4.5, 4.5, width - 9, height - 9);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    graphics::Image grey = graphics::Image::make(width, height, graphics::PixelFormat::Grey8, 255);
    const unsigned char* alpha = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) grey.row(y)[x] = static_cast<std::uint8_t>(255 - alpha[y * stride + x]);
    cairo_surface_destroy(surface);

    // The symbol from a real encoder, pasted below the text.
    const auto symbols = brevanto::test::barcodes::symbols();
    const brevanto::test::TempDir dir;
    auto symbol = brevanto::test::barcodes::encode(symbols[0], dir.path());
    EXPECT_TRUE(symbol.has_value()) << "zint could not draw the barcode";
    if (symbol) {
        const int x0 = width / 16, y0 = height * 2 / 5;
        for (int y = 0; y < symbol->height && y0 + y < height - 8; ++y)
            for (int x = 0; x < symbol->width && x0 + x < width - 8; ++x) grey.row(y0 + y)[x0 + x] = symbol->row(y)[x];
    }
    ProcessingOptions dithering{"FloydSteinberg", 128, true, 128};
    auto page = PackedBitmapProcessor().process(grey, dithering, {});
    EXPECT_TRUE(page.has_value());
    return page.value_or(PrintImage{});
}

// A page from rows as a job carries them: `bytesPerRow` bytes a row, each
// complemented first when the language prints a 0 bit black. The bits after
// the last dot are cleared, as in the pages that went in.
inline PrintImage pageFromRows(std::int64_t width, std::int64_t height, std::string_view rows, bool complemented) {
    PrintImage p = PrintImage::blank(width, height);
    EXPECT_EQ(rows.size(), p.bitmap.size());
    for (std::size_t i = 0; i < p.bitmap.size() && i < rows.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(rows[i]);
        p.bitmap[i] = complemented ? static_cast<std::uint8_t>(~b) : b;
    }
    if (width % 8 != 0)
        for (std::int64_t y = 0; y < height; ++y)
            p.bitmap[static_cast<std::size_t>((y + 1) * p.bytesPerRow() - 1)] &=
                static_cast<std::uint8_t>(0xFF << (8 - width % 8));
    return p;
}

// The label page, drawn once per test process.
inline const PrintImage& label() {
    static const PrintImage page = labelPage();
    return page;
}

// A second, different page: the label turned a quarter, so another size.
inline const PrintImage& otherLabel() {
    static const PrintImage page = PrintImage::rotatedClockwise(labelPage(203, 120));
    return page;
}

// The pages of the round trips: three equal labels, a different one, and the
// first once more (neighbours only merge, so that is a third run).
inline std::vector<PrintImage> roundTripPages() { return {label(), label(), label(), otherLabel(), label()}; }

// The settings the round trips go through: each turns, mirrors or inverts
// the page in its own way.
inline std::vector<PrinterOptions> roundTripOptions() {
    std::vector<PrinterOptions> all(4);
    all[1].orientation = "Flipped";
    all[2].mirror = true;
    all[2].invert = true;
    all[3].orientation = "Flipped";
    all[3].mirror = true;
    all[3].offsetX = 12;
    all[3].offsetY = 7;
    all[3].density = 3;
    all[3].speed = 2;
    return all;
}

// Compares what a decoder read back from a job with the pages that went in,
// dot for dot. Decoded pages of languages that carry only the bytes per row
// come back as wide as those bytes; their padding must be white. When the
// generator prepared the pages (turned, mirrored, inverted them), preparing
// the decoded page again undoes it, as each of those is its own inverse.
inline void expectSamePages(const std::vector<PrintRun>& decoded, const std::vector<PrintImage>& pages,
                            const PrinterOptions& options, bool preparedByGenerator,
                            const std::vector<std::int64_t>& counts) {
    std::vector<std::int64_t> decodedCounts;
    for (const auto& run : decoded) decodedCounts.push_back(run.count);
    EXPECT_EQ(decodedCounts, counts);
    std::vector<PrintImage> expanded;
    for (const auto& run : decoded)
        for (std::int64_t i = 0; i < run.count; ++i) expanded.push_back(run.image);
    ASSERT_EQ(expanded.size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        PrintImage got = expanded[i];
        const PrintImage& want = pages[i];
        ASSERT_EQ(got.height, want.height) << "page " << i;
        ASSERT_EQ(got.bytesPerRow(), want.bytesPerRow()) << "page " << i;
        if (got.width != want.width) {
            ASSERT_EQ(got.width, got.bytesPerRow() * 8) << "page " << i;
            for (std::int64_t y = 0; y < got.height; ++y)
                for (std::int64_t x = want.width; x < got.width; ++x)
                    ASSERT_FALSE(got.dot(x, y)) << "padding dot " << x << "," << y << " of page " << i;
            got.width = want.width;
        }
        if (preparedByGenerator) got = PrintImage::prepared(got, options);
        std::int64_t differing = 0;
        for (std::int64_t y = 0; y < want.height; ++y)
            for (std::int64_t x = 0; x < want.width; ++x) differing += got.dot(x, y) != want.dot(x, y);
        EXPECT_EQ(differing, 0) << "dots that differ on page " << i;
        EXPECT_TRUE(got == want) << "page " << i;
    }
}

// Reads a job front to back; every step fails the test when the bytes are
// not what the language requires there.
class JobReader {
public:
    explicit JobReader(std::string_view bytes) : s_(bytes) {}

    bool atEnd() const { return at_ >= s_.size(); }
    std::size_t position() const { return at_; }
    std::string_view rest() const { return s_.substr(std::min(at_, s_.size())); }

    // Consumes `literal` when the job continues with it.
    bool skip(std::string_view literal) {
        if (!rest().starts_with(literal)) return false;
        at_ += literal.size();
        return true;
    }
    void expect(std::string_view literal) {
        EXPECT_TRUE(skip(literal)) << "expected \"" << printable(literal) << "\" at " << at_ << ", found \""
                                   << printable(rest().substr(0, 24)) << "\"";
    }
    // A decimal number, with an optional minus sign.
    std::int64_t number() {
        std::size_t end = at_;
        if (end < s_.size() && s_[end] == '-') ++end;
        while (end < s_.size() && s_[end] >= '0' && s_[end] <= '9') ++end;
        const std::string digits(s_.substr(at_, end - at_));
        EXPECT_FALSE(digits.empty() || digits == "-") << "no number at " << at_;
        at_ = end;
        return digits.empty() || digits == "-" ? 0 : std::stoll(digits);
    }
    // Exactly `n` digits.
    std::int64_t digits(std::size_t n) {
        const std::string_view d = s_.substr(at_, n);
        EXPECT_EQ(d.size(), n);
        EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; })) << d;
        at_ += n;
        return std::stoll(std::string(d.empty() ? "0" : d));
    }
    // The line up to (not including) `end`, consumed with it.
    std::string_view until(std::string_view end) {
        const auto e = s_.find(end, at_);
        EXPECT_NE(e, std::string_view::npos) << "no \"" << printable(end) << "\" after " << at_;
        const std::string_view line = s_.substr(at_, e == std::string_view::npos ? std::string_view::npos : e - at_);
        at_ = e == std::string_view::npos ? s_.size() : e + end.size();
        return line;
    }
    // "<x><sep><y><sep>": a graphic's position, which must be the options'
    // offsets.
    void position(const PrinterOptions& o, std::string_view sep) {
        EXPECT_EQ(number(), o.offsetX);
        expect(sep);
        EXPECT_EQ(number(), o.offsetY);
        expect(sep);
    }
    // "<bytes per row><sep><rows><end>" and the rows themselves: the page as
    // wide as its bytes.
    PrintImage graphic(std::string_view sep, std::string_view end, bool complemented) {
        const auto bpr = number();
        expect(sep);
        const auto height = number();
        expect(end);
        return pageFromRows(bpr * 8, height, take(static_cast<std::size_t>(bpr * height)), complemented);
    }
    std::string_view take(std::size_t n) {
        EXPECT_LE(at_ + n, s_.size()) << "the job ends inside a graphic";
        const std::string_view out = s_.substr(std::min(at_, s_.size()), n);
        at_ += n;
        return out;
    }

    static std::string printable(std::string_view s) {
        std::string out;
        for (char c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u < 0x7F) out += c;
            else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "<%02X>", u);
                out += buf;
            }
        }
        return out;
    }

private:
    std::string_view s_;
    std::size_t at_ = 0;
};

// Hexadecimal text back to bytes ("%02X" per byte).
inline std::string fromHex(std::string_view hex) {
    EXPECT_EQ(hex.size() % 2, 0u);
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        ADD_FAILURE() << "not an upper-case hex digit: " << c;
        return 0;
    };
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
    return out;
}

// A PCX image as the PCX-loading languages carry it, read back into a page:
// one plane of one bit, rows run-length encoded, 0 bits ink. Fails the test
// on anything else. With `consumed`, the image may be followed by more of the
// job, and its length is stored there; without, it must be all of `pcx`.
inline PrintImage pageFromPCX(std::string_view pcx, std::size_t* consumed = nullptr) {
    if (pcx.size() < 128) {
        ADD_FAILURE() << "a PCX image of " << pcx.size() << " bytes has no header";
        return {};
    }
    auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(pcx[i]); };
    auto u16 = [&](std::size_t i) { return static_cast<std::int64_t>(u8(i) | u8(i + 1) << 8); };
    EXPECT_EQ(u8(0), 0x0A);
    EXPECT_EQ(u8(1), 5);
    EXPECT_EQ(u8(2), 1);
    EXPECT_EQ(u8(3), 1);
    EXPECT_EQ(u8(65), 1);
    const std::int64_t width = u16(8) - u16(4) + 1, height = u16(10) - u16(6) + 1, line = u16(66);
    PrintImage page = PrintImage::blank(width, height);
    EXPECT_GE(line, page.bytesPerRow());
    std::size_t at = 128;
    for (std::int64_t y = 0; y < height; ++y) {
        std::string row;
        while (static_cast<std::int64_t>(row.size()) < line) {
            if (at >= pcx.size()) {
                ADD_FAILURE() << "the PCX image ends in row " << y;
                if (consumed) *consumed = at;
                return page;
            }
            const std::uint8_t b = u8(at++);
            if (b >= 0xC0) {
                if (at >= pcx.size()) break;
                row.append(b - 0xC0u, pcx[at++]);
            } else {
                row += static_cast<char>(b);
            }
        }
        // Runs never cross a row.
        EXPECT_EQ(static_cast<std::int64_t>(row.size()), line) << "row " << y;
        for (std::int64_t x = 0; x < width; ++x)
            if (!(static_cast<std::uint8_t>(row[static_cast<std::size_t>(x / 8)]) & (0x80 >> (x % 8)))) page.setDot(x, y);
        // Padding past the last dot is white (1 bits).
        for (std::int64_t x = width; x < line * 8; ++x)
            EXPECT_TRUE(static_cast<std::uint8_t>(row[static_cast<std::size_t>(x / 8)]) & (0x80 >> (x % 8)))
                << "padding dot " << x << " of row " << y;
    }
    if (consumed) *consumed = at;
    else EXPECT_EQ(at, pcx.size()) << "bytes after the last row";
    return page;
}

// The process runs under German conventions while it lives ("1,5" for one
// and a half, in printf and in iostreams). The locale is compiled from the
// system's locale sources into a temporary folder, so the test does not
// depend on what the machine has generated.
class GermanLocale {
public:
    GermanLocale() {
        static const std::optional<std::filesystem::path> path = compile();
        if (!path) return;
        ::setenv("LOCPATH", path->c_str(), 1);
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (active_) std::locale::global(std::locale("de_DE.UTF-8"));
    }
    ~GermanLocale() {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
        ::unsetenv("LOCPATH");
    }
    // Whether printf now writes a decimal comma.
    bool active() const {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        return active_ && std::string(buf) == "1,5";
    }

private:
    static std::optional<std::filesystem::path> compile() {
        // Lives until the process ends, then takes the compiled locale with it.
        static const brevanto::test::TempDir dir;
        const std::string command =
            "localedef -i de_DE -f UTF-8 " + (dir.path() / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return std::nullopt;
        return dir.path();
    }
    bool active_ = false;
};

} // namespace brevanto::printing::test
