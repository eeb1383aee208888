// What the status line says about the program watch and the macro recorder's capture: the
// backend's short name and what it cannot do. (The key repeat and the typer say it when they
// are created; see system_key_repeat.h and text_typer.h.)
#pragma once

#include "core/desktop_backends.h"
#include "core/desktop_session.h"

namespace z472 {

class ProgramWatch;

BackendChoice ProgramWatchChoice(const ProgramWatch& watch);

// The recorder grabs the keyboard through X (keyboard_capture.h): in a Wayland session that
// is XWayland, which hands keys over only while one of its windows has the focus.
BackendChoice RecordingChoice(const DesktopSession& session);

// The tray: Qt's (a StatusNotifier watcher or an XEmbed tray), or none.
BackendChoice TrayChoice(bool trayAvailable);

}  // namespace z472
