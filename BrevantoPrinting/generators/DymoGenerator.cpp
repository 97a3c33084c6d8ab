#include "BrevantoPrinting/generators/DymoGenerator.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string>

#include "BrevantoPrinting/core/BrevantoPrintingLog.h"
#include "platform/text/Unicode.h"

namespace brevanto::printing {

namespace {

constexpr std::uint8_t ESC = 0x1B, SYN = 0x16;

bool continuousStock(const PrinterOptions& o) {
    std::string s = o.edgeSensing;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s == "continuous";
}

// One byte at a time: g++ 12 at -O3 reports a false -Warray-bounds for
// inserting an initializer list at the end.
void push(Bytes& job, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) job.push_back(b);
}

void littleEndian(Bytes& job, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) job.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// ESC "L" takes the label length high byte first.
void labelLength(Bytes& job, std::uint16_t length) {
    push(job, {ESC, 'L', static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
}

// The vertical resolution as the feed after a label reckons it; none for an
// empty list.
std::optional<std::int64_t> verticalResolution(const PrinterOptions& o) {
    if (o.resolution.empty()) return std::nullopt;
    return o.resolution.size() >= 2 ? o.resolution[1] : o.resolution[0];
}

bool allZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Little-endian unsigned reads of a status reply; callers check the length.
std::uint32_t u32(std::span<const std::uint8_t> r, std::size_t at) {
    return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
           static_cast<std::uint32_t>(r[at + 2]) << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24;
}

constexpr std::size_t shortestStatus = 11;

} // namespace

DymoGenerator::DymoGenerator() : jobNumbers_(randomJobNumber) {}

DymoGenerator::DymoGenerator(JobNumberSource source) : jobNumbers_(std::move(source)) {
    if (!jobNumbers_) jobNumbers_ = randomJobNumber;
}

DymoGenerator::Family DymoGenerator::modelFamily(std::string_view model) {
    const std::string m = text::uppercased(model);
    auto contains = [&](std::string_view word) { return m.find(word) != std::string::npos; };
    for (std::string_view w : {"LABELMANAGER", "LABELPOINT", "LABEL POINT", "MOBILELABELER", "DUO TAPE"})
        if (contains(w)) return Family::tape;
    if (contains("550") || contains("5XL") || contains("WIRELESS")) return Family::labelWriter550;
    return Family::labelWriter;
}

bool DymoGenerator::isLabelWriter550(std::string_view language, std::string_view model) {
    return text::uppercased(language).find("DYMO") != std::string::npos && modelFamily(model) == Family::labelWriter550;
}

std::span<const std::uint8_t> DymoGenerator::statusRequest() {
    static constexpr std::array<std::uint8_t, 3> request = {ESC, 'A', 0x01};
    return request;
}

std::string DymoGenerator::statusSummary(std::span<const std::uint8_t> reply) {
    if (reply.empty()) return "no status reply";
    if (reply.size() < shortestStatus) return "short reply (" + std::to_string(reply.size()) + " bytes)";
    std::string s = "print=" + std::to_string(reply[0] & 7) + " job=" + std::to_string(u32(reply, 1)) +
                    " bay=" + std::to_string(reply[10] & 15);
    if (reply.size() >= 27) s += " error=" + std::to_string(u32(reply, 23));
    if (reply.size() >= 29) s += " labelsLeft=" + std::to_string(reply[27] | reply[28] << 8);
    return s;
}

std::optional<DymoGenerator::LockRefusal> DymoGenerator::lockRefusalReason(std::span<const std::uint8_t> reply) {
    if (reply.empty()) return LockRefusal{"no status reply", false};
    if (reply.size() < shortestStatus)
        return LockRefusal{"short status reply (" + std::to_string(reply.size()) + " bytes)", false};
    switch (reply[10] & 15) {
    case 1: return LockRefusal{"the label bay is open", true};
    case 2: return LockRefusal{"no labels are loaded", true};
    case 3: return LockRefusal{"the labels are not inserted properly", true};
    case 5: return LockRefusal{"the label roll is empty", true};
    case 9: return LockRefusal{"the labels are jammed", true};
    case 10:
        return LockRefusal{"the labels aren\u2019t authentic DYMO labels (the 550 only prints labels with a valid NFC tag)",
                           true};
    default: break;
    }
    const int status = reply[0] & 7;
    switch (status) {
    case 1: return LockRefusal{"printer is printing", false};
    case 2: return LockRefusal{"printer reports an error", false};
    case 3: return LockRefusal{"a job is being cancelled", false};
    case 4: return LockRefusal{"printer is waking from standby", false};
    default: break;
    }
    const std::uint32_t job = u32(reply, 1);
    if (status == 0 && job == 0) return std::nullopt;
    return LockRefusal{"printer is locked (status " + std::to_string(status) + ", job " + std::to_string(job) + ")",
                       false};
}

std::vector<Bytes> DymoGenerator::rasterRows(const PrintImage& page, const PrinterOptions& options, bool inkIsSetBit) {
    const std::int64_t W = page.width, H = page.height;
    if (W < 1 || H < 1 || !page.hasExpectedSize()) return {};
    const auto B = static_cast<std::size_t>(page.bytesPerRow());
    const bool flipped = options.orientation == "Flipped";
    const bool reversed = flipped != options.mirror;
    const std::uint8_t lastMask = static_cast<std::uint8_t>(W % 8 == 0 ? 0xFF : 0xFF << (8 - W % 8));
    std::vector<Bytes> rows;
    rows.reserve(static_cast<std::size_t>(H));
    for (std::int64_t r = 0; r < H; ++r) {
        const std::int64_t y = flipped ? H - 1 - r : r;
        const std::uint8_t* src = page.bitmap.data() + static_cast<std::size_t>(y) * B;
        Bytes row(B, 0x00);
        if (!reversed) {
            // Straight across: the row's bytes as they are, inverted a byte
            // at a time, and the bits after the last dot left clear.
            for (std::size_t i = 0; i < B; ++i) {
                const auto b = options.invert ? static_cast<std::uint8_t>(~src[i]) : src[i];
                row[i] = i + 1 == B ? static_cast<std::uint8_t>(b & lastMask) : b;
            }
        } else {
            for (std::int64_t x = 0; x < W; ++x) {
                const std::int64_t sx = W - 1 - x;
                const bool bit = ((src[sx / 8] >> (7 - sx % 8)) & 1) != 0;
                if (bit != options.invert) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
            }
        }
        // Rows in which a cleared bit prints: the dots complemented, the bits
        // after the last dot set.
        if (!inkIsSetBit)
            for (std::size_t i = 0; i < B; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
        rows.push_back(std::move(row));
    }
    return rows;
}

void DymoGenerator::appendBlankLines(std::int64_t count, Bytes& job) {
    if (count < 1) return;
    push(job, {ESC, 'D', 0x00});
    job.insert(job.end(), static_cast<std::size_t>(count), SYN);
}

Bytes DymoGenerator::labelWriterJob(const std::vector<PrintImage>& pages, const PrinterOptions& options) {
    const bool continuous = continuousStock(options);
    const auto vertical = verticalResolution(options);
    const std::int64_t feed = !vertical ? 25 : *vertical >= 64 ? *vertical / 8 : 8;
    const std::uint8_t tab =
        options.offsetX < -7 ? 0 : static_cast<std::uint8_t>(std::min<std::int64_t>(options.offsetX / 8, 255));
    const std::uint8_t roll = options.head == "Right" ? '2' : '1';
    const std::uint8_t darkness = options.density < 8 ? 'c' : options.density <= 15 ? 'd' : options.density <= 24 ? 'e' : 'g';

    // Filled byte by byte: g++ 12 -O3 takes an insert after a sized
    // constructor for a write past the end (a false -Warray-bounds).
    Bytes job;
    job.reserve(102);
    for (int i = 0; i < 100; ++i) job.push_back(ESC);
    job.push_back(ESC);
    job.push_back('@');
    for (const PrintImage& page : pages) {
        const std::size_t B = static_cast<std::size_t>(page.bytesPerRow());
        job.reserve(job.size() + static_cast<std::size_t>(page.height) * (B + 1) + 32);
        push(job, {ESC, 'Q', 0, 0});
        push(job, {ESC, 'B', tab});
        // The length field holds 16 bits; the printer takes the low ones.
        labelLength(job, continuous ? 0xFFFF : static_cast<std::uint16_t>(page.height + feed));
        push(job, {ESC, 'D', static_cast<std::uint8_t>(std::min<std::size_t>(B, 255))});
        push(job, {ESC, 'q', roll});
        push(job, {ESC, darkness});
        std::int64_t blank = 0;
        for (const Bytes& row : rasterRows(page, options, true)) {
            if (allZero(row)) {
                ++blank;
                continue;
            }
            for (; blank > 255; blank -= 255) push(job, {ESC, 'f', 0x01, 0xFF});
            if (blank > 0) push(job, {ESC, 'f', 0x01, static_cast<std::uint8_t>(blank)});
            blank = 0;
            job.push_back(SYN);
            job.insert(job.end(), row.begin(), row.end());
        }
        push(job, {ESC, 'E'});
    }
    return job;
}

Bytes DymoGenerator::labelWriter550Job(const std::vector<PrintImage>& pages, const PrinterOptions& options,
                                       std::uint32_t jobNumber) {
    const std::string model = text::uppercased(options.model);
    const bool fiveXL = model.find("5XL") != std::string::npos;
    const std::int64_t headWidth = fiveXL ? 1248 : 672;
    const bool typeCommand = fiveXL || model.find("550") != std::string::npos;
    const bool continuous = continuousStock(options);
    const std::int64_t feed = std::max<std::int64_t>(verticalResolution(options).value_or(300), 300);
    const std::uint8_t percent = options.density < 8 ? 80 : options.density <= 15 ? 90 : options.density <= 24 ? 100 : 120;

    Bytes job;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PrintImage& page = pages[i];
        const std::int64_t B = page.bytesPerRow();
        const std::int64_t across = B * 8;
        if (across > headWidth && BrevantoPrintingLog::handler())
            BrevantoPrintingLog::log("[Dymo] WARNING: image is " + std::to_string(across) + " dots across the head; the " +
                                     (fiveXL ? "5XL" : "550") + " print head is " + std::to_string(headWidth) +
                                     " dots \u2014 wide content will be clipped. Check the label size.");
        job.reserve(job.size() + static_cast<std::size_t>(page.height * B) + 48);
        if (i == 0) {
            push(job, {ESC, 's'});
            littleEndian(job, jobNumber, 4);
            push(job, {ESC, 'C', percent, ESC, 'h'});
            if (typeCommand) push(job, {ESC, 'T', 0x10});
        }
        labelLength(job, continuous ? 0xFFFF : static_cast<std::uint16_t>(std::min<std::int64_t>(page.height + feed, 0xFFFE)));
        push(job, {ESC, 'n'});
        littleEndian(job, i + 1, 2);
        push(job, {ESC, 'D', 0x01, 0x02});
        littleEndian(job, static_cast<std::uint64_t>(page.height), 4);
        littleEndian(job, static_cast<std::uint64_t>(across), 4);
        for (const Bytes& row : rasterRows(page, options, true)) job.insert(job.end(), row.begin(), row.end());
        push(job, {ESC, 'G'});
    }
    push(job, {ESC, 'E', ESC, 'Q'});
    return job;
}

Bytes DymoGenerator::tapeJob(const std::vector<PrintImage>& pages, const PrinterOptions& options) {
    constexpr std::size_t lineBytes = 12; // 96 dots across the tape
    const bool continuous = continuousStock(options);
    const bool tearOff = options.operationMode == "Tear";

    Bytes job;
    job.reserve(lineBytes + 3);
    for (std::size_t i = 0; i < lineBytes; ++i) job.push_back(0x00);
    for (std::uint8_t b : {ESC, std::uint8_t{'C'}, std::uint8_t{0x00}}) job.push_back(b);
    for (std::size_t p = 1; p <= pages.size(); ++p) {
        const PrintImage& page = pages[p - 1];
        std::int64_t leader = 20;
        if (p > 1) {
            if (tearOff) {
                leader = 75;
            } else {
                appendBlankLines(55, job);
                push(job, {ESC, 'E'});
            }
        }
        if (!continuous) appendBlankLines(leader, job);

        const std::int64_t used = std::min<std::int64_t>(page.bytesPerRow(), 12) * 8;
        const std::int64_t margin = std::max<std::int64_t>((96 - used) / 2, 0);
        const auto first = static_cast<std::size_t>(margin / 8);
        const bool halfByte = margin % 8 == 4;

        std::int64_t pending = 0;
        std::optional<std::size_t> lastTab, lastWidth;
        const auto rows = rasterRows(page, options, true);
        for (const Bytes& row : rows) {
            std::array<std::uint8_t, lineBytes> line{};
            for (std::size_t j = 0; j < std::min(row.size(), lineBytes); ++j) {
                const std::size_t k = first + j;
                if (!halfByte) {
                    if (k < lineBytes) line[k] |= row[j];
                } else {
                    if (k < lineBytes) line[k] |= static_cast<std::uint8_t>(row[j] >> 4);
                    if (k + 1 < lineBytes) line[k + 1] |= static_cast<std::uint8_t>(row[j] << 4);
                }
            }
            if (allZero(line)) {
                ++pending;
                continue;
            }
            std::size_t leading = 0, trailing = 0;
            while (leading < lineBytes && line[leading] == 0) ++leading;
            while (trailing < lineBytes && line[lineBytes - 1 - trailing] == 0) ++trailing;
            const std::size_t width = lineBytes - leading - trailing;
            if (pending > 0) {
                appendBlankLines(pending, job);
                pending = 0;
                lastWidth = 0; // the blank lines went with ESC "D" 0
            }
            if (lastTab != leading) {
                push(job, {ESC, 'B', static_cast<std::uint8_t>(leading)});
                lastTab = leading;
            }
            if (lastWidth != width) {
                push(job, {ESC, 'D', static_cast<std::uint8_t>(width)});
                lastWidth = width;
            }
            job.push_back(SYN);
            for (std::size_t k = leading; k < leading + width && k < lineBytes; ++k) job.push_back(line[k]);
        }
        if (!continuous) {
            const auto R = static_cast<std::int64_t>(rows.size());
            appendBlankLines((R > 132 ? 75 : 208 - R) + pending, job);
        }
    }
    if (!pages.empty()) {
        appendBlankLines(55, job);
        if (!tearOff) push(job, {ESC, 'E'});
    }
    return job;
}

std::uint32_t DymoGenerator::randomJobNumber() {
    for (;;) {
        std::uint32_t n = 0;
        const ssize_t got = ::getrandom(&n, sizeof n, 0);
        if (got == static_cast<ssize_t>(sizeof n) && n != 0) return n;
        // getrandom only falls short on a signal; 0 is not a job number.
        if (got < 0 && errno != EINTR) {
            // No kernel random source at all: the clock's bits still differ
            // from job to job, which is all the printer needs.
            n = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            if (n != 0) return n;
        }
    }
}

GeneratorResult DymoGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    if (auto bad = checkPages(pages)) return std::unexpected(std::move(*bad));
    switch (modelFamily(options.model)) {
    case Family::labelWriter550: return labelWriter550Job(pages, options, pages.empty() ? 0 : jobNumbers_());
    case Family::tape: return tapeJob(pages, options);
    case Family::labelWriter: break;
    }
    return labelWriterJob(pages, options);
}

} // namespace brevanto::printing
