// The desktop's keyboard repeat over the X server's XKB extension: the auto-repeat delay and
// interval of the core keyboard. On a Wayland session this reaches X clients (XWayland)
// only; the desktop's stored setting, written with persist, reaches everything at the next
// login (GNOME's at once).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/key_repeat.h"

struct _XDisplay;  // Xlib's Display, kept out of this header with the rest of Xlib's names

namespace z472 {

class DesktopRepeatSettings;

class XkbKeyRepeat final : public SystemKeyRepeat {
public:
    // Opens a connection of its own to `displayName` ($DISPLAY when empty). nullptr with the
    // reason when no display is named, it cannot be opened or it has no XKB.
    static std::unique_ptr<XkbKeyRepeat> Open(const std::string& displayName, std::string* why);
    // Uses a connection the caller keeps open longer than this object (the GUI's, say).
    // nullptr with the reason when the display has no XKB.
    static std::unique_ptr<XkbKeyRepeat> Use(_XDisplay* display, std::string* why);
    ~XkbKeyRepeat() override;
    XkbKeyRepeat(const XkbKeyRepeat&) = delete;
    XkbKeyRepeat& operator=(const XkbKeyRepeat&) = delete;

    // Where persistent changes are stored besides the X server (not owned; may be null).
    void setDesktopSettings(DesktopRepeatSettings* settings) { desktop_ = settings; }

    std::optional<RepeatRate> currentRate() override;
    [[nodiscard]] bool setDelay(int delay, bool persist) override;
    [[nodiscard]] bool setSpeed(int speed, bool persist) override;

    // Sets delay and interval in milliseconds (1..65535 each) and turns key repeat on. True
    // when the server reports the new values back.
    [[nodiscard]] bool setRate(const RepeatRate& rate);

    // The reason the last failed call gave (empty after a success).
    const std::string& lastError() const { return lastError_; }

private:
    XkbKeyRepeat(_XDisplay* display, bool owned) : display_(display), owned_(owned) {}
    static bool HasXkb(_XDisplay* display, std::string* why);
    bool store(bool delay, int index);

    _XDisplay* display_;
    bool owned_;
    DesktopRepeatSettings* desktop_ = nullptr;
    std::string lastError_;
};

}  // namespace z472
