/*
 * Builds the status line's BackendChoice entries: a backend's short name, an optional note on what
 * it cannot do, and a flag marking the choice as limited. Each function decides from one input:
 * the program watch's mode, the session's displays, or whether a tray exists.
 */
#include "platform/desktop_backend_choices.h"

#include "platform/program_watch.h"

namespace z472 {

BackendChoice ProgramWatchChoice(const ProgramWatch& watch) {
    BackendChoice choice{watch.backendName().toStdString(), {}, false};
    // Only the process-based modes are marked limited, since they react to a program starting
    // rather than to window focus.
    switch (watch.mode()) {
        case ProgramWatchMode::X11Windows:
            break;
        case ProgramWatchMode::SwayIpc:
        case ProgramWatchMode::HyprlandEvents:
        case ProgramWatchMode::KWinScript:
        case ProgramWatchMode::GnomeShellExtension:
            choice.note = "switches when a window of a linked program gets the focus";
            break;
        case ProgramWatchMode::ForeignToplevel:
            choice.note =
                "switches when a window of a linked program gets the focus; matched by its app_id";
            break;
        case ProgramWatchMode::ProcessEvents:
        case ProgramWatchMode::ProcessScan:
            choice.note = "switches when the program starts, not when its window opens";
            choice.limited = true;
            break;
    }
    return choice;
}

BackendChoice RecordingChoice(const DesktopSession& session) {
    // Without an X display there is nothing to grab, in a Wayland session or not; this is checked
    // first so the Wayland case below can rely on XWayland.
    if (!session.xDisplay) return {"none", "recording keys needs an X11 display (XWayland)", true};
    if (session.wayland())
        return {"X grab (XWayland)",
                "keys go only to the focused window, and only while it is an X11 window", true};
    return {"X grab", {}, false};
}

BackendChoice TrayChoice(bool trayAvailable) {
    if (trayAvailable) return {"system tray", {}, false};
    return {"none",
            "no system tray: the window is the control surface, closing it ends the program", true};
}

}  // namespace z472
