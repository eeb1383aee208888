// The keyboard repeat of this session: XKB when an X11 display is reachable ($DISPLAY set
// and the connection opens), otherwise the stand-in that changes nothing and says so once.
#pragma once

#include <memory>

#include "core/key_repeat.h"

namespace z472 {

class DesktopRepeatSettings;

// `desktop` (not owned, may be null) receives the persistent changes; it must outlive the
// returned object.
std::unique_ptr<SystemKeyRepeat> CreateSystemKeyRepeat(DesktopRepeatSettings* desktop);

}  // namespace z472
