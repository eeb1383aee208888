// The direct decoder of plain 24-bit bitmaps on arbitrary bytes. Whatever it accepts must be
// read by Qt's general bitmap reader too, to the same size and the same pixels (so handing a
// file to the direct decoder never changes how a skin looks); whatever it refuses is left to
// that reader. An accepted layout must lie inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "core/plain_bmp.h"

namespace {

// Smaller than the skins' limit, so every raster accepted here is also within Qt's.
constexpr std::uint64_t kMaxRasterBytes = 16u << 20;
constexpr int kQtLimitMegabytes = 128;

QImage ReadWithQt(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    QImageReader::setAllocationLimit(kQtLimitMegabytes);
    return reader.read();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const z472::ByteSpan file(data, size);
    const auto layout = z472::ParsePlainBmpHeader(file, size, kMaxRasterBytes);
    if (layout) {
        const std::uint64_t end =
            layout->pixelOffset + std::uint64_t{layout->fileStride} * std::uint64_t(layout->height);
        if (layout->width <= 0 || layout->height <= 0 || end > size ||
            layout->fileStride < 3 * std::uint64_t(layout->width) || layout->fileStride % 4 != 0)
            std::abort();
    }

    QImage direct;
    const z472::PlainBmpResult result = z472::DecodePlainBmp(
        file, kMaxRasterBytes, [&direct](const z472::PlainBmpLayout& l) -> z472::PlainBmpRaster {
            direct = QImage(l.width, l.height, QImage::Format_RGB32);
            if (direct.isNull()) return {};
            return {direct.bits(), static_cast<std::size_t>(direct.bytesPerLine())};
        });
    if ((result == z472::PlainBmpResult::NotPlain) != !layout) std::abort();
    if (result != z472::PlainBmpResult::Decoded) return 0;

    const QImage qt = ReadWithQt(data, size);
    if (qt.isNull() || qt.size() != direct.size() || qt.format() != QImage::Format_RGB32)
        std::abort();
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(direct.width());
    for (int y = 0; y < direct.height(); ++y)
        if (std::memcmp(direct.constScanLine(y), qt.constScanLine(y), rowBytes) != 0) std::abort();
    return 0;
}
