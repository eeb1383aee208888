// A text to type, as the X keysyms that produce it: one keysym per character.
//
// The keyboard's send-string key types a text from a profile into the focused window of
// another program. On X11 each character becomes one key press of a keysym: Latin-1
// characters are their own keysyms, every other character the Unicode keysym
// 0x01000000 + code point, line ends the Return key and tabs the Tab key. The text comes
// from a profile file, so anything can be in it: surrogate pairs combine to one character,
// a lone surrogate or another control character types nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace z472 {

inline constexpr std::uint32_t kKeysymReturn = 0xFF0D;
inline constexpr std::uint32_t kKeysymTab = 0xFF09;
inline constexpr std::uint32_t kKeysymUnicodeBase = 0x01000000;

// The keysyms that type `text`, in order. "\r\n", a lone "\r" and "\n" each give one
// Return.
std::vector<std::uint32_t> KeysymsForText(std::u16string_view text);

// The character a keysym of KeysymsForText types ('\n' for Return), or 0 for any other
// keysym.
char32_t CharacterOfKeysym(std::uint32_t keysym);

// The keysym's name as X11's XStringToKeysym reads it: "Return", "Tab", or "U" and the
// code point in hex ("U0041", "U20AC", "U1F600"); empty for a keysym KeysymsForText never
// gives.
std::string KeysymName(std::uint32_t keysym);

}  // namespace z472
