// The one 16-bit sum used by every stored record and every keyboard memory block:
// seed plus each byte taken as unsigned, kept to 16 bits, stored little-endian after the
// data it covers. Each record kind has its own seed.
#pragma once

#include <cstdint>
#include <string>

#include "core/bytes.h"

namespace z472 {

inline constexpr std::uint16_t kSeedKeyboardBlock = 0x8032;  // settings, colour matrix, actions
inline constexpr std::uint16_t kSeedProfileRecord = 0x8B90;  // DefaultN.Z472
inline constexpr std::uint16_t kSeedMacroStore = 0xDBDB;     // macro.zep
inline constexpr std::uint16_t kSeedMacroFile = 0x9999;      // exported .macro
inline constexpr std::uint16_t kSeedLightSync = 0x5678;      // lightSyncData.bin

std::uint16_t Sum16(std::uint16_t seed, ByteSpan bytes);

// Checks the little-endian sum stored right after `data`. On a mismatch `why` (when given)
// receives "<what>: checksum 0xSTORED, expected 0xCOMPUTED".
bool CheckStoredSum16(std::uint16_t seed, ByteSpan data, const std::uint8_t* stored,
                      const char* what, std::string* why);

}  // namespace z472
