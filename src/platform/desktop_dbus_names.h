// The D-Bus names the configurator shares with the code it ships into desktops: the KWin
// script (desktop-integration/kwin/) calls the program's ActiveWindow object; the GNOME Shell
// extension (desktop-integration/gnome-shell/) exports the FocusedWindow object inside
// gnome-shell. Those files spell the same names; a test reads them and compares.
#pragma once

namespace z472::desktop_dbus {

// The name the program owns on the session bus while a desktop reports windows to it (one
// instance per session runs, see single_instance.h).
inline constexpr char kProgramService[] = "example.brimvale.z472";
inline constexpr char kActiveWindowPath[] = "/ActiveWindow";
inline constexpr char kActiveWindowInterface[] = "example.brimvale.z472.ActiveWindow";

// The KWin script: its file in the program's data folder and the plugin name it is loaded
// under (KWin refuses a second script of the same name, and unloads by name).
inline constexpr char kKWinScriptFile[] = "brimvale-z472-focus.js";
inline constexpr char kKWinScriptPlugin[] = "brimvale-z472-focus";

inline constexpr char kKWinService[] = "org.kde.KWin";
inline constexpr char kKWinScriptingPath[] = "/Scripting";
inline constexpr char kKWinScriptingInterface[] = "org.kde.kwin.Scripting";
inline constexpr char kKWinScriptInterface[] = "org.kde.kwin.Script";

// The GNOME Shell extension.
inline constexpr char kGnomeExtensionUuid[] = "brimvale-z472-focus@brimvale.example";
inline constexpr char kGnomeFocusPath[] = "/example/brimvale/z472/FocusedWindow";
inline constexpr char kGnomeFocusInterface[] = "example.brimvale.z472.FocusedWindow";

inline constexpr char kGnomeShellService[] = "org.gnome.Shell";
inline constexpr char kGnomeShellPath[] = "/org/gnome/Shell";
inline constexpr char kGnomeShellInterface[] = "org.gnome.Shell";
inline constexpr char kGnomeExtensionsInterface[] = "org.gnome.Shell.Extensions";

}  // namespace z472::desktop_dbus
