// Placeholder until the macros commands land in this file.
#include "commands.h"

namespace z472ctl {

int RunMacrosCommand(const Args&) { return Fail("macros commands are not available in this build"); }

}  // namespace z472ctl
