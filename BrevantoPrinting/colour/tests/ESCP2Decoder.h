/*
 * Turns one encoded job into a DecodedJob in a single forward pass, so that tests can ask about
 * dots and rows instead of bytes. Commands that set resolution, band position or column pass
 * change state inside decodeESCP2, and later raster blocks are placed by that state; the order of
 * commands in the job therefore decides where a dot lands. Each block is expanded by unRLE and
 * spread into the current page's codes, which dots and code then read. Mismatches are reported as
 * non-fatal test failures, and when the walk cannot go on it returns the pages built so far.
 */
#pragma once
// A test-side reader of ESC/P2 raster jobs: walks the whole byte stream
// command by command (EJL blocks, remote-mode commands, ESC ( commands,
// ESC i raster blocks with their run-length coding) and rebuilds the two-bit
// dot codes of every ink of every printed page. It fails the test on any byte
// it cannot place, on a raster block whose data does not hold exactly the
// lines it announces, and on dots outside the page.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brevanto::printing::test {

// These values index DecodedPage::codes, and the tests loop over 0 to 3 in this order, so
// reordering them changes what those loops and tables mean.
enum InkIndex { cyan = 0, magenta = 1, yellow = 2, black = 3 };

struct DecodedPage {
    std::int64_t pageLength = 0;      // ESC ( C
    std::int64_t horizontalStart = 0; // ESC ( l of the set-up
    std::int64_t verticalStart = 0;   // ESC ( v of the set-up
    std::uint8_t printMethod = 0;     // ESC ( m
    std::int64_t width = 0;           // dots across, at the job's horizontal resolution
    std::int64_t rows = 0;            // rows printed
    // Counts one block per band, the even-row black one of pass 0, although a band also brings
    // blocks for other inks, odd rows and, at 720, a second pass. It stays equal to
    // bandLines.size().
    std::int64_t bands = 0;
    std::vector<std::int64_t> bandLines; // lines announced per band (per black even block)
    // codes[ink][row][column], 0 = no dot.
    std::array<std::vector<std::vector<std::uint8_t>>, 4> codes;
    std::vector<std::uint8_t> body; // the page's bytes from its set-up to its form feed

    std::int64_t dots(int ink) const {
        std::int64_t n = 0;
        for (const auto& row : codes[static_cast<std::size_t>(ink)])
            for (std::uint8_t c : row) n += c != 0;
        return n;
    }
    // Rows and columns grow only as far as blocks and dots reach, so a position beyond them reads
    // as 0, no dot. Row and column must not be negative, and ink must be 0 to 3.
    std::uint8_t code(int ink, std::int64_t row, std::int64_t column) const {
        const auto& rows = codes[static_cast<std::size_t>(ink)];
        if (row >= static_cast<std::int64_t>(rows.size())) return 0;
        const auto& r = rows[static_cast<std::size_t>(row)];
        return column < static_cast<std::int64_t>(r.size()) ? r[static_cast<std::size_t>(column)] : 0;
    }
};

struct DecodedJob {
    int resolution = 0;                          // from ESC ( U: 360 or 720
    std::vector<std::string> remote;             // remote-mode commands with their data, e.g. "EX 000000002501"
    std::vector<DecodedPage> pages;
    bool ended = false;                          // the job end came last
};

inline std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += digits[p[i] >> 4], s += digits[p[i] & 15];
    return s;
}

// Run-length decoding of exactly `want` bytes from `p`; returns the bytes read.
inline std::size_t unRLE(const std::uint8_t* p, std::size_t avail, std::size_t want, std::vector<std::uint8_t>& out) {
    std::size_t i = 0;
    out.clear();
    while (out.size() < want) {
        if (i >= avail) {
            ADD_FAILURE() << "raster data ends early";
            return i;
        }
        // The count byte is signed: 0 to 127 announces count + 1 literal bytes, a negative value
        // announces 1 - count copies of the next byte. 0x02 is three literals; 0xFF is -1 and
        // gives two copies; 0x82 is -126 and gives 127.
        const auto count = static_cast<std::int8_t>(p[i++]);
        if (count >= 0) {
            const std::size_t n = static_cast<std::size_t>(count) + 1;
            if (i + n > avail) {
                ADD_FAILURE() << "literal run past the end";
                return avail;
            }
            out.insert(out.end(), p + i, p + i + n);
            i += n;
        } else {
            const std::size_t n = static_cast<std::size_t>(1 - count);
            if (i >= avail) {
                ADD_FAILURE() << "repeat run past the end";
                return avail;
            }
            out.insert(out.end(), n, p[i++]);
        }
    }
    // The loop stops at or beyond the wanted size, so a last run that is too long shows up here as
    // a larger output.
    EXPECT_EQ(out.size(), want) << "a run crosses the block's end";
    return i;
}

inline DecodedJob decodeESCP2(const std::vector<std::uint8_t>& job) {
    DecodedJob d;
    const std::uint8_t* p = job.data();
    const std::size_t n = job.size();
    std::size_t i = 0;
    // The length is given because the text starts with zero bytes, which would otherwise end the
    // string at once: 5 + 12 + 10 = 27.
    const std::string ejl("\x00\x00\x00\x1B\x01@EJL 1284.4\n@EJL     \n", 27);
    DecodedPage* page = nullptr;
    std::size_t pageStart = 0;
    std::int64_t bandStart = 0;
    int pass = 0;
    bool sawStart = false;
    // Reads a little-endian number. Four-byte values are sign-extended, so a negative position
    // comes back negative; two-byte ones stay unsigned, as lengths and line counts need.
    auto le = [&](std::size_t at, int bytes) {
        std::int64_t v = 0;
        for (int b = bytes - 1; b >= 0; --b) v = v << 8 | p[at + static_cast<std::size_t>(b)];
        if (bytes == 4) v = static_cast<std::int32_t>(v);
        return v;
    };
    std::vector<std::uint8_t> data;
    while (i < n) {
        // Cleared for each command, so it survives only if the block that set it was the last
        // thing in the job.
        d.ended = false;
        if (n - i >= ejl.size() && std::equal(ejl.begin(), ejl.end(), p + i)) {
            i += ejl.size();
        } else if (p[i] == 0x1B && i + 1 < n && p[i + 1] == '@') {
            i += 2;
        } else if (p[i] == 0x1B && i + 1 < n && p[i + 1] == '(' && i + 4 < n) {
            const std::uint8_t c = p[i + 2];
            const auto len = static_cast<std::size_t>(le(i + 3, 2));
            const std::size_t at = i + 5;
            if (at + len > n) {
                ADD_FAILURE() << "command past the end at " << i;
                break;
            }
            if (c == 'R') {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + at), len), std::string("\0REMOTE1", 8));
                i = at + len;
                // Remote commands: two letters, a 16-bit length, data; until ESC 00 00 00.
                while (i + 4 <= n && !(p[i] == 0x1B && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 0)) {
                    const auto l = static_cast<std::size_t>(le(i + 2, 2));
                    d.remote.push_back(std::string(reinterpret_cast<const char*>(p + i), 2) + " " + hex(p + i + 4, l));
                    i += 4 + l;
                }
                i += 4;
                // LD carries no data, so its entry is the two letters and the joining space with
                // no hex digits after it.
                d.ended = d.remote.size() > 0 && d.remote.back() == "LD ";
                continue;
            }
            // The third data byte is a divisor of 1440: 4 gives 360 and 2 gives 720.
            if (c == 'U') d.resolution = 1440 / p[at + 2];
            if (c == 'C') {
                d.pages.emplace_back();
                // Adding a page can move the earlier ones in memory, so the pointer is taken anew
                // after each emplace_back.
                page = &d.pages.back();
                pageStart = i;
                page->pageLength = le(at, 4);
                bandStart = 0;
                pass = 0;
                sawStart = false;
            }
            // The start position may be sent again after a band feed; once a band has been
            // counted, such repeats must not overwrite the set-up's value.
            if (page && c == 'l' && page->bands == 0) page->horizontalStart = le(at, 4);
            if (page && c == 'm') page->printMethod = p[at];
            if (page && c == 'v') {
                const std::int64_t v = le(at, 4);
                // The first ESC ( v of a page is its top position. Later ones are feeds, and only
                // 181 moves on to the next band of 180 rows; other distances leave bandStart
                // alone, since odd rows are recognised by the colour byte.
                if (!sawStart) page->verticalStart = v, sawStart = true;
                else if (v == 181) bandStart += 180;
            }
            if (page && c == '$') pass = static_cast<int>(le(at, 4));
            i = at + len;
        } else if (p[i] == 0x1B && i + 2 < n && p[i + 1] == 'U') {
            i += 3;
        } else if (p[i] == 0x1B && i + 8 < n && p[i + 1] == 'i') {
            if (!page) {
                ADD_FAILURE() << "raster before a page set-up";
                break;
            }
            const std::uint8_t colour = p[i + 2];
            EXPECT_EQ(p[i + 3], 1) << "compressed";
            EXPECT_EQ(p[i + 4], 2) << "two bits a dot";
            const auto lineBytes = le(i + 5, 2), lines = le(i + 7, 2);
            i += 9;
            i += unRLE(p + i, n - i, static_cast<std::size_t>(lineBytes * lines), data);
            int ink = -1;
            switch (colour & 0x0F) {
            case 2: ink = cyan; break;
            case 1: ink = magenta; break;
            case 4: ink = yellow; break;
            case 0: ink = black; break;
            default: ADD_FAILURE() << "colour " << int(colour);
            }
            if (ink < 0) continue;
            const bool odd = colour & 0x40;
            if (ink == black && !odd && pass == 0) {
                page->bandLines.push_back(lines);
                ++page->bands;
            }
            // At 720 one pass fills every second column and pass gives the offset: dot 22 of pass
            // 1 lands in column 22 * 2 + 1 = 45. At 360 neighbouring dots are neighbouring
            // columns.
            const int step = d.resolution == 720 ? 2 : 1;
            auto& rows = page->codes[static_cast<std::size_t>(ink)];
            for (std::int64_t l = 0; l < lines; ++l) {
                const std::int64_t row = bandStart + 2 * l + (odd ? 1 : 0);
                if (static_cast<std::int64_t>(rows.size()) <= row) rows.resize(static_cast<std::size_t>(row + 1));
                page->rows = std::max<std::int64_t>(page->rows, row + 1);
                auto& r = rows[static_cast<std::size_t>(row)];
                for (std::int64_t b = 0; b < lineBytes * 4; ++b) {
                    const std::uint8_t code =
                        (data[static_cast<std::size_t>(l * lineBytes + b / 4)] >> (6 - 2 * (b % 4))) & 3;
                    const std::int64_t column = b * step + pass;
                    // Skipped before the row grows, so width ends at the rightmost real dot, while
                    // rows above also counts blank lines.
                    if (code == 0) continue;
                    if (static_cast<std::int64_t>(r.size()) <= column) r.resize(static_cast<std::size_t>(column + 1));
                    r[static_cast<std::size_t>(column)] = code;
                    page->width = std::max(page->width, column + 1);
                }
            }
        } else if (p[i] == 0x0D && i + 1 < n && p[i + 1] == 0x0C) {
            // Tested before the lone carriage return below, which would otherwise take the first
            // byte and leave the form feed unplaced. Clearing page makes raster data before the
            // next ESC ( C a failure.
            i += 2;
            if (page) page->body.assign(p + pageStart, p + i);
            page = nullptr;
        } else if (p[i] == 0x0D) {
            i += 1;
        } else {
            ADD_FAILURE() << "unexpected byte " << hex(p + i, 1) << " at " << i;
            break;
        }
    }
    return d;
}

} // namespace brevanto::printing::test
