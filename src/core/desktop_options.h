// The program's options that only this Linux build has, kept apart from the shared settings
// files in "desktop.ini" of the configuration folder, so the settings the Windows program
// also reads stay as they are. So far one: typing through uinput ("[Typing]", "Uinput=1"),
// which only the user turns on (z472ctl uinput-typing on).
#pragma once

#include <string>

namespace z472 {

inline constexpr const char* kDesktopOptionsFileName = "desktop.ini";

// Whether the user turned typing through uinput on; false when the file or key is missing
// or unreadable.
bool UinputTypingEnabled(const std::string& configFolder);

// Turns it on or off, keeping every other line of the file; saved atomically. The folder
// must exist (EnsureConfigFolder makes it as the program does).
[[nodiscard]] bool SetUinputTyping(const std::string& configFolder, bool on, std::string* why);

}  // namespace z472
