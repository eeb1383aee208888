// The header the keyboard's firmware carries at the start of its flash range (0x8000). The
// keyboard program refuses to flash an image whose header does not name this keyboard and the
// version of the file name, or whose own 32-bit sum does not hold:
//
//   0x8000  4   32-bit sum of the bytes 0x8004..end (inclusive), little-endian
//   0x8004  2   end address, little-endian; 0x8000 < end < 0xF400
//   0x8026  5   magic 80 08 08 80 01
//   0x802B  n+1 image name and its NUL ("QV-4172-TR3391B")
//   then    1   0x02
//   then    5   version text "VV.VV", one character 0x30 + nibble per nibble, high first
//   then    1   0x00
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/flash_image.h"

namespace z472 {

inline constexpr std::uint32_t kFirmwareStart = 0x8000;  // first flashed address
inline constexpr std::uint32_t kHeaderSumAddress = 0x8000;
inline constexpr std::uint32_t kHeaderEndAddress = 0x8004;
inline constexpr std::uint32_t kHeaderMagicAddress = 0x8026;
inline constexpr std::uint32_t kHeaderNameAddress = 0x802B;
inline constexpr std::uint32_t kFirmwareEndLimit = 0xF400;  // the end address stays below
inline constexpr std::array<std::uint8_t, 5> kHeaderMagic = {0x80, 0x08, 0x08, 0x80, 0x01};
inline constexpr std::uint8_t kHeaderNameTerminator = 0x02;  // the byte after the name's NUL
inline constexpr std::size_t kVersionTextSize = 5;

// The version as the header writes it: 0x0005 gives "00.05". Nibbles above 9 become the
// characters after '9' (0x001A gives "00.1:"), exactly as the firmware build writes them.
std::string HeaderVersionText(std::uint16_t version);

// The end address stored in the header (not checked).
std::uint16_t HeaderEndAddress(const FlashImage& image);

// The 32-bit sum of the bytes kHeaderEndAddress..end, inclusive.
std::uint32_t HeaderSum(const FlashImage& image, std::uint32_t end);

// True when the header names `imageName` and `version` and its end address and sum hold.
// `version` is the version read from the file name; anything outside 0..0xFFFF fails. `why`
// (when given) receives the first failed check, beginning with "header: ".
bool CheckImageHeader(const FlashImage& image, std::string_view imageName, int version,
                      std::string* why = nullptr);

}  // namespace z472
