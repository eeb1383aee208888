#include "update/installer_run.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace z472::update {
namespace {

constexpr int kWaitSliceMs = 100;
// pkexec's exit codes when the user dismissed the password dialog or was not authorised.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;

}  // namespace

std::optional<InstallerCommand> InstallerCommandFor(const QString& path, const QString& pkexec) {
    const QFileInfo info(path);
    if (!info.isAbsolute()) return std::nullopt;
    if (path.endsWith(QLatin1String(".deb"))) {
        // An absolute path (it contains '/'), so apt-get takes it as a local package file.
        return InstallerCommand{pkexec,
                                {QStringLiteral("/usr/bin/apt-get"), QStringLiteral("install"),
                                 QStringLiteral("-y"), info.absoluteFilePath()}};
    }
    if (path.endsWith(QLatin1String(".AppImage")))
        return InstallerCommand{info.absoluteFilePath(), {}};
    return std::nullopt;
}

int RunInstaller(const QString& path, const std::function<bool()>& terminating, QString* why) {
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    const bool deb = path.endsWith(QLatin1String(".deb"));
    if (deb && pkexec.isEmpty()) {
        if (why) *why = QStringLiteral("pkexec is not installed");
        return -1;
    }
    const std::optional<InstallerCommand> command = InstallerCommandFor(path, pkexec);
    if (!command) {
        if (why) *why = QStringLiteral("not a package or an AppImage: ") + path;
        return -1;
    }
    if (!deb) {
        // The AppImage was written without the execute bit; only its owner may run it.
        QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    auto* process = new QProcess;
    process->setProgram(command->program);
    process->setArguments(command->arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (!process->waitForStarted(10000)) {
        if (why)
            *why = QStringLiteral("cannot start ") + command->program + QStringLiteral(": ") +
                   process->errorString();
        delete process;
        return -1;
    }
    while (process->state() != QProcess::NotRunning) {
        if (terminating && terminating()) {
            // Left running: a package half installed because the program ended would be
            // worse than an installer that outlives it. The process object is not freed,
            // since freeing it would kill the installer.
            return 0;
        }
        QEventLoop loop;
        QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kWaitSliceMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    delete process;
    if (deb && (code == kPkexecDismissed || code == kPkexecNotAuthorised)) {
        if (why) *why = QStringLiteral("the administrator's permission was not given");
        return -1;
    }
    if (why)
        *why = code == 0 ? QString() : QStringLiteral("the installer ended with code %1").arg(code);
    return 1;
}

}  // namespace z472::update
