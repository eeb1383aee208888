// Intel HEX firmware files. Every line is one record:
//   ':' count(1) address(2, big-endian) type(1) data(count) checksum(1)
// written as pairs of hexadecimal digits; all bytes of a record add up to 0 modulo 256.
// Data records (type 0) are copied into the 64 KiB flash image at their 16-bit address. The
// keyboard's firmware fits in 64 KiB, so the extended address records (types 2 and 4) must
// say 0; the end-of-file and start address records (types 1, 3, 5) and unknown types carry
// nothing the image needs and are skipped, and lines after an end-of-file record are still
// read (the keyboard program always read every line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/flash_image.h"

namespace z472 {

// A file holding the whole 64 KiB as one data byte per line takes 65536 lines of 14
// characters (917504 bytes with LF); no firmware file needs more than 1 MiB.
inline constexpr std::size_t kMaxHexFileBytes = std::size_t{1} << 20;

// What a successful parse loaded.
struct HexLoadInfo {
    std::size_t lines = 0;         // records read
    std::size_t dataBytes = 0;     // distinct image addresses written by data records
    std::uint32_t lowAddress = 0;  // lowest address written (0 when nothing was written)
    std::uint32_t endAddress = 0;  // one past the highest address written (0 when nothing)
};

// Splits a HEX text into lines: lines end at LF, every CR is dropped (so CRLF and LF files
// read alike), and a last line without LF counts.
std::vector<std::string> SplitHexLines(std::string_view text);

// Fills the image with 0xFF and loads the records of `lines` into it. The first bad line
// stops the parse: the image is then left erased and `why` (when given) receives the reason,
// starting with "line N: " (N counts from 1). On success sumOut is the image sum.
[[nodiscard]] bool ParseHex(FlashImage& image, const std::vector<std::string>& lines,
                            std::uint16_t& sumOut, HexLoadInfo* info = nullptr,
                            std::string* why = nullptr);

// SplitHexLines + ParseHex for a whole file's text.
[[nodiscard]] bool ParseHexText(std::string_view text, FlashImage& image, std::uint16_t& sumOut,
                                HexLoadInfo* info = nullptr, std::string* why = nullptr);

}  // namespace z472
