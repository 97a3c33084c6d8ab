// brevanto-barcode-reader: reads the barcodes on one page for
// detectBarcodes(). The page comes on standard input, one frame per finished
// pass goes to standard output (see ReaderProtocol.h). The barcode library
// can abort on an assertion on ordinary pages; in this short-lived process
// that costs one reading, not the print server.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/vision/ReaderProtocol.h"

using namespace brevanto;

int main(int argc, char** argv) {
    const bool linearSafe = argc == 2 && std::strcmp(argv[1], vision::reader::linearSafeArgument) == 0;
    if (argc > 2 || (argc == 2 && !linearSafe)) {
        std::fprintf(stderr, "usage: %s [%s] < page\n", vision::reader::programName,
                     vision::reader::linearSafeArgument);
        return 2;
    }
    // A known library fault is no reason for a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    // Straight into the page's own buffer: the pixels are megabytes, and a
    // growing copy of them costs more than the reading's start.
    auto readFully = [](std::uint8_t* into, std::size_t size) -> std::size_t {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = read(0, into + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    };
    std::string header(vision::reader::requestHeaderSize, '\0');
    const std::size_t got = readFully(reinterpret_cast<std::uint8_t*>(header.data()), header.size());
    auto image = vision::reader::imageForHeader(std::string_view(header).substr(0, got));
    std::uint8_t past;
    if (!image || readFully(image->pixels.data(), image->pixels.size()) != image->pixels.size() ||
        readFully(&past, 1) != 0) {
        std::fprintf(stderr, "%s: standard input is not a page\n", vision::reader::programName);
        return 2;
    }
    const graphics::Image grey = image->format == graphics::PixelFormat::Grey8 ? std::move(*image) : graphics::toGrey(*image);
    image.reset();

    if (linearSafe) return vision::reader::writeAll(1, vision::reader::readPass(grey, vision::reader::linearPass(false))) ? 0 : 1;
    if (!vision::reader::writeAll(1, vision::reader::readPass(grey, vision::reader::matrixPass()))) return 1;
    return vision::reader::writeAll(1, vision::reader::readPass(grey, vision::reader::linearPass(true))) ? 0 : 1;
}
