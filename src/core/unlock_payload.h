// The keyboard's unlock payload as a setting. The 63 bytes belong to the keyboard (its
// firmware wants them before it accepts programming commands), not to this program, so they
// are data installed with the program, in the text file "flash-unlock.txt":
//
//   # comment to the end of the line
//   42 5A 34 37 32 49 53      <- two hexadecimal digits per byte, separated by white space
//
// exactly 63 bytes. Where it is read from, first match wins:
//   1. the file named by $Z472_FLASH_UNLOCK (a user's or a test's override);
//   2. "flash-unlock.txt" beside the executable (the build tree's top, where brimvale-z472
//      and skins/ are);
//   3. the build tree's copy, when the executable lies inside the build tree (z472ctl, the
//      tests);
//   4. <prefix>/share/brimvale-z472/flash-unlock.txt (the installed program's data folder,
//      the parent of its skins/).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/isp_packet.h"

namespace z472 {

inline constexpr std::string_view kUnlockPayloadFileName = "flash-unlock.txt";
inline constexpr std::string_view kUnlockPayloadEnvironment = "Z472_FLASH_UNLOCK";
// No payload file is longer than this (63 bytes with generous comments).
inline constexpr std::size_t kMaxUnlockFileBytes = 64 * 1024;

// Parses the file's text; none with the reason ("line 3: 'G1' is not a hexadecimal byte",
// "62 bytes, expected 63") when it is not exactly 63 bytes.
std::optional<UnlockPayload> ParseUnlockPayload(std::string_view text, std::string* why = nullptr);

// The path the payload is read from (see above); empty when no candidate exists.
std::string UnlockPayloadPath();

// Reads and parses the payload from UnlockPayloadPath(). `pathOut` (when given) receives the
// path used. None with the reason when there is no file or it is not valid.
std::optional<UnlockPayload> LoadUnlockPayload(std::string* why = nullptr,
                                               std::string* pathOut = nullptr);

}  // namespace z472
