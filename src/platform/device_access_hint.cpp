/*
 * Builds the sudo command and the hint sentence for a user who cannot open the keyboard's hidraw
 * node. DeviceAccessFixCommand looks for the rule file in udev's folders first, then beside the
 * program and in its ../lib/udev/rules.d/, and otherwise writes the rule line itself. Every
 * command ends with the same udev reload and trigger.
 */
#include "platform/device_access_hint.h"

#include <filesystem>
#include <system_error>

namespace z472 {

namespace {

// Replaying add events lets keyboards already plugged in get the tag without replugging.
constexpr const char* kApplyRules =
    "sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw --action=add";

// The rule's own line, for the case that no copy of the file is at hand.
constexpr const char* kRuleLine =
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"062a\", ATTRS{idProduct}==\"8566\", "
    "TAG+=\"uaccess\"";

bool IsFile(const std::string& path) {
    // The error_code form returns false for a missing or unreadable path instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string WithSlash(std::string folder) {
    // An empty folder stays empty, so an unknown folder never becomes "/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// A path quoted for the shell (single quotes; a single quote inside is closed, escaped and
// reopened).
std::string Quoted(const std::string& text) {
    std::string out = "'";
    // Example: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::vector<std::string> UdevRuleFolders() {
    return {"/etc/udev/rules.d/", "/run/udev/rules.d/", "/usr/lib/udev/rules.d/",
            "/lib/udev/rules.d/"};
}

std::string DeviceAccessFixCommand(const std::string& executableFolder,
                                   const std::vector<std::string>& udevFolders) {
    // A rule already in a folder udev reads only needs applying.
    for (const std::string& folder : udevFolders)
        if (IsFile(WithSlash(folder) + kUdevRuleFileName)) return kApplyRules;
    const std::string exe = WithSlash(executableFolder);
    if (!exe.empty()) {
        for (const std::string& candidate :
             {exe + kUdevRuleFileName, exe + "../lib/udev/rules.d/" + kUdevRuleFileName}) {
            if (!IsFile(candidate)) continue;
            // Normalising turns "bin/../lib/udev/rules.d/..." into "lib/udev/rules.d/..." for the
            // command shown.
            const std::string rule = std::filesystem::path(candidate).lexically_normal().string();
            return "sudo cp " + Quoted(rule) + " /etc/udev/rules.d/ && " + kApplyRules;
        }
    }
    // tee runs under sudo because a plain shell redirect could not write the root-owned folder.
    return std::string("echo ") + Quoted(kRuleLine) + " | sudo tee /etc/udev/rules.d/" +
           kUdevRuleFileName + " >/dev/null && " + kApplyRules;
}

std::string DeviceAccessHint(const std::string& location, const std::string& fixCommand) {
    return "The keyboard is plugged in (" + location +
           "), but this user may not open it. To allow it, run: " + fixCommand;
}

}  // namespace z472
