#include "BrevantoPrinting/colour/ESCP2RasterEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "BrevantoPrinting/core/CheckedArithmetic.h"

namespace brevanto::printing {

namespace {

using Out = std::vector<std::uint8_t>;

// Rows the page is padded to at least.
constexpr std::int64_t minimumRows = 220;
constexpr std::int64_t bandLines = 90; // plane lines a band; each line is a pair of page rows

// The plane colour numbers (even rows, odd rows) of each ink, in the order
// the bands carry them: cyan, magenta, yellow, black.
struct Ink {
    std::uint8_t even, odd;
};
constexpr std::array<Ink, 4> inks = {{{0x02, 0x42}, {0x01, 0x41}, {0x04, 0x44}, {0x00, 0x40}}};

// The two-bit dot code of an ink byte: level v / 85 gives no dot, 10, 01, 10.
constexpr std::array<std::uint8_t, 256> dotCodes = [] {
    std::array<std::uint8_t, 256> t{};
    constexpr std::uint8_t byLevel[4] = {0b00, 0b10, 0b01, 0b10};
    for (int v = 0; v < 256; ++v) t[static_cast<std::size_t>(v)] = byLevel[v / 85];
    return t;
}();

// Literals hold NUL bytes: their length is the array's, not strlen's.
template <std::size_t N>
constexpr std::string_view bytes(const char (&s)[N]) {
    return {s, N - 1};
}
constexpr std::array<std::uint8_t, 256> settled = [] {
    std::array<std::uint8_t, 256> t{};
    t[0] = t[255] = 1;
    return t;
}();

void put(Out& out, std::string_view b) { out.insert(out.end(), b.begin(), b.end()); }
template <std::size_t N>
void put(Out& out, const char (&s)[N]) {
    put(out, bytes(s));
}
void put(Out& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }
void put32(Out& out, std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    put(out, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
              static_cast<std::uint8_t>(v >> 24)});
}
void put16(Out& out, std::int64_t value) {
    put(out, {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)});
}

constexpr std::string_view enterRemote = bytes("\x1B(R\x08\x00\x00REMOTE1");
constexpr std::string_view leaveRemote = bytes("\x1B\x00\x00\x00");
constexpr std::string_view ejl = bytes("\x00\x00\x00\x1B\x01@EJL 1284.4\n@EJL     \n\x1B@");
static_assert(ejl.size() == 29);

// One call's working storage.
class Encoder {
public:
    Encoder(const EncoderSettings& s, Out& out) : s_(s), out_(out) {}

    // Sizes the buffers; false when they do not fit in memory.
    bool allocate();
    void writeJobHeader();
    void loadPage(std::span<const std::uint8_t> page);
    void writePageSetup();
    void writeBands360();
    void writeBands720();
    void writePageEnd() { put(out_, {0x0D, 0x0C}); }
    void writeJobEnd();

private:
    void convertPage();
    // Page row y's light values or ink amounts, into a window row.
    void loadRow(std::int64_t y, std::uint8_t* into) const;
    // Row y's dots of ink `ink`, columns first, first + step, … into one
    // plane line (four dots a byte, the first in the top bits).
    void packLine(std::int64_t y, std::size_t ink, std::int64_t first, std::int64_t step, std::uint8_t* line) const;
    void writeBlock(std::uint8_t colour, const std::uint8_t* plane, std::int64_t lines);
    std::int64_t limit() const { return rows_ - (s_.verticalResolution == 180 ? 12 : 24); }

    const EncoderSettings& s_;
    Out& out_;
    std::int64_t width_ = 0, rows_ = 0, rowBytes_ = 0, lineBytes_ = 0;
    std::span<const std::uint8_t> page_;
    // The converted page, one byte a dot: the two-bit codes of cyan, magenta,
    // yellow and black from the top bits down. Kept for the page's copies.
    std::unique_ptr<std::uint8_t[]> codes_;
    std::vector<std::uint8_t> window_; // three rows of four bytes a pixel: the diffusion's reach
    std::vector<std::uint8_t> planes_; // 8 (360 dpi) or 16 (720 dpi) planes of bandLines lines
    std::int64_t horizontalStart_ = 0;
    bool converted_ = false;
};

bool Encoder::allocate() {
    width_ = s_.width;
    rows_ = std::max<std::int64_t>(s_.height, minimumRows);
    rowBytes_ = width_ * 4;
    lineBytes_ = (2 * width_ + 7) / 8;
    const auto codes = checked::multiply(rows_, width_);
    const std::int64_t planeCount = s_.horizontalResolution == 720 ? 16 : 8;
    const auto planeBytes = checked::multiply(planeCount * bandLines, lineBytes_);
    if (!codes || !planeBytes) return false;
    try {
        codes_ = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(*codes));
        window_.resize(static_cast<std::size_t>(3 * rowBytes_));
        planes_.resize(static_cast<std::size_t>(*planeBytes));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

void Encoder::writeJobHeader() {
    put(out_, ejl);
    put(out_, "\x1B@");
    put(out_, enterRemote);
    put(out_, "EX\x06\x00\x00\x00\x00\x00\x05\x00");
    put(out_, leaveRemote);
    for (int i = 0; i < 2; ++i) {
        put(out_, "\x1B(d\xFF\x7F");
        out_.insert(out_.end(), 32767, 0);
    }
    put(out_, ejl);
    put(out_, "\x1B@");
    put(out_, enterRemote);
    put(out_, "PM\x02\x00\x00\x00");
    put(out_, "EX\x06\x00\x00\x00\x00\x00\x2D\x01");
    if (s_.cutMode > 0) {
        if (s_.cutMode != 999) put(out_, "BC\x04\x00\x00\x00\x01\x00");
        put(out_, "BC\x04\x00\x00\x01\x00\x00");
    }
    put(out_, "EX\x06\x00\x00\x00\x00\x00\x25");
    out_.push_back(s_.cutMode > 0 ? 1 : s_.mediaMode == 1 ? 0 : 2);
    put(out_, leaveRemote);
    put(out_, "\x1B(G\x01\x00\x01");
    const bool fine = s_.horizontalResolution == 720;
    put(out_, {0x1B, 0x28, 0x55, 0x05, 0x00, 0x04, 0x04, static_cast<std::uint8_t>(fine ? 2 : 4), 0xA0, 0x05});
    put(out_, "\x1BU\x00");
    put(out_, {0x1B, 0x28, 0x69, 0x01, 0x00, static_cast<std::uint8_t>(fine ? 1 : 0)});
    if (!fine) put(out_, "\x1B(e\x02\x00\x00\x11");
}

void Encoder::loadPage(std::span<const std::uint8_t> page) {
    page_ = page;
    converted_ = false;
}

// The padded page: a blank row above it, the page's rows, rows without ink
// down to the minimum length (white light values, or zero ink amounts), and
// blank rows below.
void Encoder::loadRow(std::int64_t y, std::uint8_t* into) const {
    const auto rb = static_cast<std::size_t>(rowBytes_);
    if (y >= 0 && y < s_.height) std::memcpy(into, page_.data() + static_cast<std::size_t>(y) * rb, rb);
    else std::memset(into, y >= s_.height && y < rows_ && !s_.separation ? 255 : 0, rb);
}

void Encoder::writePageSetup() {
    const std::int64_t w360 = s_.horizontalResolution == 720 ? width_ / 2 : width_;
    const auto x360 = static_cast<std::int64_t>(s_.horizontalOffset / 100.0 * 360.0 / 25.4);
    horizontalStart_ = (1440 - w360) / 2 + x360 + 66;
    if (horizontalStart_ <= 0) horizontalStart_ = 0;
    put(out_, "\x1B(C\x04\x00");
    put32(out_, rows_);
    put(out_, "\x1B(l\x04\x00");
    put32(out_, horizontalStart_);
    put(out_, "\x1B(c\x08\x00");
    put32(out_, 0);
    put32(out_, rows_);
    put(out_, "\x1B(D\x04\x00\x40\x38\x50\x28");
    if (s_.horizontalResolution == 720) {
        put(out_, {0x1B, 0x28, 0x6D, 0x01, 0x00, static_cast<std::uint8_t>(s_.lessBanding == 1 ? 0x47 : 0x43)});
        put(out_, "\x1B(e\x02\x00\x00\x14");
    } else {
        put(out_, "\x1B(m\x01\x00\x23");
    }
    const auto y = static_cast<std::int64_t>(s_.verticalOffset / 100.0 * s_.verticalResolution / 25.4);
    const std::int64_t margin = s_.mediaMode == 1 ? 52 : 32;
    put(out_, "\x1B(v\x04\x00");
    put32(out_, y < -margin ? margin : y + margin);
}

// Conversion to ink and error diffusion over the padded page, row by row in
// a window of three rows, as if in one buffer: the neighbours are plain
// offsets, so before the first column lies the previous row's last pixel and
// after the last column the next row's first one (which is then still a light
// value). Printed jobs depend on exactly these bytes, so the offsets stay as
// they are. A row is final once the row below it has been converted; it is
// then kept as dot codes.
void Encoder::convertPage() {
    if (converted_) return;
    const std::int64_t rb = rowBytes_;
    std::uint8_t* above = window_.data();
    std::uint8_t* current = above + rb;
    std::uint8_t* below = current + rb;
    loadRow(-1, above);
    loadRow(0, current);
    loadRow(1, below);
    auto keep = [&](std::int64_t y, const std::uint8_t* row) {
        std::uint8_t* out = codes_.get() + y * width_;
        for (std::int64_t x = 0; x < width_; ++x, row += 4)
            out[x] = static_cast<std::uint8_t>(dotCodes[row[2]] << 6 | dotCodes[row[1]] << 4 | dotCodes[row[0]] << 2 |
                                               dotCodes[row[3]]);
    };
    std::uint8_t lastIn[3] = {255, 255, 255}, lastOut[4] = {0, 0, 0, 0};
    auto add = [](std::uint8_t& b, int e) { b = static_cast<std::uint8_t>(std::clamp(b + e, 0, 255)); };
    for (std::int64_t y = 0; y < rows_; ++y) {
        std::uint8_t* p = current;
        for (std::int64_t x = 0; x < width_; ++x, p += 4) {
            if (!s_.separation) {
                if (std::memcmp(p, lastIn, 3) != 0) {
                    std::memcpy(lastIn, p, 3);
                    const double b = p[0], g = p[1], r = p[2];
                    const double k = 1 - std::max({b, g, r}) / 255;
                    if (k == 1) {
                        lastOut[0] = lastOut[1] = lastOut[2] = 0, lastOut[3] = 255;
                    } else {
                        lastOut[0] = static_cast<std::uint8_t>(static_cast<int>((((1 - b / 255) - k) / (1 - k)) * 255));
                        lastOut[1] = static_cast<std::uint8_t>(static_cast<int>((((1 - g / 255) - k) / (1 - k)) * 255));
                        lastOut[2] = static_cast<std::uint8_t>(static_cast<int>((((1 - r / 255) - k) / (1 - k)) * 255));
                        lastOut[3] = static_cast<std::uint8_t>(static_cast<int>(k * 255));
                    }
                }
                std::memcpy(p, lastOut, 4);
            }
            if (y < 2) continue;
            std::uint8_t* q = p - rb; // the same column one row up
            // Bytes already at 0 or 255 settle without error: nothing to spread.
            if (settled[q[0]] & settled[q[1]] & settled[q[2]] & settled[q[3]]) continue;
            for (int c = 0; c < 4; ++c) {
                const int v = q[c];
                const int settledValue = v > 130 ? 255 : 0;
                const int e = v - settledValue;
                q[c] = static_cast<std::uint8_t>(settledValue);
                add(q[4 + c], 7 * e / 16);
                add(q[rb - 4 + c], 3 * e / 16);
                add(q[rb + c], 5 * e / 16);
                add(q[rb + 4 + c], e / 16);
            }
        }
        // Row 0 is never diffused; every later row is final one step on.
        if (y == 0) keep(0, current);
        else if (y >= 2) keep(y - 1, above);
        std::memmove(above, current, static_cast<std::size_t>(2 * rb));
        loadRow(y + 2, below);
    }
    keep(rows_ - 1, above);
    converted_ = true;
}

void Encoder::packLine(std::int64_t y, std::size_t ink, std::int64_t first, std::int64_t step,
                       std::uint8_t* line) const {
    std::memset(line, 0, static_cast<std::size_t>(lineBytes_));
    const std::uint8_t* row = codes_.get() + y * width_;
    const int shift = 6 - 2 * static_cast<int>(ink);
    std::int64_t dot = 0;
    for (std::int64_t x = first; x < width_; x += step, ++dot)
        line[dot >> 2] = static_cast<std::uint8_t>(line[dot >> 2] | ((row[x] >> shift) & 3) << (6 - 2 * (dot & 3)));
}

void Encoder::writeBlock(std::uint8_t colour, const std::uint8_t* plane, std::int64_t lines) {
    put(out_, {0x1B, 0x69, colour, 0x01, 0x02});
    put16(out_, lineBytes_);
    put16(out_, lines);
    escp2WriteRaster(std::span(plane, static_cast<std::size_t>(lines * lineBytes_)), out_);
}

void Encoder::writeBands360() {
    convertPage();
    const std::int64_t L = limit();
    const std::int64_t planeSize = bandLines * lineBytes_;
    auto plane = [&](std::size_t i) { return planes_.data() + static_cast<std::ptrdiff_t>(i) * planeSize; };
    std::int64_t lines = 0;
    for (std::int64_t r = 0; r < L; r += 2) {
        for (std::size_t i = 0; i < inks.size(); ++i) {
            packLine(r, i, 0, 1, plane(2 * i) + lines * lineBytes_);
            packLine(r + 1, i, 0, 1, plane(2 * i + 1) + lines * lineBytes_);
        }
        ++lines;
        if ((r + 2) % 180 != 0 && r + 2 < L) continue;
        // Announces the lines the band holds, also when the page's printed
        // rows end in an odd number and the last pair reaches one row past.
        for (std::size_t i = 0; i < inks.size(); ++i) {
            writeBlock(inks[i].even, plane(2 * i), lines);
            put(out_, "\x1B($\x04\x00\x00\x00\x00\x00");
            writeBlock(inks[i].odd, plane(2 * i + 1), lines);
            out_.push_back(0x0D);
        }
        lines = 0;
        if (r + 3 <= L) {
            put(out_, "\x1B(v\x04\x00");
            put32(out_, 181);
            put(out_, "\x1B(l\x04\x00");
            put32(out_, horizontalStart_);
        }
    }
}

// Two passes a band: the even page columns, then the odd ones one 1/720-inch
// unit to the right. Within a pass a plane line carries its columns from the
// left at the raster's 1/360-inch spacing; the rest of the line is blank.
void Encoder::writeBands720() {
    convertPage();
    const std::int64_t L = limit();
    const std::int64_t planeSize = bandLines * lineBytes_;
    // Plane (pass, ink, row parity).
    auto plane = [&](std::size_t pass, std::size_t ink, std::size_t odd) {
        return planes_.data() + static_cast<std::ptrdiff_t>(pass * 8 + ink * 2 + odd) * planeSize;
    };
    std::int64_t lines = 0;
    for (std::int64_t r = 0; r < L; r += 2) {
        for (std::size_t pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < inks.size(); ++i)
                for (std::size_t odd = 0; odd < 2; ++odd)
                    packLine(r + static_cast<std::int64_t>(odd), i, static_cast<std::int64_t>(pass), 2,
                             plane(pass, i, odd) + lines * lineBytes_);
        ++lines;
        if ((r + 2) % 180 != 0 && r + 2 < L) continue;
        for (std::size_t pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < inks.size(); ++i) {
                for (std::size_t odd = 0; odd < 2; ++odd) {
                    put(out_, {0x1B, 0x28, 0x24, 0x04, 0x00, static_cast<std::uint8_t>(pass), 0x00, 0x00, 0x00});
                    writeBlock(odd ? inks[i].odd : inks[i].even, plane(pass, i, odd), lines);
                    out_.push_back(0x0D);
                }
            }
            if (pass == 0) put(out_, "\x1B(v\x04\x00\x0A\x00\x00\x00");
        }
        lines = 0;
        if (r + 3 <= L) {
            put(out_, "\x1B(v\x04\x00");
            put32(out_, 181);
        }
    }
}

void Encoder::writeJobEnd() {
    put(out_, "\x1B@\x1B@");
    put(out_, enterRemote);
    put(out_, "LD\x00\x00");
    put(out_, leaveRemote);
}

} // namespace

std::int32_t escp2CheckSize(std::int64_t width, std::int64_t height, std::int64_t h) {
    if (width <= 0 || height <= 0 || width > escp2HeadWidth(h)) return escp2BadSize;
    if ((h != 360 && h != 720) || height > escp2MaxRows) return escp2BadResolution;
    return escp2Success;
}

std::int32_t escp2EncodeJob(const EncoderSettings& settings, std::span<const std::span<const std::uint8_t>> pages,
                            std::span<const std::int32_t> copies, std::vector<std::uint8_t>& output) {
    output.clear();
    if (pages.empty() || copies.size() != pages.size()) return escp2MissingArgument;
    if (const std::int32_t status = escp2CheckSize(settings.width, settings.height, settings.horizontalResolution))
        return status;
    const auto pageBytes = static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height) * 4;
    for (const auto& page : pages)
        if (page.size() < pageBytes) return escp2MissingArgument;

    Encoder encoder(settings, output);
    if (!encoder.allocate()) return escp2NoMemory;
    try {
        encoder.writeJobHeader();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (copies[i] <= 0) continue;
            encoder.loadPage(pages[i]);
            for (std::int32_t c = 0; c < copies[i]; ++c) {
                encoder.writePageSetup();
                if (settings.horizontalResolution == 720) encoder.writeBands720();
                else encoder.writeBands360();
                encoder.writePageEnd();
            }
        }
        encoder.writeJobEnd();
    } catch (const std::bad_alloc&) {
        std::vector<std::uint8_t>().swap(output);
        return escp2OutputFailed;
    } catch (const std::length_error&) {
        std::vector<std::uint8_t>().swap(output);
        return escp2OutputFailed;
    }
    return escp2Success;
}

void escp2WriteRaster(std::span<const std::uint8_t> d, std::vector<std::uint8_t>& out) {
    const std::size_t n = d.size();
    std::size_t i = 0;
    while (i < n) {
        if (i + 1 == n) {
            put(out, {0x00, d[i]});
            ++i;
        } else if (d[i + 1] == d[i]) {
            std::size_t run = 2;
            while (run < 127 && i + run < n && d[i + run] == d[i]) ++run;
            out.push_back(static_cast<std::uint8_t>(1 - static_cast<int>(run)));
            out.push_back(d[i]);
            i += run;
        } else {
            std::size_t run = 1;
            while (run < 127 && i + run + 1 < n && d[i + run] != d[i + run - 1]) ++run;
            out.push_back(static_cast<std::uint8_t>(run - 1));
            out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(i),
                       d.begin() + static_cast<std::ptrdiff_t>(i + run));
            i += run;
        }
    }
}

} // namespace brevanto::printing
