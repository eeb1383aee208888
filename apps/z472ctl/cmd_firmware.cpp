// Placeholder until the firmware commands land in this file.
#include "commands.h"

namespace z472ctl {

int RunFirmwareCommand(const Args&) { return Fail("firmware commands are not available in this build"); }

}  // namespace z472ctl
