#include "platform/compositor_key_repeat.h"

#include <cmath>
#include <cstdio>

#include "core/compositor_ipc.h"
#include "platform/compositor_json.h"
#include "platform/compositor_socket.h"

namespace z472 {

namespace {

// sway's and Hyprland's built-in values, taken when the compositor does not say what it has
// and this program has not set anything yet.
constexpr int kCompositorDefaultDelayMs = 600;
constexpr int kCompositorDefaultRate = 25;

int IntervalOfRate(int rate) {
    return rate > 0 ? static_cast<int>(std::lround(1000.0 / rate)) : 0;
}

}  // namespace

int CompositorRepeatRate(int speed) {
    return std::max(1, static_cast<int>(std::lround(RepeatSpeedCps(speed))));
}

std::unique_ptr<CompositorKeyRepeat> CompositorKeyRepeat::Open(Kind kind,
                                                               const std::string& socketPath,
                                                               std::string* why) {
    std::string reply;
    const bool answered = kind == Kind::Sway
                              ? SwayIpcRequest(socketPath, sway_ipc::kGetVersion, {}, &reply, why)
                              : HyprlandRequest(socketPath, "j/version", &reply, why);
    if (!answered) return nullptr;
    return std::unique_ptr<CompositorKeyRepeat>(new CompositorKeyRepeat(kind, socketPath));
}

CompositorKeyRepeat::CompositorKeyRepeat(Kind kind, std::string socketPath)
    : kind_(kind), socketPath_(std::move(socketPath)) {}

bool CompositorKeyRepeat::runCommand(const std::string& option, int value) {
    std::string reply;
    lastError_.clear();
    if (kind_ == Kind::Sway) {
        const std::string command = "input type:keyboard " + option + " " + std::to_string(value);
        if (!SwayIpcRequest(socketPath_, sway_ipc::kRunCommand, command, &reply, &lastError_))
            return false;
        if (!SwayCommandSucceeded(reply, &lastError_)) return false;
    } else {
        const std::string command = "keyword input:" + option + " " + std::to_string(value);
        if (!HyprlandRequest(socketPath_, command, &reply, &lastError_)) return false;
        if (reply != "ok") {
            lastError_ = "Hyprland answered \"" + reply.substr(0, 200) + "\"";
            return false;
        }
    }
    return true;
}

std::optional<int> CompositorKeyRepeat::readOption(const std::string& option) {
    std::string reply;
    std::string why;
    if (!HyprlandRequest(socketPath_, "j/getoption input:" + option, &reply, &why))
        return std::nullopt;
    return HyprlandOptionInt(reply);
}

std::optional<RepeatRate> CompositorKeyRepeat::currentRate() {
    std::optional<int> delay;
    std::optional<int> rate;
    if (kind_ == Kind::Sway) {
        std::string reply;
        std::string why;
        if (SwayIpcRequest(socketPath_, sway_ipc::kGetInputs, {}, &reply, &why)) {
            if (auto repeat = SwayKeyboardRepeat(reply)) {
                delay = repeat->delayMs;
                rate = repeat->ratePerSecond;
            }
        } else {
            return std::nullopt;  // sway is gone: nothing is known
        }
    } else {
        delay = readOption("repeat_delay");
        rate = readOption("repeat_rate");
        if (!delay || !rate) return std::nullopt;
    }
    // sway 1.7 keeps its repeat to itself (no keyboard at all in a headless session reports
    // one either): what this program set is what sway has, else sway's own default.
    if (!delay) delay = delaySet_.value_or(kCompositorDefaultDelayMs);
    if (!rate) rate = rateSet_.value_or(kCompositorDefaultRate);
    RepeatRate current;
    current.delayMs = *delay;
    // A rate this program set stands for the exact interval of the index it came from, so
    // the apply rule sees "unchanged" instead of setting it again every time.
    current.intervalMs =
        (rateSet_ && *rate == *rateSet_ && intervalSet_) ? *intervalSet_ : IntervalOfRate(*rate);
    return current;
}

bool CompositorKeyRepeat::setDelay(int delay, bool /*persist*/) {
    if (!IsValidRepeatDelay(delay)) return false;
    const int ms = RepeatDelayMs(delay);
    if (!runCommand("repeat_delay", ms)) return false;
    delaySet_ = ms;
    return true;
}

bool CompositorKeyRepeat::setSpeed(int speed, bool /*persist*/) {
    if (!IsValidRepeatSpeed(speed)) return false;
    const int rate = CompositorRepeatRate(speed);
    if (!runCommand("repeat_rate", rate)) return false;
    rateSet_ = rate;
    intervalSet_ = RepeatIntervalMs(speed);
    return true;
}

}  // namespace z472
