// The installed zxing aborts the whole process on an assertion for some
// module widths when it merges a 1-D symbol found at full size with the same
// symbol found again on its downscaled copy of the page. An abort cannot be
// caught, so each page here is read in a child process: a regression shows
// as a failed case, not as a dead test runner.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/TempHome.h"
#include "platform/vision/BarcodeDetector.h"
#include "platform/vision/tests/BarcodeFixtures.h"

using namespace brevanto;
namespace bc = brevanto::test::barcodes;

namespace {

// detectBarcodes in a forked child; nullopt when the child did not exit
// normally (an abort, a signal).
std::optional<std::vector<vision::DetectedBarcode>> detectInChild(const graphics::Image& image) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(fds[0]);
        std::ostringstream out;
        out.precision(17);
        for (const auto& b : vision::detectBarcodes(image))
            out << b.format << '\t' << b.text << '\t' << b.linear << '\t' << b.boundingBox.minX << '\t'
                << b.boundingBox.minY << '\t' << b.boundingBox.width << '\t' << b.boundingBox.height << '\n';
        const std::string s = out.str();
        std::size_t done = 0;
        while (done < s.size()) {
            ssize_t n = write(fds[1], s.data() + done, s.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(2);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;

    std::vector<vision::DetectedBarcode> found;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        vision::DetectedBarcode b;
        std::getline(fields, b.format, '\t');
        std::getline(fields, b.text, '\t');
        fields >> b.linear >> b.boundingBox.minX >> b.boundingBox.minY >> b.boundingBox.width >> b.boundingBox.height;
        found.push_back(std::move(b));
    }
    return found;
}

graphics::Image quarterTurn(const graphics::Image& s) {
    graphics::Image t = graphics::Image::make(s.height, s.width, graphics::PixelFormat::Grey8);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) t.row(x)[s.height - 1 - y] = s.row(y)[x];
    return t;
}

struct Resolution {
    int dpi, width, height; // a 4 × 6 inch label page
    int readableFrom;       // module width (dots) from which a read is required
};

} // namespace

// Every module width from 1 to 6 dots, bars upright and on their side, on a
// 4 × 6 inch page at 203 and 300 dpi: detection never takes the process down,
// and from the nominal EAN module (0.33 mm: 3 dots at 203 dpi, 4 at 300) up
// the symbol is found. Finer modules are below what the printer can render
// reliably; there only a wrong reading is a fault.
TEST(BarcodeDetector, EveryModuleWidthIsReadWithoutAborting) {
    test::TempDir dir;
    const Resolution resolutions[] = {{203, 812, 1218, 3}, {300, 1200, 1800, 4}};
    const bc::Symbol symbols[] = {bc::symbols()[1], bc::symbols()[0]}; // EAN-13, Code 128
    for (const bc::Symbol& base : symbols) {
        for (int module = 1; module <= 6; ++module) {
            bc::Symbol s = base;
            // zint draws 1-D modules two pixels per unit of scale.
            s.argv.insert(s.argv.end() - 1, "--scale=" + std::to_string(module / 2) + (module % 2 ? ".5" : ""));
            auto symbol = bc::encode(s, dir.path());
            ASSERT_TRUE(symbol) << "encoder failed";
            for (const Resolution& r : resolutions) {
                for (bool onSide : {false, true}) {
                    SCOPED_TRACE(std::string(s.name) + " " + std::to_string(module) + "-dot modules at " +
                                 std::to_string(r.dpi) + " dpi, " + (onSide ? "on their side" : "upright"));
                    const graphics::Image sym = onSide ? quarterTurn(*symbol) : *symbol;
                    if (sym.width > r.width || sym.height > r.height) continue; // Code 128 at 6 dots, 203 dpi
                    bc::Page page = bc::compose(sym, r.width, r.height, (r.width - sym.width) / 2,
                                                (r.height - sym.height) / 2);
                    auto found = detectInChild(page.image);
                    if (!found) {
                        ADD_FAILURE() << "detection took the process down";
                        continue;
                    }
                    EXPECT_LE(found->size(), 1u);
                    for (const auto& b : *found) {
                        EXPECT_EQ(b.format, s.format);
                        EXPECT_EQ(b.text, s.text);
                        EXPECT_TRUE(b.linear);
                        // The box covers the bars.
                        EXPECT_LE(b.boundingBox.minX * r.width, page.inkX0 + 3);
                        EXPECT_GE(b.boundingBox.maxX() * r.width, page.inkX1 - 3);
                        EXPECT_LE((1 - b.boundingBox.maxY()) * r.height, page.inkY0 + 3);
                        EXPECT_GE((1 - b.boundingBox.minY) * r.height, page.inkY1 - 3);
                    }
                    if (module >= r.readableFrom) {
                        EXPECT_EQ(found->size(), 1u) << "not found";
                    }
                }
            }
        }
    }
}
