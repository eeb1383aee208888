// What kind of graphical session this program runs in, read from the environment only:
// X11 or Wayland, which compositor, whether an X server (X11 itself or XWayland) is
// reachable. The desktop services choose their backends from this. Reading it never
// connects to anything, starts anything or asks the user anything.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace z472 {

enum class SessionKind {
    X11,      // an X server is the display server
    Wayland,  // a Wayland compositor is (XWayland may serve X11 programs beside it)
    None,     // no graphical session named at all (a console, a service)
};

enum class Compositor {
    None,        // not a Wayland session
    Sway,        // $SWAYSOCK: the i3-compatible IPC socket
    Hyprland,    // $HYPRLAND_INSTANCE_SIGNATURE: the event and request sockets
    KWin,        // KDE Plasma
    GnomeShell,  // GNOME (Mutter)
    Other,       // another compositor (named by $XDG_CURRENT_DESKTOP when it says one)
};

struct DesktopSession {
    SessionKind kind = SessionKind::None;
    Compositor compositor = Compositor::None;
    bool xDisplay = false;          // $DISPLAY is set: X11, or XWayland beside Wayland
    std::string desktopName;        // the first entry of $XDG_CURRENT_DESKTOP, as written
    std::string swaySocket;         // $SWAYSOCK
    std::string hyprlandSignature;  // $HYPRLAND_INSTANCE_SIGNATURE
    // The compositor's socket: $WAYLAND_DISPLAY, in $XDG_RUNTIME_DIR unless it is a path;
    // empty when either is missing.
    std::string waylandSocket;

    bool wayland() const { return kind == SessionKind::Wayland; }
    // "X11 session (XFCE)", "Wayland session (sway) with XWayland", "no graphical session".
    std::string Describe() const;
};

// The value of an environment variable, or nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Reads $XDG_SESSION_TYPE, $WAYLAND_DISPLAY, $XDG_RUNTIME_DIR, $DISPLAY, $SWAYSOCK,
// $HYPRLAND_INSTANCE_SIGNATURE, $XDG_CURRENT_DESKTOP, $KDE_SESSION_VERSION and
// $DESKTOP_SESSION. An empty value counts as not set.
DesktopSession DescribeDesktopSession(const EnvironmentLookup& environment);

// The same from this process's environment.
DesktopSession DescribeDesktopSessionFromEnvironment();

// The Qt platform the skinned window should use: "xcb" in a Wayland session that has
// XWayland ($DISPLAY set), because the window's shape, its own positioning and the X11
// services (keyboard grab for recording, typing, key names) need an X11 window; "" (Qt's
// own choice) otherwise. See docs/wayland.md.
std::string PreferredQtPlatform(const DesktopSession& session);

// "sway", "Hyprland", "KDE Plasma (KWin)", "GNOME Shell", the desktop's own name, or "".
std::string CompositorName(const DesktopSession& session);

}  // namespace z472
