#pragma once
// The ESC/P2 raster encoder: one group of prepared pages (four bytes a
// pixel, all of one size) becomes one complete job for an Epson colour label
// printer that takes ESC/P2 raster data: the EJL and remote-mode preamble
// with media and cutter, the raster set-up, then per copy of every page a page
// set-up, the ink planes in bands of 180 rows (each plane run-length coded as
// two-bit dots) and a form feed, and finally the job end.
//
// Light values (blue, green, red) are turned into yellow, magenta, cyan and
// black and every ink is reduced to on or off by error diffusion; pages that a
// CMYK profile has already separated carry ink amounts and skip the
// conversion. The working storage lives for one call only, but a call keeps
// the converted page (a byte a dot) besides the caller's pages:
// EpsonRasterGenerator takes one process-wide lock around every call so that
// concurrent jobs never hold several such buffers at once.
#include <cstdint>
#include <span>
#include <vector>

namespace brevanto::printing {

// All signed 32-bit, in this order.
struct EncoderSettings {
    std::int32_t width = 0;                  // dots; every page of the call has this size
    std::int32_t height = 0;                 // rows
    std::int32_t horizontalResolution = 360; // 360 or 720 dots per inch
    std::int32_t verticalResolution = 360;   // converts the vertical offset; rows print at 1/360 inch
    std::int32_t mediaMode = 0;              // 1 continuous, 3 black mark, 0 gap (3 and 0 act alike)
    std::int32_t cutMode = 0;                // 0 none, 1 after every label, 999 at the end of the job
    std::int32_t verticalOffset = 0;         // hundredths of a millimetre, may be negative
    std::int32_t horizontalOffset = 0;       // hundredths of a millimetre, may be negative
    std::int32_t lessBanding = 0;            // 1: the less-banding print method at 720 dpi
    std::int32_t separation = 0;             // 0: B, G, R, A (255 = no ink); 1: Y, M, C, K (0 = no ink)
};

// Statuses of escp2EncodeJob.
enum ESCP2Status : std::int32_t {
    escp2Success = 0,
    escp2MissingArgument = 1, // no pages, copy counts that do not pair with them, a page shorter than its size
    escp2BadSize = 2,         // width or height ≤ 0, or wider than 4 × H + H / 4 (the print head)
    escp2BadResolution = 3,   // horizontal resolution other than 360 and 720, or more than 100,000 rows
    escp2NoMemory = 4,        // the output or the page work buffer cannot be had
    escp2OutputFailed = 5,    // the output could not be completed; nothing is returned
};

inline constexpr std::int32_t escp2MaxRows = 100'000;

// The widest page the encoder takes at a horizontal resolution: 4 × H + H / 4
// (1530 at 360 dpi, 3060 at 720 dpi).
constexpr std::int64_t escp2HeadWidth(std::int64_t horizontalResolution) {
    // Beyond ±2^40 dpi the limit is past any page either way; kept from overflowing.
    constexpr std::int64_t far = std::int64_t{1} << 40;
    const std::int64_t h = horizontalResolution < -far ? -far : horizontalResolution > far ? far : horizontalResolution;
    return 4 * h + h / 4;
}

// The status escp2EncodeJob gives for pages of this size at this horizontal
// resolution (2 or 3), or 0 when it takes them. Callers use it to refuse a
// page before building it.
std::int32_t escp2CheckSize(std::int64_t width, std::int64_t height, std::int64_t horizontalResolution);

// Encodes `pages` (each height × width × 4 bytes, top row first), page i
// `copies[i]` times (0 or less: not at all), into `output`, which is replaced.
// On any status but 0 `output` is left empty.
std::int32_t escp2EncodeJob(const EncoderSettings& settings, std::span<const std::span<const std::uint8_t>> pages,
                            std::span<const std::int32_t> copies, std::vector<std::uint8_t>& output);

// One plane's band bytes run-length coded as the 1B 69 raster blocks carry
// them (runs of at most 127 bytes), appended to `out`.
void escp2WriteRaster(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

} // namespace brevanto::printing
