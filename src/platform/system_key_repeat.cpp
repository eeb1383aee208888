#include "platform/system_key_repeat.h"

#include <string>

#include "platform/compositor_key_repeat.h"
#include "platform/compositor_socket.h"
#include "platform/desktop_repeat_settings.h"
#include "platform/gnome_key_repeat.h"
#include "platform/kde_key_repeat.h"
#include "platform/no_key_repeat.h"
#include "platform/session_bus.h"
#include "platform/xkb_key_repeat.h"

namespace z472 {

std::vector<KeyRepeatFactory> DefaultKeyRepeatFactories() {
    std::vector<KeyRepeatFactory> list;
    list.push_back({"sway",
                    [](const DesktopSession& session, DesktopRepeatSettings*, std::string* why,
                       BackendChoice* choice) -> std::unique_ptr<SystemKeyRepeat> {
                        if (!session.wayland() || session.swaySocket.empty()) return nullptr;
                        choice->note = "for this session; sway's config file keeps it for good";
                        return CompositorKeyRepeat::Open(CompositorKeyRepeat::Kind::Sway,
                                                         session.swaySocket, why);
                    }});
    list.push_back({"Hyprland",
                    [](const DesktopSession& session, DesktopRepeatSettings*, std::string* why,
                       BackendChoice* choice) -> std::unique_ptr<SystemKeyRepeat> {
                        if (!session.wayland() || session.hyprlandSignature.empty()) return nullptr;
                        choice->note = "for this session; hyprland.conf keeps it for good";
                        return CompositorKeyRepeat::Open(
                            CompositorKeyRepeat::Kind::Hyprland,
                            HyprlandSocketFolder(session.hyprlandSignature) + "/.socket.sock", why);
                    }});
    // GNOME and KDE Plasma apply their own stored setting at once to every program, XWayland
    // included (it takes the repeat the compositor sends), so there XKB is not used: it would
    // reach only X11 programs, and the compositor would set XWayland back at its next change.
    list.push_back({"GNOME settings",
                    [](const DesktopSession& session, DesktopRepeatSettings*, std::string* why,
                       BackendChoice* choice) -> std::unique_ptr<SystemKeyRepeat> {
                        if (!session.wayland() || session.compositor != Compositor::GnomeShell)
                            return nullptr;
                        if (!SessionBusNamed()) {
                            *why = "no session bus (dconf stores GNOME's settings through it)";
                            return nullptr;
                        }
                        choice->note =
                            "GNOME's keyboard setting, applied by Mutter at once to every "
                            "program and kept for good";
                        return GnomeKeyRepeat::Open(std::string(), why);
                    }});
    list.push_back({"KDE settings",
                    [](const DesktopSession& session, DesktopRepeatSettings*, std::string* why,
                       BackendChoice* choice) -> std::unique_ptr<SystemKeyRepeat> {
                        if (!session.wayland() || session.compositor != Compositor::KWin)
                            return nullptr;
                        if (!SessionBusNamed()) {
                            *why = "no session bus to tell KWin about the change";
                            return nullptr;
                        }
                        choice->note =
                            "kcminputrc with KConfig's change notice, applied by KWin at once to "
                            "every program and kept for good";
                        return KdeKeyRepeat::Open(UserConfigFolder(), QDBusConnection::sessionBus(),
                                                  why);
                    }});
    list.push_back(
        {"XKB",
         [](const DesktopSession& session, DesktopRepeatSettings* desktop, std::string* why,
            BackendChoice* choice) -> std::unique_ptr<SystemKeyRepeat> {
             auto xkb = XkbKeyRepeat::Open(std::string(), why);
             if (!xkb) return nullptr;
             xkb->setDesktopSettings(desktop);
             if (session.wayland()) {
                 choice->backend = "XKB (X11 programs only)";
                 choice->note =
                     "native Wayland programs keep the compositor's repeat, which "
                     "follows the desktop's stored setting";
                 choice->limited = true;
             }
             return xkb;
         }});
    return list;
}

std::unique_ptr<SystemKeyRepeat> CreateSystemKeyRepeat(
    const DesktopSession& session, const std::vector<KeyRepeatFactory>& factories,
    DesktopRepeatSettings* desktop, BackendChoice* choice) {
    std::string notes;
    for (const KeyRepeatFactory& factory : factories) {
        if (!factory.open) continue;
        std::string why;
        BackendChoice candidate{factory.name, {}, false};
        if (auto backend = factory.open(session, desktop, &why, &candidate)) {
            if (choice) *choice = std::move(candidate);
            return backend;
        }
        if (!why.empty()) notes += (notes.empty() ? "" : "; ") + factory.name + ": " + why;
    }
    if (notes.empty()) notes = "no X11 display (DISPLAY is not set)";
    if (choice) *choice = BackendChoice{"none", "left as it is: " + notes, true};
    return std::make_unique<NoKeyRepeat>(notes);
}

std::unique_ptr<SystemKeyRepeat> CreateSystemKeyRepeat(DesktopRepeatSettings* desktop) {
    return CreateSystemKeyRepeat(DescribeDesktopSessionFromEnvironment(),
                                 DefaultKeyRepeatFactories(), desktop);
}

}  // namespace z472
