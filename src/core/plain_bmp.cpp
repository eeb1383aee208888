#include "core/plain_bmp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace z472 {
namespace {

constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::size_t kReadBlockBytes = 64 * 1024;  // stays in the cache while converted

// One row of 24-bit blue-green-red triples into 0xFFRRGGBB pixels.
void ConvertRow(const std::uint8_t* src, std::uint32_t* dst, int width) {
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four bytes at a time: the fourth (the next pixel's blue) is replaced by the alpha.
        // The last pixel is read byte by byte, as its fourth byte may lie past the row.
        for (; x + 1 < width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, src + 3 * static_cast<std::size_t>(x), 4);
            dst[x] = v | 0xFF000000u;
        }
    }
    for (; x < width; ++x) {
        const std::uint8_t* p = src + 3 * static_cast<std::size_t>(x);
        dst[x] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
}

// read() until `size` bytes or the end of the file; false on an error or a short file.
bool ReadFully(int fd, std::uint8_t* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool RasterFits(const PlainBmpRaster& raster, const PlainBmpLayout& layout) {
    return raster.bits && raster.bytesPerLine >= 4 * static_cast<std::size_t>(layout.width);
}

class FileCloser {
public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() { ::close(fd_); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int fd_;
};

}  // namespace

std::optional<PlainBmpLayout> ParsePlainBmpHeader(ByteSpan head, std::uint64_t fileLength,
                                                  std::uint64_t maxRasterBytes) {
    if (head.size() < kPlainBmpHeaderBytes || head[0] != 'B' || head[1] != 'M') return {};
    const std::uint8_t* p = head.data();
    const std::uint32_t offset = GetU32(p + 10);
    const std::uint32_t infoBytes = GetU32(p + 14);
    const std::int32_t width = GetI32(p + 18);
    const std::int32_t height = GetI32(p + 22);
    const std::uint16_t planes = GetU16(p + 26);
    const std::uint16_t bitCount = GetU16(p + 28);
    const std::uint32_t compression = GetU32(p + 30);
    if (infoBytes != kInfoHeaderBytes || planes != 1 || bitCount != 24 || compression != 0)
        return {};
    // The rows start after the headers (an offset into them is a damaged file, left to the
    // general decoder); INT32_MAX keeps the offset the same number read signed or unsigned.
    if (offset < kPlainBmpHeaderBytes || offset > std::uint32_t{INT32_MAX}) return {};
    if (width <= 0 || height == 0 || height == INT32_MIN) return {};

    const std::uint64_t w = static_cast<std::uint64_t>(width);  // < 2^31
    const std::uint64_t h = height < 0 ? static_cast<std::uint64_t>(-std::int64_t{height})
                                       : static_cast<std::uint64_t>(height);  // <= 2^31
    if (4 * w * h > maxRasterBytes) return {};                                // < 2^64: no overflow
    const std::uint64_t stride = (w * 24 + 31) / 32 * 4;
    if (offset > fileLength || stride * h > fileLength - offset) return {};

    PlainBmpLayout layout;
    layout.width = width;
    layout.height = static_cast<int>(h);
    layout.topDown = height < 0;
    layout.pixelOffset = offset;
    layout.fileStride = static_cast<std::size_t>(stride);
    layout.dotsPerMeterX = GetI32(p + 38);
    layout.dotsPerMeterY = GetI32(p + 42);
    return layout;
}

void ConvertPlainBmpRows(const PlainBmpLayout& layout, const std::uint8_t* rows, int first,
                         int count, const PlainBmpRaster& raster) {
    for (int i = 0; i < count; ++i) {
        const int fileRow = first + i;
        const int y = layout.topDown ? fileRow : layout.height - 1 - fileRow;
        auto* dst = reinterpret_cast<std::uint32_t*>(raster.bits + static_cast<std::size_t>(y) *
                                                                       raster.bytesPerLine);
        ConvertRow(rows + static_cast<std::size_t>(i) * layout.fileStride, dst, layout.width);
    }
}

PlainBmpResult DecodePlainBmp(ByteSpan file, std::uint64_t maxRasterBytes,
                              const PlainBmpAllocator& allocate) {
    const auto layout = ParsePlainBmpHeader(file, file.size(), maxRasterBytes);
    if (!layout) return PlainBmpResult::NotPlain;
    const PlainBmpRaster raster = allocate(*layout);
    if (!RasterFits(raster, *layout)) return PlainBmpResult::NoRaster;
    ConvertPlainBmpRows(*layout, file.data() + layout->pixelOffset, 0, layout->height, raster);
    return PlainBmpResult::Decoded;
}

PlainBmpResult DecodePlainBmpFile(const std::string& path, std::uint64_t maxFileBytes,
                                  std::uint64_t maxRasterBytes, const PlainBmpAllocator& allocate) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return PlainBmpResult::NotPlain;
    const FileCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > maxFileBytes)
        return PlainBmpResult::NotPlain;
    std::uint8_t head[kPlainBmpHeaderBytes];
    if (!ReadFully(fd, head, sizeof head)) return PlainBmpResult::NotPlain;
    const auto layout =
        ParsePlainBmpHeader(head, static_cast<std::uint64_t>(st.st_size), maxRasterBytes);
    if (!layout) return PlainBmpResult::NotPlain;
    if (::lseek(fd, static_cast<off_t>(layout->pixelOffset), SEEK_SET) < 0)
        return PlainBmpResult::NotPlain;

    const PlainBmpRaster raster = allocate(*layout);
    if (!RasterFits(raster, *layout)) return PlainBmpResult::NoRaster;
    // Whole rows per block, at least one (a row is at most the file's length).
    const int rowsPerBlock = static_cast<int>(std::clamp<std::size_t>(
        kReadBlockBytes / layout->fileStride, 1, static_cast<std::size_t>(layout->height)));
    const std::unique_ptr<std::uint8_t[]> block(
        new std::uint8_t[static_cast<std::size_t>(rowsPerBlock) * layout->fileStride]);
    for (int first = 0; first < layout->height; first += rowsPerBlock) {
        const int count = std::min(rowsPerBlock, layout->height - first);
        // A file cut short since its length was taken: the general decoder reads it again.
        if (!ReadFully(fd, block.get(), static_cast<std::size_t>(count) * layout->fileStride))
            return PlainBmpResult::NotPlain;
        ConvertPlainBmpRows(*layout, block.get(), first, count, raster);
    }
    return PlainBmpResult::Decoded;
}

}  // namespace z472
