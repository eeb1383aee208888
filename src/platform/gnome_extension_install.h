// Installing the program's GNOME Shell extension for the user, only when the user asks
// (z472ctl gnome-extension install). What GNOME allows without a prompt, and so what this
// does, is what `gnome-extensions install` and `gnome-extensions enable` do:
//   1. the extension's files go into ~/.local/share/gnome-shell/extensions/UUID/ (a plain
//      copy; GNOME's own install prompt, InstallRemoteExtension, only downloads from
//      extensions.gnome.org, where this extension is not);
//   2. it is enabled through GNOME Shell's EnableExtension; a shell that started before the
//      files existed does not know the extension (it reads the folder at login), so then the
//      uuid is added to org.gnome.shell enabled-extensions and GNOME loads it at the next
//      login.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace z472 {

// The user's extension folder: $XDG_DATA_HOME/gnome-shell/extensions/ (default
// ~/.local/share/...), with a trailing '/'.
QString UserGnomeExtensionsFolder();

// GNOME Shell's major version (its ShellVersion property, "46.2" gives 46); 0 with `why`
// when it cannot be asked. Blocking, for command-line use.
int GnomeShellMajorVersion(const QDBusConnection& bus, QString* why);

// Which form of the extension fits a GNOME Shell version ("45-47", "43-44"), or empty when
// none does.
QString GnomeExtensionForm(int shellMajor);

// Copies the extension's form for `shellMajor` from `sourceRoot` (desktop-integration/
// gnome-shell/) into `extensionsFolder` + UUID/, each file saved atomically.
bool CopyGnomeExtension(const QString& sourceRoot, int shellMajor, const QString& extensionsFolder,
                        QString* why);

// The value of a GSettings string list as `gsettings get` prints it ("['a', 'b']", "@as []")
// with `item` added at the end (unchanged when present). False for a text of another shape
// (then nothing should be written).
bool AddToGSettingsStringList(const QString& printed, const QString& item, QString* result);

// Step 2 above. `message` receives what happened, for the user.
bool EnableGnomeExtension(const QDBusConnection& bus, QString* message);

}  // namespace z472
