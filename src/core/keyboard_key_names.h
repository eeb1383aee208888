// The 126 key names of the keyboard, in the order of its key map (the index is the key's
// position in the map): the button names of the keyboard picture and the names key captions
// and macros use. One list for the program and the skins.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace z472 {

// clang-format off
inline constexpr std::array<std::string_view, 126> kKeyboardKeyNames = {
    "KEY_ESC", "KEY_F1", "KEY_F2", "KEY_F3", "KEY_F4", "KEY_F5", "KEY_F6", "KEY_F7", "KEY_F8",
    "KEY_F9", "KEY_F10", "KEY_F11", "KEY_F12", "KEY_PRINTSCREEN", "KEY_SCROLLLOCK",
    "KEY_PAUSEBREAK", "KEY_GRAVE_ACCENT", "KEY_1", "KEY_2", "KEY_3", "KEY_4", "KEY_5", "KEY_6",
    "KEY_7", "KEY_8", "KEY_9", "KEY_0", "KEY_DASH", "KEY_EQU", "KEY_BACKSPACE", "KEY_INSERT",
    "KEY_HOME", "KEY_PAGEUP", "KEY_NUMLOCK", "KEY_NDIV", "KEY_NMUL", "KEY_NSUB", "KEY_TAB",
    "KEY_Q", "KEY_W", "KEY_E", "KEY_R", "KEY_T", "KEY_Y", "KEY_U", "KEY_I", "KEY_O", "KEY_P",
    "KEY_LBRACKETS", "KEY_RBRACKETS", "KEY_BACK_OBLIQUELINE", "KEY_DELETE", "KEY_END",
    "KEY_PAGEDOWN", "KEY_N7", "KEY_N8", "KEY_N9", "KEY_NADD", "KEY_CAPSLOCK", "KEY_A", "KEY_S",
    "KEY_D", "KEY_F", "KEY_G", "KEY_H", "KEY_J", "KEY_K", "KEY_L", "KEY_SEMICOLON",
    "KEY_QUOTATION_MARK", "KEY_ENTER", "KEY_N4", "KEY_N5", "KEY_N6", "KEY_LSHIFT", "KEY_Z",
    "KEY_X", "KEY_C", "KEY_V", "KEY_B", "KEY_N", "KEY_M", "KEY_COMMA", "KEY_DOT",
    "KEY_OBLIQUELINE", "KEY_RSHIFT", "KEY_UP", "KEY_N1", "KEY_N2", "KEY_N3", "KEY_NENTER",
    "KEY_LCTRL", "KEY_LWIN", "KEY_LALT", "KEY_SPACE", "KEY_RALT", "KEY_FN", "KEY_APP",
    "KEY_RWIN", "KEY_RCTRL", "KEY_LEFT", "KEY_DOWN", "KEY_RIGHT", "KEY_N0", "KEY_NDOT",
    "KEY_NONUS_BACK_OBLIQUELINE", "KEY_BACK_OBLIQUELINE1", "KEY_WIN_LOCK", "KEY_KEY_LOCK",
    "KEY_MUTE", "KEY_BACK_NONUS_PRIME", "KEY_K56", "KEY_G1", "KEY_G2", "KEY_G3", "KEY_G4",
    "KEY_G5", "KEY_G6", "KEY_G7", "KEY_G8", "KEY_G9", "KEY_G10", "KEY_SCROLL_FUNC",
    "KEY_PREV_TRACK", "KEY_PLAY_PAUSE", "KEY_NEXT_TRACK",
};
// clang-format on

}  // namespace z472
