#include "platform/desktop_integration_files.h"

#include <QFileInfo>

#include "core/installed_files.h"
#include "platform/desktop_dbus_names.h"

namespace z472 {

QString DesktopIntegrationFolder() {
    const std::string exe = ExecutableFolder();
    // A build tree: beside the program at its top, or one up for z472ctl in apps/.
    for (const char* relative : {"desktop-integration/", "../desktop-integration/"}) {
        const QString folder = QString::fromStdString(exe) + QLatin1String(relative);
        if (!exe.empty() && QFileInfo(folder).isDir()) return QFileInfo(folder).canonicalFilePath() + '/';
    }
    return QString::fromStdString(InstalledDataFolder(exe)) + QStringLiteral("desktop-integration/");
}

QString KWinScriptPath() {
    return DesktopIntegrationFolder() + QStringLiteral("kwin/") + desktop_dbus::kKWinScriptFile;
}

}  // namespace z472
