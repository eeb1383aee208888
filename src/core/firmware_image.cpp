/*
 * Loads the flash image from an Intel HEX file or from built-in bytes, and CheckFirmware chains
 * the checks that must pass before flashing. LoadFlashImage returns true on failure. Each of its
 * failures goes through `failed`, which erases the image so no half-loaded contents are left
 * behind. CheckFirmware checks the name, the load, the sum and the header in turn, stopping at the
 * first failure.
 */
#include "core/firmware_image.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string_view>

#include "core/file_io.h"
#include "core/firmware_header.h"
#include "core/firmware_name.h"

namespace z472 {

bool LoadFlashImage(const std::string& fileName, const std::uint8_t* embeddedImage,
                    std::size_t length, FlashImage& image, std::uint16_t& sumOut, HexLoadInfo* info,
                    std::string* why) {
    auto failed = [&](std::string reason) {
        image.Erase();
        if (why) *why = std::move(reason);
        return true;
    };
    // Exceptions from reading or parsing become an ordinary failure result with their message.
    try {
        // The keyboard program looked only at the last three letters and took "hex" or
        // "HEX"; the name rule takes ".hex" in any case. One rule for both, so a name that
        // passes one check cannot fail the other.
        if (!HasHexExtension(fileName)) return failed("name does not end in .hex");

        if (embeddedImage == nullptr) {
            // The file is read whole, but never past kMaxHexFileBytes, before it is parsed as
            // text.
            FileContents file = ReadFileLimited(fileName, kMaxHexFileBytes);
            if (file.status == ReadStatus::TooLarge)
                return failed("larger than 1 MiB, too large for a firmware file");
            if (file.status != ReadStatus::Ok) return failed(file.error);
            const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()),
                                        file.bytes.size());
            std::string reason;
            // ParseHexText fills the image directly, and on a failure `failed` erases whatever it
            // wrote.
            if (!ParseHexText(text, image, sumOut, info, &reason)) return failed(reason);
            return false;
        }

        // Erased before copying, so every byte past length holds what Erase leaves.
        image.Erase();
        // An empty image, or one as large as the whole flash image or larger, is refused before
        // any copy.
        if (length == 0 || length >= FlashImage::kSize)
            return failed("built-in image of " + std::to_string(length) +
                          " bytes, expected 1..65535");
        std::copy_n(embeddedImage, length, image.bytes.begin());
        sumOut = ImageSum(image);
        if (info) {
            info->lines = 0;
            info->dataBytes = length;
            // Records the copy as one range from address 0 up to length, read from no HEX lines.
            info->lowAddress = 0;
            info->endAddress = static_cast<std::uint32_t>(length);
        }
        return false;
    } catch (const std::exception& e) {
        return failed(std::string("cannot load: ") + e.what());
    }
}

bool CheckFirmware(const std::string& fileName, const std::uint8_t* embeddedImage,
                   std::size_t length, std::string_view imageName, FlashImage& image,
                   FirmwareCheck& out, std::string* why) {
    out = FirmwareCheck{};
    // The name is checked before loading, so a file with a bad name is never read.
    if (!ParseFirmwareFileName(FileNamePart(fileName), out.version, out.nameSum, why)) return false;
    if (LoadFlashImage(fileName, embeddedImage, length, image, out.imageSum, &out.loaded, why))
        return false;
    // imageSum lies in 0..0xFFFF as an int, so a nameSum of -1 (no sum in the name) always fails
    // here.
    if (out.nameSum != static_cast<int>(out.imageSum)) {
        if (why) {
            char buf[120];
            if (out.nameSum < 0)
                std::snprintf(buf, sizeof buf, "image sum 0x%04X, but the name states no image sum",
                              out.imageSum);
            else
                std::snprintf(buf, sizeof buf, "image sum 0x%04X does not match 0x%04X in the name",
                              out.imageSum, out.nameSum);
            *why = buf;
        }
        return false;
    }
    // Only the header check remains, and its reason is the one the caller gets.
    return CheckImageHeader(image, imageName, out.version, why);
}

}  // namespace z472
