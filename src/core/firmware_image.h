// Loading the 64 KiB flash image the keyboard is flashed with: from a firmware file the user
// picked (Intel HEX) or from a firmware image built into the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/flash_image.h"
#include "core/intel_hex.h"

namespace z472 {

// A firmware image delivered with the program.
struct BuiltInFirmware {
    std::string_view fileName;  // follows the firmware file name rule (version and image sum)
    ByteSpan image;             // loaded at address 0 of the flash image, shorter than 64 KiB
};

// The reason given wherever the built-in image is asked for and there is none.
inline constexpr std::string_view kNoBuiltInFirmware = "no built-in firmware";

// The built-in firmware image, or none. None unless a vendor's HEX file was handed to the
// build (-DZ472_BUILTIN_FIRMWARE=FILE; checked at build time, so a built-in image passes
// CheckImageHeader for the version in its name and has the image sum its name states).
// Defined in the z472firmware library.
std::optional<BuiltInFirmware> BuiltInFirmwareImage();

// Loads the flash image. NOTE the keyboard program's convention: the result is true when
// loading FAILED (the reason then goes to `why`), false when the image is ready.
//   - The name must end in ".hex" in any case, also for the built-in image.
//   - embeddedImage == nullptr: `fileName` is an Intel HEX file of at most kMaxHexFileBytes,
//     read and parsed with ParseHexText.
//   - otherwise: the image is erased and `length` bytes (0 < length < 0x10000) are copied to
//     address 0.
// On success sumOut is the image sum and `info` (when given) says what was loaded. Reasons
// name the file only where it could not be read ("<path>: no such file"); a parse failure
// reads "line N: ...".
[[nodiscard]] bool LoadFlashImage(const std::string& fileName, const std::uint8_t* embeddedImage,
                                  std::size_t length, FlashImage& image, std::uint16_t& sumOut,
                                  HexLoadInfo* info = nullptr, std::string* why = nullptr);

// What CheckFirmware found.
struct FirmwareCheck {
    int version = -1;  // from the file name
    int nameSum = -1;  // the image sum the file name states (-1: none)
    std::uint16_t imageSum = 0;
    HexLoadInfo loaded;
};

// Everything that must hold before a firmware image is flashed, in this order: the file-name
// part of `fileName` follows the name rule, the image loads (LoadFlashImage with the same
// arguments), its image sum equals the sum in the name, and its header names `imageName` and
// the version in the name. Returns true when all hold; otherwise `why` receives the first
// failure. `out` keeps whatever was found up to that point.
[[nodiscard]] bool CheckFirmware(const std::string& fileName, const std::uint8_t* embeddedImage,
                                 std::size_t length, std::string_view imageName, FlashImage& image,
                                 FirmwareCheck& out, std::string* why = nullptr);

}  // namespace z472
