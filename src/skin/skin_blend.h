// Picture arithmetic of the translucent popup menus: blending two pictures with a weight,
// a box blur of what lies under a menu, and the automatic transparency of menu pictures.
// Pictures are RGB32 rasters (24-bit colour).
#pragma once

#include <QImage>

namespace z472 {

// Percent 0..100 (clamped) as the weight 0..256 the blending takes: percent x 256 / 100.
int AlphaFromPercent(int percent);

// Blends source into destination, both RGB32 of the same size: alpha <= 0 copies the
// source, alpha above 255 leaves the destination, otherwise each channel becomes
// (alpha x destination + (256 - alpha) x source) / 256 (shift by 8). False, nothing
// changed, for pictures of other formats or sizes.
bool BlendPictures(QImage& destination, const QImage& source, int alpha);

// A box blur: each pixel becomes (centreWeight x its value + the sum of the
// (2 radius + 1)^2 box around it, clipped to the picture) / (centreWeight + the number of
// pixels summed), per channel. The radius is limited to 0..25, the centre weight to 0 or
// more. Returns an RGB32 picture of the same size (null for a null picture).
QImage BoxBlur(const QImage& picture, int radius, int centreWeight);

// A picture with automatic transparency: every pixel of the colour of its bottom-left pixel
// becomes transparent (ARGB32, premultiplied). A null picture stays null.
QImage WithCornerTransparency(const QImage& picture);

}  // namespace z472
