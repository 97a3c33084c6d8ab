// brevanto-barcode-reader: reads the barcodes on one page for
// detectBarcodes(). The page comes on standard input, one frame per finished
// pass goes to standard output (see ReaderProtocol.h). The barcode library
// can abort on an assertion on ordinary pages; in this short-lived process
// that costs one reading, not the print server.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

    std::string request;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::fprintf(stderr, "%s: can't read the page: %s\n", vision::reader::programName, std::strerror(errno));
            return 2;
        }
        if (n == 0) break;
        request.append(buf, static_cast<std::size_t>(n));
    }
    auto image = vision::reader::decodeRequest(request);
    if (!image) {
        std::fprintf(stderr, "%s: standard input is not a page\n", vision::reader::programName);
        return 2;
    }
    request = {};
    const graphics::Image grey = graphics::toGrey(*image);
    image.reset();

    if (linearSafe) return vision::reader::writeAll(1, vision::reader::readPass(grey, vision::reader::linearPass(false))) ? 0 : 1;
    if (!vision::reader::writeAll(1, vision::reader::readPass(grey, vision::reader::matrixPass()))) return 1;
    return vision::reader::writeAll(1, vision::reader::readPass(grey, vision::reader::linearPass(true))) ? 0 : 1;
}
