// Starting a downloaded, verified installer: a Debian package is installed through
// `pkexec /usr/bin/apt-get install -y FILE` (polkit asks for the administrator's password;
// no shell, the arguments as a list), an AppImage is made executable and started directly.
// The wait for it runs the event loop in slices of 100 ms, so the program stays responsive;
// when the program ends meanwhile the installer is left running.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace z472::update {

struct InstallerCommand {
    QString program;
    QStringList arguments;
};

// The command that installs `path` (an absolute path of a ".deb" or ".AppImage"); nullopt for
// any other file. `pkexec` is the polkit helper's path.
std::optional<InstallerCommand> InstallerCommandFor(const QString& path, const QString& pkexec);

// RunInstaller: 1 the installer ran and ended, 0 the program is ending (the installer keeps
// running), -1 it could not be started, or polkit refused or was dismissed (`why` says which).
int RunInstaller(const QString& path, const std::function<bool()>& terminating, QString* why);

}  // namespace z472::update
