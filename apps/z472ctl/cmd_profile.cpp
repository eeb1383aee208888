// Placeholder until the profile commands land in this file.
#include "commands.h"

namespace z472ctl {

int RunProfileCommand(const Args&) { return Fail("profile commands are not available in this build"); }

}  // namespace z472ctl
