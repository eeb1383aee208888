// The firmware image built into the program when none is handed to the build: none. The
// keyboard's firmware is its maker's binary; a vendor's HEX file is built in only with
// -DZ472_BUILTIN_FIRMWARE=FILE, which replaces this file by one z472_fwembed generates after
// checking the file (see src/core/CMakeLists.txt).
#include "core/firmware_image.h"

namespace z472 {

std::optional<BuiltInFirmware> BuiltInFirmwareImage() {
    return std::nullopt;
}

}  // namespace z472
