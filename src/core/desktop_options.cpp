#include "core/desktop_options.h"

#include <filesystem>
#include <optional>

#include "core/ini_file.h"

namespace z472 {

namespace {

constexpr const char* kSection = "Typing";
constexpr const char* kKey = "Uinput";

}  // namespace

bool UinputTypingEnabled(const std::string& configFolder) {
    const std::optional<IniFile> ini = IniFile::Load(configFolder + kDesktopOptionsFileName);
    return ini && ini->value(kSection, kKey).value_or("") == "1";
}

bool SetUinputTyping(const std::string& configFolder, bool on, std::string* why) {
    const std::string path = configFolder + kDesktopOptionsFileName;
    std::error_code error;
    IniFile ini;
    if (std::filesystem::exists(path, error)) {
        // A file that is there but cannot be read is not replaced by one with this key only.
        std::optional<IniFile> read = IniFile::Load(path, why);
        if (!read) return false;
        ini = std::move(*read);
    }
    ini.setValue(kSection, kKey, on ? "1" : "0");
    return ini.save(path, why);
}

}  // namespace z472
