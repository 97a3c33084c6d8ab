/*
 * Writes a PDF front to back without seeking, with one compressed picture for each page. Bytes
 * gather in a buffer that goes to the file descriptor in large pieces, while the offset of each
 * object is noted for the cross-reference table at the end. The calls must run beginPage(),
 * appendRows() and endPage() for each page, then finish() once. The first write error sticks and
 * silences later output, so a caller can check for it at the end.
 */
#include "platform/pdf/ImagePDF.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

#include "platform/files/Files.h"

namespace brevanto::pdf {

namespace {

// A PDF number without exponent or locale.
std::string number(double v) {
    char buf[64];
    // Gives the shortest digits that read back as the same value: 612.0 becomes "612" and 595.276
    // stays "595.276". A value too long for the buffer, such as 1e300, becomes "0".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

std::string integer(std::uint64_t v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec; // 32 bytes always hold a 64-bit number
    return std::string(buf, end);
}

std::string reference(std::uint32_t object) { return integer(object) + " 0 R"; }

constexpr std::size_t flushAt = 1 << 20;
constexpr std::size_t deflateChunk = 1 << 16;

} // namespace

struct ImagePDFWriter::Impl {
    int fd;
    // A reference: the profiles must stay alive while pages are begun, as each is read when the
    // first page of its colour starts.
    const ImageProfiles& profiles;
    std::string buffer;           // written to fd once it passes flushAt
    std::uint64_t written = 0;    // bytes that reached fd
    int error = 0;
    // Zero stands for an object whose number is taken but which is not written yet; beginObject()
    // fills it in.
    std::vector<std::uint64_t> offsets{0}; // by object number; object 0 is the free head
    std::vector<std::uint32_t> pages;
    std::optional<std::uint32_t> greySpace, rgbSpace; // the ICC stream objects

    // The page being written.
    z_stream z{};
    bool deflating = false;
    std::uint32_t imageObject = 0;
    std::uint64_t streamStart = 0;
    std::string content;
    std::string mediaBox;

    Impl(int fd_, const ImageProfiles& profiles_) : fd(fd_), profiles(profiles_) {
        // Objects 1 and 2 are the catalogue and the page tree, written last.
        offsets.resize(3, 0);
        // The comment line of bytes above 127 marks the file as binary for programs that move it.
        // The header takes 15 bytes, so the first object starts at offset 15.
        put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    }
    ~Impl() {
        if (deflating) deflateEnd(&z);
    }

    // The offset in the file of the next byte, counted from where writing began. It matches the
    // PDF's own offsets only if the descriptor started at the beginning of the file.
    std::uint64_t position() const { return written + buffer.size(); }

    void flush() {
        if (error || buffer.empty()) return;
        if (!files::writeAll(fd, buffer)) {
            // EIO stands in when errno is zero, so a failed write cannot pass for success.
            error = errno ? errno : EIO;
            return;
        }
        written += buffer.size();
        buffer.clear();
    }
    void put(std::string_view bytes) {
        if (error) return;
        buffer.append(bytes);
        if (buffer.size() >= flushAt) flush();
    }

    // Reserves a number without writing anything, so objects can refer to each other before they
    // exist. Each number needs a beginObject() before finish() lists its offset.
    std::uint32_t newObject() {
        offsets.push_back(0);
        return static_cast<std::uint32_t>(offsets.size() - 1);
    }
    void beginObject(std::uint32_t object) {
        offsets[object] = position();
        put(integer(object) + " 0 obj\n");
    }
    void streamObject(std::uint32_t object, const std::string& dictionary, std::string_view data) {
        beginObject(object);
        put("<< " + dictionary + " /Length " + integer(data.size()) + " >>\nstream\n");
        put(data);
        put("\nendstream\nendobj\n");
    }
    void dictionaryObject(std::uint32_t object, const std::string& dictionary) {
        beginObject(object);
        put("<< " + dictionary + " >>\nendobj\n");
    }

    std::uint32_t colourSpace(ImageColour colour) {
        // A reference to the slot, so the object number is remembered and later pages of that
        // colour share one profile.
        std::optional<std::uint32_t>& slot = colour == ImageColour::grey ? greySpace : rgbSpace;
        if (!slot) {
            const std::vector<std::uint8_t>& icc = colour == ImageColour::grey ? profiles.grey : profiles.rgb;
            slot = newObject();
            streamObject(*slot, colour == ImageColour::grey ? "/N 1 /Alternate /DeviceGray" : "/N 3 /Alternate /DeviceRGB",
                         std::string_view(reinterpret_cast<const char*>(icc.data()), icc.size()));
        }
        return *slot;
    }

    // Compresses the input and passes the output on through put(). Z_FINISH with no input drains
    // what zlib still holds and ends the stream.
    void pump(const std::uint8_t* in, std::size_t size, int flushMode) {
        if (!deflating) return;
        unsigned char out[deflateChunk];
        do {
            // zlib counts input in uInt, so larger input goes in pieces, and only the last piece
            // carries the caller's flush mode.
            const std::size_t chunk = std::min<std::size_t>(size, std::numeric_limits<uInt>::max());
            z.next_in = const_cast<Bytef*>(in);
            z.avail_in = static_cast<uInt>(chunk);
            const int mode = chunk == size ? flushMode : Z_NO_FLUSH;
            int status = Z_OK;
            do {
                z.next_out = out;
                z.avail_out = sizeof out;
                status = deflate(&z, mode);
                put(std::string_view(reinterpret_cast<const char*>(out), sizeof out - z.avail_out));
            } while (z.avail_out == 0 || (mode == Z_FINISH && status != Z_STREAM_END && status != Z_STREAM_ERROR));
            in += chunk;
            size -= chunk;
        } while (size > 0);
    }
};

ImagePDFWriter::ImagePDFWriter(int fd, const ImageProfiles& profiles) : impl_(std::make_unique<Impl>(fd, profiles)) {}
ImagePDFWriter::~ImagePDFWriter() = default;

void ImagePDFWriter::beginPage(double width, double height, std::uint32_t pixelWidth, std::uint32_t pixelHeight,
                               ImageColour colour) {
    Impl& m = *impl_;
    // The profile must be written before the picture object begins, as objects cannot nest in the
    // file.
    const std::uint32_t space = m.colourSpace(colour);
    m.imageObject = m.newObject();
    // Taken directly after the picture's number, because endPage() finds it as imageObject + 1.
    const std::uint32_t length = m.newObject(); // known once the stream is written
    m.beginObject(m.imageObject);
    m.put("<< /Type /XObject /Subtype /Image /Width " + integer(pixelWidth) + " /Height " + integer(pixelHeight) +
          " /BitsPerComponent 8 /ColorSpace [/ICCBased " + reference(space) +
          "] /Interpolate false /Filter /FlateDecode /Length " + reference(length) + " >>\nstream\n");
    // Taken after the line break that follows the stream keyword, so the length counts compressed
    // bytes alone.
    m.streamStart = m.position();
    // The fastest level: raster pages are mostly long runs, which it packs
    // nearly as tight as the default level at a fraction of the time.
    m.z = z_stream{};
    if (deflateInit(&m.z, 1) != Z_OK) throw std::bad_alloc(); // its only failure is a lack of memory
    m.deflating = true;
    const std::string w = number(width), h = number(height);
    // An image fills the unit square, which this matrix stretches to width by height points.
    m.content = "q\n" + w + " 0 0 " + h + " 0 0 cm\n/Im0 Do\nQ\n";
    m.mediaBox = "[0 0 " + w + " " + h + "]";
}

void ImagePDFWriter::appendRows(std::span<const std::uint8_t> rows) {
    if (!rows.empty() && !impl_->error) impl_->pump(rows.data(), rows.size(), Z_NO_FLUSH);
}

void ImagePDFWriter::endPage() {
    Impl& m = *impl_;
    // The rest of the compressed data must be out before the length is measured, and the length
    // before the closing line break is added.
    m.pump(nullptr, 0, Z_FINISH);
    if (m.deflating) deflateEnd(&m.z);
    m.deflating = false;
    const std::uint64_t streamBytes = m.position() - m.streamStart;
    m.put("\nendstream\nendobj\n");
    const std::uint32_t length = m.imageObject + 1;
    m.beginObject(length);
    // The length is an object of its own because the dictionary naming it may already have left
    // the buffer.
    m.put(integer(streamBytes) + "\nendobj\n");
    const std::uint32_t contents = m.newObject();
    m.streamObject(contents, "", m.content);
    const std::uint32_t page = m.newObject();
    m.dictionaryObject(page, "/Type /Page /Parent 2 0 R /MediaBox " + m.mediaBox + " /Resources << /XObject << /Im0 " +
                                 reference(m.imageObject) + " >> >> /Contents " + reference(contents));
    m.pages.push_back(page);
}

bool ImagePDFWriter::finish() {
    Impl& m = *impl_;
    std::string kids;
    for (std::uint32_t page : m.pages) {
        // Appended piece by piece: g++ 12 at -O3 warns of an overlapping copy
        // in `" " + std::string` that cannot happen.
        if (!kids.empty()) kids += ' ';
        kids += reference(page);
    }
    // Written last, when the page numbers are known. After two grey pages the list reads "7 0 R 11
    // 0 R" with a count of 2.
    m.dictionaryObject(2, "/Type /Pages /Kids [" + kids + "] /Count " + integer(m.pages.size()));
    m.dictionaryObject(1, "/Type /Catalog /Pages 2 0 R");
    const std::uint64_t table = m.position();
    m.put("xref\n0 " + integer(m.offsets.size()) + "\n0000000000 65535 f \n");
    for (std::size_t object = 1; object < m.offsets.size(); ++object) {
        const std::string offset = integer(m.offsets[object]);
        // Readers jump straight to an entry, so each takes 20 bytes: ten digits of offset and ten
        // more characters, counting the space before the line break. Offset 15 is written as
        // 0000000015.
        m.put(std::string(offset.size() < 10 ? 10 - offset.size() : 0, '0') + offset + " 00000 n \n");
    }
    m.put("trailer\n<< /Size " + integer(m.offsets.size()) + " /Root 1 0 R >>\nstartxref\n" + integer(table) +
          "\n%%EOF\n");
    // The tail of the document may still be in the buffer, so only the error state after this
    // flush tells whether the file is whole.
    m.flush();
    return m.error == 0;
}

// Counts bytes still in the buffer too, so it can run ahead of what the file holds.
std::uint64_t ImagePDFWriter::size() const { return impl_->position(); }

int ImagePDFWriter::error() const { return impl_->error; }

} // namespace brevanto::pdf
