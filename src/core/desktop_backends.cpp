/*
 * Keeps one BackendChoice per desktop capability in a fixed array indexed by the enum's value and
 * turns them into text: a short status line and a longer report with notes. Both walk the
 * capabilities in enum order and skip any whose backend is empty, so only recorded choices appear.
 */
#include "core/desktop_backends.h"

namespace z472 {

namespace {

// The empty choice Get returns by reference for an index past the array; being at namespace scope,
// it outlives every caller.
const BackendChoice kNothing{};

// The status line's short form of a capability.
const char* ShortName(DesktopCapability capability) {
    switch (capability) {
        case DesktopCapability::ProfileSwitch:
            return "profiles";
        case DesktopCapability::Typing:
            return "typing";
        case DesktopCapability::KeyRepeat:
            return "repeat";
        case DesktopCapability::Tray:
            return "tray";
        case DesktopCapability::Recording:
            return "recording";
    }
    // Reached only for a value outside the enum's named cases.
    return "";
}

// Wayland adds the compositor's name in parentheses when CompositorName gives one, as "Wayland
// (sway)"; otherwise just "Wayland".
std::string SessionShort(const DesktopSession& session) {
    switch (session.kind) {
        case SessionKind::None:
            return "No display";
        case SessionKind::X11:
            return "X11";
        case SessionKind::Wayland:
            break;
    }
    const std::string name = CompositorName(session);
    return name.empty() ? "Wayland" : "Wayland (" + name + ")";
}

}  // namespace

const char* DesktopCapabilityName(DesktopCapability capability) {
    switch (capability) {
        case DesktopCapability::ProfileSwitch:
            return "profile switch";
        case DesktopCapability::Typing:
            return "typing";
        case DesktopCapability::KeyRepeat:
            return "key repeat";
        case DesktopCapability::Tray:
            return "tray";
        case DesktopCapability::Recording:
            return "macro recording";
    }
    return "";
}

void DesktopBackends::Set(DesktopCapability capability, BackendChoice choice) {
    // No bounds check here: the capability must be one of the named values, unlike Get, which
    // accepts any.
    choices_[static_cast<std::size_t>(capability)] = std::move(choice);
}

const BackendChoice& DesktopBackends::Get(DesktopCapability capability) const {
    const auto index = static_cast<std::size_t>(capability);
    return index < choices_.size() ? choices_[index] : kNothing;
}

std::string DesktopBackends::StatusLine() const {
    std::string line = SessionShort(session_) + ":";
    bool first = true;
    for (int i = 0; i < kDesktopCapabilityCount; ++i) {
        const auto capability = static_cast<DesktopCapability>(i);
        const BackendChoice& choice = Get(capability);
        if (choice.backend.empty()) continue;
        // The first entry follows the colon after a space, later ones after ", ", giving "X11:
        // typing: XTest, tray: none".
        line += first ? " " : ", ";
        first = false;
        line += ShortName(capability);
        line += ": ";
        line += choice.backend;
    }
    return line;
}

std::string DesktopBackends::Report() const {
    std::string text = "desktop: " + session_.Describe() + "\n";
    for (int i = 0; i < kDesktopCapabilityCount; ++i) {
        const auto capability = static_cast<DesktopCapability>(i);
        const BackendChoice& choice = Get(capability);
        if (choice.backend.empty()) continue;
        text += "  ";
        text += DesktopCapabilityName(capability);
        text += ": " + choice.backend;
        if (!choice.note.empty()) text += " (" + choice.note + ")";
        text += "\n";
    }
    return text;
}

}  // namespace z472
