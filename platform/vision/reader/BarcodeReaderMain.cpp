// brevanto-barcode-reader: reads the barcodes on pages for detectBarcodes().
// A page comes on standard input, one frame per finished pass goes to
// standard output (see ReaderProtocol.h). With --resident it reads one page
// after another until its input ends, so the server need not start a process
// per page. The barcode library can abort on an assertion on ordinary pages;
// in this process that costs one reading, not the print server.
#include <sys/resource.h>
#include <unistd.h>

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

// The page whose header comes next on standard input, in grey (read into
// `buffer`); nothing when the header is not ours, the pixels are short, or
// (with a size to match) the request's length does not fit the page.
std::optional<graphics::Image> readPage(std::optional<std::uint64_t> requestSize, std::vector<std::uint8_t> buffer = {}) {
    std::string header(reader::requestHeaderSize, '\0');
    const std::size_t got = readFully(header.data(), header.size());
    auto image = reader::imageForHeader(std::string_view(header).substr(0, got), std::move(buffer));
    if (!image || (requestSize && *requestSize != reader::requestHeaderSize + image->pixels.size()) ||
        readFully(image->pixels.data(), image->pixels.size()) != image->pixels.size())
        return std::nullopt;
    if (image->format == graphics::PixelFormat::Grey8) return image;
    return graphics::toGrey(*image);
}

bool answer(const graphics::Image& grey, reader::Reading reading) {
    if (reading == reader::Reading::LinearSafe) return reader::writeAll(1, reader::readPass(grey, reader::linearPass(false)));
    return reader::writeAll(1, reader::readPass(grey, reader::matrixPass())) &&
           reader::writeAll(1, reader::readPass(grey, reader::linearPass(true)));
}

int notAPage() {
    std::fprintf(stderr, "%s: standard input is not a page\n", reader::programName);
    return 2;
}

int serve() {
    // The last page's pixels, for the next page to be read into.
    std::vector<std::uint8_t> buffer;
    for (;;) {
        std::string prefix(reader::residentPrefixSize, '\0');
        const std::size_t got = readFully(prefix.data(), prefix.size());
        if (got == 0) return 0; // the server is done with this reader
        const auto request = reader::parseResidentPrefix(std::string_view(prefix).substr(0, got));
        if (!request) return notAPage();
        auto grey = readPage(request->requestSize, std::move(buffer));
        if (!grey) return notAPage();
        if (!answer(*grey, request->reading)) return 1;
        buffer = std::move(grey->pixels);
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
    const auto grey = readPage(std::nullopt);
    std::uint8_t past;
    if (!grey || readFully(&past, 1) != 0) return notAPage();
    return answer(*grey, linearSafe ? reader::Reading::LinearSafe : reader::Reading::Full) ? 0 : 1;
}
