// Placeholder until the lightsync commands land in this file.
#include "commands.h"

namespace z472ctl {

int RunLightSyncCommand(const Args&) { return Fail("lightsync commands are not available in this build"); }

}  // namespace z472ctl
