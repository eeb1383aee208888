// The keyboard's 64 KiB flash as the program builds it before flashing. Erased flash reads
// 0xFF, so the image starts filled with 0xFF and a firmware file or the built-in image is
// loaded over it. The firmware itself lives from 0x8000 up to the end address named in its
// header; the flashing erases, writes and verifies only that range.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "core/checksum.h"

namespace z472 {

struct FlashImage {
    static constexpr std::size_t kSize = 0x10000;
    static constexpr std::uint8_t kErased = 0xFF;

    std::array<std::uint8_t, kSize> bytes;

    FlashImage() { Erase(); }
    void Erase() { bytes.fill(kErased); }
    ByteSpan span() const { return bytes; }
};

// The image sum the firmware file name carries: the 16-bit sum of all 65536 bytes.
inline std::uint16_t ImageSum(const FlashImage& image) {
    return Sum16(0, image.span());
}

}  // namespace z472
