/*
 * Checks the ESC/P2 raster encoder in two ways. Header, page set-up and job end are compared byte
 * for byte with sequences assembled by the small helpers b, s, le32 and operator+, while bands,
 * inks and copies are checked on the pages that decodeESCP2 rebuilds from the encoded job. Most
 * tests make settings and a page of one colour, pass both through encode, and then look at the
 * status, the bytes or the decoded dots. The expected numbers are written out here rather than
 * taken from the encoder, so a change in its output has to be matched by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrevantoPrinting/colour/ESCP2RasterEncoder.h"
#include "BrevantoPrinting/colour/tests/ESCP2Decoder.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes b(std::initializer_list<int> v) {
    Bytes out;
    for (int x : v) out.push_back(static_cast<std::uint8_t>(x));
    return out;
}
template <std::size_t N>
Bytes s(const char (&text)[N]) {
    // N counts the literal's closing zero byte, which must not enter the job.
    return Bytes(text, text + N - 1);
}
Bytes operator+(Bytes a, const Bytes& c) {
    a.insert(a.end(), c.begin(), c.end());
    return a;
}
Bytes le32(std::int64_t v) {
    // Passing through the signed 32-bit type first gives negative positions their two's complement
    // bytes, the form the decoder's four-byte read turns back. 220 becomes DC 00 00 00.
    const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    return b({int(u & 255), int(u >> 8 & 255), int(u >> 16 & 255), int(u >> 24)});
}

// A page of one colour: B, G, R, A (or Y, M, C, K).
Bytes page(std::int64_t width, std::int64_t height, std::array<std::uint8_t, 4> pixel) {
    Bytes p(static_cast<std::size_t>(width * height * 4));
    for (std::size_t i = 0; i < p.size(); i += 4) std::copy(pixel.begin(), pixel.end(), p.begin() + static_cast<std::ptrdiff_t>(i));
    return p;
}

constexpr std::array<std::uint8_t, 4> white = {255, 255, 255, 255};
constexpr std::array<std::uint8_t, 4> blackLight = {0, 0, 0, 255};

// Only the horizontal resolution varies; rows are at 360 in all these tests. Fields not set here
// keep the defaults of EncoderSettings until a test changes them.
EncoderSettings settings(std::int32_t width, std::int32_t height, std::int32_t dpi = 360) {
    EncoderSettings e;
    e.width = width;
    e.height = height;
    e.horizontalResolution = dpi;
    e.verticalResolution = 360;
    return e;
}

struct Encoded {
    std::int32_t status;
    Bytes bytes;
};

Encoded encode(const EncoderSettings& e, const std::vector<Bytes>& pages, std::vector<std::int32_t> copies = {}) {
    // An empty list means one copy of each page, so a test has to name counts only when copies are
    // its subject.
    if (copies.empty()) copies.assign(pages.size(), 1);
    // The spans only view the caller's pages, which must therefore live until the call returns;
    // temporaries in the argument list do.
    std::vector<std::span<const std::uint8_t>> spans(pages.begin(), pages.end());
    Encoded r;
    r.status = escp2EncodeJob(e, spans, copies, r.bytes);
    return r;
}

Bytes ejl() { return b({0, 0, 0, 0x1B, 1}) + s("@EJL 1284.4\n@EJL     \n") + b({0x1B, 0x40}); }
Bytes remote() { return b({0x1B, 0x28, 0x52, 8, 0, 0}) + s("REMOTE1"); }

// The job header as it must stand, spelled out from the command list.
Bytes expectedHeader(int cutMode, int mediaMode, int dpi) {
    Bytes h = ejl() + b({0x1B, 0x40}) + remote() + s("EX") + b({6, 0, 0, 0, 0, 0, 5, 0}) + b({0x1B, 0, 0, 0});
    // The 27 bytes that the decoder matches as one block, plus ESC @, which it reads as a command
    // of its own.
    EXPECT_EQ(ejl().size(), 29u);
    // FF 7F is the length 32767 in little-endian order, so exactly that many zero bytes must
    // follow each of the two commands.
    for (int i = 0; i < 2; ++i) h = h + b({0x1B, 0x28, 0x64, 0xFF, 0x7F}) + Bytes(32767, 0);
    h = h + ejl() + b({0x1B, 0x40}) + remote() + s("PM") + b({2, 0, 0, 0}) + s("EX") +
        b({6, 0, 0, 0, 0, 0, 0x2D, 1});
    // Cut mode 999 gets a single BC command; any other positive mode gets two, the second equal to
    // that single one. Mode 0 gets none.
    if (cutMode == 999) h = h + s("BC") + b({4, 0, 0, 1, 0, 0});
    else if (cutMode > 0) h = h + s("BC") + b({4, 0, 0, 0, 1, 0}) + s("BC") + b({4, 0, 0, 1, 0, 0});
    // The last byte depends on the cut mode first: any positive mode gives 1, even with media mode
    // 1. Without cutting, media mode 1 gives 0 and the others give 2.
    h = h + s("EX") + b({6, 0, 0, 0, 0, 0, 0x25, cutMode > 0 ? 1 : mediaMode == 1 ? 0 : 2});
    // In the ESC ( U data the third byte carries the resolution, 2 for 720 and 4 for 360, which
    // the decoder uses to divide 1440.
    h = h + b({0x1B, 0, 0, 0}) + b({0x1B, 0x28, 0x47, 1, 0, 1}) +
        b({0x1B, 0x28, 0x55, 5, 0, 4, 4, dpi == 720 ? 2 : 4, 0xA0, 5}) + b({0x1B, 0x55, 0}) +
        b({0x1B, 0x28, 0x69, 1, 0, dpi == 720 ? 1 : 0});
    // At 360 this command stands once in the job header. At 720 it belongs to the page set-up
    // instead, with another last byte, so it must be absent here.
    if (dpi == 360) h = h + b({0x1B, 0x28, 0x65, 2, 0, 0, 0x11});
    return h;
}

Bytes expectedJobEnd() { return b({0x1B, 0x40, 0x1B, 0x40}) + remote() + s("LD") + b({0, 0}) + b({0x1B, 0, 0, 0}); }

bool startsWith(const Bytes& v, const Bytes& prefix) {
    // The size test comes first because std::equal reads as many bytes from v as the prefix holds.
    return v.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), v.begin());
}
bool endsWith(const Bytes& v, const Bytes& suffix) {
    return v.size() >= suffix.size() && std::equal(suffix.begin(), suffix.end(), v.end() - static_cast<std::ptrdiff_t>(suffix.size()));
}

Bytes rle(const Bytes& data) {
    Bytes out;
    escp2WriteRaster(data, out);
    return out;
}

} // namespace

TEST(ESCP2RasterEncoder, RunLengthCoding) {
    // Three different bytes become two literals (count 1) and then the last byte alone (count 0).
    // For 200 equal bytes, 0x82 stands for 127 copies and 0xB8, which is -72, for the other 73.
    EXPECT_EQ(rle(b({1, 2, 3})), b({1, 1, 2, 0, 3}));
    EXPECT_EQ(rle(Bytes(200, 0x5A)), b({0x82, 0x5A, 0xB8, 0x5A}));
    EXPECT_EQ(rle(b({7})), b({0, 7}));
    EXPECT_EQ(rle(b({7, 7})), b({0xFF, 7}));
    EXPECT_EQ(rle({}), Bytes{});
    // A literal stops where a repeat begins and never takes the last byte.
    EXPECT_EQ(rle(b({1, 2, 2, 2})), b({1, 1, 2, 0xFF, 2}));
    // Literal runs are cut at 127 bytes.
    Bytes ramp;
    // The cast wraps from 255 to 0, so neighbours always differ and no repeat run can start. Count
    // bytes therefore stand at 0, 1 + 127 = 128 and 128 + 128 = 256, with a fourth before the last
    // byte.
    for (int i = 0; i < 300; ++i) ramp.push_back(static_cast<std::uint8_t>(i));
    const Bytes coded = rle(ramp);
    EXPECT_EQ(coded[0], 126);
    EXPECT_EQ(coded[128], 126);
    EXPECT_EQ(coded[256], 44);
    EXPECT_EQ(coded.size(), 300u + 3u + 1u); // 127 + 127 + 45 literals, then the last byte alone
}

TEST(ESCP2RasterEncoder, StatusesComeBeforeAnyOutput) {
    const Bytes p = page(8, 1, white);
    struct Case { const char* what; EncoderSettings e; std::vector<Bytes> pages; std::int32_t status; };
    const Case cases[] = {
        {"no pages", settings(8, 1), {}, escp2MissingArgument},
        {"a page shorter than its size", settings(8, 2), {p}, escp2MissingArgument},
        {"no width", settings(0, 1), {p}, escp2BadSize},
        {"no height", settings(8, 0), {p}, escp2BadSize},
        {"1531 dots at 360 dpi", settings(1531, 1), {page(1531, 1, white)}, escp2BadSize},
        {"3061 dots at 720 dpi", settings(3061, 1, 720), {page(3061, 1, white)}, escp2BadSize},
        {"1000 dots at 300 dpi", settings(1000, 1, 300), {page(1000, 1, white)}, escp2BadResolution},
        {"100,001 rows", settings(1, 100001), {page(1, 100001, white)}, escp2BadResolution},
    };
    // A refused job must leave the output empty as well as return its status, so that no
    // half-written job can be mistaken for a usable one.
    for (const Case& c : cases) {
        const Encoded r = encode(c.e, c.pages);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_TRUE(r.bytes.empty()) << c.what;
    }
    // The widest accepted pages, one dot narrower than the refused ones above; the limit doubles
    // with the horizontal resolution.
    EXPECT_EQ(encode(settings(1530, 1), {page(1530, 1, white)}).status, escp2Success);
    EXPECT_EQ(encode(settings(3060, 1, 720), {page(3060, 1, white)}).status, escp2Success);
    // Copy counts must pair with the pages.
    Bytes out;
    const std::vector<std::span<const std::uint8_t>> one = {p};
    EXPECT_EQ(escp2EncodeJob(settings(8, 1), one, std::vector<std::int32_t>{1, 1}, out), escp2MissingArgument);
}

TEST(ESCP2RasterEncoder, JobHeaderPageSetUpAndJobEndByteForByte) {
    struct Case { int cut, media, dpi; };
    // The cases cover both resolutions, the cut modes that lead to different BC commands, and
    // media modes on both sides of the test for 1. Case{1, 1, 360} also shows the cut mode
    // overruling the media mode in the header.
    for (const Case c : {Case{0, 1, 360}, Case{0, 0, 360}, Case{0, 3, 720}, Case{1, 1, 360}, Case{999, 0, 720}}) {
        EncoderSettings e = settings(100, 100, c.dpi);
        e.cutMode = c.cut;
        e.mediaMode = c.media;
        const Encoded r = encode(e, {page(100, 100, white)});
        ASSERT_EQ(r.status, 0);
        const Bytes header = expectedHeader(c.cut, c.media, c.dpi);
        EXPECT_TRUE(startsWith(r.bytes, header)) << c.cut << " " << c.media << " " << c.dpi;
        EXPECT_TRUE(endsWith(r.bytes, b({0x0D, 0x0C}) + expectedJobEnd()));

        // The page set-up follows the header: a 100-row page is padded to 220.
        const std::int64_t w360 = c.dpi == 720 ? 50 : 100;
        // Positions are in 1/360 inch at either resolution, which is why 100 dots at 720 count as
        // 50. The page is centred in 1440 units and shifted by 66: (1440 - 100) / 2 + 66 = 736 at
        // 360, and (1440 - 50) / 2 + 66 = 761 at 720.
        Bytes setUp = b({0x1B, 0x28, 0x43, 4, 0}) + le32(220) + b({0x1B, 0x28, 0x6C, 4, 0}) +
                      le32((1440 - w360) / 2 + 66) + b({0x1B, 0x28, 0x63, 8, 0}) + le32(0) + le32(220) +
                      b({0x1B, 0x28, 0x44, 4, 0, 0x40, 0x38, 0x50, 0x28});
        if (c.dpi == 360) setUp = setUp + b({0x1B, 0x28, 0x6D, 1, 0, 0x23});
        else setUp = setUp + b({0x1B, 0x28, 0x6D, 1, 0, 0x43, 0x1B, 0x28, 0x65, 2, 0, 0, 0x14});
        // The top margin depends on the media mode alone: 52 units for mode 1, 32 for the others.
        setUp = setUp + b({0x1B, 0x28, 0x76, 4, 0}) + le32(c.media == 1 ? 52 : 32);
        // Cutting off the header first ties the set-up to the byte right after it, so nothing may
        // slip in between.
        const Bytes rest(r.bytes.begin() + static_cast<std::ptrdiff_t>(header.size()), r.bytes.end());
        EXPECT_TRUE(startsWith(rest, setUp)) << c.cut << " " << c.media << " " << c.dpi;
    }
}

TEST(ESCP2RasterEncoder, OffsetsMoveTheStartPositions) {
    struct Case { std::int32_t x, y, media; std::int64_t start, vertical; };
    const Case cases[] = {
        {254, 254, 0, (1440 - 100) / 2 + 36 + 66, 36 + 32},   // 2.54 mm = 36 units of 1/360 inch
        {-254, -254, 1, (1440 - 100) / 2 - 36 + 66, -36 + 52},
        {-100000, -1000, 1, 0, 52},                            // far left: 0; far up: back to the margin
        {0, -300, 0, 670 + 66, 32},                            // 42 units up is past the 32-unit margin
    };
    // Offsets are in hundredths of a millimetre. Going left stops at 0, but going up past the edge
    // falls back to the whole margin: -254 on media 1 gives 52 - 36 = 16 and is kept, while -300
    // on media 0 would give 32 - 42 = -10 and becomes 32.
    for (const Case& c : cases) {
        EncoderSettings e = settings(100, 100);
        e.horizontalOffset = c.x;
        e.verticalOffset = c.y;
        e.mediaMode = c.media;
        const DecodedJob d = decodeESCP2(encode(e, {page(100, 100, white)}).bytes);
        ASSERT_EQ(d.pages.size(), 1u);
        EXPECT_EQ(d.pages[0].horizontalStart, c.start) << c.x;
        EXPECT_EQ(d.pages[0].verticalStart, c.vertical) << c.y;
    }
}

TEST(ESCP2RasterEncoder, BandsOfAShortPage) {
    for (int dpi : {360, 720}) {
        const Encoded r = encode(settings(100, 100, dpi), {page(100, 100, white)});
        const DecodedJob d = decodeESCP2(r.bytes);
        ASSERT_EQ(d.pages.size(), 1u);
        EXPECT_TRUE(d.ended);
        EXPECT_EQ(d.resolution, dpi);
        EXPECT_EQ(d.pages[0].pageLength, 220);
        EXPECT_EQ(d.pages[0].bandLines, (std::vector<std::int64_t>{90, 8})) << dpi; // rows 0 … 195
        // The page is white, yet the rows can be checked because the decoder counts the lines a
        // block announces, not its dots: (90 + 8) * 2 = 196, which is 24 fewer than the padded
        // length of 220.
        EXPECT_EQ(d.pages[0].rows, 196);
    }
    // Exactly one band feed, with the start position again at 360 dpi only.
    const Bytes feed = b({0x1B, 0x28, 0x76, 4, 0}) + le32(181);
    for (int dpi : {360, 720}) {
        const Bytes job = encode(settings(100, 100, dpi), {page(100, 100, white)}).bytes;
        const auto at = std::search(job.begin(), job.end(), feed.begin(), feed.end());
        ASSERT_NE(at, job.end());
        // Two bands need one feed between them; searching again from the next byte shows that none
        // follows the last band.
        EXPECT_EQ(std::search(at + 1, job.end(), feed.begin(), feed.end()), job.end());
        // The feed is 9 bytes long, five of command and four of distance, so the next command
        // starts at offset 9. Its first five bytes are enough to recognise ESC ( l.
        const bool restart = std::equal(at + 9, at + 14, b({0x1B, 0x28, 0x6C, 4, 0}).begin());
        EXPECT_EQ(restart, dpi == 360);
    }
}

TEST(ESCP2RasterEncoder, LongPagesAndOddHeightsAnnounceTheLinesTheyHold) {
    // 400 rows: limit 376 = bands of 90, 90 and 8 pairs; 401 rows: limit 377,
    // whose last band holds 9 pairs (the last one reaching row 377).
    const struct { std::int32_t height; std::vector<std::int64_t> lines; } cases[] = {
        {400, {90, 90, 8}}, {401, {90, 90, 9}}, {384, {90, 90}}, {221, {90, 9}}};
    // The limit is the height less 24, and an odd limit is rounded up to a full pair. 384 rows
    // leave 360, exactly two bands with no empty third one; 221 rows leave 197, so 99 pairs, split
    // into 90 and 9.
    for (const auto& c : cases) {
        const DecodedJob d = decodeESCP2(encode(settings(40, c.height), {page(40, c.height, white)}).bytes);
        ASSERT_EQ(d.pages.size(), 1u);
        EXPECT_EQ(d.pages[0].bandLines, c.lines) << c.height;
    }
}

TEST(ESCP2RasterEncoder, WhiteAndBlackPages) {
    for (int dpi : {360, 720}) {
        // White: every plane is zero bytes, coded as repeat runs of 00.
        const Encoded w = encode(settings(101, 230, dpi), {page(101, 230, white)});
        const DecodedJob dw = decodeESCP2(w.bytes);
        ASSERT_EQ(dw.pages.size(), 1u);
        for (int ink = 0; ink < 4; ++ink) EXPECT_EQ(dw.pages[0].dots(ink), 0) << ink;

        // Black light values: black ink only, on every dot of the printed rows.
        const Encoded k = encode(settings(101, 230, dpi), {page(101, 230, blackLight)});
        const DecodedJob dk = decodeESCP2(k.bytes);
        ASSERT_EQ(dk.pages.size(), 1u);
        const DecodedPage& pk = dk.pages[0];
        EXPECT_EQ(pk.dots(cyan) + pk.dots(magenta) + pk.dots(yellow), 0);
        // An odd width leaves the last data byte partly unused, and at 720 splits into 51 even and
        // 50 odd columns. A width of 101 shows that column 100 is printed and that nothing lies to
        // its right.
        EXPECT_EQ(pk.width, 101);
        for (std::int64_t y : {0, 1, 100, 205})
            for (std::int64_t x : {0, 1, 50, 100}) EXPECT_EQ(pk.code(black, y, x), 0b10) << dpi << " " << y << " " << x;
        // The padding rows below the page carry no ink.
        EXPECT_EQ(pk.code(black, 229, 5), 0);
    }
    // Separated pages: 0 is no ink.
    EncoderSettings e = settings(64, 220);
    // With separation on, the four bytes are ink amounts, so all zeros means a blank page; as
    // light values the same zeros in B, G and R would be black.
    e.separation = 1;
    const DecodedJob none = decodeESCP2(encode(e, {page(64, 220, {0, 0, 0, 0})}).bytes);
    for (int ink = 0; ink < 4; ++ink) EXPECT_EQ(none.pages[0].dots(ink), 0);
}

TEST(ESCP2RasterEncoder, ColourChartGivesItsInks) {
    // Six stripes of 40 columns: cyan, magenta, yellow, red, blue, black, as
    // light values; pure colours leave no diffusion error.
    const std::array<std::array<std::uint8_t, 4>, 6> stripes = {{
        {255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}, {0, 0, 0, 255}}};
    // Columns follow InkIndex, whereas the pixels above are in B, G, R order. The last row expects
    // black alone: ink common to all three colours is printed as black and not as a mixture.
    const std::array<std::array<bool, 4>, 6> inks = {{
        {true, false, false, false}, {false, true, false, false}, {false, false, true, false},
        {false, true, true, false}, {true, true, false, false}, {false, false, false, true}}};
    const std::int64_t w = 240, h = 240;
    Bytes chart(static_cast<std::size_t>(w * h * 4));
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x)
            std::copy(stripes[static_cast<std::size_t>(x / 40)].begin(), stripes[static_cast<std::size_t>(x / 40)].end(),
                      chart.begin() + (y * w + x) * 4);
    for (int dpi : {360, 720}) {
        const DecodedJob d = decodeESCP2(encode(settings(240, 240, dpi), {chart}).bytes);
        ASSERT_EQ(d.pages.size(), 1u);
        // Each stripe is sampled in its middle column, 20 dots from either edge. The rows take in
        // even and odd ones and both bands; 215 is the last printed row of 240 (240 - 24 = 216
        // rows). Only the presence of a dot is compared, not its level.
        for (std::size_t s = 0; s < stripes.size(); ++s)
            for (std::int64_t y : {0, 7, 100, 215})
                for (int ink = 0; ink < 4; ++ink)
                    EXPECT_EQ(d.pages[0].code(ink, y, static_cast<std::int64_t>(s) * 40 + 20) != 0, inks[s][static_cast<std::size_t>(ink)])
                        << dpi << " stripe " << s << " row " << y << " ink " << ink;
    }
}

TEST(ESCP2RasterEncoder, GreysAreDiffusedAndTheFirstRowKeepsItsLevels) {
    // Mid grey: K = 1 - 128/255 → 127 black, no colour. Row 0 keeps level 1
    // (code 10) everywhere; the rows below are dithered to about half.
    const DecodedJob d = decodeESCP2(encode(settings(200, 200), {page(200, 200, {128, 128, 128, 255})}).bytes);
    ASSERT_EQ(d.pages.size(), 1u);
    const DecodedPage& p = d.pages[0];
    for (std::int64_t x = 0; x < 200; ++x) EXPECT_EQ(p.code(black, 0, x), 0b10);
    std::int64_t on = 0;
    // Row 0 is left out because its full coverage would raise the average. A 200-row page is
    // padded to 220 and prints 196 rows, so rows 196 to 198 count as empty; they lower the share
    // by about 0.008, well within the tolerance of 0.05.
    for (std::int64_t y = 1; y < 199; ++y)
        for (std::int64_t x = 0; x < 200; ++x) on += p.code(black, y, x) != 0;
    EXPECT_NEAR(static_cast<double>(on) / (198.0 * 200.0), 0.5, 0.05);
    EXPECT_EQ(p.dots(cyan) + p.dots(magenta) + p.dots(yellow), 0);
}

TEST(ESCP2RasterEncoder, CopiesRepeatTheSameBody) {
    // Unequal colour values keep error diffusion at work, so state carried from one copy into the
    // next would show as a difference between the bodies. A body runs from ESC ( C to the form
    // feed and so includes the page set-up.
    const Bytes grey = page(120, 230, {90, 140, 200, 255});
    const DecodedJob twice = decodeESCP2(encode(settings(120, 230), {grey}, {2}).bytes);
    ASSERT_EQ(twice.pages.size(), 2u);
    EXPECT_EQ(twice.pages[0].body, twice.pages[1].body);
    EXPECT_EQ(twice.pages[0].body, decodeESCP2(encode(settings(120, 230), {grey}).bytes).pages[0].body);
    // A count of 0 prints nothing of that page.
    const DecodedJob skipped = decodeESCP2(encode(settings(120, 230), {grey, page(120, 230, white)}, {0, 1}).bytes);
    ASSERT_EQ(skipped.pages.size(), 1u);
    // The absence of black dots tells that the page left is the white one and not the grey one.
    EXPECT_EQ(skipped.pages[0].dots(black), 0);
}

TEST(ESCP2RasterEncoder, PrintMethodsAt720) {
    // At 720 the lessBanding setting changes the method byte from 0x43 to 0x47.
    for (int less : {0, 1}) {
        EncoderSettings e = settings(100, 100, 720);
        e.lessBanding = less;
        const DecodedJob d = decodeESCP2(encode(e, {page(100, 100, white)}).bytes);
        ASSERT_EQ(d.pages.size(), 1u);
        EXPECT_EQ(d.pages[0].printMethod, less ? 0x47 : 0x43);
    }
    // At 360 the same setting has no effect on the method, which stays 0x23 as in the set-up
    // spelled out earlier.
    EncoderSettings e = settings(100, 100, 360);
    e.lessBanding = 1;
    EXPECT_EQ(decodeESCP2(encode(e, {page(100, 100, white)}).bytes).pages[0].printMethod, 0x23);
}
