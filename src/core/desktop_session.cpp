/*
 * Turns environment variables into a DesktopSession. DescribeDesktopSession reads them only
 * through the lookup function it is given, and DescribeDesktopSessionFromEnvironment passes one
 * backed by getenv. The session kind is settled first, and the compositor is worked out only for a
 * Wayland session. The compositors' own variables are tried first, then the desktop names, then
 * $KDE_SESSION_VERSION and $DESKTOP_SESSION, ending at Other. CompositorName, Describe and
 * PreferredQtPlatform then read the finished struct without looking at the environment again.
 */
#include "core/desktop_session.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace z472 {

namespace {

// Lowers letters byte by byte. The unsigned char parameter keeps std::tolower's argument in range
// for bytes above 0x7F.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Splits at each ':' and drops empty pieces. "a::b" gives "a" and "b", and "" gives no entries.
std::vector<std::string> SplitColonList(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= lets the piece after the last colon be read. When no colon is left, end is clamped to
    // size, so start then passes size and the loop ends.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start) parts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The compositor a desktop name stands for (an entry of $XDG_CURRENT_DESKTOP or
// $DESKTOP_SESSION), or None when the name says nothing we know.
Compositor CompositorOfDesktopName(const std::string& name) {
    const std::string lower = Lower(name);
    // "kde" must match the whole name, while "plasma" may appear anywhere in it after lowering.
    if (lower == "kde" || lower.find("plasma") != std::string::npos) return Compositor::KWin;
    if (lower.find("gnome") != std::string::npos) return Compositor::GnomeShell;
    if (lower == "sway") return Compositor::Sway;
    if (lower == "hyprland") return Compositor::Hyprland;
    return Compositor::None;
}

}  // namespace

// The get lambda turns a missing lookup function or an unset variable into "". From then on, an
// empty value and an unset one are the same.
DesktopSession DescribeDesktopSession(const EnvironmentLookup& environment) {
    auto get = [&](std::string_view name) -> std::string {
        std::optional<std::string> value = environment ? environment(name) : std::nullopt;
        return value.value_or(std::string());
    };
    DesktopSession session;
    // Lowered, so "Wayland" and "wayland" compare the same below.
    const std::string type = Lower(get("XDG_SESSION_TYPE"));
    const std::string waylandName = get("WAYLAND_DISPLAY");
    const bool waylandDisplay = !waylandName.empty();
    // A name is a socket in $XDG_RUNTIME_DIR, as libwayland looks for it.
    const std::string runtimeDir = get("XDG_RUNTIME_DIR");
    // An absolute $WAYLAND_DISPLAY is used as it is. A relative one needs $XDG_RUNTIME_DIR:
    // "wayland-1" with "/run/user/1000" gives "/run/user/1000/wayland-1". Without that folder,
    // waylandSocket stays empty. front() is reached only after the emptiness test.
    if (!waylandName.empty() && (waylandName.front() == '/' || !runtimeDir.empty()))
        session.waylandSocket =
            waylandName.front() == '/' ? waylandName : runtimeDir + "/" + waylandName;
    session.xDisplay = !get("DISPLAY").empty();
    session.swaySocket = get("SWAYSOCK");
    session.hyprlandSignature = get("HYPRLAND_INSTANCE_SIGNATURE");
    const std::vector<std::string> desktops = SplitColonList(get("XDG_CURRENT_DESKTOP"));
    // Only the first entry is kept as the name, but every entry is still tried for the compositor
    // below.
    if (!desktops.empty()) session.desktopName = desktops.front();

    // A compositor sets $WAYLAND_DISPLAY for the programs it starts; a login manager sets
    // $XDG_SESSION_TYPE (a compositor started from a console leaves it at "tty").
    if (waylandDisplay || type == "wayland")
        session.kind = SessionKind::Wayland;
    else if (session.xDisplay || type == "x11")
        session.kind = SessionKind::X11;
    // X11 and no-session results keep Compositor::None. CompositorName then falls back to
    // desktopName for them.
    if (!session.wayland()) return session;

    // The compositors' own variables name them for sure; the desktop names come next.
    if (!session.swaySocket.empty()) {
        session.compositor = Compositor::Sway;
    } else if (!session.hyprlandSignature.empty()) {
        session.compositor = Compositor::Hyprland;
    } else {
        // The first entry that names a known compositor wins. "ubuntu:GNOME" gives GnomeShell from
        // its second entry.
        for (const std::string& desktop : desktops) {
            session.compositor = CompositorOfDesktopName(desktop);
            if (session.compositor != Compositor::None) break;
        }
        if (session.compositor == Compositor::None && !get("KDE_SESSION_VERSION").empty())
            session.compositor = Compositor::KWin;
        // $DESKTOP_SESSION is consulted only when $XDG_CURRENT_DESKTOP had no entries. A set but
        // unknown desktop list therefore ends as Other.
        if (session.compositor == Compositor::None && desktops.empty())
            session.compositor = CompositorOfDesktopName(get("DESKTOP_SESSION"));
        // So a Wayland session never keeps None.
        if (session.compositor == Compositor::None) session.compositor = Compositor::Other;
    }
    return session;
}

DesktopSession DescribeDesktopSessionFromEnvironment() {
    return DescribeDesktopSession([](std::string_view name) -> std::optional<std::string> {
        // getenv needs a NUL-terminated name, which a string_view does not guarantee, hence the
        // std::string.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

std::string CompositorName(const DesktopSession& session) {
    switch (session.compositor) {
        case Compositor::Sway:
            return "sway";
        case Compositor::Hyprland:
            return "Hyprland";
        case Compositor::KWin:
            return "KDE Plasma (KWin)";
        case Compositor::GnomeShell:
            return "GNOME Shell";
        case Compositor::Other:
            // Other shows the desktop's own name, which may be empty.
            return session.desktopName;
        case Compositor::None:
            break;
    }
    // Only None gets here. It gives "" for Wayland, else the desktop name, so an X11 session can
    // still show one.
    return session.wayland() ? std::string() : session.desktopName;
}

std::string PreferredQtPlatform(const DesktopSession& session) {
    // Gives "xcb" only when both hold. "" leaves the choice to Qt.
    return session.wayland() && session.xDisplay ? "xcb" : "";
}

std::string DesktopSession::Describe() const {
    const std::string name = CompositorName(*this);
    // No session gives a fixed text whatever else was found. X11 never mentions XWayland, while
    // Wayland always states whether $DISPLAY was set.
    switch (kind) {
        case SessionKind::None:
            return "no graphical session";
        case SessionKind::X11:
            return name.empty() ? "X11 session" : "X11 session (" + name + ")";
        case SessionKind::Wayland:
            break;
    }
    std::string text = name.empty() ? "Wayland session" : "Wayland session (" + name + ")";
    text += xDisplay ? " with XWayland" : " without XWayland";
    return text;
}

}  // namespace z472
