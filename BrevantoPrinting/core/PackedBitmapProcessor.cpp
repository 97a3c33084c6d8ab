#include "BrevantoPrinting/core/PackedBitmapProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/graphics/Image.h"
#include "platform/text/Unicode.h"
#include "platform/vision/BarcodeDetector.h"

namespace brevanto::printing {

namespace {

constexpr PackedBitmapProcessor::KernelEntry floydSteinberg[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
// Atkinson spreads six eighths of the error and drops the rest on purpose:
// it keeps highlights and shadows clean.
constexpr PackedBitmapProcessor::KernelEntry atkinson[] = {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1},
                                                           {0, 1, 1}, {1, 1, 1}, {0, 2, 1}};
constexpr PackedBitmapProcessor::KernelEntry jarvisJudiceNinke[] = {
    {1, 0, 7},  {2, 0, 5},  {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5},
    {2, 1, 3},  {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5},  {1, 2, 3}, {2, 2, 1}};

const PackedBitmapProcessor::Kernel kernels[] = {
    {"FLOYDSTEINBERG", 16, floydSteinberg},
    {"ATKINSON", 8, atkinson},
    {"JARVISJUDICENINKE", 48, jarvisJudiceNinke},
};

std::array<std::array<std::uint8_t, 8>, 8> makeBayer() {
    // The recursive Bayer construction: M(2n) = [4M, 4M+2; 4M+3, 4M+1].
    std::array<std::array<std::uint8_t, 8>, 8> m{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int v = 0;
            for (int bit = 0; bit < 3; ++bit) {
                int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
                v |= (((xb ^ yb) << 1) | yb) << (2 * (2 - bit));
            }
            m[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v);
        }
    return m;
}

std::int64_t clampTo(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::min(std::max(v, lo), hi); }

// Pixel bounds of a region grown by 8 pixels on every side, clipped to the
// page; false when nothing is left.
bool regionBounds(const PackedBitmapProcessor::Region& r, int W, int H, int& x0, int& y0, int& x1, int& y1) {
    const double left = r.x - 8, right = r.x + r.width + 8;
    const double top = r.y - 8, bottom = r.y + r.height + 8;
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) return false;
    auto trunc = [](double v) {
        v = std::trunc(v);
        if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
        if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
        return static_cast<int>(v);
    };
    x0 = std::max(trunc(left), 0);
    x1 = std::min(trunc(right), W - 1);
    y0 = std::max(trunc(top), 0);
    y1 = std::min(trunc(bottom), H - 1);
    return x0 <= x1 && y0 <= y1;
}

constexpr std::size_t margin = 2;

// The barcode areas, one row at a time: a row of `stride` cells with a margin
// of two columns on each side (so the kernels need no bounds checks), set
// inside a barcode. Rows below the page are clear. Only the rows a pass is
// on are ever held, never a mask of the whole page.
class BarcodeMask {
public:
    BarcodeMask(const std::vector<PackedBitmapProcessor::Region>& regions, int W, int H)
        : height_(H), stride_(static_cast<std::size_t>(W) + 2 * margin) {
        for (const auto& r : regions) {
            Box b;
            if (regionBounds(r, W, H, b.x0, b.y0, b.x1, b.y1)) boxes_.push_back(b);
        }
    }
    std::size_t stride() const { return stride_; }
    bool empty() const { return boxes_.empty(); }
    // Row y into `row` (stride() cells).
    void fill(int y, std::uint8_t* row) const {
        std::fill_n(row, stride_, std::uint8_t{0});
        if (y >= height_) return;
        for (const Box& b : boxes_)
            if (b.y0 <= y && y <= b.y1) std::fill_n(row + margin + static_cast<std::size_t>(b.x0), b.x1 - b.x0 + 1, 1);
    }

private:
    struct Box {
        int x0, y0, x1, y1;
    };
    int height_;
    std::size_t stride_;
    std::vector<Box> boxes_;
};

// What every pass reads and writes.
struct Pass {
    const graphics::Image& grey;
    const BarcodeMask& mask;
    int barcodeThreshold;
    PrintImage& out;
};

// Packs one row's decisions into bits, most significant bit first.
struct RowPacker {
    std::uint8_t* dst;
    std::uint8_t acc = 0;
    int n = 0;
    void push(bool black) {
        acc = static_cast<std::uint8_t>((acc << 1) | (black ? 1u : 0u));
        if (++n == 8) {
            *dst++ = acc;
            acc = 0;
            n = 0;
        }
    }
    void finish() {
        if (n) *dst = static_cast<std::uint8_t>(acc << (8 - n)); // bits after the last dot stay clear
    }
};

// Threshold and ordered dithering: each dot depends on its own grey value only.
template <class Decide>
void pointwise(Pass& p, Decide decide) {
    const int W = p.grey.width, H = p.grey.height;
    const std::size_t bpr = static_cast<std::size_t>(p.out.bytesPerRow());
    std::vector<std::uint8_t> maskRow(p.mask.stride());
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* g = p.grey.row(y);
        p.mask.fill(y, maskRow.data());
        const std::uint8_t* m = maskRow.data() + margin;
        RowPacker row{p.out.bitmap.data() + y * bpr};
        for (int x = 0; x < W; ++x) row.push(m[x] ? g[x] < p.barcodeThreshold : decide(x, y, g[x]));
        row.finish();
    }
}

// Error diffusion with a kernel known at compile time, so the neighbour loop
// unrolls to constant offsets and weights. Rows run left to right, every row
// the same way. Barcode pixels are thresholded on their own and neither take
// nor give error. The kernels reach two rows down, so three rows of error
// (and of the mask) are all that is held: a row enters with its grey values
// just before the first error can flow into it, which adds the same values
// in the same order as one buffer for the whole page would.
template <const auto& Entries, int Divisor>
void diffuse(Pass& p) {
    constexpr std::size_t rows = margin + 1;
    const int W = p.grey.width, H = p.grey.height;
    const std::size_t stride = p.mask.stride();
    std::vector<float> err(stride * rows, 0.0f);
    std::vector<std::uint8_t> mask(stride * rows, 0);
    auto enter = [&](int y) {
        const std::size_t slot = static_cast<std::size_t>(y) % rows;
        float* e = err.data() + slot * stride;
        std::fill_n(e, stride, 0.0f);
        if (y < H) {
            const std::uint8_t* g = p.grey.row(y);
            for (int x = 0; x < W; ++x) e[margin + static_cast<std::size_t>(x)] = g[x];
        }
        p.mask.fill(y, mask.data() + slot * stride);
    };
    for (int y = 0; y < static_cast<int>(rows) - 1; ++y) enter(y);
    const std::size_t bpr = static_cast<std::size_t>(p.out.bytesPerRow());
    for (int y = 0; y < H; ++y) {
        enter(y + static_cast<int>(rows) - 1);
        float* e[rows];
        const std::uint8_t* m[rows];
        for (std::size_t dy = 0; dy < rows; ++dy) {
            const std::size_t slot = (static_cast<std::size_t>(y) + dy) % rows;
            e[dy] = err.data() + slot * stride + margin;
            m[dy] = mask.data() + slot * stride + margin;
        }
        const std::uint8_t* g = p.grey.row(y);
        RowPacker row{p.out.bitmap.data() + y * bpr};
        for (int x = 0; x < W; ++x) {
            if (m[0][x]) {
                row.push(g[x] < p.barcodeThreshold);
                continue;
            }
            const float v = e[0][x];
            const bool black = v < 128.0f;
            const float error = black ? v : v - 255.0f;
            // Paper and solid black carry no error; adding its zero shares
            // would change no later decision, so they are skipped.
            if (error != 0.0f) {
                for (const auto& k : Entries) {
                    const std::ptrdiff_t nx = static_cast<std::ptrdiff_t>(x) + k.dx;
                    if (!m[k.dy][nx]) e[k.dy][nx] += static_cast<float>(k.weight) / static_cast<float>(Divisor) * error;
                }
            }
            row.push(black);
        }
        row.finish();
    }
}

// The ordered-dither level of each matrix cell, in 32-bit floating point.
std::array<std::array<float, 8>, 8> bayerLevels() {
    std::array<std::array<float, 8>, 8> levels{};
    const auto& m = PackedBitmapProcessor::bayerMatrix();
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x) levels[y][x] = (static_cast<float>(m[y][x]) + 0.5f) * (1.0f / 64.0f) * 255.0f;
    return levels;
}

} // namespace

const PackedBitmapProcessor::Kernel* PackedBitmapProcessor::kernel(std::string_view upperCasedName) {
    for (const Kernel& k : kernels)
        if (k.name == upperCasedName) return &k;
    return nullptr;
}

const std::array<std::array<std::uint8_t, 8>, 8>& PackedBitmapProcessor::bayerMatrix() {
    static const auto matrix = makeBayer();
    return matrix;
}

int PackedBitmapProcessor::otsuThreshold(const std::array<std::uint64_t, 256>& histogram) {
    std::uint64_t n = 0;
    double sum = 0;
    for (int i = 0; i < 256; ++i) {
        n += histogram[static_cast<std::size_t>(i)];
        sum += static_cast<double>(i) * static_cast<double>(histogram[static_cast<std::size_t>(i)]);
    }
    std::uint64_t wB = 0;
    double sB = 0;
    double best = -1;
    int split = -1;
    for (int i = 0; i < 256; ++i) {
        const std::uint64_t c = histogram[static_cast<std::size_t>(i)];
        wB += c;
        if (wB == 0) continue;
        if (wB == n) break;
        sB += static_cast<double>(i) * static_cast<double>(c);
        const double wF = static_cast<double>(n - wB);
        const double mB = sB / static_cast<double>(wB);
        const double mF = (sum - sB) / wF;
        const double score = static_cast<double>(wB) * wF * (mB - mF) * (mB - mF);
        if (score > best) {
            best = score;
            split = i;
        }
    }
    return split < 0 ? 128 : split + 1;
}

std::expected<PrintImage, ImageProcessorError> PackedBitmapProcessor::process(const graphics::Image& image,
                                                                              const ProcessingOptions& options) const {
    std::optional<std::vector<vision::DetectedBarcode>> barcodes;
    return processReportingBarcodes(image, options, barcodes);
}

std::expected<PrintImage, ImageProcessorError> PackedBitmapProcessor::processReportingBarcodes(
    const graphics::Image& image, const ProcessingOptions& options,
    std::optional<std::vector<vision::DetectedBarcode>>& barcodes) const {
    barcodes.emplace();
    std::vector<Region> regions;
    if (!image.empty()) {
        *barcodes = vision::detectBarcodes(image);
        const double W = image.width, H = image.height;
        for (const vision::DetectedBarcode& b : *barcodes) {
            const vision::NormalisedRect& box = b.boundingBox;
            regions.push_back(Region{box.minX * W, (1.0 - box.maxY()) * H, box.width * W, box.height * H});
        }
    }
    return process(image, options, regions);
}

std::expected<PrintImage, ImageProcessorError> PackedBitmapProcessor::process(const graphics::Image& image,
                                                                              const ProcessingOptions& options,
                                                                              const std::vector<Region>& barcodes) const {
    if (image.empty() ||
        image.bytesPerRow < static_cast<std::size_t>(image.width) * graphics::bytesPerPixel(image.format) ||
        image.pixels.size() < image.bytesPerRow * static_cast<std::size_t>(image.height))
        return std::unexpected(ImageProcessorError::contextCreationFailed);

    const int W = image.width, H = image.height;
    // Transparent areas are paper: the grey conversion composites over white.
    // A grey page is read as it is, not copied.
    graphics::Image converted;
    if (image.format != graphics::PixelFormat::Grey8) converted = graphics::toGrey(image);
    const graphics::Image& grey = image.format == graphics::PixelFormat::Grey8 ? image : converted;
    const BarcodeMask mask(barcodes, W, H);

    const std::string method = text::uppercased(options.ditherType);
    const int T = static_cast<int>(clampTo(options.threshold, 1, 254));
    int B;
    if (options.barcodeAutoThreshold) {
        std::array<std::uint64_t, 256> histogram{};
        if (!mask.empty()) {
            std::vector<std::uint8_t> maskRow(mask.stride());
            for (int y = 0; y < H; ++y) {
                const std::uint8_t* g = grey.row(y);
                mask.fill(y, maskRow.data());
                const std::uint8_t* m = maskRow.data() + margin;
                for (int x = 0; x < W; ++x)
                    if (m[x]) ++histogram[g[x]];
            }
        }
        B = otsuThreshold(histogram);
    } else {
        B = static_cast<int>(clampTo(options.barcodeThreshold, 0, 255));
    }

    PrintImage out = PrintImage::blank(W, H);
    Pass pass{grey, mask, B, out};
    if (method == "FLOYDSTEINBERG") {
        diffuse<floydSteinberg, 16>(pass);
    } else if (method == "ATKINSON") {
        diffuse<atkinson, 8>(pass);
    } else if (method == "JARVISJUDICENINKE") {
        diffuse<jarvisJudiceNinke, 48>(pass);
    } else if (method == "BAYER") {
        static const auto levels = bayerLevels();
        pointwise(pass, [&](int x, int y, std::uint8_t g) {
            return static_cast<float>(g) < levels[static_cast<std::size_t>(y & 7)][static_cast<std::size_t>(x & 7)];
        });
    } else {
        pointwise(pass, [T](int, int, std::uint8_t g) { return g < T; });
    }
    return out;
}

} // namespace brevanto::printing
