// Colours of the skin engine. At every interface a colour is the 24-bit number
// red + green x 256 + blue x 65536 (what the skin files, the text files and the records
// store); pictures are held as QImage::Format_RGB32 rasters, and these helpers are the
// only place that converts between the two.
#pragma once

#include <cstdint>

#include <QColor>
#include <QRgb>

namespace z472 {

using SkinColour = std::uint32_t;

// "No colour" / "leave the colour unchanged" in setters.
inline constexpr SkinColour kNoColour = 0x80000000u;

inline constexpr SkinColour MakeSkinColour(int red, int green, int blue) {
    return static_cast<SkinColour>(red & 0xFF) | (static_cast<SkinColour>(green & 0xFF) << 8) |
           (static_cast<SkinColour>(blue & 0xFF) << 16);
}

inline QRgb SkinColourToRgb(SkinColour c) {
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

inline SkinColour RgbToSkinColour(QRgb p) {
    return MakeSkinColour(qRed(p), qGreen(p), qBlue(p));
}

inline QColor SkinColourToQColor(SkinColour c) {
    return QColor(SkinColourToRgb(c));
}

}  // namespace z472
