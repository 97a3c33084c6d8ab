#include "platform/pdf/ImagePDF.h"

// Only std::shared_ptr: none of qpdf's old PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <new>

namespace brevanto::pdf {

struct FlateCompressor::Impl {
    z_stream z{};
    bool open = false;
    std::vector<std::uint8_t> out;

    Impl() {
        // The fastest level: raster pages are mostly long runs, which it packs
        // nearly as tight as the default level at a fraction of the time.
        open = deflateInit(&z, 1) == Z_OK;
        // Its only failure is a lack of memory.
        if (!open) throw std::bad_alloc();
    }
    ~Impl() {
        if (open) deflateEnd(&z);
    }
    void pump(const std::uint8_t* in, std::size_t size, int flush) {
        if (!open) return;
        do {
            const std::size_t chunk = std::min<std::size_t>(size, std::numeric_limits<uInt>::max());
            z.next_in = const_cast<Bytef*>(in);
            z.avail_in = static_cast<uInt>(chunk);
            const int mode = chunk == size ? flush : Z_NO_FLUSH;
            int status = Z_OK;
            do {
                if (out.size() - z.total_out < 65536) out.resize(z.total_out + std::max<std::size_t>(65536, out.size() / 2));
                z.next_out = out.data() + z.total_out;
                const std::size_t room = std::min<std::size_t>(out.size() - z.total_out, std::numeric_limits<uInt>::max());
                z.avail_out = static_cast<uInt>(room);
                status = deflate(&z, mode);
            } while (z.avail_out == 0 || (mode == Z_FINISH && status != Z_STREAM_END && status != Z_STREAM_ERROR));
            in += chunk;
            size -= chunk;
        } while (size > 0);
    }
};

FlateCompressor::FlateCompressor() : impl_(std::make_unique<Impl>()) {}
FlateCompressor::~FlateCompressor() = default;
FlateCompressor::FlateCompressor(FlateCompressor&&) noexcept = default;
FlateCompressor& FlateCompressor::operator=(FlateCompressor&&) noexcept = default;

void FlateCompressor::append(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) impl_->pump(bytes.data(), bytes.size(), Z_NO_FLUSH);
}

std::vector<std::uint8_t> FlateCompressor::finish() {
    impl_->pump(nullptr, 0, Z_FINISH);
    std::vector<std::uint8_t> result = std::move(impl_->out);
    result.resize(impl_->z.total_out);
    result.shrink_to_fit();
    impl_ = std::make_unique<Impl>();
    return result;
}

namespace {

// A PDF number without exponent or locale.
std::string number(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

QPDFObjectHandle iccStream(QPDF& q, const std::vector<std::uint8_t>& icc, int components, const char* alternate) {
    QPDFObjectHandle s = q.newStream(std::string(icc.begin(), icc.end()));
    s.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(components));
    s.getDict().replaceKey("/Alternate", QPDFObjectHandle::newName(alternate));
    return s;
}

} // namespace

std::optional<std::string> writeImagePDF(std::span<const ImagePage> pages, const ImageProfiles& profiles) {
    try {
        QPDF q;
        q.emptyPDF();
        std::optional<QPDFObjectHandle> greySpace, rgbSpace;
        auto colourSpace = [&](ImageColour c) {
            std::optional<QPDFObjectHandle>& slot = c == ImageColour::grey ? greySpace : rgbSpace;
            if (!slot) {
                QPDFObjectHandle icc = c == ImageColour::grey ? iccStream(q, profiles.grey, 1, "/DeviceGray")
                                                              : iccStream(q, profiles.rgb, 3, "/DeviceRGB");
                QPDFObjectHandle space = QPDFObjectHandle::newArray();
                space.appendItem(QPDFObjectHandle::newName("/ICCBased"));
                space.appendItem(icc);
                slot = space;
            }
            return *slot;
        };

        for (const ImagePage& page : pages) {
            QPDFObjectHandle image = q.newStream();
            // The writer reads the compressed bytes where they are; no copy.
            auto data = std::make_shared<Buffer>(const_cast<unsigned char*>(page.flateData.data()),
                                                 page.flateData.size());
            image.replaceStreamData(data, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
            QPDFObjectHandle dict = image.getDict();
            dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.pixelWidth));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.pixelHeight));
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            dict.replaceKey("/ColorSpace", colourSpace(page.colour));
            dict.replaceKey("/Interpolate", QPDFObjectHandle::newBool(false));

            const std::string w = number(page.width), h = number(page.height);
            QPDFObjectHandle content = q.newStream("q\n" + w + " 0 0 " + h + " 0 0 cm\n/Im0 Do\nQ\n");

            QPDFObjectHandle box = QPDFObjectHandle::newArray();
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newReal(w));
            box.appendItem(QPDFObjectHandle::newReal(h));
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Im0", image);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            QPDFObjectHandle pageDict = QPDFObjectHandle::newDictionary();
            pageDict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            pageDict.replaceKey("/MediaBox", box);
            pageDict.replaceKey("/Resources", resources);
            pageDict.replaceKey("/Contents", content);
            q.addPage(q.makeIndirectObject(pageDict), false);
        }

        QPDFWriter writer(q);
        writer.setOutputMemory();
        writer.setCompressStreams(true);
        writer.write();
        std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace brevanto::pdf
