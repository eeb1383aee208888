// z472ctl macro check|show FILE: one exported macro (.macro).
#include <cstdio>

#include "commands.h"
#include "core/macro_file.h"
#include "macro_print.h"

namespace z472ctl {

// check and show read and parse the file the same way, so check fails exactly when show would.
// Reading is bounded to MacroFile::kSize, and a parse failure is reported with the path.
int RunMacroCommand(const Args& args) {
    if (args.verb != "check" && args.verb != "show")
        return Usage("macro: unknown verb " + args.verb);
    if (args.words.size() != 1) return Usage("macro " + args.verb + ": expected one FILE");
    const std::string& path = args.words[0];

    std::vector<std::uint8_t> bytes;
    std::string why;
    z472::MacroRecord record;
    if (!ReadBoundedFile(path, z472::MacroFile::kSize, bytes, &why)) return Fail(why);
    if (!z472::ParseMacroFile(bytes, record, &why)) return Fail(path + ": " + why);

    // check ends after a successful parse and prints nothing of the content.
    if (args.verb == "check") {
        std::printf("%s: valid macro file\n", path.c_str());
        return kExitOk;
    }
    if (args.json) {
        Json json;
        json.beginObject();
        WriteMacroRecordJson(json, record);
        json.endObject();
        std::fputs(json.str().c_str(), stdout);
        return kExitOk;
    }
    std::printf("macro file %s\n", path.c_str());
    // Each line of the record text is indented by two spaces under the file heading.
    std::fputs(MacroRecordText(record, "  ").c_str(), stdout);
    return kExitOk;
}

}  // namespace z472ctl
