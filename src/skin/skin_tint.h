// The arithmetic of a tint zone's tint, kept apart from the drawing so it can be fast: the
// keyboard picture tints about 150 zones twenty times a second while an effect runs.
//
// - Which pixels of a rectangle the ColorMask picture marks (all channels at most the
//   threshold) never changes while the skin lives, so it is found once per rectangle as
//   row spans and kept (TintSpanCache).
// - The blend itself, (alpha x colour + (255 - alpha) x old) / 256 per channel, is done four
//   pixels at a time where the processor has SSE2 (every x86-64), with the same result as
//   the plain form, which it falls back to elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <QImage>

#include "core/skin_button_line.h"

namespace z472 {

// The pixels [left, right) of row y.
struct TintSpan {
    int y = 0;
    int left = 0;
    int right = 0;
    bool operator==(const TintSpan&) const = default;
};

// The spans of r (clipped to the mask) in which every pixel of the RGB32 mask has red, green
// and blue at most `threshold`, row by row, left to right.
std::vector<TintSpan> DarkSpans(const QImage& mask, const SkinRect& r, int threshold);

// Writes `count` pixels of `from` blended with rgb to `to` (which may be `from`): each
// channel becomes (alpha x channel of rgb + (255 - alpha) x channel of from) / 256,
// truncated, and the pixel opaque. alpha 0..255.
void BlendPixels(QRgb* to, const QRgb* from, int count, QRgb rgb, int alpha);

// DarkSpans by rectangle for one mask picture, computed on first use. A different mask (by
// its QImage::cacheKey, which changes with every modification) drops what was kept.
class TintSpanCache {
public:
    const std::vector<TintSpan>& spans(const QImage& mask, const SkinRect& r, int threshold);
    std::size_t size() const { return spans_.size(); }

private:
    using Key = std::array<int, 5>;  // left, top, right, bottom, threshold
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            std::size_t h = 0;
            for (const int v : k) h = h * 1000003u ^ static_cast<std::size_t>(v);
            return h;
        }
    };
    qint64 maskKey_ = 0;
    std::unordered_map<Key, std::vector<TintSpan>, KeyHash> spans_;
};

}  // namespace z472
