/*
 * Doubles every '&' so Qt menus show the text literally rather than as a mnemonic; for example,
 * "A&B" becomes "A&&B".
 */
#include "ui/menu_caption.h"

namespace z472::ui {

QString MenuCaption(const QString& text) {
    QString caption = text;
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return caption;
}

QString MenuCaption(std::u16string_view text) {
    return MenuCaption(
        QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())));
}

}  // namespace z472::ui
