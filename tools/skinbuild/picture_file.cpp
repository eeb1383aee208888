/*
 * Turns a QImage into file bytes and writes them. EncodeBmp24 builds a 24-bit BMP by hand, and
 * SavePicture uses Qt's JPEG writer instead when the name ends in ".jpg" or ".jpeg" (any case).
 * SavePicture first creates the parent folder, then writes the bytes through SaveFileAtomic.
 */
#include "picture_file.h"

#include <QBuffer>
#include <QByteArray>

#include "core/bytes.h"
#include "core/file_io.h"

namespace z472::skinbuild {
namespace {

// Only the text's letters are lowercased, so suffix must be passed in lowercase; "A.JPG" matches
// ".jpg".
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    // Each row takes three bytes per pixel, rounded up to a multiple of four: width 5 gives 15,
    // padded to 16.
    const std::uint32_t stride = (width * 3 + 3) & ~3u;
    // The 14-byte file header plus the 40-byte info header, so pixels start at byte 54.
    constexpr std::uint32_t kOffset = 14 + 40;
    std::vector<std::uint8_t> bmp(kOffset + std::size_t{stride} * height, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutU32(&bmp[2], static_cast<std::uint32_t>(bmp.size()));
    PutU32(&bmp[10], kOffset);
    PutU32(&bmp[14], 40);
    PutI32(&bmp[18], static_cast<std::int32_t>(width));
    PutI32(&bmp[22], static_cast<std::int32_t>(height));  // positive: bottom-up rows
    PutU16(&bmp[26], 1);
    PutU16(&bmp[28], 24);
    PutU32(&bmp[30], 0);  // BI_RGB
    PutU32(&bmp[34], stride * height);
    PutU32(&bmp[38], 2835);  // 72 dpi
    PutU32(&bmp[42], 2835);
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
        // Image row y lands at bitmap row height-1-y, since a positive height means the file
        // stores rows bottom-up.
        std::uint8_t* row = &bmp[kOffset + std::size_t{stride} * (height - 1 - y)];
        for (std::uint32_t x = 0; x < width; ++x) {
            // Pixel bytes go in blue, green, red order.
            row[3 * x] = static_cast<std::uint8_t>(qBlue(src[x]));
            row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(src[x]));
            row[3 * x + 2] = static_cast<std::uint8_t>(qRed(src[x]));
        }
    }
    return bmp;
}

bool SavePicture(const std::string& path, const QImage& image, std::string* why) {
    const std::size_t slash = path.rfind('/');
    // slash > 0 skips a root-level path such as "/x.bmp", whose folder part would be empty.
    if (slash != std::string::npos && slash > 0 && !EnsureFolder(path.substr(0, slash), 0755, why))
        return false;
    std::vector<std::uint8_t> bytes;
    if (EndsWithNoCase(path, ".jpg") || EndsWithNoCase(path, ".jpeg")) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", 95)) {
            if (why) *why = "cannot encode JPEG " + path;
            return false;
        }
        bytes.assign(data.begin(), data.end());
    } else {
        bytes = EncodeBmp24(image);
    }
    return SaveFileAtomic(path, ByteSpan(bytes.data(), bytes.size()), why);
}

}  // namespace z472::skinbuild
