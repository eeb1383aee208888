// z472ctl firmware check FILE: runs every check the update dialog runs before it flashes a
// firmware file (name rule, Intel HEX, image sum against the name, image header), without a
// keyboard.
#include <cstdio>
#include <string>

#include "commands.h"
#include "core/firmware_header.h"
#include "core/firmware_image.h"
#include "core/firmware_name.h"

namespace z472ctl {
namespace {

// Takes exactly one word, the firmware file. CheckFirmware fills both image and found, and any
// failure text goes to Fail. Everything printed after that comes from those two results, so
// nothing is printed for a file that fails a check.
int CheckFirmwareFile(const Args& args) {
    if (args.words.size() != 1) return Usage("firmware check: expects one FILE");
    const std::string& path = args.words[0];

    z472::FlashImage image;
    z472::FirmwareCheck found;
    std::string why;
    if (!z472::CheckFirmware(path, nullptr, 0, z472::kFirmwareImageName, image, found, &why))
        return Fail(why);

    const std::string name(z472::FileNamePart(path));
    const unsigned end = z472::HeaderEndAddress(image);
    // The end address counts as part of the image, hence the +1; for example, a start of 0x1000
    // and an end of 0x1FFF give 4096 bytes. The sum is done in long long, so an end below the
    // start gives a negative count instead of wrapping as unsigned would.
    const long long bytes = static_cast<long long>(end) - z472::kFirmwareStart + 1;
    if (args.json) {
        Json json;
        json.beginObject()
            .field("file", name)
            .field("valid", true)
            .field("version", static_cast<long long>(found.version))
            .field("versionText",
                   z472::HeaderVersionText(static_cast<std::uint16_t>(found.version)))
            .field("imageSum", static_cast<long long>(found.imageSum))
            .field("firmwareStart", static_cast<long long>(z472::kFirmwareStart))
            .field("firmwareEnd", static_cast<long long>(end))
            .field("firmwareBytes", bytes)
            .field("dataBytes", static_cast<long long>(found.loaded.dataBytes))
            .endObject();
        std::fputs(json.str().c_str(), stdout);
    } else {
        // Addresses, version and sum are printed as four hex digits, which matches the JSON fields
        // but as text.
        std::printf("%s: valid, version 0x%s, image sum 0x%s, %lld bytes (0x%s..0x%s)\n",
                    name.c_str(), Hex(static_cast<std::uint32_t>(found.version), 4).c_str(),
                    Hex(found.imageSum, 4).c_str(), bytes, Hex(z472::kFirmwareStart, 4).c_str(),
                    Hex(end, 4).c_str());
    }
    return kExitOk;
}

}  // namespace

int RunFirmwareCommand(const Args& args) {
    // check is the only verb; anything else is a usage error.
    if (args.verb == "check") return CheckFirmwareFile(args);
    return Usage("firmware: unknown verb " + args.verb);
}

}  // namespace z472ctl
