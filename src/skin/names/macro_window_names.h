// The item names of the macro window's skins that every mode shares (the title, the
// closing buttons and the status line of the keyboard hook), and those of its three small
// editors: the key combination ("skin_shortcut.ini"), the mouse-button fire
// ("skin_fire_button.ini") and the key fire ("skin_fire_keyboard.ini"). The skin lint checks
// that each skin defines every name the window looks up in it.
#pragma once

#include <array>
#include <string_view>

namespace z472::names::macro_window {

inline constexpr std::string_view kCaptionTitle = "Caption Title";
inline constexpr std::string_view kOk = "Ok";
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kExit = "Exit";
// Optional: where the window says that the keyboard hook could not be installed (the keys
// then come from the window's own key events). A skin without it shows no such line.
inline constexpr std::string_view kStatusCaption = "Status Caption";

// ---- Key combination ------------------------------------------------------------------------

inline constexpr std::string_view kShortcutSkinFile = "skin_shortcut.ini";
inline constexpr std::string_view kNone = "None";
// Ctrl, Shift, Alt, Win in the order of the record's modifier bytes.
inline constexpr std::array<std::string_view, 4> kModifiers = {"Ctrl", "Shift", "Alt", "Win+"};
inline constexpr std::string_view kSingleKey = "Single Key";
inline constexpr std::string_view kCaptionSingleKey = "Caption Single Key";

inline constexpr std::array kShortcutLookedUp = {
    kCaptionTitle, kOk,           kCancel,          kExit,
    kNone,         kModifiers[0], kModifiers[1],    kModifiers[2],
    kModifiers[3], kSingleKey,    kCaptionSingleKey};

// ---- Mouse-button fire and key fire ---------------------------------------------------------

inline constexpr std::string_view kFireButtonSkinFile = "skin_fire_button.ini";
inline constexpr std::string_view kFireKeyboardSkinFile = "skin_fire_keyboard.ini";
// Mouse-button fire: shows the chosen button and opens the button menu; key fire: the place
// of the single-key edit.
inline constexpr std::string_view kButton = "btn";
inline constexpr std::string_view kSpeed = "speed";
inline constexpr std::string_view kTimes = "times";
inline constexpr std::string_view kButtonCaption = "Button Caption";
inline constexpr std::string_view kSpeedCaption = "Speed Caption";
inline constexpr std::string_view kTimesCaption = "Times Caption";
inline constexpr std::string_view kSpeedHintCaption = "Speed Hint Caption";
inline constexpr std::string_view kTimesHintCaption = "Times Hint Caption";

inline constexpr std::array kFireLookedUp = {kCaptionTitle,
                                             kOk,
                                             kCancel,
                                             kExit,
                                             kButton,
                                             kSpeed,
                                             kTimes,
                                             kButtonCaption,
                                             kSpeedCaption,
                                             kTimesCaption,
                                             kSpeedHintCaption,
                                             kTimesHintCaption};

}  // namespace z472::names::macro_window
