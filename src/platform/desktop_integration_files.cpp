#include "platform/desktop_integration_files.h"

#include <QFileInfo>

#include "core/installed_files.h"
#include "platform/desktop_dbus_names.h"

namespace z472 {

QString DesktopIntegrationFolder() {
    const std::string exe = ExecutableFolder();
    const QString beside = QString::fromStdString(exe) + QStringLiteral("desktop-integration/");
    if (!exe.empty() && QFileInfo(beside).isDir()) return beside;
    return QString::fromStdString(InstalledDataFolder(exe)) + QStringLiteral("desktop-integration/");
}

QString KWinScriptPath() {
    return DesktopIntegrationFolder() + QStringLiteral("kwin/") + desktop_dbus::kKWinScriptFile;
}

}  // namespace z472
