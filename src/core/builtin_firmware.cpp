// The firmware image built into the program. None ships with this build (see
// BuiltInFirmwareImage in firmware_image.h); to add one, generate this file from the image
// with its bytes as a static array and its firmware file name.
#include "core/firmware_image.h"

namespace z472 {

std::optional<BuiltInFirmware> BuiltInFirmwareImage() {
    return std::nullopt;
}

}  // namespace z472
