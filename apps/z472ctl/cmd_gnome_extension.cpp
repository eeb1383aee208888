// z472ctl gnome-extension status|install: the program's GNOME Shell extension, which tells
// the configurator the focused window on GNOME (see src/platform/gnome_extension_install.h).
// The program itself never installs or enables it; this command does, when the user runs it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>

#include "commands.h"
#include "platform/desktop_dbus_names.h"
#include "platform/desktop_integration_files.h"
#include "platform/gnome_extension_install.h"
#include "platform/gnome_shell_watch.h"

namespace z472ctl {

namespace {

// Exits with success only for Running. Every other status is printed with its detail text and
// exits with failure, so scripts can test the exit code. The 5000 is passed to
// QueryGnomeExtensionStatus unchanged.
int Status(const QDBusConnection& bus) {
    QString detail;
    const z472::GnomeExtensionStatus status = z472::QueryGnomeExtensionStatus(bus, 5000, &detail);
    if (status == z472::GnomeExtensionStatus::Running) {
        std::printf("%s is enabled and running\n", z472::desktop_dbus::kGnomeExtensionUuid);
        return kExitOk;
    }
    std::printf("%s\n", qPrintable(z472::GnomeExtensionStatusText(status, detail)));
    return kExitFailure;
}

// The steps run in order and each stops the rest: a major version of 0 stops before any copy, and
// a failed copy stops before enabling. A failed enable leaves the copied files in place and only
// sets the exit code.
int Install(const QDBusConnection& bus) {
    QString why;
    const int major = z472::GnomeShellMajorVersion(bus, &why);
    if (major == 0) return Fail(why.toStdString() + "; nothing installed");
    const QString target = z472::UserGnomeExtensionsFolder();
    if (!z472::CopyGnomeExtension(z472::DesktopIntegrationFolder() + QStringLiteral("gnome-shell/"),
                                  major, target, &why))
        return Fail(why.toStdString() + "; nothing enabled");
    // The printed folder is target followed directly by the UUID, with no separator added here.
    std::printf("installed into %s%s\n", qPrintable(target), z472::desktop_dbus::kGnomeExtensionUuid);
    QString message;
    const bool enabled = z472::EnableGnomeExtension(bus, &message);
    std::printf("%s\n", qPrintable(message));
    return enabled ? kExitOk : kExitFailure;
}

}  // namespace

// Verbs and arguments are checked before a QCoreApplication is built. argc and argv are writable
// locals that live until the function returns, which is after app is destroyed, because the
// QCoreApplication constructor takes them by reference and pointer.
int RunGnomeExtensionCommand(const Args& args) {
    if (args.verb != "status" && args.verb != "install")
        return Usage("gnome-extension: the verbs are status and install, not " + args.verb);
    if (!args.words.empty()) return Usage("gnome-extension " + args.verb + " takes no arguments");
    int argc = 1;
    char name[] = "z472ctl";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);  // Qt D-Bus needs one
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, neither verb can query or enable anything, so the command stops here.
    if (!bus.isConnected()) return Fail("no session bus (is this a desktop session?)");
    return args.verb == "status" ? Status(bus) : Install(bus);
}

}  // namespace z472ctl
