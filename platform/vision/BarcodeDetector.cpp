#include "platform/vision/BarcodeDetector.h"

#include "platform/process/Process.h"
#include "platform/vision/ReaderPool.h"
#include "platform/vision/ReaderProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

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


using reader::Outcome;
using reader::Passes;
using reader::RawSymbol;
using reader::Reading;

// A reading that has not ended by then has hung; the page prints without it.
constexpr auto defaultReadingLimit = std::chrono::milliseconds(std::chrono::seconds(60));
std::atomic<std::chrono::milliseconds::rep> readingLimitMillis{defaultReadingLimit.count()};
std::chrono::milliseconds readingLimit() { return std::chrono::milliseconds(readingLimitMillis.load()); }

std::atomic<bool> readerPerPage{false};

// The fallback when the reader program cannot be found or started: the
// passes, in order, in a forked child. Forking a large threaded server is
// slow and lets the child run code that POSIX does not promise to work
// there, which is why the program comes first.
Passes readInChild(const graphics::Image& grey, Reading reading) {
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
        _exit(reader::writeReading(fds[1], reader::viewOf(grey), reading) ? 0 : 1);
    }
    close(fds[1]);
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + readingLimit();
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
    return reader::unframe(data);
}

// Both passes in the forked child, with the same second try as the program.
Passes readAllInChild(const graphics::Image& grey) {
    Passes passes = readInChild(grey, Reading::Full);
    if (passes.size() == 1)
        for (auto& pass : readInChild(grey, Reading::LinearSafe)) passes.push_back(std::move(pass));
    return passes;
}

bool isExecutable(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

// The one beside this executable comes first; then the installed one, which
// is no program for a user's PATH and so sits in the prefix's
// libexec/brevanto-print (/usr/bin/.. for /usr/bin/BrevantoPrintServer); then
// the environment's choice; then the build tree's, which every test and
// benchmark built with this library finds.
std::optional<std::filesystem::path> findReaderProgram() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = self.parent_path() / reader::programName;
        if (isExecutable(beside)) return beside;
        const std::filesystem::path installed =
            self.parent_path().parent_path() / "libexec" / "brevanto-print" / reader::programName;
        if (isExecutable(installed)) return installed;
    }
    if (const char* env = std::getenv("BREVANTO_BARCODE_READER"); env && *env && isExecutable(env))
        return std::filesystem::path(env);
#ifdef BREVANTO_BARCODE_READER_PATH
    if (isExecutable(BREVANTO_BARCODE_READER_PATH)) return std::filesystem::path(BREVANTO_BARCODE_READER_PATH);
#endif
    return std::nullopt;
}

std::mutex programMutex;
std::optional<std::filesystem::path> programOverride;

std::optional<std::filesystem::path> readerProgram() {
    {
        std::lock_guard lock(programMutex);
        if (programOverride) return *programOverride;
    }
    static const std::optional<std::filesystem::path> found = findReaderProgram();
    return found;
}

thread_local ReadingPath lastPath = ReadingPath::None;

// One run of the reader program for one page. Unusable when it could not be
// started or refused the request (an exit with fewer frames than asked for):
// then the forked child reads instead. A reader that died on a signal hands
// over the passes it finished.
Outcome runReader(const std::filesystem::path& program, const graphics::Image& grey, Reading reading,
                  Passes& passes) {
    std::vector<std::string> argv{program.string()};
    if (reading == Reading::LinearSafe) argv.emplace_back(reader::linearSafeArgument);
    process::RunOptions options;
    options.input = reader::encodeRequest(grey);
    options.timeLimit = readingLimit();
    reader::countProgramStart();
    auto ran = process::run(argv, options);
    if (!ran) return Outcome::Unusable;
    // A hung reading gives the page nothing, not even its finished passes.
    if (ran->timedOut) return Outcome::Read;
    Passes got = reader::unframe(ran->output);
    if (ran->exited && got.size() < reader::passesOf(reading)) return Outcome::Unusable;
    for (auto& pass : got) passes.push_back(std::move(pass));
    return Outcome::Read;
}

// A resident reader reads the page; one started for the page alone when
// tests ask for that, and in a forked copy of the process.
Outcome readOnce(const std::filesystem::path& program, const graphics::Image& grey, Reading reading,
                 Passes& passes) {
    reader::ReaderPool* pool = readerPerPage ? nullptr : reader::ReaderPool::shared();
    if (!pool) return runReader(program, grey, reading, passes);
    return pool->read(program, grey, reading, readingLimit(), passes);
}

// Both passes in the reader program; nullopt when it is not there or cannot
// be used.
std::optional<Passes> readWithProgram(const graphics::Image& grey) {
    const auto program = readerProgram();
    if (!program) return std::nullopt;
    Passes passes;
    if (readOnce(*program, grey, Reading::Full, passes) == Outcome::Unusable) return std::nullopt;
    if (passes.size() == 1 && readOnce(*program, grey, Reading::LinearSafe, passes) == Outcome::Unusable) {
        // The program started once; a second refusal is no reason to read the
        // 2-D codes again. The 1-D pass alone goes to the child.
        for (auto& pass : readInChild(grey, Reading::LinearSafe)) passes.push_back(std::move(pass));
    }
    return passes;
}

} // namespace

ReadingPath lastReadingPath() { return lastPath; }

void setReaderProgramForTesting(std::optional<std::filesystem::path> program) {
    std::lock_guard lock(programMutex);
    programOverride = std::move(program);
}

ReaderStatistics readerStatistics() {
    ReaderStatistics s;
    s.programStarts = reader::programStarts();
    if (reader::ReaderPool* pool = reader::ReaderPool::shared()) {
        s.poolLimit = pool->limit();
        for (pid_t pid : pool->waitingReaders()) s.waitingReaders.push_back(pid);
    }
    return s;
}

void stopBarcodeReaders() {
    if (reader::ReaderPool* pool = reader::ReaderPool::shared()) pool->stop();
}

void setReaderPerPageForTesting(bool perPage) { readerPerPage = perPage; }

void setReadingLimitForTesting(std::optional<std::chrono::milliseconds> limit) {
    readingLimitMillis = limit.value_or(defaultReadingLimit).count();
}

std::vector<DetectedBarcode> detectBarcodes(const graphics::Image& image) {
    lastPath = ReadingPath::None;
    std::vector<DetectedBarcode> found;
    if (image.empty() || image.pixels.size() < image.bytesPerRow * static_cast<std::size_t>(image.height)) return found;
    // A grey page is read as it is: a copy of its megabytes would buy nothing.
    std::optional<graphics::Image> converted;
    if (image.format != graphics::PixelFormat::Grey8) converted = graphics::toGrey(image);
    const graphics::Image& grey = converted ? *converted : image;

    // zxing 1.4 aborts the process (an assertion, not an exception) when it
    // merges two readings of a 1-D code it already holds from several scan
    // lines: a symbol read on the full page and again on its downscaled copy
    // (module widths of 3, 5 or 6 dots), or the same content printed twice
    // when it tries harder. No choice of hints avoids the second while still
    // reading every line, so zxing never runs in this process: the reader
    // program runs it, or a forked child when the program cannot be found or
    // started. That fallback is silent: the result is the same either way.
    //
    // 2-D codes first, with downscaling, which finds large, soft symbols;
    // then 1-D codes on the full page only, which avoids the first abort
    // (every scan line is tried at full size, they need no downscaling).
    // When the 1-D pass dies, it runs again without trying harder: zxing
    // then reads fewer lines and merges no multi-line readings, so the same
    // content twice comes back once, but the symbols it finds keep their
    // crisp bars.
    std::vector<std::vector<RawSymbol>> passes;
    if (auto byProgram = readWithProgram(grey)) {
        passes = std::move(*byProgram);
        lastPath = ReadingPath::ReaderProgram;
    } else {
        passes = readAllInChild(grey);
        lastPath = ReadingPath::ForkedChild;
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
