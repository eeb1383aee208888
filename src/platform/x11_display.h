// Opening an X11 display by name, the way every X11 service of the program does it.
#pragma once

#include <string>

// Xlib's own type, declared so this header does not pull in Xlib's macros.
typedef struct _XDisplay Display;

namespace z472 {

// Opens `displayName`, or $DISPLAY when it is empty; null with a reason ("no X11 display
// (DISPLAY is not set)", "cannot open the X11 display ...") when that fails.
Display* OpenX11Display(const std::string& displayName, std::string* why);

}  // namespace z472
