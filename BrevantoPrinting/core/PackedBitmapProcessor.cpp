#include "BrevantoPrinting/core/PackedBitmapProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        : stride_(static_cast<std::size_t>(W) + 2 * margin) {
        for (const auto& r : regions) {
            Box b;
            if (regionBounds(r, W, H, b.x0, b.y0, b.x1, b.y1)) boxes_.push_back(b);
        }
    }
    std::size_t stride() const { return stride_; }
    bool empty() const { return boxes_.empty(); }
    // Whether any barcode covers part of row y. Most rows of a page are
    // outside every barcode and need no mask at all.
    bool touches(int y) const {
        for (const Box& b : boxes_)
            if (b.y0 <= y && y <= b.y1) return true;
        return false;
    }
    // Calls f(x0, x1) for each barcode's columns x0 … x1 on row y.
    template <class F>
    void forEachSpan(int y, F f) const {
        for (const Box& b : boxes_)
            if (b.y0 <= y && y <= b.y1) f(b.x0, b.x1);
    }
    // Row y into `row` (stride() cells).
    void fill(int y, std::uint8_t* row) const {
        std::fill_n(row, stride_, std::uint8_t{0});
        forEachSpan(y, [&](int x0, int x1) { std::fill_n(row + margin + static_cast<std::size_t>(x0), x1 - x0 + 1, 1); });
    }

private:
    struct Box {
        int x0, y0, x1, y1;
    };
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

// Bit i of a byte moved to bit 7 − i: the vector compares give the first
// pixel in the lowest bit, the page wants it in the highest.
constexpr std::array<std::uint8_t, 256> reversedBits = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (v & (1u << bit)) r |= 0x80u >> bit;
        t[v] = static_cast<std::uint8_t>(r);
    }
    return t;
}();

// Dots whose grey is below their cell's threshold, packed most significant
// bit first; the bits after the last dot of the row stay clear.
void packBelow(const std::uint8_t* g, const std::uint8_t* t, int W, std::uint8_t* out) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= W; x += 16) {
        const __m128i gv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x));
        // Unsigned g ≥ t is max(g, t) == g.
        const unsigned notBelow = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(gv, tv), gv)));
        const unsigned below = ~notBelow;
        out[x / 8] = reversedBits[below & 0xFFu];
        out[x / 8 + 1] = reversedBits[(below >> 8) & 0xFFu];
    }
#endif
    for (; x < W; x += 8) {
        const int n = std::min(8, W - x);
        unsigned acc = 0;
        for (int i = 0; i < n; ++i) acc = (acc << 1) | (g[x + i] < t[x + i] ? 1u : 0u);
        out[x / 8] = static_cast<std::uint8_t>(acc << (8 - n));
    }
}

// Threshold and ordered dithering: each dot depends on its own grey value
// only, against the threshold of its cell in an 8 × 8 tile (row = y mod 8);
// barcode dots against the barcode threshold.
void pointwise(Pass& p, const std::array<std::array<std::uint8_t, 8>, 8>& tile) {
    const int W = p.grey.width, H = p.grey.height;
    const std::size_t w = static_cast<std::size_t>(W);
    const std::size_t bpr = static_cast<std::size_t>(p.out.bytesPerRow());
    // The tile's rows repeated across the page width, and one row to mark
    // barcodes into.
    std::vector<std::uint8_t> thresholds(8 * w), marked(w);
    for (std::size_t ty = 0; ty < 8; ++ty)
        for (std::size_t x = 0; x < w; ++x) thresholds[ty * w + x] = tile[ty][x & 7];
    const std::uint8_t B = static_cast<std::uint8_t>(p.barcodeThreshold);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* t = thresholds.data() + static_cast<std::size_t>(y & 7) * w;
        if (p.mask.touches(y)) {
            std::copy_n(t, w, marked.data());
            p.mask.forEachSpan(y, [&](int x0, int x1) { std::fill_n(marked.data() + x0, x1 - x0 + 1, B); });
            t = marked.data();
        }
        packBelow(p.grey.row(y), t, W, p.out.bitmap.data() + static_cast<std::size_t>(y) * bpr);
    }
}

// Grey values into a row of error, as floats.
void enterGrey(const std::uint8_t* g, int W, float* e) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= W; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        _mm_storeu_ps(e + x, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
        _mm_storeu_ps(e + x + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
        _mm_storeu_ps(e + x + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
        _mm_storeu_ps(e + x + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
    }
#endif
    for (; x < W; ++x) e[x] = g[x];
}

// True when the 8 error values at e are each exactly paper (255) or exactly
// black (0): such dots carry no error, so none of the 8 changes anything
// and their byte is `bits`.
bool settled(const float* e, std::uint8_t& bits) {
#if defined(__SSE2__)
    const __m128 a = _mm_loadu_ps(e), b = _mm_loadu_ps(e + 4);
    const __m128 white = _mm_set1_ps(255.0f), black = _mm_setzero_ps();
    const int w = _mm_movemask_ps(_mm_cmpeq_ps(a, white)) | (_mm_movemask_ps(_mm_cmpeq_ps(b, white)) << 4);
    const int k = _mm_movemask_ps(_mm_cmpeq_ps(a, black)) | (_mm_movemask_ps(_mm_cmpeq_ps(b, black)) << 4);
    if ((w | k) != 0xFF) return false;
    bits = reversedBits[static_cast<std::size_t>(k)];
    return true;
#else
    unsigned acc = 0;
    for (int i = 0; i < 8; ++i) {
        if (e[i] != 255.0f && e[i] != 0.0f) return false;
        acc = (acc << 1) | (e[i] == 0.0f ? 1u : 0u);
    }
    bits = static_cast<std::uint8_t>(acc);
    return true;
#endif
}

bool clear8(const std::uint8_t* m) {
    std::uint64_t v;
    std::memcpy(&v, m, 8);
    return v == 0;
}

// One row's state in a pass of error diffusion: e[dy] and m[dy] are the
// error and mask of rows y + dy.
struct DiffusionRow {
    float* e[margin + 1];
    const std::uint8_t* m[margin + 1];
    const std::uint8_t* g;
    std::uint8_t* out;
    bool masked; // a barcode on one of those rows
};

// A dot's decision and the error it passes on: v − 0 when it prints, v − 255
// when it stays paper, chosen without a branch (the decisions of a grey
// area follow no pattern a branch predictor could learn).
inline float decide(float v, bool& black) {
#if defined(__SSE2__)
    const __m128 x = _mm_set_ss(v);
    const __m128 isBlack = _mm_cmplt_ss(x, _mm_set_ss(128.0f));
    black = (_mm_movemask_ps(isBlack) & 1) != 0;
    return _mm_cvtss_f32(_mm_sub_ss(x, _mm_andnot_ps(isBlack, _mm_set_ss(255.0f))));
#else
    black = v < 128.0f;
    return black ? v : v - 255.0f;
#endif
}

// One dot of one row: its decision, its error shared out to its
// neighbours. Without barcodes on the rows involved (Masked false) no mask
// is read. Paper and solid black carry no error, and their zero shares
// leave every value as it is.
template <const auto& Entries, int Divisor, bool Masked>
inline bool diffuseDot(const DiffusionRow& r, int B, int x) {
    if (Masked && r.m[0][x]) return r.g[x] < B;
    bool black;
    const float error = decide(r.e[0][x], black);
    for (const auto& k : Entries) {
        const std::ptrdiff_t nx = static_cast<std::ptrdiff_t>(x) + k.dx;
        if (!Masked || !r.m[k.dy][nx])
            r.e[k.dy][nx] += static_cast<float>(k.weight) / static_cast<float>(Divisor) * error;
    }
    return black;
}

template <const auto& Entries, int Divisor>
inline bool diffuseDot(const DiffusionRow& r, int B, int x) {
    return r.masked ? diffuseDot<Entries, Divisor, true>(r, B, x) : diffuseDot<Entries, Divisor, false>(r, B, x);
}

// A byte of dots all paper or solid black, with no error flowing in, needs
// no work: true when the 8 dots from x0 are such a byte, written at once.
inline bool settledByte(const DiffusionRow& r, int x0) {
    return (!r.masked || clear8(r.m[0] + x0)) && settled(r.e[0] + x0, r.out[x0 / 8]);
}

template <const auto& Entries>
constexpr bool reachesAtMostMargin() {
    for (const auto& k : Entries)
        if (k.dx < -static_cast<int>(margin) || k.dx > static_cast<int>(margin) || k.dy < 0 ||
            k.dy > static_cast<int>(margin) || (k.dy == 0 && k.dx <= 0))
            return false;
    return true;
}

#if defined(__SSE2__)
// Error diffusion of 4 × N rows at once in vectors, one lane a row: lane l
// is `wavefrontLag` dots behind lane l − 1, so at step t it is at dot
// t − l × lag, and the lanes of one step sit side by side in memory. A
// share for the row below (or the one below that) lands one (two) lanes
// over, `lag` (2 × lag) steps on: far enough behind that every error value
// still takes its shares in the order of one pass row after row, and its
// value is complete when its lane comes to it. Each lane computes exactly
// the float operations of the dot by dot loop. Two more lanes after the
// last take the shares for the two rows below the group. Lanes before their
// first dot or past their last pass no error (their error is masked to 0).
constexpr int wavefrontLag = 8; // a byte, so every lane finishes its bytes at the same steps

template <const auto& Entries, int Divisor, int N>
class Wavefront {
public:
    static constexpr int lanes = 4 * N;

    // above[0…1]: the error rows (x = 0 at the pointer, margins on both
    // sides) of the group's first two rows, which took shares from the rows
    // before. grey[l]: the grey row of the group's row l, for 2 ≤ l <
    // lanes + 2, or nullptr below the page. The shares for the two rows
    // after the group go into below[0…1]; out[l] is the packed page row l.
    void run(float* const* above, const std::uint8_t* const* grey, float* const* below, std::uint8_t* const* out,
             int W) {
        W_ = W;
        bytes_ = (W + 7) / 8;
        const int steps = 8 * bytes_ + (lanes - 1) * L;
        // Steps −reach … end are held, entered 16 at a time; shares reach
        // up to 2 × lag + reach steps past the last step.
        const int end = -reach + (steps + 3 * L + 4 * reach + 15) / 16 * 16;
        buffer_.resize(static_cast<std::size_t>(end + reach) * V * 4);
        enter(grey, end);
        for (int l = 0; l < 2; ++l)
            for (int x = -reach; x < W + reach; ++x) at(x + l * L, l / 4)[l % 4] = above[l][x];

        for (int j = 0; j < N; ++j) {
            dot_[j] = _mm_setr_epi32(-4 * j * L, -(4 * j + 1) * L, -(4 * j + 2) * L, -(4 * j + 3) * L);
            bits_[j] = _mm_setzero_si128();
            for (int k = 0; k <= R; ++k) carry_[j][k] = _mm_loadu_ps(at(k, j));
        }
        // Every lane is on the page from step (lanes − 1) × lag until W.
        const int inside0 = (lanes - 1) * L, inside1 = std::max(inside0, W);
        int t = 0;
        for (; t < std::min(inside0, steps); ++t) step<true>(t, out);
        for (; t < inside1; ++t) step<false>(t, out);
        for (; t < steps; ++t) step<true>(t, out);

        for (int l = lanes; l < lanes + 2; ++l)
            for (int x = -reach; x < W + reach; ++x) below[l - lanes][x] = at(x + l * L, l / 4)[l % 4];
    }

private:
    static constexpr int L = wavefrontLag;
    static constexpr int V = N + 1; // vectors per step; the last only takes shares
    static constexpr int reach = static_cast<int>(margin);
    // A lane's shares for the next lane land at least lag − reach steps
    // ahead, past the dots it holds in registers (up to reach + 1 ahead),
    // and after the shares two lanes up gave the same dots.
    static_assert(L > 2 * reach + 1);
    static constexpr int R = [] {
        int r = 0;
        for (const auto& k : Entries)
            if (k.dy == 0) r = std::max(r, k.dx);
        return r;
    }();

    // Lane l's grey values as floats, shifted to the steps lane l is at
    // each dot, 0 before and after the row (and in the first two lanes,
    // which take the rows above instead): each group of four lanes is
    // transposed from 16 grey values of each of its rows into 16 steps.
    void enter(const std::uint8_t* const* grey, int end) {
        constexpr int pad = 2 * (lanes + 2) * L + 64;
        const std::size_t length = static_cast<std::size_t>(W_) + 2 * pad;
        if (padded_.size() != (4 * V) * length) padded_.assign((4 * V) * length, 0);
        const std::uint8_t* rows[4 * V];
        for (int l = 0; l < 4 * V; ++l) {
            std::uint8_t* row = padded_.data() + static_cast<std::size_t>(l) * length;
            if (l >= 2 && l < lanes + 2 && grey[l])
                std::copy_n(grey[l], W_, row + pad);
            else
                std::fill_n(row + pad, W_, std::uint8_t{0});
            rows[l] = row + pad - l * L;
        }
        const __m128i zero = _mm_setzero_si128();
        for (int j = 0; j < V; ++j)
            for (int t = -reach; t < end; t += 16) {
                __m128i r[4];
                for (int k = 0; k < 4; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[4 * j + k] + t));
                const __m128i a = _mm_unpacklo_epi8(r[0], r[1]), b = _mm_unpacklo_epi8(r[2], r[3]);
                const __m128i c = _mm_unpackhi_epi8(r[0], r[1]), d = _mm_unpackhi_epi8(r[2], r[3]);
                const __m128i q[4] = {_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(c, d),
                                      _mm_unpackhi_epi16(c, d)};
                for (int i = 0; i < 4; ++i) {
                    const __m128i lo = _mm_unpacklo_epi8(q[i], zero), hi = _mm_unpackhi_epi8(q[i], zero);
                    _mm_storeu_ps(at(t + 4 * i, j), _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
                    _mm_storeu_ps(at(t + 4 * i + 1, j), _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
                    _mm_storeu_ps(at(t + 4 * i + 2, j), _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
                    _mm_storeu_ps(at(t + 4 * i + 3, j), _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
                }
            }
    }

    float* at(int t, int v) {
        return buffer_.data() + (static_cast<std::size_t>(t + reach) * V + static_cast<std::size_t>(v)) * 4;
    }

    template <bool Edge>
    void step(int t, std::uint8_t* const* out) {
        const __m128 white = _mm_set1_ps(255.0f), half = _mm_set1_ps(128.0f);
        __m128 error[V];
        for (int j = 0; j < N; ++j) {
            const __m128 v = carry_[j][0];
            const __m128 isBlack = _mm_cmplt_ps(v, half);
            error[j] = _mm_sub_ps(v, _mm_andnot_ps(isBlack, white));
            if constexpr (Edge) {
                const __m128i onPage = _mm_and_si128(_mm_cmpgt_epi32(dot_[j], _mm_set1_epi32(-1)),
                                                     _mm_cmplt_epi32(dot_[j], _mm_set1_epi32(W_)));
                error[j] = _mm_and_ps(error[j], _mm_castsi128_ps(onPage));
            }
            dot_[j] = _mm_add_epi32(dot_[j], _mm_set1_epi32(1));
            bits_[j] = _mm_or_si128(_mm_slli_epi32(bits_[j], 1), _mm_srli_epi32(_mm_castps_si128(isBlack), 31));
            for (int k = 0; k < R; ++k) carry_[j][k] = carry_[j][k + 1];
            carry_[j][R] = _mm_loadu_ps(at(t + 1 + R, j));
            for (const auto& e : Entries)
                if (e.dy == 0) {
                    const __m128 w = _mm_set1_ps(static_cast<float>(e.weight) / static_cast<float>(Divisor));
                    carry_[j][e.dx - 1] = _mm_add_ps(carry_[j][e.dx - 1], _mm_mul_ps(w, error[j]));
                }
        }
        error[N] = _mm_setzero_ps();
        for (int j = 0; j < V; ++j) {
            const __m128i here = _mm_castps_si128(error[j]);
            const __m128i before = j > 0 ? _mm_castps_si128(error[j - 1]) : _mm_setzero_si128();
            // The errors one and two lanes up: the rows above these lanes.
            const __m128 up1 = _mm_castsi128_ps(_mm_or_si128(_mm_slli_si128(here, 4), _mm_srli_si128(before, 12)));
            const __m128 up2 = _mm_castsi128_ps(_mm_or_si128(_mm_slli_si128(here, 8), _mm_srli_si128(before, 8)));
            for (const auto& e : Entries) {
                if (e.dy == 0) continue;
                const __m128 w = _mm_set1_ps(static_cast<float>(e.weight) / static_cast<float>(Divisor));
                float* cell = at(t + e.dx + e.dy * L, j);
                _mm_storeu_ps(cell, _mm_add_ps(_mm_loadu_ps(cell), _mm_mul_ps(w, e.dy == 1 ? up1 : up2)));
            }
        }
        if (t % 8 == 7) {
            alignas(16) std::uint32_t acc[lanes];
            for (int j = 0; j < N; ++j) _mm_store_si128(reinterpret_cast<__m128i*>(acc + 4 * j), bits_[j]);
            const auto lastMask = static_cast<std::uint8_t>(0xFFu << (8 * bytes_ - W_));
            for (int l = 0; l < lanes; ++l) {
                const int b = (t - l * L) / 8;
                if (t < l * L || b >= bytes_) continue;
                const auto byte = static_cast<std::uint8_t>(acc[l]);
                out[l][b] = b == bytes_ - 1 ? static_cast<std::uint8_t>(byte & lastMask) : byte;
            }
        }
    }

    std::vector<float> buffer_;
    std::vector<std::uint8_t> padded_; // the grey rows with room around them
    int W_ = 0, bytes_ = 0;
    __m128i dot_[N];  // the dot each lane is at
    __m128i bits_[N]; // each lane's decisions, the latest in the lowest bit
    __m128 carry_[N][R + 1]; // the values of dots t … t + R, with the shares of their own row so far
};

// True when every grey value of the row is paper or black.
bool onlyPaperAndBlack(const std::uint8_t* g, int W) {
    int x = 0;
    for (; x + 16 <= W; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i either = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8(-1)));
        if (_mm_movemask_epi8(either) != 0xFFFF) return false;
    }
    for (; x < W; ++x)
        if (g[x] != 0 && g[x] != 255) return false;
    return true;
}

// True when every error value of the n rows is exactly paper or black.
bool allSettled(float* const* rows, int n, int W) {
    std::uint8_t bits;
    for (int i = 0; i < n; ++i) {
        int x = 0;
        for (; x + 8 <= W; x += 8)
            if (!settled(rows[i] + x, bits)) return false;
        for (; x < W; ++x)
            if (rows[i][x] != 0.0f && rows[i][x] != 255.0f) return false;
    }
    return true;
}
#endif

// Error diffusion with a kernel known at compile time, so the neighbour loop
// unrolls to constant offsets and weights. Rows run left to right, every row
// the same way. Barcode pixels are thresholded on their own and neither take
// nor give error.
//
// Each dot's error feeds the next, so one row is one long chain of
// dependent float operations. Rows are worked eight at a time instead, each
// far enough behind the row above that every share a row gives the rows
// below has been added before those rows come to it: each error value takes
// the same shares in the same order as in one pass row after row, and the
// rows' chains are independent, so they run side by side. Eight rows
// without barcodes go through vectors (Wavefront); rows with barcodes, the
// last rows of a page and rows all of paper and black go dot by dot, each
// two bytes (16 dots) behind the row above, and skip the bytes of exact
// paper or black with no error flowing in.
//
// The kernels reach two rows down, so only the rows being worked and the
// two below them are held: a row enters with its grey values before the
// first error can flow into it.
template <const auto& Entries, int Divisor>
void diffuse(Pass& p) {
    static_assert(reachesAtMostMargin<Entries>());
    constexpr int together = 8;
    constexpr int lag = 2; // bytes each row stays behind the row above
    constexpr std::size_t rows = together + margin;
    const int W = p.grey.width, H = p.grey.height;
    const std::size_t stride = p.mask.stride();
    std::vector<float> err(stride * rows, 0.0f);
    std::vector<std::uint8_t> mask(stride * rows, 0);
    std::array<bool, rows> masked{};
    auto slotOf = [](int y) { return static_cast<std::size_t>(y) % rows; };
    auto enter = [&](int y) {
        const std::size_t slot = slotOf(y);
        float* e = err.data() + slot * stride;
        // The margins took error from the rows above; the grey values
        // overwrite the rest.
        std::fill_n(e, margin, 0.0f);
        std::fill_n(e + stride - margin, margin, 0.0f);
        if (y < H)
            enterGrey(p.grey.row(y), W, e + margin);
        else
            std::fill_n(e + margin, W, 0.0f);
        const bool touched = y < H && p.mask.touches(y);
        if (touched)
            p.mask.fill(y, mask.data() + slot * stride);
        else if (masked[slot])
            std::fill_n(mask.data() + slot * stride, stride, std::uint8_t{0});
        masked[slot] = touched;
    };
    for (int y = 0; y < static_cast<int>(margin); ++y) enter(y);
    const std::size_t bpr = static_cast<std::size_t>(p.out.bytesPerRow());
    const int bytes = (W + 7) / 8;
#if defined(__SSE2__)
    Wavefront<Entries, Divisor, together / 4> wavefront;
#endif
    for (int y0 = 0; y0 < H; y0 += together) {
        const int n = std::min(together, H - y0);
        std::uint8_t* groupOut[together];
        for (int i = 0; i < n; ++i) groupOut[i] = p.out.bitmap.data() + static_cast<std::size_t>(y0 + i) * bpr;
#if defined(__SSE2__)
        float* groupRows[together + margin];
        for (int i = 0; i < n + static_cast<int>(margin); ++i) groupRows[i] = err.data() + slotOf(y0 + i) * stride + margin;
        // A whole group of rows without barcodes, its two rows after too,
        // goes through the vectors, unless it is all paper and black, which
        // the bytes skip faster.
        bool vectors = n == together && !masked[slotOf(y0)] && !masked[slotOf(y0 + 1)];
        for (int y = y0 + static_cast<int>(margin); vectors && y < y0 + n + static_cast<int>(margin); ++y)
            vectors = !p.mask.touches(y);
        if (vectors) {
            bool settledGroup = allSettled(groupRows, static_cast<int>(margin), W);
            for (int y = y0 + static_cast<int>(margin); settledGroup && y < y0 + n; ++y)
                settledGroup = onlyPaperAndBlack(p.grey.row(y), W);
            vectors = !settledGroup;
        }
        if (vectors) {
            const std::uint8_t* grey[together + margin] = {};
            for (int i = static_cast<int>(margin); i < n + static_cast<int>(margin); ++i) {
                const int y = y0 + i;
                if (y < H) grey[i] = p.grey.row(y);
                const std::size_t slot = slotOf(y);
                if (masked[slot]) std::fill_n(mask.data() + slot * stride, stride, std::uint8_t{0});
                masked[slot] = false;
            }
            wavefront.run(groupRows, grey, groupRows + n, groupOut, W);
            continue;
        }
#endif
        for (int y = y0 + static_cast<int>(margin); y < y0 + n + static_cast<int>(margin); ++y) enter(y);
        DiffusionRow row[together];
        for (int i = 0; i < n; ++i) {
            DiffusionRow& r = row[i];
            r.masked = false;
            for (std::size_t dy = 0; dy <= margin; ++dy) {
                const std::size_t slot = slotOf(y0 + i + static_cast<int>(dy));
                r.e[dy] = err.data() + slot * stride + margin;
                r.m[dy] = mask.data() + slot * stride + margin;
                r.masked = r.masked || masked[slot];
            }
            r.g = p.grey.row(y0 + i);
            r.out = groupOut[i];
        }
        for (int step = 0; step < bytes + lag * (n - 1); ++step) {
            // The rows whose byte at this step needs dot by dot work; their
            // dots go in turn, one of each row, so their chains overlap.
            int busy[together];
            int busyCount = 0;
            for (int i = 0; i < n; ++i) {
                const int b = step - lag * i;
                if (b < 0 || b >= bytes) continue;
                const int x0 = 8 * b;
                if (x0 + 8 > W) {
                    // The row's last, partial byte.
                    unsigned acc = 0;
                    for (int x = x0; x < W; ++x)
                        acc = (acc << 1) | (diffuseDot<Entries, Divisor>(row[i], p.barcodeThreshold, x) ? 1u : 0u);
                    row[i].out[x0 / 8] = static_cast<std::uint8_t>(acc << (8 - (W - x0))); // bits after the last dot stay clear
                } else if (!settledByte(row[i], x0)) {
                    busy[busyCount++] = i;
                }
            }
            unsigned acc[together] = {};
            for (int d = 0; d < 8; ++d)
                for (int j = 0; j < busyCount; ++j) {
                    const int i = busy[j];
                    const int x = 8 * (step - lag * i) + d;
                    acc[j] = (acc[j] << 1) | (diffuseDot<Entries, Divisor>(row[i], p.barcodeThreshold, x) ? 1u : 0u);
                }
            for (int j = 0; j < busyCount; ++j)
                row[busy[j]].out[step - lag * busy[j]] = static_cast<std::uint8_t>(acc[j]);
        }
    }
}

// The ordered-dither threshold of each matrix cell: its level, in 32-bit
// floating point, is (m + 0.5) / 64 × 255, and a grey value prints when it
// is below that level; for whole grey values that is the same as being
// below the first whole value not below the level.
std::array<std::array<std::uint8_t, 8>, 8> bayerThresholds() {
    std::array<std::array<std::uint8_t, 8>, 8> tile{};
    const auto& m = PackedBitmapProcessor::bayerMatrix();
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x) {
            const float level = (static_cast<float>(m[y][x]) + 0.5f) * (1.0f / 64.0f) * 255.0f;
            int t = 0;
            while (t < 255 && static_cast<float>(t) < level) ++t;
            tile[y][x] = static_cast<std::uint8_t>(t);
        }
    return tile;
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
                if (!mask.touches(y)) continue;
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
        static const auto tile = bayerThresholds();
        pointwise(pass, tile);
    } else {
        std::array<std::array<std::uint8_t, 8>, 8> tile;
        for (auto& r : tile) r.fill(static_cast<std::uint8_t>(T));
        pointwise(pass, tile);
    }
    return out;
}

} // namespace brevanto::printing
