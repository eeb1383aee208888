// One entry point per command group of z472ctl; each lives in its own cmd_<group>.cpp.
#pragma once

#include "cli.h"

namespace z472ctl {

int RunProfileCommand(const Args& args);
int RunMacrosCommand(const Args& args);
int RunMacroCommand(const Args& args);
int RunLightSyncCommand(const Args& args);
int RunFirmwareCommand(const Args& args);

}  // namespace z472ctl
