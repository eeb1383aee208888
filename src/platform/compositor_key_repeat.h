// The keyboard repeat set through a Wayland compositor's own commands, which every program
// of the session follows (native Wayland programs through the compositor's repeat
// information, X11 programs through XWayland, which takes the same):
//   sway      "input type:keyboard repeat_delay MS" and "... repeat_rate PER_SECOND" over
//             its IPC socket (RUN_COMMAND); read back from GET_INPUTS where sway reports it.
//   Hyprland  "keyword input:repeat_delay MS" and "keyword input:repeat_rate PER_SECOND" on
//             its request socket; read back with "j/getoption".
// A Wayland compositor takes the rate as whole characters per second, so a speed index is
// set as its rate rounded (see docs/key-repeat.md: neighbouring indexes can give one rate).
// The value lasts for the session; neither compositor has a stored setting this program may
// write (their configuration files are the user's own text).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/key_repeat.h"

namespace z472 {

// The whole characters per second a compositor is given for a speed index (3..30).
int CompositorRepeatRate(int speed);

class CompositorKeyRepeat final : public SystemKeyRepeat {
public:
    enum class Kind { Sway, Hyprland };

    // Asks the compositor for its version on `socketPath` (sway's IPC socket, or Hyprland's
    // ".socket.sock"); nullptr with the reason when it does not answer.
    static std::unique_ptr<CompositorKeyRepeat> Open(Kind kind, const std::string& socketPath,
                                                     std::string* why);

    std::optional<RepeatRate> currentRate() override;
    [[nodiscard]] bool setDelay(int delay, bool persist) override;
    [[nodiscard]] bool setSpeed(int speed, bool persist) override;

    Kind kind() const { return kind_; }
    // Why the last call failed ("" after a success).
    const std::string& lastError() const { return lastError_; }

private:
    CompositorKeyRepeat(Kind kind, std::string socketPath);
    bool runCommand(const std::string& option, int value);
    std::optional<int> readOption(const std::string& option);

    Kind kind_;
    std::string socketPath_;
    std::string lastError_;
    // What this program set last, for compositors that do not report their value (sway
    // before 1.8) and to give the exact interval back for a rate it set itself.
    std::optional<int> delaySet_;
    std::optional<int> intervalSet_;
    std::optional<int> rateSet_;
};

}  // namespace z472
