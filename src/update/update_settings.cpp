/*
 * Gives the online update its fixed key and its server address; a non-empty "Server" value in the
 * settings file overrides the build's default.
 */
#include "update/update_settings.h"

#include "core/ini_file.h"
#include "core/ui_texts.h"

namespace z472::update {

std::string BuiltInUpdateKey() {
    return Z472_UPDATE_PUBLIC_KEY;
}

QString DefaultUpdateServer() {
    return QStringLiteral(Z472_UPDATE_SERVER);
}

QString UpdateServerSetting(const std::string& configFolder) {
    const std::optional<IniFile> ini = IniFile::Load(configFolder + UiTexts::kSettingsFileName);
    if (ini) {
        // A missing file, a missing key and an empty value all lead to the default.
        if (const auto value = ini->value(kUpdateSection, kServerKey); value && !value->empty())
            return QString::fromStdString(*value);
    }
    return DefaultUpdateServer();
}

}  // namespace z472::update
