// Synthetic firmware images: test data shaped like the keyboard's firmware, not firmware.
// A byte pattern with a valid header at 0x8000 (the keyboard's image name, a version, an end
// address and the header sum), named by the firmware file name rule with its image sum. The
// tests, the benchmarks and z472-fwsynth make them to flash the emulated keyboard; nothing
// of this is ever built into the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/flash_image.h"

namespace z472 {

struct SyntheticFirmware {
    FlashImage image;                         // the whole 64 KiB as flashing loads it
    std::size_t length = 0;                   // bytes from address 0 that make the image file
    std::string fileName;                     // QV-4172-TR3391B-<date>-SYNTH.00-VVVV-SSSS.hex
    std::vector<std::uint8_t> bytes() const;  // the first `length` bytes (a .bin file)
};

// The size of the keyboard's own firmware image file.
inline constexpr std::size_t kFirmwareImageFileBytes = 59776;

// A synthetic image of `length` bytes (0x8001 < length <= 0xF400) whose firmware range ends at
// the last byte of the image. `seed` varies the pattern, so two images of the same version
// differ.
SyntheticFirmware MakeSyntheticFirmware(std::uint16_t version,
                                        std::size_t length = kFirmwareImageFileBytes,
                                        std::uint8_t seed = 0);

// Intel HEX text of the image bytes from..to (inclusive): data records of `recordBytes`
// bytes, then the end-of-file record; lines end with CR LF as firmware files usually do.
std::string WriteIntelHex(const FlashImage& image, std::uint32_t from, std::uint32_t to,
                          std::size_t recordBytes = 16);

}  // namespace z472
