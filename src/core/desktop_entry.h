// Desktop entries (the .desktop files of installed programs) and the match from a Wayland
// window's app_id to the program's executable. A Wayland compositor names a window's program
// only by its app_id, which by convention is the desktop entry's id ("org.gnome.Nautilus"
// for org.gnome.Nautilus.desktop) or its StartupWMClass, and many programs simply use the
// name of their executable. The profile switch compares executable paths, so the app_id is
// turned into the executable the entry's Exec line starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop_session.h"

namespace z472 {

// What the program watch needs from the [Desktop Entry] group. Values are unescaped
// (\s \n \t \r \\); localised variants ("Name[de]") are ignored.
struct DesktopEntry {
    std::string type;            // "Application", "Link", ...; empty when not given
    std::string exec;            // the Exec value, before its own quoting rules
    std::string startupWmClass;  // StartupWMClass
    bool hidden = false;         // Hidden=true: the entry counts as deleted
};

// The [Desktop Entry] group of a .desktop file's text; nullopt when the text has none.
std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text);

// The program an Exec value starts: its first word after the quoting rules ("..." with \" \`
// \$ \\ inside), with field codes dropped ("%%" is a "%"); leading `env` and its NAME=VALUE
// words are passed over. Nullopt for an unterminated quote or when no program is left.
std::optional<std::string> ExecProgram(std::string_view exec);

// Where desktop entries and programs are looked for.
struct DesktopEntrySearch {
    std::vector<std::string> applicationFolders;  // most important first
    std::vector<std::string> path;                // $PATH's folders, in order
    std::string ownExecutable;                    // never reported (this program's own windows)
};

// $XDG_DATA_HOME (else $HOME/.local/share) and $XDG_DATA_DIRS (else /usr/local/share and
// /usr/share), each with "applications" appended; $PATH split at ':'.
DesktopEntrySearch DesktopEntrySearchFromEnvironment(const EnvironmentLookup& environment);

// The executable a window with `appId` belongs to, its path with links resolved (as the
// kernel names a running process's executable), or "" when nothing matches. Tried in order:
//   1. a desktop entry whose id is the app_id ("org.foo.Bar" for org.foo.Bar.desktop, a file
//      in a subfolder "kde/foo.desktop" has the id "kde-foo");
//   2. a desktop entry whose StartupWMClass is the app_id;
//   3. an executable named like the app_id in $PATH;
//   4. a desktop entry whose Exec program is named like the app_id;
//   5. a desktop entry whose reverse-DNS id ends in ".APP_ID" ("org.gnome.Nautilus" for
//      the app_id "nautilus").
// Ids, classes and names compare without regard to ASCII case, as the desktops do. An entry
// of a more important folder hides one with the same id in a later folder; a hidden entry,
// one that is not an application, or one whose program cannot be found is passed over.
std::string ProgramForAppId(std::string_view appId, const DesktopEntrySearch& search);

// The executable file `program` names: itself when it has a '/', else the first executable
// regular file of that name in `path`; links resolved. "" when there is none.
std::string ResolveExecutable(const std::string& program, const std::vector<std::string>& path);

}  // namespace z472
