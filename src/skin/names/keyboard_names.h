// The item names of the keyboard picture (skins/Z472/skin_keyboard.ini), which the backlight
// page creates at its "Keyboard Pos" and shows on every device page: the 126 keys in the
// order of the keyboard's key map (the index is the key's position in the map), the second
// rectangle of the large Enter key, the five state lights in the order of the live colour
// report, and the sixteen side lights from the front left corner clockwise. Every one is a
// tint zone. The skin lint checks that the picture defines every name.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/keyboard_key_names.h"
#include "skin/names/join_names.h"

namespace z472::names::keyboard {

inline constexpr std::string_view kSkinFile = "Z472/skin_keyboard.ini";

inline constexpr std::size_t kKeyCount = 126;
inline constexpr const std::array<std::string_view, kKeyCount>& kKeys = kKeyboardKeyNames;

// The page links the two rectangles of the Enter key so both act as one key.
inline constexpr std::string_view kEnter = "KEY_ENTER";
inline constexpr std::string_view kEnterExt = "KEY_ENTER_EXT";

// Num Lock, Caps Lock, Scroll Lock, Windows lock, backlight: the order of the live colours.
inline constexpr std::array<std::string_view, 5> kStateLights = {
    "STATE_LED_NUM_LOCK", "STATE_LED_CAPS_LOCK", "STATE_LED_SCROLL_LOCK", "STATE_LED_WIN_LOCK",
    "STATE_LED_BTL"};

inline constexpr std::array<std::string_view, 16> kSideLights = {
    "SIDE_LED1",  "SIDE_LED2",  "SIDE_LED3",  "SIDE_LED4",  "SIDE_LED5",  "SIDE_LED6",
    "SIDE_LED7",  "SIDE_LED8",  "SIDE_LED9",  "SIDE_LED10", "SIDE_LED11", "SIDE_LED12",
    "SIDE_LED13", "SIDE_LED14", "SIDE_LED15", "SIDE_LED16"};

// The keys that start hidden (the lights start hidden too).
inline constexpr std::array<std::string_view, 9> kHiddenKeys = {
    "KEY_G6",          "KEY_G7",         "KEY_G8",         "KEY_G9",        "KEY_G10",
    "KEY_SCROLL_FUNC", "KEY_PREV_TRACK", "KEY_PLAY_PAUSE", "KEY_NEXT_TRACK"};

inline constexpr auto kLookedUp =
    JoinNames(kKeys, std::array{kEnterExt}, kStateLights, kSideLights);

}  // namespace z472::names::keyboard
