#include "skin/skin_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <QBitmap>
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "core/bytes.h"
#include "core/file_io.h"
#include "core/plain_bmp.h"

namespace z472 {
namespace {

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

// Decodes bytes of the given format ("jpeg" or "bmp") into an image of any format.
QImage Decode(const std::vector<std::uint8_t>& bytes, const char* format) {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(kMaxPictureMegabytes);
    // The JPEG decoder's fast integer transform without fancy upsampling.
    if (std::strcmp(format, "jpeg") == 0) reader.setQuality(0);
    // Qt's bitmap reader accepts a file whose pixel rows end early and leaves the rows it
    // did not get as the allocator gave them: a cut file would show whatever memory held.
    // It fills an image of the right size and format that it is handed instead of making
    // its own, so it gets one that is black, and the rows a damaged file lacks stay black.
    QImage image;
    const QSize size = reader.size();
    const QImage::Format imageFormat = reader.imageFormat();
    const std::uint64_t mostBytes = std::uint64_t{kMaxPictureMegabytes} << 20;
    if (std::strcmp(format, "bmp") == 0 && size.isValid() && imageFormat != QImage::Format_Invalid &&
        std::uint64_t(size.width()) * std::uint64_t(size.height()) * 4 <= mostBytes) {
        image = QImage(size, imageFormat);
        if (!image.isNull()) image.fill(0);
    }
    if (!reader.read(&image)) return {};
    return image;
}

constexpr std::uint64_t kMaxRasterBytes = std::uint64_t{kMaxPictureMegabytes} << 20;

// The RGB32 image a plain bitmap is decoded into, with the resolution its file states.
PlainBmpAllocator RasterOf(QImage& image) {
    return [&image](const PlainBmpLayout& layout) -> PlainBmpRaster {
        image = QImage(layout.width, layout.height, QImage::Format_RGB32);
        if (image.isNull()) return {};
        image.setDotsPerMeterX(layout.dotsPerMeterX);
        image.setDotsPerMeterY(layout.dotsPerMeterY);
        return {image.bits(), static_cast<std::size_t>(image.bytesPerLine())};
    };
}

// A bitmap file: the skins' own plain 24-bit form decoded directly, every other form (and a
// file that is not a bitmap at all) by Qt's reader.
QImage DecodeBmpFile(const std::string& path) {
    QImage image;
    switch (DecodePlainBmpFile(path, kMaxPictureFileBytes, kMaxRasterBytes, RasterOf(image))) {
        case PlainBmpResult::Decoded:
            return image;
        case PlainBmpResult::NoRaster:
            return {};
        case PlainBmpResult::NotPlain:
            break;
    }
    const FileContents file = ReadFileLimited(path, kMaxPictureFileBytes);
    if (file.status != ReadStatus::Ok) return {};
    return Decode(file.bytes, "bmp");
}

// Bitmap bytes in memory, the same way.
QImage DecodeBmpBytes(const std::vector<std::uint8_t>& bytes) {
    QImage image;
    switch (DecodePlainBmp(bytes, kMaxRasterBytes, RasterOf(image))) {
        case PlainBmpResult::Decoded:
            return image;
        case PlainBmpResult::NoRaster:
            return {};
        case PlainBmpResult::NotPlain:
            break;
    }
    return Decode(bytes, "bmp");
}

// RGB32 with the colour channels as stored: an alpha channel is dropped, not blended.
QImage ToRgb32(const QImage& image) {
    if (image.format() == QImage::Format_RGB32) return image;
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) dst[x] = src[x] | 0xFF000000u;
    }
    return out;
}

// The part of rect inside a picture of width x height.
SkinRect Clip(SkinRect r, int width, int height) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width);
    r.bottom = std::min(r.bottom, height);
    return r;
}

bool Usable(const QImage& image) {
    return !image.isNull() && image.format() == QImage::Format_RGB32;
}

int BmpBitCount(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 30 || bytes[0] != 'B' || bytes[1] != 'M') return 0;
    const std::uint32_t headerSize = GetU32(&bytes[14]);
    if (headerSize == 12) return GetU16(&bytes[24]);  // the old OS/2 core header
    if (headerSize >= 16) return GetU16(&bytes[28]);
    return 0;
}

std::uint16_t Rgb565(QRgb p) {
    return static_cast<std::uint16_t>(((qRed(p) >> 3) << 11) | ((qGreen(p) >> 2) << 5) |
                                      (qBlue(p) >> 3));
}

// A region from a predicate on pixels: the pixels for which it holds.
template <typename InRegion>
QRegion RegionOf(const QImage& picture, InRegion inRegion) {
    if (picture.isNull()) return {};
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage bits(rgb.size(), QImage::Format_MonoLSB);
    // QBitmap takes colour index 1 (color1, black) as the set pixels.
    bits.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    bits.fill(0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* dst = bits.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            if (inRegion(src[x])) dst[x >> 3] |= static_cast<std::uint8_t>(1u << (x & 7));
    }
    return QRegion(QBitmap::fromImage(bits));
}

}  // namespace

bool IsJpegName(std::string_view name) {
    return EndsWithNoCase(name, ".jpg") || EndsWithNoCase(name, ".jpeg");
}

std::string SkinPath(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

QImage LoadSkinPicture(const std::string& path, int maxWidth, int maxHeight) {
    QImage image;
    if (IsJpegName(path)) {
        const FileContents file = ReadFileLimited(path, kMaxPictureFileBytes);
        if (file.status != ReadStatus::Ok) return {};
        image = Decode(file.bytes, "jpeg");
    } else {
        image = DecodeBmpFile(path);
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    image = ToRgb32(image);
    const int width = maxWidth > 0 ? std::min(image.width(), maxWidth) : image.width();
    const int height = maxHeight > 0 ? std::min(image.height(), maxHeight) : image.height();
    if (width != image.width() || height != image.height()) image = image.copy(0, 0, width, height);
    return image;
}

void CopyPictureBlock(QImage& dst, const SkinRect& target, const QImage& src, int srcX, int srcY) {
    if (!Usable(dst) || !Usable(src)) return;
    // Clip the target to dst, then to where src has pixels.
    SkinRect t = Clip(target, dst.width(), dst.height());
    const std::int64_t dx = std::int64_t{srcX} - target.left;  // src = target + d
    const std::int64_t dy = std::int64_t{srcY} - target.top;
    t.left = static_cast<int>(std::max<std::int64_t>(t.left, -dx));
    t.top = static_cast<int>(std::max<std::int64_t>(t.top, -dy));
    t.right = static_cast<int>(std::min<std::int64_t>(t.right, src.width() - dx));
    t.bottom = static_cast<int>(std::min<std::int64_t>(t.bottom, src.height() - dy));
    if (t.isEmpty()) return;
    const std::size_t bytes = static_cast<std::size_t>(t.width()) * sizeof(QRgb);
    for (int y = t.top; y < t.bottom; ++y) {
        const auto* from =
            reinterpret_cast<const QRgb*>(src.constScanLine(static_cast<int>(y + dy)));
        auto* to = reinterpret_cast<QRgb*>(dst.scanLine(y));
        std::memmove(to + t.left, from + (t.left + dx), bytes);
    }
}

void CopyPictureRect(QImage& dst, const QImage& src, const SkinRect& rect) {
    CopyPictureBlock(dst, rect, src, rect.left, rect.top);
}

int SlantEdge(int e, int skew, int row, int top, int bottom) {
    if (skew == 0 || bottom <= top) return e;
    const float ratio = static_cast<float>(skew) / static_cast<float>(bottom - top);
    const double x = static_cast<double>(e) +
                     static_cast<double>(bottom - row) * static_cast<double>(ratio) + 0.5;
    // Far outside any picture either way; kept inside int.
    return static_cast<int>(std::trunc(std::clamp(x, -1073741824.0, 1073741824.0)));
}

void CopySlantedRect(QImage& dst, const QImage& src, const SkinRect& rect, int skewLeft,
                     int skewRight) {
    if (skewLeft == 0 && skewRight == 0) {
        CopyPictureRect(dst, src, rect);
        return;
    }
    if (!Usable(dst) || !Usable(src)) return;
    const int width = std::min(dst.width(), src.width());
    const int height = std::min(dst.height(), src.height());
    const int top = std::max(rect.top, 0);
    const int bottom = std::min(rect.bottom, height);
    for (int row = top; row < bottom; ++row) {
        const int left = std::max(SlantEdge(rect.left, skewLeft, row, rect.top, rect.bottom), 0);
        const int right =
            std::min(SlantEdge(rect.right, skewRight, row, rect.top, rect.bottom), width);
        if (left >= right) continue;
        const auto* from = reinterpret_cast<const QRgb*>(src.constScanLine(row));
        auto* to = reinterpret_cast<QRgb*>(dst.scanLine(row));
        std::memmove(to + left, from + left, static_cast<std::size_t>(right - left) * sizeof(QRgb));
    }
}

QRegion OpaqueRegion(const QImage& picture, SkinColour key) {
    const QRgb k = SkinColourToRgb(key) & 0xFFFFFFu;
    return RegionOf(picture, [k](QRgb p) { return (p & 0xFFFFFFu) != k; });
}

std::optional<QRegion> LoadMaskRegion(const std::string& path, SkinColour key) {
    const FileContents file = ReadFileLimited(path, kMaxPictureFileBytes);
    if (file.status != ReadStatus::Ok) return std::nullopt;
    const int bits = BmpBitCount(file.bytes);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
    const QImage picture = DecodeBmpBytes(file.bytes);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return std::nullopt;
    if (bits == 16) {
        // The key in the picture's own 16-bit form: colours that differ only below 5-6-5
        // precision are the key.
        const std::uint16_t k = Rgb565(SkinColourToRgb(key));
        return RegionOf(picture, [k](QRgb p) { return Rgb565(p) != k; });
    }
    return OpaqueRegion(picture, key);
}

}  // namespace z472
