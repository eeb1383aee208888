// When a keyboard is offered a firmware update: it runs firmware the program does not support,
// or a version below the image built into the program. Without a built-in image nothing is
// offered (a user's own file can always be flashed from the update window).
#pragma once

#include <optional>

#include "core/firmware_image.h"
#include "core/firmware_name.h"

namespace z472 {

// The version the built-in image's name carries, when there is a built-in image whose name
// follows the rule and names a supported version.
inline std::optional<int> BuiltInFirmwareVersion() {
    const std::optional<BuiltInFirmware> builtIn = BuiltInFirmwareImage();
    if (!builtIn) return std::nullopt;
    int version = -1;
    int sum = -1;
    if (!ParseFirmwareFileName(builtIn->fileName, version, sum) || version < kMinFirmwareVersion ||
        version > kMaxFirmwareVersion)
        return std::nullopt;
    return version;
}

// `deviceVersion` is the keyboard's bcdDevice; `builtInVersion` BuiltInFirmwareVersion().
inline bool FirmwareUpdateOffered(int deviceVersion, std::optional<int> builtInVersion) {
    if (!builtInVersion) return false;
    const bool supported =
        deviceVersion >= kMinFirmwareVersion && deviceVersion <= kMaxFirmwareVersion;
    return !supported || deviceVersion < *builtInVersion;
}

}  // namespace z472
