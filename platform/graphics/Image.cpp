#include "platform/graphics/Image.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevanto::graphics {

namespace {

std::uint8_t greyOver(const std::uint8_t* s) {
    // Premultiplied: colour over white is c + (255 - a).
    unsigned inv = 255u - s[3];
    unsigned b = s[0] + inv, g = s[1] + inv, r = s[2] + inv;
    // Integer Rec. 601 weights scaled by 1000, rounded.
    return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

} // namespace

Image Image::make(int width, int height, PixelFormat format, std::uint8_t fill) {
    Image img;
    img.width = width < 0 ? 0 : width;
    img.height = height < 0 ? 0 : height;
    img.format = format;
    img.bytesPerRow = static_cast<std::size_t>(img.width) * bytesPerPixel(format);
    img.pixels.assign(img.bytesPerRow * static_cast<std::size_t>(img.height), fill);
    return img;
}

Image toGrey(const Image& image) {
    if (image.format == PixelFormat::Grey8) return image;
    Image out;
    toGreyInto(image.pixels.data(), image.bytesPerRow, image.width, image.height, out);
    return out;
}

void toGreyInto(const std::uint8_t* bgra, std::size_t stride, int width, int height, Image& out) {
    out.width = width < 0 ? 0 : width;
    out.height = height < 0 ? 0 : height;
    out.format = PixelFormat::Grey8;
    out.bytesPerRow = static_cast<std::size_t>(out.width);
    // Every byte is written below: growing needs no fill of its own, and a
    // buffer kept from an earlier page of the same size is used as it is.
    out.pixels.resize(out.bytesPerRow * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* s = bgra + static_cast<std::size_t>(y) * stride;
        std::uint8_t* d = out.row(y);
        int x = 0;
#if defined(__SSE2__)
        // Eight pixels at a time, in the same integers: the weighted sum is
        // exact in 32 bits, and a sum of at most 510 × 1000 + 500 divided by
        // 1000 in floats truncates to the integer quotient (a quotient that
        // is not whole is at least 0.001 from one, far more than the
        // float's error there). The result wraps to 8 bits as the cast does.
        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi8(-1);
        const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
        const __m128i alphaOne = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
        const __m128i weights = _mm_set_epi16(500, 299, 587, 114, 500, 299, 587, 114);
        const __m128i max255 = _mm_set1_epi16(255), low8 = _mm_set1_epi32(0xFF);
        const __m128 thousand = _mm_set1_ps(1000.0f);
        auto sums = [&](__m128i px) { // four pixels: their weighted sums + 500
            auto two = [&](__m128i p) {
                const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF);
                const __m128i over = _mm_add_epi16(p, _mm_sub_epi16(max255, alpha));
                return _mm_madd_epi16(_mm_or_si128(_mm_and_si128(over, colour), alphaOne), weights);
            };
            const __m128 a = _mm_castsi128_ps(two(_mm_unpacklo_epi8(px, zero)));
            const __m128 b = _mm_castsi128_ps(two(_mm_unpackhi_epi8(px, zero)));
            return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                 _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
        };
        auto grey = [&](__m128i sum) {
            return _mm_and_si128(_mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum), thousand)), low8);
        };
        for (; x + 8 <= out.width; x += 8, s += 32) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
            // Labels are mostly paper: opaque white is white (the formula
            // gives 255 for it) without the sums.
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(first, second), full)) == 0xFFFF) {
                std::memset(d + x, 255, 8);
                continue;
            }
            const __m128i words = _mm_packs_epi32(grey(sums(first)), grey(sums(second)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(words, zero));
        }
#endif
        // Labels are mostly paper: four opaque white pixels at a time are
        // white (the formula gives 255 for them), and only the rest is weighed.
        for (; x + 4 <= out.width; x += 4, s += 16) {
            std::uint64_t first, second;
            std::memcpy(&first, s, 8);
            std::memcpy(&second, s + 8, 8);
            if ((first & second) == ~std::uint64_t{0}) {
                std::memset(d + x, 255, 4);
                continue;
            }
            for (int i = 0; i < 4; ++i) d[x + i] = greyOver(s + 4 * i);
        }
        for (; x < out.width; ++x, s += 4) d[x] = greyOver(s);
    }
}

} // namespace brevanto::graphics
