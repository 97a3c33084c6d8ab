#include "platform/vision/BarcodeDetector.h"

// zxing 1.4 returns text() as UTF-8 only with this set.
#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace brevanto::vision {

namespace {

struct PixelBox {
    int x0, y0, x1, y1; // inclusive
};

// One line across the bars (a row for upright bars, a column for bars lying
// on their side), binarised at `threshold`, from `from` to `to` inclusive.
std::vector<bool> scanLine(const graphics::Image& grey, bool rows, int line, int from, int to, int threshold) {
    std::vector<bool> out;
    out.reserve(static_cast<std::size_t>(to - from + 1));
    for (int i = from; i <= to; ++i) {
        std::uint8_t g = rows ? grey.row(line)[i] : grey.row(i)[line];
        out.push_back(g < threshold);
    }
    return out;
}

// zxing reports a 1-D symbol as the scan line(s) that decoded it. Extends the
// box across the bars: neighbouring lines belong to the symbol while their
// dark/light pattern still matches the decoded line; the human-readable text
// and the quiet zone around the symbol do not match and end the walk.
PixelBox extendOverBars(const graphics::Image& grey, PixelBox box, bool barsUpright) {
    const int from = barsUpright ? box.x0 : box.y0;
    const int to = barsUpright ? box.x1 : box.y1;
    const int lo = barsUpright ? box.y0 : box.x0;
    const int hi = barsUpright ? box.y1 : box.x1;
    const int limit = barsUpright ? grey.height - 1 : grey.width - 1;
    if (to - from < 8) return box;
    const int mid = (lo + hi) / 2;

    int minG = 255, maxG = 0;
    for (int i = from; i <= to; ++i) {
        int g = barsUpright ? grey.row(mid)[i] : grey.row(i)[mid];
        minG = std::min(minG, g);
        maxG = std::max(maxG, g);
    }
    if (maxG - minG < 32) return box;
    const int threshold = (minG + maxG + 1) / 2;
    const std::vector<bool> reference = scanLine(grey, barsUpright, mid, from, to, threshold);
    std::size_t referenceDark = 0;
    for (bool d : reference) referenceDark += d;

    // A line belongs to the symbol while its dark pixels lie on the decoded
    // line's bars: full-height bars match whole, EAN/UPC guard bars that
    // reach further down match in part. The quiet zone (nothing dark) and
    // the human-readable text (dark between the bars) end the walk.
    auto matches = [&](int line) {
        std::vector<bool> l = scanLine(grey, barsUpright, line, from, to, threshold);
        std::size_t dark = 0, stray = 0;
        for (std::size_t i = 0; i < l.size(); ++i) {
            dark += l[i];
            stray += l[i] && !reference[i];
        }
        if (dark < std::max<std::size_t>(4, referenceDark / 20)) return false;
        return stray <= std::max<std::size_t>(3, dark / 6);
    };
    int first = lo, last = hi;
    while (first > 0 && matches(first - 1)) --first;
    while (last < limit && matches(last + 1)) ++last;
    if (barsUpright) { box.y0 = first; box.y1 = last; } else { box.x0 = first; box.x1 = last; }
    return box;
}


// What a pass of zxing reports for one symbol, as it crosses the pipe from
// the reading child.
struct RawSymbol {
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::None;
    std::array<int, 8> corners{}; // top left, top right, bottom right, bottom left (x, y)
    std::string text;
};

void putInt(std::string& out, std::int64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

bool getInt(std::string_view& in, std::int64_t& v) {
    if (in.size() < sizeof v) return false;
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
    return true;
}

// One pass as a frame: its byte length, then per valid symbol its format,
// corners and text.
std::string frame(const ZXing::Results& results) {
    std::string body;
    for (const ZXing::Result& r : results) {
        if (!r.isValid()) continue;
        putInt(body, static_cast<std::int64_t>(r.format()));
        for (const auto& p : r.position()) {
            putInt(body, p.x);
            putInt(body, p.y);
        }
        const std::string text = r.text();
        putInt(body, static_cast<std::int64_t>(text.size()));
        body += text;
    }
    std::string out;
    putInt(out, static_cast<std::int64_t>(body.size()));
    return out + body;
}

// Takes complete frames off the front of `in`; a torn last frame (the child
// died writing it) stays.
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
            if (!getInt(body, length) || length < 0 || static_cast<std::uint64_t>(length) > body.size()) break;
            s.text.assign(body.substr(0, static_cast<std::size_t>(length)));
            body.remove_prefix(static_cast<std::size_t>(length));
            symbols.push_back(std::move(s));
        }
        passes.push_back(std::move(symbols));
    }
    return passes;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A reading that has not ended by then has hung; the page prints without it.
constexpr auto readingLimit = std::chrono::seconds(60);

// Runs the passes, in order, in a child process and returns the results of
// those that finished. zxing can abort on an assertion (see detectBarcodes);
// in the child that costs one reading, not the print server.
std::vector<std::vector<RawSymbol>> readInChild(const graphics::Image& grey,
                                                std::initializer_list<ZXing::DecodeHints> passes) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
        // A known library fault is no reason for a core file.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const ZXing::ImageView view(grey.pixels.data(), grey.width, grey.height, ZXing::ImageFormat::Lum,
                                    static_cast<int>(grey.bytesPerRow));
        for (const ZXing::DecodeHints& hints : passes) {
            ZXing::Results results;
            try {
                results = ZXing::ReadBarcodes(view, hints);
            } catch (...) {
                // A failed pass finds nothing; the page still prints.
            }
            if (!writeAll(fds[1], frame(results))) _exit(1);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + readingLimit;
    bool hung = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            hung = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            hung = ready == 0;
            break;
        }
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (hung) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (hung) return {};
    return unframe(data);
}

} // namespace

std::vector<DetectedBarcode> detectBarcodes(const graphics::Image& image) {
    std::vector<DetectedBarcode> found;
    if (image.empty() || image.pixels.size() < image.bytesPerRow * static_cast<std::size_t>(image.height)) return found;
    const graphics::Image grey = graphics::toGrey(image);

    // zxing 1.4 aborts the process (an assertion, not an exception) when it
    // merges two readings of a 1-D code it already holds from several scan
    // lines: a symbol read on the full page and again on its downscaled copy
    // (module widths of 3, 5 or 6 dots), or the same content printed twice
    // when it tries harder. No choice of hints avoids the second while still
    // reading every line, so the reading runs in a child process.
    //
    // 2-D codes first, with downscaling, which finds large, soft symbols;
    // then 1-D codes on the full page only, which avoids the first abort
    // (every scan line is tried at full size, they need no downscaling).
    ZXing::DecodeHints matrix;
    matrix.setFormats(ZXing::BarcodeFormat::MatrixCodes);
    matrix.setTryHarder(true);
    matrix.setTryRotate(true);
    ZXing::DecodeHints linear;
    linear.setFormats(ZXing::BarcodeFormat::LinearCodes);
    linear.setTryHarder(true);
    linear.setTryRotate(true);
    linear.setTryDownscale(false);
    std::vector<std::vector<RawSymbol>> passes = readInChild(grey, {matrix, linear});
    if (passes.size() == 1) {
        // The 1-D pass died. Without trying harder zxing reads fewer lines
        // and merges no multi-line readings: same content twice comes back
        // once, but the symbols it finds keep their crisp bars.
        linear.setTryHarder(false);
        for (auto& pass : readInChild(grey, {linear})) passes.push_back(std::move(pass));
    }
    std::vector<RawSymbol> results;
    for (auto& pass : passes) std::move(pass.begin(), pass.end(), std::back_inserter(results));

    const double W = grey.width, H = grey.height;
    // Pixel edges: a box from column x0 to x1 inclusive spans x0 … x1 + 1.
    auto normalised = [&](const PixelBox& p) {
        return NormalisedRect{p.x0 / W, 1.0 - (p.y1 + 1) / H, (p.x1 + 1 - p.x0) / W, (p.y1 + 1 - p.y0) / H};
    };
    auto overlap = [](const PixelBox& a, const PixelBox& b) {
        return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
    };
    std::vector<PixelBox> boxes; // found[i]'s box in pixels
    for (const RawSymbol& r : results) {
        const auto& c = r.corners;
        PixelBox box{grey.width, grey.height, -1, -1};
        for (int i = 0; i < 8; i += 2) {
            box.x0 = std::min(box.x0, c[i]);
            box.y0 = std::min(box.y0, c[i + 1]);
            box.x1 = std::max(box.x1, c[i]);
            box.y1 = std::max(box.y1, c[i + 1]);
        }
        box.x0 = std::clamp(box.x0, 0, grey.width - 1);
        box.x1 = std::clamp(box.x1, 0, grey.width - 1);
        box.y0 = std::clamp(box.y0, 0, grey.height - 1);
        box.y1 = std::clamp(box.y1, 0, grey.height - 1);
        if (box.x1 < box.x0 || box.y1 < box.y0) continue;

        const bool linear = ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes).testFlag(r.format);
        if (linear) {
            // The scan line runs across the bars; the bars stand at right
            // angles to it.
            const int dx = c[2] - c[0];
            const int dy = c[3] - c[1];
            box = extendOverBars(grey, box, std::abs(dx) >= std::abs(dy));
        }

        std::string format = ZXing::ToString(r.format);
        const std::string& text = r.text;
        // The same symbol reported twice (once per scan direction) is one
        // symbol; the same content elsewhere on the page is another.
        std::size_t same = 0;
        while (same < found.size() &&
               !(found[same].format == format && found[same].text == text && overlap(boxes[same], box)))
            ++same;
        if (same < found.size()) {
            PixelBox& u = boxes[same];
            u = {std::min(u.x0, box.x0), std::min(u.y0, box.y0), std::max(u.x1, box.x1), std::max(u.y1, box.y1)};
            found[same].boundingBox = normalised(u);
            continue;
        }

        DetectedBarcode b;
        b.format = std::move(format);
        b.text = text;
        b.linear = linear;
        b.boundingBox = normalised(box);
        boxes.push_back(box);
        found.push_back(std::move(b));
    }
    return found;
}

} // namespace brevanto::vision
