// Menu captions shown exactly as the text lists write them.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace z472::ui {

// A text shown literally in a menu: Qt would take a single '&' for a mnemonic marker.
QString MenuCaption(const QString& text);
QString MenuCaption(std::u16string_view text);

}  // namespace z472::ui
