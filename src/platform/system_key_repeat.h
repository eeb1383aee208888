// The keyboard repeat of this session, from a list of backends tried in order:
//   sway / Hyprland  the compositor's own commands (every program of the session follows)
//   GNOME / KDE      in their Wayland sessions, the desktop's own setting, which the
//                    compositor applies at once (GSettings; kcminputrc and KConfig's notice)
//   XKB              when an X11 display is reachable: every X11 program; in a Wayland
//                    session only the XWayland programs
//   none             the stand-in that changes nothing and says so once.
// Other backends are added by inserting a factory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop_backends.h"
#include "core/desktop_session.h"
#include "core/key_repeat.h"

namespace z472 {

class DesktopRepeatSettings;

struct KeyRepeatFactory {
    std::string name;  // the status line's name of the backend
    // The backend, or null with the reason in `why`. May add a note to `choice` (which comes
    // with the factory's name filled in).
    std::function<std::unique_ptr<SystemKeyRepeat>(const DesktopSession& session,
                                                   DesktopRepeatSettings* desktop, std::string* why,
                                                   BackendChoice* choice)>
        open;
};

std::vector<KeyRepeatFactory> DefaultKeyRepeatFactories();

// The first backend of `factories` that opens, else the stand-in that changes nothing.
// `choice` (when given) receives the name and note of the backend taken. `desktop` (not
// owned, may be null) receives the persistent changes; it must outlive the returned object.
std::unique_ptr<SystemKeyRepeat> CreateSystemKeyRepeat(
    const DesktopSession& session, const std::vector<KeyRepeatFactory>& factories,
    DesktopRepeatSettings* desktop, BackendChoice* choice = nullptr);

// The default list for this process's session.
std::unique_ptr<SystemKeyRepeat> CreateSystemKeyRepeat(DesktopRepeatSettings* desktop);

}  // namespace z472
