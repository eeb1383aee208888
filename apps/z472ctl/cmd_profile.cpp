// z472ctl profile: writes, checks and shows profile files (DefaultN.Z472 and exported
// profiles, which share one format).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "core/file_io.h"
#include "core/key_action.h"
#include "core/macro_record.h"
#include "core/profile_record.h"
#include "core/utf16.h"
#include "profile_print.h"

namespace z472ctl {
namespace {

using z472::KeyAction;
using z472::ProfileRecord;

constexpr const char* kProfileHelp =
    "usage: z472ctl [--json] profile VERB ARGS...\n"
    "\n"
    "  profile default INDEX FILE   write the factory-default profile INDEX (0..4, named\n"
    "                               PROFILE1..PROFILE5)\n"
    "  profile check FILE           validate a profile file (DefaultN.Z472 or an export)\n"
    "  profile show FILE            print a profile file (--json for JSON)\n"
    "  profile help                 this text\n"
    "\n"
    "'check' accepts what the configurator accepts: exactly 11785 bytes with a right record\n"
    "checksum. Wrong block sums of the settings block, the colour matrix or an action image\n"
    "are printed as warnings on stderr but do not fail the check: the configurator\n"
    "recomputes them on the next write to the keyboard.\n"
    "'show' prints a file with a wrong record checksum and then exits with status 1.\n";


// INDEX must be one character from '0' to '4', so "5", "00" and "-1" are rejected; index[0] - '0'
// then gives 0 to 4. The record is saved atomically to the second word.
int Default(const std::vector<std::string>& words) {
    if (words.size() != 2) return Usage("usage: z472ctl profile default INDEX FILE");
    const std::string& index = words[0];
    if (index.size() != 1 || index[0] < '0' || index[0] > '4')
        return Usage("profile default: INDEX must be 0..4, not '" + index + "'");
    const ProfileRecord r = z472::BuildDefaultProfile(index[0] - '0');
    std::string why;
    if (!z472::SaveFileAtomic(words[1], r.bytes, &why)) return Fail(why);
    return kExitOk;
}

// Only the size and record checksum checked by ParseProfileRecord fail the command. Each problem
// from CheckBlockSums is a warning on stderr, and the exit status stays success.
int Check(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadBoundedFile(path, ProfileRecord::kSize, bytes, &why)) return Fail(why);
    const auto record = z472::ParseProfileRecord(bytes, &why);
    if (!record) return Fail(path + ": " + why);
    for (const auto& problem : z472::CheckBlockSums(*record))
        std::fprintf(stderr, "z472ctl: warning: %s: %s (recomputed on the next write)\n",
                     path.c_str(), problem.c_str());
    std::printf("%s: valid profile \"%s\"\n", path.c_str(), Printable(record->name()).c_str());
    return kExitOk;
}

// The whole of kSize is copied with memcpy. The size check two lines up is what makes that copy
// stay inside bytes when the parse failed. After printing, a wrong record checksum still exits
// through Fail.
int Show(const std::string& path, bool json) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadBoundedFile(path, ProfileRecord::kSize, bytes, &why)) return Fail(why);
    const bool valid = z472::ParseProfileRecord(bytes, &why).has_value();
    // A wrong size leaves nothing to show; a wrong checksum still shows what the file holds.
    if (!valid && bytes.size() != ProfileRecord::kSize) return Fail(path + ": " + why);
    ProfileRecord r;
    std::memcpy(r.bytes.data(), bytes.data(), ProfileRecord::kSize);
    if (json)
        PrintProfileJson("file", path, r);
    else
        PrintProfileText("file", path, r);
    return valid ? kExitOk : Fail(path + ": " + why);
}

}  // namespace

// help and default are handled before the one-FILE rule because help takes no FILE and default
// takes two words.
int RunProfileCommand(const Args& args) {
    if (args.verb == "help") {
        std::fputs(kProfileHelp, stdout);
        return kExitOk;
    }
    if (args.verb == "default") return Default(args.words);
    if (args.verb != "check" && args.verb != "show")
        return Usage("profile: unknown verb " + args.verb + " (z472ctl profile help)");
    if (args.words.size() != 1) return Usage("usage: z472ctl profile " + args.verb + " FILE");
    if (args.verb == "check") return Check(args.words[0]);
    return Show(args.words[0], args.json);
}

}  // namespace z472ctl
