// The item names of the editor dialog's launch-program and send-string skins
// ("skin_lanuch_program.ini", "skin_send_string.ini"): the title, the prompt, the note, the
// area where the dialog lays its one-line edit, OK, CANCEL and the close button, and on the
// launch-program skin the button that opens the file dialog. The skin lint checks that each
// skin defines every name the dialog looks up in it.
#pragma once

#include <array>
#include <string_view>

namespace z472::names::text_editor {

inline constexpr std::string_view kLaunchSkinFile = "skin_lanuch_program.ini";
inline constexpr std::string_view kStringSkinFile = "skin_send_string.ini";

inline constexpr std::string_view kCaptionTitle = "Caption Title";
inline constexpr std::string_view kHintCaption = "Hint Caption";
inline constexpr std::string_view kHint1Caption = "Hint1 Caption";
inline constexpr std::string_view kEdit = "Gaming path to executeable";
inline constexpr std::string_view kBrowser = "browser";
inline constexpr std::string_view kOk = "Ok";
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kExit = "Exit";

inline constexpr std::array kLaunchLookedUp = {kCaptionTitle, kHintCaption, kHint1Caption, kEdit,
                                               kBrowser,      kOk,          kCancel,       kExit};
// A text to type has no file to browse for: the dialog finds no "browser" there and skips it.
inline constexpr std::array kStringLookedUp = {kCaptionTitle, kHintCaption, kHint1Caption, kEdit,
                                               kOk,           kCancel,      kExit};

}  // namespace z472::names::text_editor
