#include "platform/x11_display.h"

#include <cstdlib>

#include <X11/Xlib.h>

namespace z472 {

Display* OpenX11Display(const std::string& displayName, std::string* why) {
    std::string name = displayName;
    if (name.empty()) {
        const char* env = std::getenv("DISPLAY");
        name = env ? env : "";
    }
    if (name.empty()) {
        if (why) *why = "no X11 display (DISPLAY is not set)";
        return nullptr;
    }
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr && why) *why = "cannot open the X11 display \"" + name + "\"";
    return display;
}

}  // namespace z472
