// The stand-in where there is no X11 display to set the keyboard repeat on (a console, a
// Wayland session without XWayland): it reads nothing and changes nothing, and says so once,
// on its first use, with one warning line.
#pragma once

#include <string>

#include "core/key_repeat.h"

namespace z472 {

class NoKeyRepeat final : public SystemKeyRepeat {
public:
    // `reason` says why there is no X11 ("no X11 display (DISPLAY is not set)").
    explicit NoKeyRepeat(std::string reason);

    std::optional<RepeatRate> currentRate() override;
    [[nodiscard]] bool setDelay(int delay, bool persist) override;
    [[nodiscard]] bool setSpeed(int speed, bool persist) override;

    // The text said on first use; a status caption may show it too.
    const std::string& notice() const { return notice_; }

private:
    void reportOnce();

    std::string notice_;
    bool reported_ = false;
};

}  // namespace z472
