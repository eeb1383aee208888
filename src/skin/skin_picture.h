// Skin pictures: loading (JPEG by name, Windows bitmaps of any depth otherwise), copying
// rectangles between the full-window state pictures, slanted copies, and the window shape
// taken from a mask picture or a transparent colour.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <QImage>
#include <QRegion>

#include "core/skin_button_line.h"
#include "skin/skin_colour.h"

namespace z472 {

// No skin picture comes near these; a larger file or raster is not loaded.
inline constexpr std::size_t kMaxPictureFileBytes = 64u << 20;
inline constexpr int kMaxPictureMegabytes = 128;  // decoded raster

// A name ending in ".jpg" or ".jpeg", compared without case.
bool IsJpegName(std::string_view name);

// A path of the skin files as this system writes it: every "\" becomes "/".
std::string SkinPath(std::string_view path);

// Loads a picture as an RGB32 raster: a JPEG (by name) at the decoder's fastest setting,
// anything else as a Windows bitmap of any depth; an alpha channel is dropped, the colour
// channels kept. A picture wider than maxWidth or taller than maxHeight (0 = no limit) is
// cut to that size, keeping its top-left part. A null image when the file does not exist,
// cannot be decoded, is too large, or has zero width or height.
QImage LoadSkinPicture(const std::string& path, int maxWidth = 0, int maxHeight = 0);

// Copies `rect` of src into dst at the same place. Only the part inside both pictures is
// copied, so pictures of different sizes and rectangles reaching outside are safe.
void CopyPictureRect(QImage& dst, const QImage& src, const SkinRect& rect);

// Copies the pixels of src starting at (srcX, srcY) into `target` of dst, clipped to both.
void CopyPictureBlock(QImage& dst, const SkinRect& target, const QImage& src, int srcX, int srcY);

// The x of a slanted edge in one row: e on the bottom edge, e + skew at the top row.
// edge = e + (bottom - row) x (skew / (bottom - top)) + 0.5, truncated, with the ratio in
// single precision as the Windows program computed it. skew 0 gives e.
int SlantEdge(int e, int skew, int row, int top, int bottom);

// Copies `rect` from src into dst at the same place, row by row between the slanted edges
// SlantEdge(rect.left, skewLeft) <= x < SlantEdge(rect.right, skewRight); a plain block copy
// without slant. Clipped to both pictures.
void CopySlantedRect(QImage& dst, const QImage& src, const SkinRect& rect, int skewLeft,
                     int skewRight);

// The region of every pixel of `picture` whose colour is not `key`.
QRegion OpaqueRegion(const QImage& picture, SkinColour key);

// The window region from a mask bitmap: every pixel whose colour differs from `key`. Only
// 8-bit (palette), 16-bit, 24-bit and 32-bit bitmaps are used; nullopt for a missing,
// unreadable or other bitmap (the window then keeps its full rectangle). 16-bit pixels are
// compared with the key in 5-6-5 form.
std::optional<QRegion> LoadMaskRegion(const std::string& path, SkinColour key);

}  // namespace z472
