#include "platform/system_key_repeat.h"

#include <string>

#include "platform/no_key_repeat.h"
#include "platform/xkb_key_repeat.h"

namespace z472 {

std::unique_ptr<SystemKeyRepeat> CreateSystemKeyRepeat(DesktopRepeatSettings* desktop) {
    std::string why;
    if (auto xkb = XkbKeyRepeat::Open(std::string(), &why)) {
        xkb->setDesktopSettings(desktop);
        return xkb;
    }
    return std::make_unique<NoKeyRepeat>(why);
}

}  // namespace z472
