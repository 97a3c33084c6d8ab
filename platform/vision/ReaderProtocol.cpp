/*
 * Carries a page image to a barcode reading process and the symbols found back again. A request is
 * a fixed header followed by the pixels, or, for a resident reader, a length and a reading byte
 * before the header, with the pixels passed separately. The receiving end checks the header before
 * it sizes a buffer, runs ZXing over the page and writes one length-prefixed frame per pass. The
 * calling end measures those frames to know when an answer is complete, then unpacks them into
 * symbols. Integers travel in the machine's own byte order, so both ends must run on the same
 * architecture.
 */
#include "platform/vision/ReaderProtocol.h"

#include "platform/vision/PageCandidates.h"

#include <ZXing/ReadBarcode.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace brevanto::vision::reader {

namespace {

constexpr std::string_view magic{"BRVBCR1\n"};
static_assert(requestHeaderSize == magic.size() + 4 * sizeof(std::uint32_t));
// Larger than any page a label or receipt printer takes at its resolution;
// keeps a malformed header from asking for gigabytes.
constexpr std::uint32_t maxSide = 1 << 16;

void putInt(std::string& out, std::int64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

// On success the view moves past the eight bytes read; on short input both the view and v stay as
// they were.
bool getInt(std::string_view& in, std::int64_t& v) {
    if (in.size() < sizeof v) return false;
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
    return true;
}

} // namespace

std::string requestHeader(const graphics::Image& image) {
    std::string out;
    out.reserve(requestHeaderSize);
    out += magic;
    // The third field is 0 for Grey8 and 1 for anything else, which imageForHeader takes as
    // BGRA8Premultiplied.
    const std::uint32_t fields[4] = {static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
                                     image.format == graphics::PixelFormat::Grey8 ? 0u : 1u,
                                     static_cast<std::uint32_t>(image.bytesPerRow)};
    out.append(reinterpret_cast<const char*>(fields), sizeof fields);
    return out;
}

// Borrows the image's memory, so the image must outlive the view. Padding at the end of each row
// is included, as the header's bytesPerRow tells the receiver to expect.
std::string_view requestPixels(const graphics::Image& image) {
    return {reinterpret_cast<const char*>(image.pixels.data()), image.bytesPerRow * static_cast<std::size_t>(image.height)};
}

std::string encodeRequest(const graphics::Image& image) {
    const std::string_view pixels = requestPixels(image);
    std::string out = requestHeader(image);
    out.reserve(requestHeaderSize + pixels.size());
    out += pixels;
    return out;
}

std::string residentRequestHeader(const graphics::Image& image, Reading reading) {
    std::string out;
    // The length counts the reading byte and the header but no pixels: 1 + 24 = 25, from which
    // parseResidentPrefix gives back 24.
    putInt(out, static_cast<std::int64_t>(1 + requestHeaderSize));
    out += static_cast<char>(reading);
    return out + requestHeader(image);
}

std::optional<ResidentPrefix> parseResidentPrefix(std::string_view prefix) {
    std::int64_t length;
    if (prefix.size() != residentPrefixSize || !getInt(prefix, length) || length < 1) return std::nullopt;
    const auto reading = static_cast<Reading>(prefix[0]);
    if (reading != Reading::Full && reading != Reading::LinearSafe) return std::nullopt;
    return ResidentPrefix{reading, static_cast<std::uint64_t>(length - 1)};
}

std::optional<graphics::Image> imageForHeader(std::string_view header, std::vector<std::uint8_t> buffer) {
    // The size check comes first because the copy below reads four fields behind the magic without
    // looking at the length again.
    if (header.size() != requestHeaderSize || !header.starts_with(magic)) return std::nullopt;
    std::uint32_t fields[4];
    std::memcpy(fields, header.data() + magic.size(), sizeof fields);
    const auto [width, height, format, bytesPerRow] = fields;
    if (width == 0 || height == 0 || width > maxSide || height > maxSide || format > 1) return std::nullopt;
    graphics::Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.format = format == 0 ? graphics::PixelFormat::Grey8 : graphics::PixelFormat::BGRA8Premultiplied;
    // The side limit keeps this product within 32 bits: 65536 pixels of 4 bytes make 262144, which
    // is also the longest row accepted.
    if (bytesPerRow < width * graphics::bytesPerPixel(image.format) || bytesPerRow > 4 * maxSide) return std::nullopt;
    image.bytesPerRow = bytesPerRow;
    // Takes over the caller's buffer so its capacity can serve again. Only its size is set here;
    // the page's pixels have to be filled in afterwards.
    image.pixels = std::move(buffer);
    image.pixels.resize(static_cast<std::size_t>(bytesPerRow) * height);
    return image;
}

ZXing::DecodeHints matrixPass() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::MatrixCodes);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    return hints;
}

ZXing::DecodeHints linearPass(bool tryHarder) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
    hints.setTryHarder(tryHarder);
    hints.setTryRotate(true);
    // With downscaling off, partHints keeps it off for every part of a linear pass.
    hints.setTryDownscale(false);
    return hints;
}

GreyView viewOf(const graphics::Image& grey) { return {grey.pixels.data(), grey.width, grey.height, grey.bytesPerRow}; }

namespace {

// A pass over a part of the page: with downscaling where the whole page
// would have been downscaled, one third-size copy of the part (the part is
// on the grid of thirds, so that copy holds the same pixels as the page's),
// and none for a part too small to be binarized at a third.
ZXing::DecodeHints partHints(const GreyView& page, const PagePart& part, ZXing::DecodeHints hints) {
    constexpr int smallestThird = 40 * 3;
    const int side = std::min(part.width, part.height);
    // The threshold goes just below the shorter side: a part of 240 × 144 gets 143, which the part
    // exceeds but its third, 80 × 48, does not. The cap keeps the value within 16 bits.
    if (hints.tryDownscale() && std::min(page.width, page.height) >= hints.downscaleThreshold() && side >= smallestThird)
        hints.setDownscaleThreshold(static_cast<std::uint16_t>(std::min(side - 1, 0xffff)));
    else
        hints.setTryDownscale(false);
    return hints;
}

// Each record is the format, four corners as x and y, the text length and the text: ten integers,
// so "12345" takes 85 bytes. Adding dx and dy turns positions within the part into positions on
// the page.
void appendResults(std::string& body, const ZXing::Results& results, int dx, int dy) {
    for (const ZXing::Result& r : results) {
        if (!r.isValid()) continue;
        putInt(body, static_cast<std::int64_t>(r.format()));
        for (const auto& p : r.position()) {
            putInt(body, p.x + dx);
            putInt(body, p.y + dy);
        }
        const std::string text = r.text();
        putInt(body, static_cast<std::int64_t>(text.size()));
        body += text;
    }
}

ZXing::Results readPart(const GreyView& grey, const PagePart& part, const ZXing::DecodeHints& hints) {
    // The view copies nothing: it starts at the part's first pixel and steps by the whole page's
    // row length.
    const ZXing::ImageView view(grey.pixels + static_cast<std::size_t>(part.y) * grey.bytesPerRow + part.x, part.width,
                                part.height, ZXing::ImageFormat::Lum, static_cast<int>(grey.bytesPerRow));
    try {
        return ZXing::ReadBarcodes(view, hints);
    } catch (...) {
        // A failed pass finds nothing; the page still prints.
        return {};
    }
}

// A pass that found nothing still yields a frame, eight bytes holding size 0, so the receiver can
// count finished passes.
std::string frame(const std::string& body) {
    std::string out;
    putInt(out, static_cast<std::int64_t>(body.size()));
    return out + body;
}

// One pass over each part, as one frame in page coordinates.
std::string readParts(const GreyView& grey, const std::vector<PagePart>& parts, const ZXing::DecodeHints& hints) {
    std::string body;
    for (const PagePart& part : parts) appendResults(body, readPart(grey, part, partHints(grey, part, hints)), part.x, part.y);
    return frame(body);
}

} // namespace

bool writeReading(int fd, const GreyView& grey, Reading reading) {
    // The second try after the library aborted in a part reads the page
    // whole: without trying harder it looks at lines near the middle of
    // what it reads, which on the whole page are the ones it always read.
    if (reading == Reading::LinearSafe)
        return writeAll(fd, readParts(grey, {{0, 0, grey.width, grey.height}}, linearPass(false)));
    const std::vector<PagePart> parts = candidateParts(grey);
    // The matrix frame is written before the linear pass begins, so it survives if the library
    // aborts the process during the linear one. A failed write skips the second pass.
    return writeAll(fd, readParts(grey, parts, matrixPass())) && writeAll(fd, readParts(grey, parts, linearPass(true)));
}

// Stops at the first incomplete frame and returns the whole ones before it, which is how a reader
// that died midway still yields its finished passes.
std::vector<std::vector<RawSymbol>> unframe(std::string_view in) {
    std::vector<std::vector<RawSymbol>> passes;
    std::int64_t size;
    while (getInt(in, size) && size >= 0 && static_cast<std::uint64_t>(size) <= in.size()) {
        std::string_view body = in.substr(0, static_cast<std::size_t>(size));
        in.remove_prefix(static_cast<std::size_t>(size));
        std::vector<RawSymbol> symbols;
        std::int64_t format, v, length;
        while (getInt(body, format)) {
            RawSymbol s;
            s.format = static_cast<ZXing::BarcodeFormat>(format);
            for (int& c : s.corners)
                if (getInt(body, v)) c = static_cast<int>(v);
            // A record cut short is dropped with the rest of its frame, but the pass still counts
            // and the next frame is read normally, since the input has already moved past this
            // body.
            if (!getInt(body, length) || length < 0 || static_cast<std::uint64_t>(length) > body.size()) break;
            s.text.assign(body.substr(0, static_cast<std::size_t>(length)));
            body.remove_prefix(static_cast<std::size_t>(length));
            symbols.push_back(std::move(s));
        }
        passes.push_back(std::move(symbols));
    }
    return passes;
}

// Gives nullopt until all the frames have arrived, so it can be asked again as output grows. Two
// frames with bodies of 0 and 85 bytes give 8 + 93 = 101; bytes beyond that are not counted, which
// lets the caller notice a surplus.
std::optional<std::size_t> framesLength(std::string_view in, std::size_t count) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view rest = in.substr(length);
        std::int64_t size;
        if (!getInt(rest, size) || size < 0 || static_cast<std::uint64_t>(size) > rest.size()) return std::nullopt;
        length += sizeof size + static_cast<std::size_t>(size);
    }
    return length;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // A pipe may take only part of the data, so the loop goes on with the remainder. A signal
        // before anything was written means trying again; a return of 0 counts as failure, so the
        // loop cannot spin.
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace brevanto::vision::reader
