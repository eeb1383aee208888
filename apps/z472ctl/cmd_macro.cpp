// Placeholder until the macro commands land in this file.
#include "commands.h"

namespace z472ctl {

int RunMacroCommand(const Args&) { return Fail("macro commands are not available in this build"); }

}  // namespace z472ctl
