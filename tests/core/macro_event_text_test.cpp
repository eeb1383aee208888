/*
 * Checks ClassifyMacroEvent and DescribeMacroEvent against a table of 16-bit event words, with the
 * expected kind and text for each. The cases show a word's top bits choosing the kind and its low
 * bits carrying the key, button, code or millisecond value, with names added only where one is
 * known.
 */
#include "core/macro_event_text.h"

#include <string>

#include <gtest/gtest.h>

namespace z472 {
namespace {

TEST(MacroEventText, EveryPatternIsDecoded) {
    struct Case {
        std::uint16_t word;
        MacroEventKind kind;
        const char* text;
    };
    // A release is shown with its release bit cleared (0x4004 as 0x0004). Unknown consumer or
    // special codes print without a name. A delay of 0 is flagged as out of range, while 0xFFFF
    // reads as the largest delay, 16383 ms.
    const Case cases[] = {
        {0x0104, MacroEventKind::KeyPress, "press 0x0104 (Ctrl+A)"},
        {0x4004, MacroEventKind::KeyRelease, "release 0x0004 (A)"},
        {0x0F3E, MacroEventKind::KeyPress, "press 0x0F3E (Ctrl+Shift+Alt+Win+F5)"},
        {0x0400, MacroEventKind::KeyPress, "press 0x0400 (Alt)"},
        {0x0000, MacroEventKind::KeyPress, "press 0x0000 (no key)"},
        {0x00E5, MacroEventKind::KeyPress, "press 0x00E5 (R-SHIFT)"},
        {0x00A5, MacroEventKind::KeyPress, "press 0x00A5 (usage 0xA5)"},
        {0x10E9, MacroEventKind::ConsumerPress, "consumer press 0x0E9 (Volume+)"},
        {0x50E9, MacroEventKind::ConsumerRelease, "consumer release 0x0E9 (Volume+)"},
        {0x1FFF, MacroEventKind::ConsumerPress, "consumer press 0xFFF"},
        {0x2001, MacroEventKind::MousePress, "mouse press 0x01 (left)"},
        {0x6003, MacroEventKind::MouseRelease, "mouse release 0x03 (left+right)"},
        {0x2100, MacroEventKind::MousePress, "mouse press 0x00 (none), wheel up"},
        {0x2F00, MacroEventKind::MousePress, "mouse press 0x00 (none), wheel down"},
        {0x3004, MacroEventKind::Special, "special 0x04 (DPI cycle)"},
        {0x3082, MacroEventKind::Special, "special 0x82 (launch the program of launch slot 2)"},
        {0x30C1, MacroEventKind::Special, "special 0xC1 (type the text of string slot 1)"},
        {0x3055, MacroEventKind::Special, "special 0x55"},
        {0x3F04, MacroEventKind::Special, "special 0xF04"},
        {0xC014, MacroEventKind::Delay, "delay 20 ms"},
        {0xFFFF, MacroEventKind::Delay, "delay 16383 ms"},
        {0xC000, MacroEventKind::Delay, "delay 0 ms (out of range)"},
        {0x8123, MacroEventKind::Unused, "unused 0x8123"},
        {0x7004, MacroEventKind::Unused, "unused 0x7004"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyMacroEvent(c.word), c.kind) << std::hex << c.word;
        EXPECT_EQ(DescribeMacroEvent(c.word), c.text) << std::hex << c.word;
    }
}

}  // namespace
}  // namespace z472
