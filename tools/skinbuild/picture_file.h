// Writing the painted pictures: Windows bitmaps with 24 bits per pixel (what the skin engine
// and its mask reader take; Qt's own writer may choose 32 bits), or JPEG for names that end
// in ".jpg"/".jpeg", each saved atomically.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

namespace z472::skinbuild {

// An uncompressed bottom-up BITMAPINFOHEADER bitmap, 24 bits per pixel, rows padded to four
// bytes; any alpha is dropped.
std::vector<std::uint8_t> EncodeBmp24(const QImage& image);

// Saves the picture under path (BMP, or JPEG by name), creating missing folders.
[[nodiscard]] bool SavePicture(const std::string& path, const QImage& image, std::string* why);

}  // namespace z472::skinbuild
