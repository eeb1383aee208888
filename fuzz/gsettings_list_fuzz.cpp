// What `gsettings get org.gnome.shell enabled-extensions` prints, before the extension's uuid
// is added to it. Whatever the text: no crash; a text that is accepted gives a list that is
// accepted again, holds the uuid, and does not change when the uuid is added once more (so a
// second install never rewrites the user's list).
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "platform/gnome_extension_install.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString printed = QString::fromUtf8(reinterpret_cast<const char*>(data),
                                              static_cast<qsizetype>(size));
    const QString uuid = QStringLiteral("brimvale-z472-focus@brimvale.example");
    QString once;
    if (!z472::AddToGSettingsStringList(printed, uuid, &once)) return 0;
    if (!once.contains(QLatin1Char('\'') + uuid + QLatin1Char('\''))) std::abort();
    QString twice;
    if (!z472::AddToGSettingsStringList(once, uuid, &twice)) std::abort();
    if (twice != once) std::abort();
    return 0;
}
