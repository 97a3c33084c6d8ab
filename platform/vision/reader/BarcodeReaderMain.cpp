// brevanto-barcode-reader: reads the barcodes on pages for detectBarcodes().
// A page comes on standard input, one frame per finished pass goes to
// standard output (see ReaderProtocol.h). With --resident it reads one page
// after another until its input ends, so the server need not start a process
// per page, each page's pixels in the memory it shares with the server. The barcode library can abort on an assertion on ordinary pages;
// in this process that costs one reading, not the print server.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/vision/ReaderProtocol.h"

using namespace brevanto;
namespace reader = brevanto::vision::reader;

namespace {

// Straight into the page's own buffer: the pixels are megabytes, and a
// growing copy of them costs more than the reading's start.
std::size_t readFully(void* into, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(into);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(0, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// The page on standard input, in grey; nothing when the header is not ours
// or the pixels are short.
std::optional<graphics::Image> readPage() {
    std::string header(reader::requestHeaderSize, '\0');
    const std::size_t got = readFully(header.data(), header.size());
    auto image = reader::imageForHeader(std::string_view(header).substr(0, got));
    if (!image || readFully(image->pixels.data(), image->pixels.size()) != image->pixels.size()) return std::nullopt;
    if (image->format == graphics::PixelFormat::Grey8) return image;
    return graphics::toGrey(*image);
}

bool answer(const graphics::Image& grey, reader::Reading reading) {
    return reader::writeReading(1, reader::viewOf(grey), reading);
}

int notAPage() {
    std::fprintf(stderr, "%s: standard input is not a page\n", reader::programName);
    return 2;
}

// The page memory, mapped for reading as long as its size stays the same:
// the server grows it for a larger page, never shrinks it.
class PageMemory {
public:
    ~PageMemory() { unmap(); }
    // The first `size` bytes; nullptr when the memory holds fewer (or is
    // not there).
    const std::uint8_t* bytes(std::size_t size) {
        struct stat st {};
        if (fstat(reader::pageMemoryDescriptor, &st) != 0 || st.st_size < 0 ||
            static_cast<std::uint64_t>(st.st_size) < size)
            return nullptr;
        const auto length = static_cast<std::size_t>(st.st_size);
        if (length != length_) {
            unmap();
            if (length == 0) return nullptr;
            void* p = mmap(nullptr, length, PROT_READ, MAP_SHARED, reader::pageMemoryDescriptor, 0);
            if (p == MAP_FAILED) return nullptr;
            data_ = static_cast<const std::uint8_t*>(p);
            length_ = length;
        }
        return data_;
    }

private:
    void unmap() {
        if (data_) munmap(const_cast<std::uint8_t*>(data_), length_);
        data_ = nullptr;
        length_ = 0;
    }
    const std::uint8_t* data_ = nullptr;
    std::size_t length_ = 0;
};

int serve() {
    PageMemory memory;
    // Where a colour page is put together; the header's image is checked
    // in it, page after page, without a new allocation each time.
    std::vector<std::uint8_t> buffer;
    for (;;) {
        std::string prefix(reader::residentPrefixSize, '\0');
        const std::size_t got = readFully(prefix.data(), prefix.size());
        if (got == 0) return 0; // the server is done with this reader
        const auto request = reader::parseResidentPrefix(std::string_view(prefix).substr(0, got));
        if (!request || request->requestSize != reader::requestHeaderSize) return notAPage();
        std::string header(reader::requestHeaderSize, '\0');
        if (readFully(header.data(), header.size()) != header.size()) return notAPage();
        // The header's image, without pixels of its own: they are read
        // where the server put them.
        auto image = reader::imageForHeader(header, std::move(buffer));
        if (!image) return notAPage();
        const std::size_t size = image->bytesPerRow * static_cast<std::size_t>(image->height);
        const std::uint8_t* pixels = memory.bytes(size);
        if (!pixels) return notAPage(); // a page shorter than its header says
        bool answered;
        if (image->format == graphics::PixelFormat::Grey8) {
            answered = reader::writeReading(1, {pixels, image->width, image->height, image->bytesPerRow}, request->reading);
        } else {
            std::copy_n(pixels, size, image->pixels.data());
            answered = answer(graphics::toGrey(*image), request->reading);
        }
        if (!answered) return 1;
        buffer = std::move(image->pixels);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc == 2 ? argv[1] : "";
    const bool linearSafe = mode == reader::linearSafeArgument;
    const bool resident = mode == reader::residentArgument;
    if (argc > 2 || (argc == 2 && !linearSafe && !resident)) {
        std::fprintf(stderr, "usage: %s [%s | %s] < page\n", reader::programName, reader::linearSafeArgument,
                     reader::residentArgument);
        return 2;
    }
    // A known library fault is no reason for a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    if (resident) return serve();
    const auto grey = readPage();
    std::uint8_t past;
    if (!grey || readFully(&past, 1) != 0) return notAPage();
    return answer(*grey, linearSafe ? reader::Reading::LinearSafe : reader::Reading::Full) ? 0 : 1;
}
