// What to tell a user whose keyboard is plugged in but whose hidraw node this user may not
// open: the udev rule that gives the user at the seat access (TAG+="uaccess") is missing or
// not applied yet. The hint names the one command that fixes it, chosen from where the rule
// is: already in a folder udev reads (then udev only has to apply it), shipped beside the
// program (a build tree, or an install under a prefix udev does not read), or nowhere (then
// the command writes it).
#pragma once

#include <string>
#include <vector>

namespace z472 {

inline constexpr const char* kUdevRuleFileName = "60-brimvale-z472.rules";

// The folders udev reads rules from.
std::vector<std::string> UdevRuleFolders();

// The one shell command (with sudo) that gives this user access to the keyboard.
// `executableFolder`: the program's folder (trailing '/'); the rule is looked for beside it
// (build tree) and in ../lib/udev/rules.d/ (an install). `udevFolders`: where udev reads.
std::string DeviceAccessFixCommand(const std::string& executableFolder,
                                   const std::vector<std::string>& udevFolders = UdevRuleFolders());

// The hint for a keyboard at `location` (a /dev/hidraw node): one sentence and the command.
std::string DeviceAccessHint(const std::string& location, const std::string& fixCommand);

}  // namespace z472
