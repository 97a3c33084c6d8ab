#include "BrevantoPrinting/colour/EpsonRasterGenerator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <span>

#include "BrevantoPrinting/colour/ESCP2RasterEncoder.h"
#include "BrevantoPrinting/core/CheckedArithmetic.h"
#include "platform/graphics/Png.h"

namespace brevanto::printing {

namespace {

constexpr std::string_view encoderName = "ESC/P2 raster";

std::string_view reasonFor(std::int32_t status) {
    switch (status) {
    case escp2MissingArgument: return "there is no page to print";
    case escp2BadSize: return "the page is empty or wider than the print head";
    case escp2BadResolution: return "the printer takes 360 or 720 dpi and labels of at most 100,000 rows";
    case escp2NoMemory: return "there is not enough memory for the page";
    case escp2OutputFailed: return "there is not enough memory for the job";
    default: return "the encoder failed";
    }
}

GeneratorError renderFailed(std::int32_t status) {
    return GeneratorError::renderFailed(encoderName, status, reasonFor(status));
}

// v truncated toward zero, saturated to the 64-bit range (a resolution from
// a hand-edited file may be anything; the encoder then refuses the page).
std::int64_t truncated(double v) {
    if (!(v > -9.2e18)) return v != v ? 0 : INT64_MIN;
    if (v > 9.2e18) return INT64_MAX;
    return static_cast<std::int64_t>(v);
}

std::int64_t saturatedAdd(std::int64_t a, std::int64_t b) {
    return checked::add(a, b).value_or(b < 0 ? INT64_MIN : INT64_MAX);
}

// The print head's width in dots: 4.25 inches at the first resolution.
std::int64_t headWidth(const PrinterOptions& options) {
    if (options.resolution.empty()) return 1530;
    return std::max<std::int64_t>(0, truncated(static_cast<double>(options.resolution[0]) * 4.25));
}

struct Bleed {
    std::int64_t sides = 0, ends = 0; // dots added left and right, top and bottom
};

// 1.5 mm in dots, rounded with halves away from zero.
std::int64_t bleedDots(std::int64_t dpi) { return truncated(std::round(static_cast<double>(dpi) * 1.5 / 25.4)); }

Bleed bleedFor(std::int64_t width, std::int64_t h, std::int64_t v) {
    const std::int64_t widest = truncated(static_cast<double>(h) * 104 / 25.4);
    std::int64_t g = std::min(saturatedAdd(widest, -width) / 2, bleedDots(h));
    if (g < 1) g = 0;
    return {g, std::max<std::int64_t>(0, bleedDots(v))};
}

// width × height × 4 bytes, or nothing when that does not fit in memory's counts.
std::optional<std::size_t> pageBytes(std::int64_t width, std::int64_t height) {
    const auto row = checked::multiply(width, 4);
    if (!row || width < 0 || height < 0) return std::nullopt;
    const auto total = checked::multiply(*row, height);
    if (!total || static_cast<std::uint64_t>(*total) > SIZE_MAX) return std::nullopt;
    return static_cast<std::size_t>(*total);
}

// A buffer for such a page; bad_alloc when it cannot be had.
Bytes pageBuffer(std::int64_t width, std::int64_t height, std::uint8_t fill = 0) {
    const std::optional<std::size_t> total = pageBytes(width, height);
    if (!total) throw std::bad_alloc();
    return Bytes(*total, fill);
}

struct Cutting {
    std::int32_t mode = 0;
    std::int64_t groupSize = 0;
};

Cutting cuttingFor(const PrinterOptions& options) {
    if (options.operationMode != "Cutter") return {};
    if (options.cutterMode == "EveryNLabels")
        return {options.cutterInterval < 2 ? 1 : 999, std::max<std::int64_t>(1, options.cutterInterval)};
    return {999, 0};
}

struct Entry {
    const EpsonRasterGenerator::Page* page;
    std::int64_t count;
};
using Group = std::vector<Entry>;

// The groups of the job: with a group size n ≥ 2 every n-th page starts a
// group; otherwise a page joins the last group when it has that group's size,
// and an equal neighbouring page only raises its entry's count.
std::vector<Group> groupsOf(const std::vector<EpsonRasterGenerator::PageRun>& runs, std::int64_t n) {
    std::vector<Group> groups;
    std::int64_t i = 0;
    for (const auto& run : runs) {
        const EpsonRasterGenerator::Page& page = run.page;
        std::int64_t left = run.count;
        while (left > 0) {
            // The copies up to the next forced group start behave alike:
            // the first follows the rules, the others repeat it.
            const std::int64_t chunk = n >= 2 ? std::min(left, n - i % n) : left;
            if (n >= 2 && i % n == 0) {
                groups.push_back({{&page, 1}});
            } else if (groups.empty()) {
                groups.push_back({{&page, 1}});
            } else {
                Group& last = groups.back();
                const Entry& first = last.front();
                if (last.back().page == &page || *last.back().page == page) ++last.back().count;
                else if (page.width == first.page->width && page.height == first.page->height) last.push_back({&page, 1});
                else groups.push_back({{&page, 1}});
            }
            groups.back().back().count += chunk - 1;
            i += chunk;
            left -= chunk;
        }
    }
    return groups;
}

std::expected<std::int32_t, GeneratorError> offsetInHundredths(std::int64_t dots, std::int64_t dpi,
                                                               std::string_view setting) {
    const auto scaled = checked::multiply(dots, 2540);
    if (scaled) {
        const std::int64_t v = *scaled / std::max<std::int64_t>(1, dpi);
        if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<std::int32_t>(v);
    }
    return std::unexpected(GeneratorError::settingTooLarge(encoderName, setting, dots));
}

} // namespace

EpsonRasterGenerator::EpsonRasterGenerator(const std::optional<ColourProfile>& profile, ColourProfile::Intent intent,
                                           ColourQuality quality)
    : quality_(std::move(quality)) {
    if (profile && profile->kind == ColourProfile::Kind::cmyk) separation_ = Separation{*profile, intent};
}

std::mutex& EpsonRasterGenerator::encoderLock() {
    static std::mutex lock;
    return lock;
}

std::int64_t EpsonRasterGenerator::horizontalResolution(const PrinterOptions& options) {
    return options.resolution.empty() ? 360 : options.resolution[0];
}

std::int64_t EpsonRasterGenerator::verticalResolution(const PrinterOptions& options) {
    return options.resolution.size() >= 2 ? options.resolution[1] : 360;
}

std::int32_t EpsonRasterGenerator::statusFor(std::int64_t width, std::int64_t height,
                                             const PrinterOptions& options) const {
    const std::int64_t h = horizontalResolution(options);
    if (quality_.borderless && width >= 1 && height >= 1) {
        const Bleed bleed = bleedFor(width, h, verticalResolution(options));
        width = saturatedAdd(width, saturatedAdd(bleed.sides, bleed.sides));
        height = saturatedAdd(height, saturatedAdd(bleed.ends, bleed.ends));
    }
    const bool turned = options.orientation == "Flipped" || options.mirror;
    if (turned || width > headWidth(options)) width = std::min(width, headWidth(options));
    return escp2CheckSize(width, height, h);
}

std::optional<EpsonRasterGenerator::Page> EpsonRasterGenerator::preparePage(const graphics::Image& image) const {
    if (image.empty()) return std::nullopt;
    Page page{image.width, image.height, {}};
    if (separation_) {
        auto ink = separation_->profile.separate(image, separation_->intent);
        if (!ink) return std::nullopt;
        // Cyan, magenta, yellow, black → yellow, magenta, cyan, black.
        for (std::size_t p = 0; p + 3 < ink->size(); p += 4) std::swap((*ink)[p], (*ink)[p + 2]);
        page.bgra = std::move(*ink);
        return page;
    }
    const auto w = static_cast<std::size_t>(image.width);
    const std::size_t minRow = w * graphics::bytesPerPixel(image.format);
    if (image.bytesPerRow < minRow || image.pixels.size() < image.bytesPerRow * static_cast<std::size_t>(image.height))
        return std::nullopt;
    page.bgra.resize(w * 4 * static_cast<std::size_t>(image.height));
    std::uint8_t* out = page.bgra.data();
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* s = image.row(y);
        if (image.format == graphics::PixelFormat::Grey8) {
            for (std::size_t x = 0; x < w; ++x, out += 4) out[0] = out[1] = out[2] = s[x], out[3] = 255;
            continue;
        }
        // Premultiplied colour over opaque white.
        for (std::size_t x = 0; x < w; ++x, s += 4, out += 4) {
            const auto clear = static_cast<std::uint8_t>(255 - s[3]);
            out[0] = static_cast<std::uint8_t>(std::min(255, s[0] + clear));
            out[1] = static_cast<std::uint8_t>(std::min(255, s[1] + clear));
            out[2] = static_cast<std::uint8_t>(std::min(255, s[2] + clear));
            out[3] = 255;
        }
    }
    return page;
}

std::optional<EpsonRasterGenerator::Page> EpsonRasterGenerator::preparePage(graphics::Image&& image) const {
    const auto w = static_cast<std::size_t>(std::max(image.width, 0));
    const auto h = static_cast<std::size_t>(std::max(image.height, 0));
    if (separation_ || image.empty() || image.format != graphics::PixelFormat::BGRA8Premultiplied ||
        image.bytesPerRow != w * 4 || image.pixels.size() != w * 4 * h)
        return preparePage(static_cast<const graphics::Image&>(image));
    // Premultiplied colour over opaque white, in place.
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        std::uint8_t* px = image.pixels.data() + i;
        const auto clear = static_cast<std::uint8_t>(255 - px[3]);
        if (clear == 0) continue;
        for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(std::min(255, px[c] + clear));
        px[3] = 255;
    }
    return Page{image.width, image.height, std::move(image.pixels)};
}

EpsonRasterGenerator::Page EpsonRasterGenerator::monoPage(const PrintImage& page, std::int64_t maxColumns) {
    const std::int64_t width = std::clamp<std::int64_t>(page.width, 0, std::max<std::int64_t>(0, maxColumns));
    const std::int64_t height = std::max<std::int64_t>(page.height, 0);
    Page out{width, height, pageBuffer(width, height, 255)};
    if (!page.hasExpectedSize()) return out;
    const auto bytesPerRow = static_cast<std::size_t>(page.bytesPerRow());
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* bits = page.bitmap.data() + static_cast<std::size_t>(y) * bytesPerRow;
        std::uint8_t* row = out.bgra.data() + static_cast<std::size_t>(y * width * 4);
        for (std::int64_t x = 0; x < width; ++x)
            if (bits[x >> 3] & (0x80 >> (x & 7))) row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = 0;
    }
    return out;
}

EpsonRasterGenerator::Page EpsonRasterGenerator::addBleed(Page page, const PrinterOptions& options) const {
    if (!quality_.borderless || page.width < 1 || page.height < 1) return page;
    const Bleed bleed = bleedFor(page.width, horizontalResolution(options), verticalResolution(options));
    if (bleed.sides == 0 && bleed.ends == 0) return page;
    const std::int64_t w = page.width + 2 * bleed.sides, h = page.height + 2 * bleed.ends;
    Page out{w, h, pageBuffer(w, h)};
    const std::size_t sourceRow = static_cast<std::size_t>(page.width) * 4;
    for (std::int64_t y = 0; y < h; ++y) {
        const std::int64_t sy = std::clamp<std::int64_t>(y - bleed.ends, 0, page.height - 1);
        const std::uint8_t* src = page.bgra.data() + static_cast<std::size_t>(sy) * sourceRow;
        std::uint8_t* dst = out.bgra.data() + static_cast<std::size_t>(y * w * 4);
        for (std::int64_t x = 0; x < bleed.sides; ++x) std::memcpy(dst + x * 4, src, 4);
        std::memcpy(dst + bleed.sides * 4, src, sourceRow);
        for (std::int64_t x = bleed.sides + page.width; x < w; ++x) std::memcpy(dst + x * 4, src + sourceRow - 4, 4);
    }
    return out;
}

EpsonRasterGenerator::Page EpsonRasterGenerator::fitToHead(Page page, const PrinterOptions& options) {
    const std::int64_t k = headWidth(options);
    const bool flipped = options.orientation == "Flipped";
    if (!flipped && !options.mirror && page.width <= k) return page;
    const std::int64_t w = std::min(page.width, k), h = page.height;
    const bool reverseColumns = flipped != options.mirror;
    Page out{w, h, pageBuffer(w, h)};
    for (std::int64_t i = 0; i < h; ++i) {
        const std::uint8_t* src = page.bgra.data() + static_cast<std::size_t>((flipped ? h - 1 - i : i) * page.width * 4);
        std::uint8_t* dst = out.bgra.data() + static_cast<std::size_t>(i * w * 4);
        if (!reverseColumns) {
            std::memcpy(dst, src, static_cast<std::size_t>(w * 4));
            continue;
        }
        for (std::int64_t j = 0; j < w; ++j) std::memcpy(dst + j * 4, src + (w - 1 - j) * 4, 4);
    }
    return out;
}

GeneratorResult EpsonRasterGenerator::encodePages(const std::vector<PageRun>& runs, const PrinterOptions& options,
                                                  bool separated) const {
    const Cutting cutting = cuttingFor(options);
    const std::vector<Group> groups = groupsOf(runs, cutting.groupSize);
    const std::int64_t h = horizontalResolution(options), v = verticalResolution(options);
    const auto vertical = offsetInHundredths(options.offsetY, v, "the vertical offset");
    if (!vertical) return std::unexpected(vertical.error());
    const auto horizontal = offsetInHundredths(options.offsetX, h, "the horizontal offset");
    if (!horizontal) return std::unexpected(horizontal.error());

    Bytes job;
    for (const Group& group : groups) {
        const Page& first = *group.front().page;
        if (const std::int32_t status = escp2CheckSize(first.width, first.height, h))
            return std::unexpected(renderFailed(status));
        EncoderSettings settings;
        settings.width = static_cast<std::int32_t>(first.width);
        settings.height = static_cast<std::int32_t>(first.height);
        settings.horizontalResolution = static_cast<std::int32_t>(h);
        settings.verticalResolution = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
        settings.mediaMode = options.edgeSensing == "Continuous" ? 1 : options.edgeSensing == "BlackMark" ? 3 : 0;
        settings.cutMode = cutting.mode;
        settings.verticalOffset = *vertical;
        settings.horizontalOffset = *horizontal;
        settings.lessBanding = quality_.lessBanding ? 1 : 0;
        settings.separation = separated ? 1 : 0;
        // The pages are passed as they are, not copied; a count beyond the
        // encoder's 32 bits is split over entries of the same page.
        std::vector<std::span<const std::uint8_t>> pages;
        std::vector<std::int32_t> counts;
        for (const Entry& entry : group)
            for (std::int64_t left = entry.count; left > 0; left -= INT32_MAX) {
                pages.emplace_back(entry.page->bgra);
                counts.push_back(static_cast<std::int32_t>(std::min<std::int64_t>(left, INT32_MAX)));
            }
        Bytes output;
        std::int32_t status = 0;
        {
            std::lock_guard hold(encoderLock());
            status = escp2EncodeJob(settings, pages, counts, output);
        }
        if (status != escp2Success || output.empty()) return std::unexpected(renderFailed(status));
        if (job.empty()) job = std::move(output);
        else job.insert(job.end(), output.begin(), output.end());
    }
    return job;
}

GeneratorResult EpsonRasterGenerator::generateColour(const std::vector<ColourImage>& pages,
                                                     const PrinterOptions& options) const {
    std::vector<PageRun> runs;
    try {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // Copies arrive as repeated pages: each is decoded and kept once.
            if (i > 0 && pages[i] == pages[i - 1]) {
                ++runs.back().count;
                continue;
            }
            const auto index = static_cast<std::int64_t>(i);
            std::optional<graphics::Image> image = graphics::decodePNG(pages[i].png);
            if (!image || image->empty()) return std::unexpected(GeneratorError::unreadableImage(index));
            if (const std::int32_t status = statusFor(image->width, image->height, options))
                return std::unexpected(renderFailed(status));
            std::optional<Page> page = preparePage(std::move(*image));
            image.reset();
            if (!page) return std::unexpected(GeneratorError::unreadableImage(index));
            runs.push_back({fitToHead(addBleed(std::move(*page), options), options), 1});
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(renderFailed(escp2NoMemory));
    }
    if (runs.empty()) return Bytes{};
    return encodePages(runs, options, separation_.has_value());
}

GeneratorResult EpsonRasterGenerator::generateRuns(const std::vector<PrintRun>& printRuns,
                                                   const PrinterOptions& options) const {
    std::vector<PageRun> runs;
    try {
        for (const PrintRun& run : printRuns) {
            if (run.count < 1) continue;
            if (const std::int32_t status = statusFor(run.image.width, run.image.height, options))
                return std::unexpected(renderFailed(status));
            Page page = monoPage(run.image, headWidth(options));
            runs.push_back({fitToHead(addBleed(std::move(page), options), options), run.count});
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(renderFailed(escp2NoMemory));
    }
    if (runs.empty()) return Bytes{};
    return encodePages(runs, options, false);
}

GeneratorResult EpsonRasterGenerator::generate(const std::vector<PrintImage>& pages,
                                               const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

} // namespace brevanto::printing
