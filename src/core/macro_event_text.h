// Readable text for event words (`MacroEvent`): what z472ctl prints for macros and key
// actions ("press 0x0104 (Ctrl+A)", "delay 20 ms", "consumer press 0x0E9 (Volume Up)").
// The names are fixed English names of the HID usages, independent of the keyboard layout
// and of the UI language; they are for diagnostics, not for the macro window's lists.
#pragma once

#include <cstdint>
#include <string>

namespace z472 {

enum class MacroEventKind {
    KeyPress,
    KeyRelease,
    ConsumerPress,
    ConsumerRelease,
    MousePress,
    MouseRelease,
    Special,
    Delay,
    Unused,  // patterns no event uses (bits 15..14 = 10, or 0x7xxx)
};

MacroEventKind ClassifyMacroEvent(std::uint16_t word);
// A short stable name of the kind for machine-readable output ("key-press", "delay", ...).
const char* MacroEventKindName(MacroEventKind kind);
// The whole event as one line, e.g. "release 0x0004 (A)", "mouse press 0x01 (left)".
std::string DescribeMacroEvent(std::uint16_t word);
// A key code (HID keyboard usage in bits 0..7, modifier bits 8..11) as "Ctrl+Shift+F5";
// modifiers alone give "Ctrl", usage 0 without modifiers "no key", an unnamed usage
// "usage 0xNN".
std::string KeyCodeText(std::uint16_t code);

}  // namespace z472
