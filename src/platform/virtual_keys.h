// Windows virtual-key codes for X keysyms: the key event a macro recorder gets carries one
// besides the scan code, as a Windows low-level keyboard hook delivers it.
//
// The recorder names keys by their scan code; the virtual key only stands in for a media
// key that comes without one. Like Windows, the code follows the layout: the key that
// types "q" on a French layout gives 'Q'. Keys whose keysym has no virtual key (letters
// outside A..Z, dead keys, most XF86 keys) give 0.
#pragma once

#include <cstdint>

namespace z472 {

// `keysym` is the key's keysym without Shift (level 1 of the current group); for keypad keys
// the one Num Lock selects, so keypad 7 gives VK_HOME or VK_NUMPAD7 as on Windows.
int VirtualKeyFromKeysym(std::uint32_t keysym);

}  // namespace z472
