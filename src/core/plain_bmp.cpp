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

// pread() of `size` bytes at `offset`; false on an error or a file that ends before.
bool ReadFully(int fd, std::uint8_t* out, std::size_t size, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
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
                         int count, const PlainBmpRaster& raster, int rasterTop) {
    for (int i = 0; i < count; ++i) {
        const int fileRow = first + i;
        const int y = (layout.topDown ? fileRow : layout.height - 1 - fileRow) - rasterTop;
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

PlainBmpFile::~PlainBmpFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool PlainBmpFile::open(const std::string& path, std::uint64_t maxFileBytes,
                        std::uint64_t maxRasterBytes) {
    if (fd_ >= 0) return false;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > maxFileBytes)
        return false;
    std::uint8_t head[kPlainBmpHeaderBytes];
    if (!ReadFully(fd_, head, sizeof head, 0)) return false;
    const auto layout =
        ParsePlainBmpHeader(head, static_cast<std::uint64_t>(st.st_size), maxRasterBytes);
    if (!layout) return false;
    layout_ = *layout;
    // Whole rows per block, at least one (a row is at most the file's length).
    blockRows_ = static_cast<int>(std::clamp<std::size_t>(kReadBlockBytes / layout_.fileStride, 1,
                                                          std::size_t(layout_.height)));
    block_.reset(new std::uint8_t[static_cast<std::size_t>(blockRows_) * layout_.fileStride]);
    return true;
}

bool PlainBmpFile::readRows(int top, int bottom, const PlainBmpRaster& raster) {
    if (!block_ || top < 0 || bottom > layout_.height || top >= bottom) return false;
    if (!RasterFits(raster, layout_)) return false;
    // The file rows of [top, bottom) follow each other in the file either way round.
    const int fileFirst = layout_.topDown ? top : layout_.height - bottom;
    const int fileEnd = fileFirst + (bottom - top);
    for (int first = fileFirst; first < fileEnd; first += blockRows_) {
        const int count = std::min(blockRows_, fileEnd - first);
        const std::uint64_t at =
            layout_.pixelOffset + std::uint64_t(first) * std::uint64_t{layout_.fileStride};
        if (!ReadFully(fd_, block_.get(), static_cast<std::size_t>(count) * layout_.fileStride, at))
            return false;
        ConvertPlainBmpRows(layout_, block_.get(), first, count, raster, top);
    }
    return true;
}

PlainBmpResult DecodePlainBmpFile(const std::string& path, std::uint64_t maxFileBytes,
                                  std::uint64_t maxRasterBytes, const PlainBmpAllocator& allocate) {
    PlainBmpFile file;
    if (!file.open(path, maxFileBytes, maxRasterBytes)) return PlainBmpResult::NotPlain;
    const PlainBmpRaster raster = allocate(file.layout());
    if (!RasterFits(raster, file.layout())) return PlainBmpResult::NoRaster;
    // A file cut short since its length was taken: the general decoder reads it again.
    if (!file.readRows(0, file.layout().height, raster)) return PlainBmpResult::NotPlain;
    return PlainBmpResult::Decoded;
}

}  // namespace z472
