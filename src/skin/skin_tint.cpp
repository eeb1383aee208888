/*
 * Finds the runs of pixels that a mask picture marks dark inside a rectangle, blends a colour into
 * rows of pixels, and caches the runs for each mask. DarkSpans scans one rectangle.
 * TintSpanCache::spans calls DarkSpans only the first time a rectangle and threshold are asked
 * for, and it forgets everything when the mask picture changes. BlendPixels has a four-pixel SSE2
 * path and a plain loop that yield the same values.
 */
#include "skin/skin_tint.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace z472 {

// The rectangle is clipped to the image, so one that lies wholly outside gives an empty result.
// Alpha is ignored. Each maximal run of dark pixels becomes one span: a row dark at x 3, 4, 5 and
// 7 gives {y, 3, 6} and {y, 7, 8}.
std::vector<TintSpan> DarkSpans(const QImage& mask, const SkinRect& rect, int threshold) {
    std::vector<TintSpan> spans;
    if (mask.isNull() || mask.format() != QImage::Format_RGB32) return spans;
    const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    const int right = std::min(rect.right, mask.width());
    const int bottom = std::min(rect.bottom, mask.height());
    auto dark = [threshold](QRgb p) {
        return qRed(p) <= threshold && qGreen(p) <= threshold && qBlue(p) <= threshold;
    };
    for (int y = top; y < bottom; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = left; x < right;) {
            if (!dark(row[x])) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < right && dark(row[x])) ++x;
            spans.push_back({y, start, x});
        }
    }
    return spans;
}

void BlendPixels(QRgb* to, const QRgb* from, int count, QRgb rgb, int alpha) {
    // Colour x alpha is computed once, outside the loops. Example: red 255 at alpha 128 over an
    // old red of 255 gives (32640 + 127 x 255) / 256 = 254; even alpha 255 gives 65025 / 256 =
    // 254, never 255.
    const int red = qRed(rgb) * alpha, green = qGreen(rgb) * alpha, blue = qBlue(rgb) * alpha;
    const int keep = 255 - alpha;
    int x = 0;
#if defined(__SSE2__)
    // Per 16-bit lane: alpha x colour + keep x old <= 255 x 255, so nothing overflows, and
    // the shift by 8 truncates as the division does.
    const __m128i zero = _mm_setzero_si128();
    // The lanes follow each pixel's byte order in memory (blue, green, red, alpha), two pixels per
    // register. The alpha lane adds 0 and is replaced by `opaque` after packing.
    const __m128i add = _mm_setr_epi16(static_cast<short>(blue), static_cast<short>(green),
                                       static_cast<short>(red), 0, static_cast<short>(blue),
                                       static_cast<short>(green), static_cast<short>(red), 0);
    const __m128i factor = _mm_set1_epi16(static_cast<short>(keep));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // Four pixels per step. The remainder, when count is not a multiple of 4 or when there is no
    // SSE2, goes through the plain loop. Each block is loaded before it is stored, so `to` may
    // equal `from`.
    for (; x + 4 <= count; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        const __m128i low = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), factor), add), 8);
        const __m128i high = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), factor), add), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                         _mm_or_si128(_mm_packus_epi16(low, high), opaque));
    }
#endif
    for (; x < count; ++x) {
        const QRgb old = from[x];
        to[x] = qRgb((red + keep * qRed(old)) / 256, (green + keep * qGreen(old)) / 256,
                     (blue + keep * qBlue(old)) / 256);
    }
}

// The returned reference stays valid until a different mask clears the map, because inserting
// other keys does not move the elements of an unordered_map.
const std::vector<TintSpan>& TintSpanCache::spans(const QImage& mask, const SkinRect& r,
                                                  int threshold) {
    if (mask.cacheKey() != maskKey_) {
        spans_.clear();
        maskKey_ = mask.cacheKey();
    }
    auto [at, added] = spans_.try_emplace(Key{r.left, r.top, r.right, r.bottom, threshold});
    if (added) at->second = DarkSpans(mask, r, threshold);
    return at->second;
}

}  // namespace z472
