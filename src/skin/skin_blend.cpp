/*
 * Does the pixel arithmetic behind translucent menus on 32-bit pictures. It blends two equal-sized
 * pictures by a 0..256 weight, box-blurs a picture with running sums, and keys out a picture's
 * corner colour into transparency. AlphaFromPercent maps a 0..100 percentage onto the weight that
 * BlendPictures takes. The functions share no state.
 */
#include "skin/skin_blend.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace z472 {

int AlphaFromPercent(int percent) {
    // Clamping happens before scaling, so 150 counts as 100 and gives 256. 50 gives 128.
    return std::clamp(percent, 0, 100) * 256 / 100;
}

bool BlendPictures(QImage& destination, const QImage& source, int alpha) {
    if (destination.format() != QImage::Format_RGB32 || source.format() != QImage::Format_RGB32 ||
        destination.size() != source.size())
        return false;
    // Above 255 the source would get no weight, so the destination is left as it is.
    if (alpha > 255) return true;
    if (alpha <= 0) {
        destination = source.copy();
        return true;
    }
    // The two weights add up to 256, so the shift by 8 divides by 256. With alpha 128, destination
    // 200 and source 100, the channel becomes (25600 + 12800) >> 8 = 150.
    const int keep = 256 - alpha;
    for (int y = 0; y < destination.height(); ++y) {
        auto* d = reinterpret_cast<QRgb*>(destination.scanLine(y));
        const auto* s = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < destination.width(); ++x) {
            auto mix = [&](int dc, int sc) { return (alpha * dc + keep * sc) >> 8; };
            d[x] = qRgb(mix(qRed(d[x]), qRed(s[x])), mix(qGreen(d[x]), qGreen(s[x])),
                        mix(qBlue(d[x]), qBlue(s[x])));
        }
    }
    return true;
}

QImage BoxBlur(const QImage& picture, int radius, int centreWeight) {
    if (picture.isNull()) return {};
    const QImage in = picture.convertToFormat(QImage::Format_RGB32);
    // The cap keeps each window at 51 pixels per side, so a row sum of 51 x 255 fits easily in the
    // 32-bit entries of rows.
    radius = std::clamp(radius, 0, 25);
    centreWeight = std::max(centreWeight, 0);
    const int w = in.width();
    const int h = in.height();
    // Running sums: first along each row, then the row sums down each column.
    const auto index = [w](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
    // Holds each pixel's horizontal window sum per channel, for the vertical pass to add and
    // subtract by whole rows.
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        std::uint32_t sum[3] = {0, 0, 0};
        // Window [x - radius, x + radius], clipped.
        for (int x = 0; x < std::min(radius, w); ++x) {
            sum[0] += qRed(line[x]), sum[1] += qGreen(line[x]), sum[2] += qBlue(line[x]);
        }
        for (int x = 0; x < w; ++x) {
            const int enter = x + radius;
            if (enter < w) {
                sum[0] += qRed(line[enter]), sum[1] += qGreen(line[enter]),
                    sum[2] += qBlue(line[enter]);
            }
            // Drops the pixel that just left the window [x - radius, x + radius].
            const int leave = x - radius - 1;
            if (leave >= 0) {
                sum[0] -= qRed(line[leave]), sum[1] -= qGreen(line[leave]),
                    sum[2] -= qBlue(line[leave]);
            }
            for (int c = 0; c < 3; ++c) rows[index(x, y) * 3 + c] = sum[c];
        }
    }
    QImage out(w, h, QImage::Format_RGB32);
    std::vector<std::uint64_t> column(static_cast<std::size_t>(w) * 3, 0);
    // The same preload as the row pass, but over row sums: column then holds the sums for rows
    // 0..radius-1.
    for (int y = 0; y < std::min(radius, h); ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) column[x * 3 + c] += rows[index(x, y) * 3 + c];
    for (int y = 0; y < h; ++y) {
        const int enter = y + radius;
        const int leave = y - radius - 1;
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                if (enter < h) column[x * 3 + c] += rows[index(x, enter) * 3 + c];
                if (leave >= 0) column[x * 3 + c] -= rows[index(x, leave) * 3 + c];
            }
        // Clipped windows give smaller divisors at the edges. With radius 1, a corner pixel
        // averages 2 x 2 pixels and an inner pixel 3 x 3.
        const int spanY = std::min(h - 1, y + radius) - std::max(0, y - radius) + 1;
        const auto* line = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int spanX = std::min(w - 1, x + radius) - std::max(0, x - radius) + 1;
            // Both spans are at least 1, so the divisor is never zero, even when centreWeight is
            // 0.
            const std::uint64_t count = static_cast<std::uint64_t>(spanX) * spanY + centreWeight;
            const int own[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            int value[3];
            for (int c = 0; c < 3; ++c)
                value[c] = static_cast<int>(
                    (column[x * 3 + c] + static_cast<std::uint64_t>(centreWeight) * own[c]) /
                    count);
            target[x] = qRgb(value[0], value[1], value[2]);
        }
    }
    return out;
}

QImage WithCornerTransparency(const QImage& picture) {
    if (picture.isNull()) return {};
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    // Only the RGB bits of the bottom-left pixel form the key, so its alpha plays no part in the
    // match.
    const QRgb key = out.pixel(0, out.height() - 1) & 0xFFFFFFu;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = (line[x] & 0xFFFFFFu) == key ? 0u : (line[x] | 0xFF000000u);
    }
    // Matching pixels are already 0, which is also transparent when premultiplied. Every other
    // pixel was made fully opaque, so the conversion leaves their colours unchanged.
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace z472
