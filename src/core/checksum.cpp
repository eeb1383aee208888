/*
 * Computes the shared 16-bit sum and compares it with the copy stored after a record's data.
 */
#include "core/checksum.h"

#include <cstdio>

namespace z472 {

std::uint16_t Sum16(std::uint16_t seed, ByteSpan bytes) {
    // Summing in 32 bits and masking equals 16-bit wrap-around: seed 0x8032 plus bytes 0xFF and
    // 0x01 gives 0x8132.
    std::uint32_t sum = seed;
    for (std::uint8_t b : bytes) sum += b;
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

bool CheckStoredSum16(std::uint16_t seed, ByteSpan data, const std::uint8_t* stored,
                      const char* what, std::string* why) {
    const std::uint16_t expected = Sum16(seed, data);
    const std::uint16_t found = GetU16(stored);
    if (expected == found) return true;
    if (why) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s: checksum 0x%04X, expected 0x%04X", what, found,
                      expected);
        *why = buf;
    }
    return false;
}

}  // namespace z472
