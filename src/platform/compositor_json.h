// What this program reads from the compositors' JSON answers (sway's IPC payloads,
// Hyprland's "j/" requests). Every function takes the payload as it came from the socket and
// gives nothing (nullopt, false) for anything that is not the expected shape.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace z472 {

// A sway "window" event: the pid of the window that got the focus (change "focus"), else
// nullopt (other changes, a container without a process).
std::optional<pid_t> SwayFocusPidFromWindowEvent(std::string_view payload);

// A sway GET_TREE answer: the pid of the focused window, if any.
std::optional<pid_t> SwayFocusedPidFromTree(std::string_view payload);

// A sway RUN_COMMAND or SUBSCRIBE answer ({"success": true} or a list of them): true when
// every part succeeded; else false with sway's error text in `error` (when given).
bool SwayCommandSucceeded(std::string_view payload, std::string* error = nullptr);

// A sway GET_INPUTS answer: the repeat delay (ms) and rate (per second) of the first
// keyboard that reports them (sway 1.8 and later do; 1.7 does not).
struct CompositorRepeat {
    int delayMs = 0;
    int ratePerSecond = 0;
};
std::optional<CompositorRepeat> SwayKeyboardRepeat(std::string_view payload);

// Hyprland's "j/clients": the pid of the client with this address ("0x55d1c3a0e470").
std::optional<pid_t> HyprlandClientPid(std::string_view payload, const std::string& address);

// Hyprland's "j/getoption NAME": the option's integer value.
std::optional<int> HyprlandOptionInt(std::string_view payload);

}  // namespace z472
