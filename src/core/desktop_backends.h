// The one place that says which backend serves each desktop capability in this session and
// what the user should know about it. Each service records its choice here when it is
// created; the window's status line, the start's message on stderr and the tests read it.
#pragma once

#include <array>
#include <string>

#include "core/desktop_session.h"

namespace z472 {

enum class DesktopCapability {
    ProfileSwitch,  // the program watch: a linked program's profile becomes active
    Typing,         // the host action that types a text
    KeyRepeat,      // the profile's repeat delay and speed
    Tray,           // the system tray icon
    Recording,      // the macro recorder's keyboard capture
};
inline constexpr int kDesktopCapabilityCount = 5;

struct BackendChoice {
    std::string backend;   // short name: "sway IPC", "XTest", "none"
    std::string note;      // what it cannot do, or what to do where nothing works; may be empty
    bool limited = false;  // true when the capability works only in part (or not at all)
};

class DesktopBackends {
public:
    explicit DesktopBackends(DesktopSession session = {}) : session_(std::move(session)) {}

    const DesktopSession& session() const { return session_; }
    void Set(DesktopCapability capability, BackendChoice choice);
    // An empty choice (backend "") when nothing was recorded for the capability.
    const BackendChoice& Get(DesktopCapability capability) const;

    // One line for the window's status caption, short names only:
    // "Wayland (sway): profiles: sway IPC, typing: XTest (X11 programs only), repeat: sway".
    std::string StatusLine() const;
    // Several lines, one per capability, with the notes: for stderr at start and for tests.
    std::string Report() const;

private:
    DesktopSession session_;
    std::array<BackendChoice, kDesktopCapabilityCount> choices_{};
};

// "profile switch", "typing", "key repeat", "tray", "macro recording".
const char* DesktopCapabilityName(DesktopCapability capability);

}  // namespace z472
