// z472ctl macros check|show FILE: the macro store (macro.zep).
#include <cstdio>

#include "commands.h"
#include "core/macro_store.h"
#include "macro_print.h"

namespace z472ctl {

// Reads at most MacroStoreImage::kSize bytes and needs ParseStoreImage to succeed before it
// reports anything. Both verbs therefore reject the same files, and check only adds the macro
// count.
int RunMacrosCommand(const Args& args) {
    if (args.verb != "check" && args.verb != "show")
        return Usage("macros: unknown verb " + args.verb);
    if (args.words.size() != 1) return Usage("macros " + args.verb + ": expected one FILE");
    const std::string& path = args.words[0];

    std::vector<std::uint8_t> bytes;
    std::string why;
    z472::MacroStoreImage image;
    if (!ReadBoundedFile(path, z472::MacroStoreImage::kSize, bytes, &why)) return Fail(why);
    if (!z472::ParseStoreImage(bytes, image, &why)) return Fail(path + ": " + why);

    const int count = image.count();
    if (args.verb == "check") {
        // Adds an "s" unless the count is exactly one, so 0 and 2 both read "macros".
        std::printf("%s: valid macro store, %d macro%s\n", path.c_str(), count,
                    count == 1 ? "" : "s");
        return kExitOk;
    }
    if (args.json) {
        Json json;
        json.beginObject();
        json.field("count", static_cast<long long>(count));
        // Unlike the count, the checksum is written to JSON as a four-digit hex string, not a
        // number.
        json.field("checksum", Hex(image.storedChecksum(), 4));
        json.beginArray("macros");
        // Only slots 0 to count-1 are listed, numbered from zero in both the JSON and the text
        // output.
        for (int i = 0; i < count; ++i) {
            json.beginObject();
            json.field("slot", static_cast<long long>(i));
            WriteMacroRecordJson(json, image.slot(static_cast<std::size_t>(i)));
            json.endObject();
        }
        json.endArray();
        json.endObject();
        std::fputs(json.str().c_str(), stdout);
        return kExitOk;
    }
    std::printf("macro store %s: %d macro%s, checksum 0x%s\n", path.c_str(), count,
                count == 1 ? "" : "s", Hex(image.storedChecksum(), 4).c_str());
    for (int i = 0; i < count; ++i) {
        std::printf("slot %d\n", i);
        std::fputs(MacroRecordText(image.slot(static_cast<std::size_t>(i)), "  ").c_str(), stdout);
    }
    return kExitOk;
}

}  // namespace z472ctl
