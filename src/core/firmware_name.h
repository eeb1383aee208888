// The naming rule of firmware files. The maker names every firmware file
//   QV-4172-TR3391B-<date>-<anything>.<two characters>-<VVVV>-<SSSS>.hex
// e.g. "QV-4172-TR3391B-200821-1.00-0005-288A.hex": VVVV is the firmware version and SSSS the
// 16-bit sum of the 64 KiB flash image the file loads to, both hexadecimal. The name is the
// only place the image sum is written down, so a file is flashed only when its name parses
// and the sum it names matches the image.
#pragma once

#include <string>
#include <string_view>

namespace z472 {

// The name the keyboard's firmware carries in its image header; also the first part of every
// firmware file name.
inline constexpr std::string_view kFirmwareImageName = "QV-4172-TR3391B";

// The pattern the file chooser shows for firmware files: the image name, six '?', '*', two
// '?', four '?' and four '?' between dashes as written below (each '?' that comes before a
// '-' is escaped, so no compiler reads a trigraph).
inline constexpr std::string_view kFirmwareFileMask = "QV-4172-TR3391B-?????\?-*.?\?-???\?-????";

// The firmware versions the keyboard runs.
inline constexpr int kMinFirmwareVersion = 1;
inline constexpr int kMaxFirmwareVersion = 153;  // 0x0099

// The file name without its folders ("/" separates folders).
std::string_view FileNamePart(std::string_view path);

// True when the name ends in ".hex" in any mix of upper and lower case.
bool HasHexExtension(std::string_view name);

// Reads version and image sum from a firmware file name (folders, if any, are ignored).
// Both outputs start at -1. Returns true when at least the version was read; the sum may
// then still be -1 (the name ends after the version), which no image sum ever matches.
// `why` (when given) receives the reason of a failure.
bool ParseFirmwareFileName(std::string_view name, int& versionOut, int& sumOut,
                           std::string* why = nullptr);

}  // namespace z472
