// z472-fwsynth: writes a synthetic firmware image (test data shaped like the keyboard's
// firmware, not firmware) for trying the flashing against the emulated keyboard:
//   z472-fwsynth [--version V] [--length N] [--seed S] FOLDER
// writes FOLDER/<name>.bin (the raw image, as a vendor's binary would come) and
// FOLDER/<name>.hex, and prints the .hex path. The .bin turns into the same HEX file with
//   objcopy -I binary -O ihex FOLDER/<name>.bin FOLDER/<name>.hex
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/file_io.h"
#include "core/synthetic_firmware.h"

namespace {

bool Number(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 0);
    return *text && *end == '\0' && out >= low && out <= high;
}

int Usage() {
    std::fputs("usage: z472-fwsynth [--version V] [--length N] [--seed S] FOLDER\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long version = 6, length = static_cast<long>(z472::kFirmwareImageFileBytes), seed = 0;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long* target = a == "--version"  ? &version
                       : a == "--length" ? &length
                       : a == "--seed"   ? &seed
                                         : nullptr;
        if (target) {
            const long high = target == &version ? 153 : target == &length ? 0xF400 : 255;
            const long low = target == &version ? 1 : target == &length ? 0x8080 : 0;
            if (i + 1 >= argc || !Number(argv[++i], low, high, *target)) return Usage();
        } else if (folder.empty() && a[0] != '-') {
            folder = a;
        } else {
            return Usage();
        }
    }
    if (folder.empty()) return Usage();
    if (folder.back() != '/') folder += '/';
    const z472::SyntheticFirmware fw = z472::MakeSyntheticFirmware(
        static_cast<std::uint16_t>(version), static_cast<std::size_t>(length),
        static_cast<std::uint8_t>(seed));
    const std::string hex = folder + fw.fileName;
    const std::string bin = hex.substr(0, hex.size() - 4) + ".bin";
    const std::string text =
        z472::WriteIntelHex(fw.image, 0, static_cast<std::uint32_t>(fw.length - 1));
    std::string why;
    if (!z472::SaveFileAtomic(bin, fw.bytes(), &why) ||
        !z472::SaveFileAtomic(hex, std::vector<std::uint8_t>(text.begin(), text.end()), &why)) {
        std::fprintf(stderr, "z472-fwsynth: %s\n", why.c_str());
        return 1;
    }
    std::printf("%s\n", hex.c_str());
    return 0;
}
