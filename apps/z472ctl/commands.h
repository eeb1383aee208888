// One entry point per command group of z472ctl; each lives in its own cmd_<group>.cpp.
#pragma once

#include "cli.h"

namespace z472ctl {

int RunProfileCommand(const Args& args);
int RunMacrosCommand(const Args& args);
int RunMacroCommand(const Args& args);
int RunLightSyncCommand(const Args& args);
int RunFirmwareCommand(const Args& args);
// gnome-extension status|install (runs a QCoreApplication for Qt D-Bus).
int RunGnomeExtensionCommand(const Args& args);
// uinput-typing status|on|off (the opt-in of typing through a kernel virtual keyboard).
int RunUinputTypingCommand(const Args& args);
// The device commands (devices, read, apply, reset): they talk to a keyboard, so unlike the
// file commands they run a QCoreApplication. `command` is the group word.
int RunDeviceCommand(const std::string& command, const Args& args, int argc, char** argv);
bool IsDeviceCommand(const std::string& command);

}  // namespace z472ctl
