#include "BrevantoPrintServer/road/URFDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/colour/Colour.h"
#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"
#include "BrevantoPrintServer/delivery/PrinterDelivery.h"
#include "BrevantoPrintServer/ipp/AirPrint.h"
#include "platform/pdf/ImagePDF.h"
#include "platform/pdf/Render.h"
#include "platform/text/Numbers.h"

namespace brevanto::server {

namespace {

constexpr std::string_view magic{"UNIRAST\0", 8};
constexpr std::size_t fileHeaderSize = 12;
constexpr std::size_t pageHeaderSize = 32;

using Failure = URFDocument::Failure;
using Error = URFDocument::Error;

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// The embedded profiles, built once: they never change.
const pdf::ImageProfiles& profiles() {
    static const pdf::ImageProfiles shared = [] {
        pdf::ImageProfiles p;
        if (auto grey = colour::Profile::grey(2.2)) p.grey = grey->iccData();
        p.rgb = colour::Profile::sRGB().iccData();
        return p;
    }();
    return shared;
}

std::string count(std::uint64_t n) { return numbers::toString(n); }

std::unexpected<Error> damaged(const std::string& what) {
    return std::unexpected(Error{Failure::damaged, "The Apple Raster document is damaged: " + what + "."});
}

std::unexpected<Error> damagedPage(std::size_t page, const std::string& what) {
    return damaged("page " + count(page) + " " + what);
}

class Reader {
public:
    explicit Reader(std::string_view data)
        : data_(reinterpret_cast<const std::uint8_t*>(data.data())), size_(data.size()) {}

    std::size_t left() const { return size_ - pos_; }
    const std::uint8_t* here() const { return data_ + pos_; }
    void skip(std::size_t n) { pos_ += n; }
    void seek(std::size_t at) { pos_ = at; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// How one axis of a page is decoded: `source` pixels of the document, which
// the whole page would have `full` of at the target's resolution, of which
// the first `pixels` are kept; the page is `points` long that way.
struct Axis {
    std::uint32_t source = 0;
    std::uint32_t full = 0;
    std::uint32_t pixels = 0;
    double points = 0;
    bool scaled() const { return full != source; }
};

struct PageShape {
    Axis x, y;
};

// More than twice as fine as the target's resolution: averaged down to
// its dots (as the rasteriser would count them for the whole page), the
// page then as long as its dots are at that resolution, so that they are
// drawn one pixel a dot. Up to twice as fine, the pixels stay as they are
// and the rasteriser scales them as it always has (Apple Raster comes at
// 300 dpi, to printers of 203 as well). Then no longer than the target's
// page.
Axis axis(std::uint32_t pixels, std::uint32_t resolution, std::int64_t dpi, double maxPoints) {
    Axis a;
    a.source = pixels;
    const double points = double(pixels) * 72.0 / double(resolution);
    const bool finer = dpi > 0 && std::uint64_t(dpi) * 2 < resolution;
    a.full = finer ? std::uint32_t(pdf::pixelSize({points, points}, double(dpi), double(dpi)).width) : pixels;
    const double perPoint = finer ? double(dpi) / 72.0 : double(resolution) / 72.0;
    a.pixels = a.full;
    if (maxPoints > 0) a.pixels = std::min<std::uint32_t>(a.pixels, std::uint32_t(std::max(1.0, std::ceil(maxPoints * perPoint))));
    a.points = finer || a.pixels != a.full ? double(a.pixels) / perPoint : points;
    return a;
}

PageShape pageShape(std::uint32_t width, std::uint32_t height, std::uint32_t resolution,
                    const URFDocument::Target& target) {
    return {axis(width, resolution, target.dpiX, target.maxWidth), axis(height, resolution, target.dpiY, target.maxHeight)};
}

// The decoded rows of a page into the PDF as its shape says: as they are
// when the page keeps every pixel, else each page pixel the average of the
// document pixels it covers (weighted by how much of each it covers), the
// kept pixels only. Every kept page row is whole once the document's rows
// have come: the page's rows end no later than the document's. Holds the
// one row of sums that a row of the page needs.
class RowWriter {
public:
    RowWriter(const PageShape& shape, std::uint32_t bytesPerPixel, pdf::ImagePDFWriter& out)
        : shape_(shape), channels_(bytesPerPixel), out_(out) {
        if (!shape.x.scaled() && !shape.y.scaled()) return;
        // Document pixel i covers [i·full, (i+1)·full) and page pixel j
        // covers [j·source, (j+1)·source), in whole numbers.
        const std::uint64_t full = shape.x.full, source = shape.x.source;
        for (std::uint32_t j = 0; j < shape.x.pixels; ++j) {
            const std::uint64_t from = j * source, to = (j + 1) * source;
            for (std::uint64_t i = from / full; i < source && i * full < to; ++i) {
                const std::uint64_t weight = std::min(to, (i + 1) * full) - std::max(from, i * full);
                spans_.push_back({std::uint32_t(i), j, std::uint32_t(weight)});
            }
        }
        across_.resize(std::size_t(shape.x.pixels) * channels_);
        sums_.resize(across_.size());
        page_.resize(across_.size());
    }

    // `count` rows of `line` (the document's whole row).
    void add(std::span<const std::uint8_t> line, std::uint32_t count) {
        if (rowsOut_ >= shape_.y.pixels) {
            sourceRow_ += count;
            return; // cut off below the page
        }
        if (spans_.empty()) {
            const auto kept = line.first(std::size_t(shape_.x.pixels) * channels_);
            const std::uint32_t n = std::min(count, shape_.y.pixels - rowsOut_);
            for (std::uint32_t i = 0; i < n; ++i) out_.appendRows(kept);
            rowsOut_ += n;
            sourceRow_ += count;
            return;
        }
        std::fill(across_.begin(), across_.end(), 0);
        for (const Span& s : spans_)
            for (std::uint32_t c = 0; c < channels_; ++c)
                across_[std::size_t(s.to) * channels_ + c] += std::uint32_t(line[std::size_t(s.from) * channels_ + c]) * s.weight;
        // Row y covers [y·full, (y+1)·full) and page row r [r·source, (r+1)·source).
        const std::uint64_t full = shape_.y.full, source = shape_.y.source;
        for (std::uint32_t k = 0; k < count && rowsOut_ < shape_.y.pixels; ++k, ++sourceRow_) {
            std::uint64_t from = std::uint64_t(sourceRow_) * full;
            const std::uint64_t to = from + full;
            while (from < to && rowsOut_ < shape_.y.pixels) {
                const std::uint64_t rowEnd = std::uint64_t(rowsOut_ + 1) * source;
                const std::uint64_t weight = std::min(to, rowEnd) - from;
                for (std::size_t i = 0; i < sums_.size(); ++i) sums_[i] += std::uint64_t(across_[i]) * weight;
                from += weight;
                if (from == rowEnd) emit();
            }
        }
    }

private:
    struct Span {
        std::uint32_t from, to, weight;
    };

    void emit() {
        const std::uint64_t whole = std::uint64_t(shape_.x.source) * shape_.y.source;
        for (std::size_t i = 0; i < sums_.size(); ++i) {
            page_[i] = std::uint8_t((sums_[i] + whole / 2) / whole);
            sums_[i] = 0;
        }
        out_.appendRows(page_);
        ++rowsOut_;
    }

    PageShape shape_;
    std::uint32_t channels_;
    pdf::ImagePDFWriter& out_;
    std::vector<Span> spans_;           // empty: the rows go as they are
    std::vector<std::uint32_t> across_; // the row averaged across, times its weights
    std::vector<std::uint64_t> sums_;   // the page row being summed
    std::vector<std::uint8_t> page_;
    std::uint32_t sourceRow_ = 0;
    std::uint32_t rowsOut_ = 0;
};

// Page `number` (from 1) from the reader's position (at least a page header
// is there), its rows going into the writer as they are decoded; its pixel
// bytes count against `budget`. Leaves the reader after the page.
struct Budget {
    std::uint64_t limit; // the pixel bytes of the whole document
    std::uint64_t left;
};

std::expected<void, Error> decodePage(Reader& in, std::size_t number, pdf::ImagePDFWriter& out, Budget& budget,
                                      const URFDocument::Target& target) {
    const std::uint8_t* header = in.here();
    const std::uint32_t bitsPerPixel = header[0];
    const std::uint32_t bytesPerPixel = bitsPerPixel / 8u;
    if (bytesPerPixel != 1 && bytesPerPixel != 3)
        return std::unexpected(Error{Failure::unsupported, "The Apple Raster document uses " + count(bitsPerPixel) +
                                                               (bitsPerPixel == 1 ? " bit" : " bits") +
                                                               " per pixel, which isn't supported."});
    const std::uint32_t width = bigEndian32(header + 12);
    const std::uint32_t height = bigEndian32(header + 16);
    const std::uint32_t resolution = bigEndian32(header + 20);
    if (width == 0 || height == 0) return damagedPage(number, "has no pixels");
    if (resolution == 0) return damagedPage(number, "has no resolution");
    const std::uint64_t pageBytes = std::uint64_t(bytesPerPixel) * width * height;
    if (width > URFDocument::maximumSide || height > URFDocument::maximumSide ||
        pageBytes > URFDocument::maximumPageBytes)
        return damagedPage(number, "is too large (" + count(width) + " × " + count(height) + " pixels)");
    // Before a byte of it is decoded: a document of many large pages fails
    // in the time its allowed pixels take, not in the time all of them would.
    if (pageBytes > budget.left) {
        const std::uint64_t mib = budget.limit >> 20;
        return std::unexpected(Error{Failure::tooLarge, "The Apple Raster document is too large: its pages hold more than " +
                                                            (mib % 1024 == 0 ? count(mib / 1024) + " GiB" : count(mib) + " MiB") +
                                                            " of pixels."});
    }
    budget.left -= pageBytes;
    in.skip(pageHeaderSize);

    const PageShape shape = pageShape(width, height, resolution, target);
    out.beginPage(shape.x.points, shape.y.points, shape.x.pixels, shape.y.pixels,
                  bytesPerPixel == 1 ? pdf::ImageColour::grey : pdf::ImageColour::rgb);
    const std::size_t lineBytes = std::size_t(bytesPerPixel) * width;
    std::vector<std::uint8_t> line(lineBytes, 0xFF);
    const auto cutShort = [number] { return damagedPage(number, "ends before its last row"); };
    RowWriter rows(shape, bytesPerPixel, out);

    std::uint32_t row = 0;
    while (row < height) {
        if (in.left() < 1) return cutShort();
        const std::uint32_t repeats = std::uint32_t(*in.here()) + 1;
        in.skip(1);

        std::size_t x = 0;
        while (x < lineBytes) {
            if (in.left() < 1) return cutShort();
            const std::uint8_t control = *in.here();
            in.skip(1);
            if (control == 128) {
                std::memset(line.data() + x, 0xFF, lineBytes - x);
                x = lineBytes;
            } else if (control < 128) {
                if (in.left() < bytesPerPixel) return cutShort();
                const std::uint8_t* pixel = in.here();
                in.skip(bytesPerPixel);
                // Repetitions past the end of the line are dropped.
                const std::size_t n = std::min<std::size_t>(std::size_t(control) + 1, (lineBytes - x) / bytesPerPixel);
                if (bytesPerPixel == 1) {
                    std::memset(line.data() + x, pixel[0], n);
                } else {
                    std::uint8_t* to = line.data() + x;
                    for (std::size_t i = 0; i < n; ++i, to += 3) std::memcpy(to, pixel, 3);
                }
                x += n * bytesPerPixel;
            } else {
                const std::size_t bytes = std::size_t(257 - control) * bytesPerPixel;
                if (bytes > lineBytes - x) return damagedPage(number, "has a run of pixels past the end of a line");
                if (in.left() < bytes) return cutShort();
                std::memcpy(line.data() + x, in.here(), bytes);
                in.skip(bytes);
                x += bytes;
            }
        }

        // Repeats beyond the last row are not written and are no error.
        const std::uint32_t copies = std::min(repeats, height - row);
        rows.add(line, copies);
        row += copies;
        if (out.error()) return {}; // the caller reports the write
    }
    out.endPage();
    return {};
}

// A file in `folder` that no name points at.
int spoolFile(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    // A file system without unnamed files: a named one, its name removed at once.
    std::string pattern = (folder / ".apple-raster.tmp-XXXXXX").string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

std::unexpected<Error> unwritable(int code, const std::filesystem::path& where) {
    return std::unexpected(Error{Failure::unwritable, "The Apple Raster document couldn't be decoded into " +
                                                          where.string() + ": " + std::strerror(code) + "."});
}

} // namespace

std::string_view URFDocument::name(Failure failure) {
    switch (failure) {
    case Failure::damaged: return "damaged";
    case Failure::unsupported: return "unsupported";
    case Failure::tooLarge: return "tooLarge";
    case Failure::unwritable: return "unwritable";
    }
    return "damaged";
}

std::expected<std::uint64_t, URFDocument::Error> URFDocument::decodeAppleRaster(std::string_view document, int out,
                                                                                std::uint64_t documentLimit,
                                                                                const Target& target) {
    if (document.size() < fileHeaderSize || document.substr(0, magic.size()) != magic)
        return std::unexpected(Error{Failure::damaged, "The document isn't Apple Raster."});
    const pdf::ImageProfiles& iccProfiles = profiles();
    if (iccProfiles.grey.empty() || iccProfiles.rgb.empty())
        return std::unexpected(Error{Failure::damaged, "The Apple Raster document's colour spaces aren't available."});
    if (document.size() < fileHeaderSize + pageHeaderSize) return damaged("it ends before its first page");

    pdf::ImagePDFWriter pdf(out, iccProfiles);
    Reader in(document);
    in.seek(fileHeaderSize);
    Budget budget{documentLimit, documentLimit};
    std::size_t page = 0;
    do {
        auto decoded = decodePage(in, ++page, pdf, budget, target);
        if (!decoded) return std::unexpected(decoded.error());
        if (pdf.error()) return unwritable(pdf.error(), "its spool file");
    } while (in.left() >= pageHeaderSize); // fewer trailing bytes are ignored

    if (!pdf.finish()) return unwritable(pdf.error(), "its spool file");
    return pdf.size();
}

std::expected<std::string, URFDocument::Error>
URFDocument::decodeAppleRaster(std::string_view document, const std::filesystem::path& spoolFolder,
                               std::uint64_t documentLimit, const Target& target) {
    const int fd = spoolFile(spoolFolder);
    if (fd < 0) return unwritable(errno, spoolFolder);
    auto size = decodeAppleRaster(document, fd, documentLimit, target);
    if (!size) {
        ::close(fd);
        return std::unexpected(size.error());
    }
    std::string pdf;
    pdf.resize(*size);
    std::size_t got = 0;
    while (got < pdf.size()) {
        const ssize_t n = ::pread(fd, pdf.data() + got, pdf.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            return unwritable(code, spoolFolder);
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return pdf;
}

URFDocument::Target URFDocument::targetFor(const model::PrinterConfig& printer) {
    Target target;
    // A PDF printer's pages are the document itself, at the resolution
    // every printer offers Apple Raster clients.
    const Resolution dpi = printer.connectionType == ConnectionType::pdf ? Resolution{300, 300}
                                                                         : printerResolution(printer);
    target.dpiX = dpi.x;
    target.dpiY = dpi.y;
    for (const ipp::AirPrint::Media& media : ipp::AirPrint::supportedMedia(printer)) {
        // Hundredths of a millimetre.
        target.maxWidth = std::max(target.maxWidth, double(media.width) * 72.0 / 2540.0);
        target.maxHeight = std::max(target.maxHeight, double(media.height) * 72.0 / 2540.0);
    }
    if (target.maxWidth > 0) target.maxWidth += 72;
    if (target.maxHeight > 0) target.maxHeight += 72;
    return target;
}

std::expected<std::string, std::string> URFAppleRasterDecoder::decodeAppleRaster(std::string_view document,
                                                                                 const model::PrinterConfig& printer) {
    auto pdf = URFDocument::decodeAppleRaster(document, spoolFolder_, URFDocument::maximumDocumentBytes,
                                              URFDocument::targetFor(printer));
    if (!pdf) return std::unexpected(std::move(pdf.error().message));
    return std::move(*pdf);
}

} // namespace brevanto::server
