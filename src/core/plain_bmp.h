// The one form of Windows bitmap every skin picture is written in: a 14-byte file header, the
// 40-byte info header, 24 bits per pixel without compression, rows bottom-up or top-down,
// each padded to 4 bytes. This form is decoded here in one pass per row straight into the
// caller's 32-bit pixels; every other form (palettes, run lengths, bit fields, other headers,
// a file cut short) is left to a general decoder, which is told so by NotPlain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/bytes.h"

namespace z472 {

inline constexpr std::size_t kPlainBmpHeaderBytes = 14 + 40;

struct PlainBmpLayout {
    int width = 0;
    int height = 0;                 // rows, always positive
    bool topDown = false;           // the first row in the file is the top row
    std::uint32_t pixelOffset = 0;  // where the first row starts in the file
    std::size_t fileStride = 0;     // bytes per row in the file, padding included
    std::int32_t dotsPerMeterX = 0;
    std::int32_t dotsPerMeterY = 0;
};

// The layout of a plain bitmap from its first kPlainBmpHeaderBytes bytes (fewer: nullopt) and
// the file's length: nullopt unless the file is of the plain form, every row with its padding
// lies inside the file, and the 32-bit raster (4 x width x height bytes) is at most
// maxRasterBytes. The arithmetic cannot overflow for any header.
std::optional<PlainBmpLayout> ParsePlainBmpHeader(ByteSpan head, std::uint64_t fileLength,
                                                  std::uint64_t maxRasterBytes);

// The caller's raster for a layout: the address of its top row and the bytes from one row to
// the next (at least 4 x width), or a null address when it cannot be had.
struct PlainBmpRaster {
    std::uint8_t* bits = nullptr;
    std::size_t bytesPerLine = 0;
};
using PlainBmpAllocator = std::function<PlainBmpRaster(const PlainBmpLayout&)>;

// Converts `count` consecutive file rows starting at file row `first` (held in `rows`, each
// layout.fileStride bytes) into the raster as 0xFFRRGGBB pixels, each to its place counted
// from the top (bottom-up files are turned over here); the raster's first row is the
// picture's row rasterTop.
void ConvertPlainBmpRows(const PlainBmpLayout& layout, const std::uint8_t* rows, int first,
                         int count, const PlainBmpRaster& raster, int rasterTop = 0);

enum class PlainBmpResult {
    Decoded,   // the raster holds the picture
    NotPlain,  // another form, a file that cannot be read or changed while read: use the
               // general decoder, whose result then stands
    NoRaster,  // the allocator gave no raster
};

// A plain bitmap file opened for reading its rows in any order, band by band, through a
// small buffer (the whole file is never held in memory).
class PlainBmpFile {
public:
    PlainBmpFile() = default;
    ~PlainBmpFile();
    PlainBmpFile(const PlainBmpFile&) = delete;
    PlainBmpFile& operator=(const PlainBmpFile&) = delete;

    // Opens a file of at most maxFileBytes bytes and reads its headers: false when it cannot
    // be read or is not of the plain form (see ParsePlainBmpHeader).
    bool open(const std::string& path, std::uint64_t maxFileBytes, std::uint64_t maxRasterBytes);
    const PlainBmpLayout& layout() const { return layout_; }
    // Converts the picture's rows [top, bottom) (counted from the top, inside the picture)
    // into the raster's rows 0 .. bottom - top - 1. False when the file was cut short or
    // cannot be read since it was opened.
    bool readRows(int top, int bottom, const PlainBmpRaster& raster);

private:
    int fd_ = -1;
    PlainBmpLayout layout_;
    std::unique_ptr<std::uint8_t[]> block_;
    int blockRows_ = 0;
};

// Decodes a plain bitmap held in memory.
PlainBmpResult DecodePlainBmp(ByteSpan file, std::uint64_t maxRasterBytes,
                              const PlainBmpAllocator& allocate);

// Decodes a plain bitmap file of at most maxFileBytes bytes, reading its rows in blocks into a
// small buffer (the whole file is never held in memory).
PlainBmpResult DecodePlainBmpFile(const std::string& path, std::uint64_t maxFileBytes,
                                  std::uint64_t maxRasterBytes, const PlainBmpAllocator& allocate);

}  // namespace z472
