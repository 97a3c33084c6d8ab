#include "BrevantoPrintServer/road/URFDocument.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/colour/Colour.h"
#include "platform/pdf/ImagePDF.h"

namespace brevanto::server {

namespace {

constexpr std::string_view magic{"UNIRAST\0", 8};
constexpr std::size_t fileHeaderSize = 12;
constexpr std::size_t pageHeaderSize = 32;

using Failure = URFDocument::Failure;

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

// One page from the reader's position (at least a page header is there),
// its rows compressed as they are decoded. Leaves the reader after the page.
std::expected<pdf::ImagePage, Failure> decodePage(Reader& in) {
    const std::uint8_t* header = in.here();
    const std::uint32_t bytesPerPixel = header[0] / 8u;
    if (bytesPerPixel != 1 && bytesPerPixel != 3) return std::unexpected(Failure::unsupported);
    const std::uint32_t width = bigEndian32(header + 12);
    const std::uint32_t height = bigEndian32(header + 16);
    const std::uint32_t resolution = bigEndian32(header + 20);
    if (width == 0 || height == 0 || resolution == 0 || width > URFDocument::maximumSide ||
        height > URFDocument::maximumSide ||
        std::uint64_t(bytesPerPixel) * width * height > URFDocument::maximumPageBytes)
        return std::unexpected(Failure::damaged);
    in.skip(pageHeaderSize);

    const std::size_t lineBytes = std::size_t(bytesPerPixel) * width;
    std::vector<std::uint8_t> line(lineBytes, 0xFF);
    pdf::FlateCompressor rows;

    std::uint32_t row = 0;
    while (row < height) {
        if (in.left() < 1) return std::unexpected(Failure::damaged);
        const std::uint32_t repeats = std::uint32_t(*in.here()) + 1;
        in.skip(1);

        std::size_t x = 0;
        while (x < lineBytes) {
            if (in.left() < 1) return std::unexpected(Failure::damaged);
            const std::uint8_t control = *in.here();
            in.skip(1);
            if (control == 128) {
                std::memset(line.data() + x, 0xFF, lineBytes - x);
                x = lineBytes;
            } else if (control < 128) {
                if (in.left() < bytesPerPixel) return std::unexpected(Failure::damaged);
                const std::uint8_t* pixel = in.here();
                in.skip(bytesPerPixel);
                // Repetitions past the end of the line are dropped.
                const std::size_t count = std::min<std::size_t>(std::size_t(control) + 1, (lineBytes - x) / bytesPerPixel);
                if (bytesPerPixel == 1) {
                    std::memset(line.data() + x, pixel[0], count);
                } else {
                    std::uint8_t* out = line.data() + x;
                    for (std::size_t i = 0; i < count; ++i, out += 3) std::memcpy(out, pixel, 3);
                }
                x += count * bytesPerPixel;
            } else {
                const std::size_t bytes = std::size_t(257 - control) * bytesPerPixel;
                if (in.left() < bytes || bytes > lineBytes - x) return std::unexpected(Failure::damaged);
                std::memcpy(line.data() + x, in.here(), bytes);
                in.skip(bytes);
                x += bytes;
            }
        }

        // Repeats beyond the last row are not written and are no error.
        const std::uint32_t copies = std::min(repeats, height - row);
        for (std::uint32_t i = 0; i < copies; ++i) rows.append(line);
        row += copies;
    }

    pdf::ImagePage page;
    page.width = double(width) * 72.0 / double(resolution);
    page.height = double(height) * 72.0 / double(resolution);
    page.pixelWidth = width;
    page.pixelHeight = height;
    page.colour = bytesPerPixel == 1 ? pdf::ImageColour::grey : pdf::ImageColour::rgb;
    page.flateData = rows.finish();
    return page;
}

} // namespace

std::string_view URFDocument::name(Failure failure) {
    switch (failure) {
    case Failure::damaged: return "damaged";
    case Failure::unsupported: return "unsupported";
    }
    return "damaged";
}

std::expected<std::string, URFDocument::Failure> URFDocument::decodeAppleRaster(std::string_view document) {
    if (document.size() < fileHeaderSize || document.substr(0, magic.size()) != magic)
        return std::unexpected(Failure::damaged);
    const pdf::ImageProfiles& iccProfiles = profiles();
    if (iccProfiles.grey.empty() || iccProfiles.rgb.empty()) return std::unexpected(Failure::damaged);
    if (document.size() < fileHeaderSize + pageHeaderSize) return std::unexpected(Failure::damaged);

    Reader in(document);
    in.seek(fileHeaderSize);
    std::vector<pdf::ImagePage> pages;
    do {
        auto page = decodePage(in);
        if (!page) return std::unexpected(page.error());
        pages.push_back(std::move(*page));
    } while (in.left() >= pageHeaderSize); // fewer trailing bytes are ignored

    auto pdf = pdf::writeImagePDF(pages, iccProfiles);
    if (!pdf) return std::unexpected(Failure::damaged);
    return std::move(*pdf);
}

std::expected<std::string, std::string> URFAppleRasterDecoder::decodeAppleRaster(std::string_view document) {
    auto pdf = URFDocument::decodeAppleRaster(document);
    if (!pdf) return std::unexpected(std::string(URFDocument::name(pdf.error())));
    return std::move(*pdf);
}

} // namespace brevanto::server
