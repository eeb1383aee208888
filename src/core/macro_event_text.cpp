/*
 * Turns 16-bit macro event words into English text. ClassifyMacroEvent reads bits 15..14 and
 * 13..12 to pick a kind. DescribeMacroEvent switches on that kind and hands the low bits to one
 * helper per kind: KeyCodeText, ConsumerText, MouseText or SpecialText. Delays and unused words
 * are formatted directly. Key and consumer names come from KeyFromUsage with a static name source,
 * and every number is printed through Format.
 */
#include "core/macro_event_text.h"

#include <cstdio>
#include <string_view>

#include "core/key_action.h"
#include "core/key_names.h"
#include "core/utf16.h"

namespace z472 {
namespace {

// Prints one number into a 64-byte buffer; snprintf cuts anything longer, and every format used
// here is short.
std::string Format(const char* format, unsigned value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

struct NamedCode {
    unsigned code;
    std::string_view name;
};

constexpr NamedCode kSpecialNames[] = {
    {0x01, "report rate cycle"}, {0x02, "report rate up"}, {0x03, "report rate down"},
    {0x04, "DPI cycle"},         {0x05, "DPI up"},         {0x06, "DPI down"},
    {0x07, "Shift function"},    {0xF0, "open driver"},    {0xF1, "profile cycle"},
    {0xF2, "profile up"},        {0xF3, "profile down"},
};

constexpr std::string_view kMouseButtons[] = {"left",    "right",    "middle",     "backward",
                                              "forward", "button 6", "tilt right", "tilt left"};

// A linear search; it returns an empty view when the code is not listed, and callers treat that as
// having no name.
std::string_view Lookup(const NamedCode* begin, const NamedCode* end, unsigned code) {
    for (const NamedCode* p = begin; p != end; ++p)
        if (p->code == code) return p->name;
    return {};
}

PlatformKeyNameSource& FixedKeyNames() {
    static PlatformKeyNameSource fixed;  // names nothing, so the fixed names are used
    return fixed;
}

// Key names come from the key tables the macro window uses, with their fixed names: the
// command line has no keyboard layout to ask.
std::string UsageName(unsigned usage) {
    const UsageKey key = KeyFromUsage(static_cast<int>(usage), FixedKeyNames());
    if (!key.name.empty()) return Utf16ToUtf8(key.name);
    return Format("usage 0x%02X", usage);
}

std::string ConsumerText(unsigned usage) {
    // The name is looked up under usage plus 0x8000 in the same key table; with no name, only the
    // three-digit hex code is printed.
    const UsageKey key = KeyFromUsage(static_cast<int>(0x8000 + usage), FixedKeyNames());
    return Format("0x%03X", usage) + (key.name.empty() ? "" : " (" + Utf16ToUtf8(key.name) + ")");
}

std::string MouseText(std::uint16_t word) {
    // Bits 0..7 hold one flag per button, indexed into kMouseButtons, and bits 8..11 hold the
    // wheel; word 0x0103 gives "0x03 (left+right), wheel up".
    const unsigned buttons = word & 0xFF;
    const unsigned wheel = (word >> 8) & 0xF;
    std::string names;
    for (unsigned bit = 0; bit < 8; ++bit)
        if (buttons & (1u << bit)) {
            if (!names.empty()) names += "+";
            names += kMouseButtons[bit];
        }
    std::string text = Format("0x%02X", buttons) + " (" + (names.empty() ? "none" : names) + ")";
    if (wheel == 0x1)
        text += ", wheel up";
    else if (wheel == 0xF)
        text += ", wheel down";
    else if (wheel != 0)
        text += Format(", wheel 0x%X", wheel);
    return text;
}

std::string SpecialText(unsigned code) {
    std::string text = Format("0x%02X", code);
    std::string meaning;
    // The string and launch ranges are tested before the table, so e.g. kSpecialStringBase + 2
    // reads as string slot 2.
    if (code >= kSpecialStringBase && code < kSpecialStringBase + 4u)
        meaning = Format("type the text of string slot %u", code - kSpecialStringBase);
    else if (code >= kSpecialLaunchBase && code < kSpecialLaunchBase + 4u)
        meaning = Format("launch the program of launch slot %u", code - kSpecialLaunchBase);
    else
        meaning = Lookup(std::begin(kSpecialNames), std::end(kSpecialNames), code);
    // A code with no meaning is shown as its hex value alone.
    return meaning.empty() ? text : text + " (" + meaning + ")";
}

}  // namespace

MacroEventKind ClassifyMacroEvent(std::uint16_t word) {
    // For word 0x4104, top is 1 and kind is 0, giving KeyRelease; for 0xC014, top is 3, giving
    // Delay.
    const unsigned top = word >> 14;
    const unsigned kind = (word >> 12) & 0x3;
    if (top == 3) return MacroEventKind::Delay;
    if (top == 2) return MacroEventKind::Unused;
    // Only top values 0 and 1 reach this point, and 1 marks a release.
    const bool release = top == 1;
    switch (kind) {
        case 0:
            return release ? MacroEventKind::KeyRelease : MacroEventKind::KeyPress;
        case 1:
            return release ? MacroEventKind::ConsumerRelease : MacroEventKind::ConsumerPress;
        case 2:
            return release ? MacroEventKind::MouseRelease : MacroEventKind::MousePress;
        default:
            // Kind 3 is a special event when pressed, while its release pattern counts as unused.
            return release ? MacroEventKind::Unused : MacroEventKind::Special;
    }
}

const char* MacroEventKindName(MacroEventKind kind) {
    switch (kind) {
        case MacroEventKind::KeyPress:
            return "key-press";
        case MacroEventKind::KeyRelease:
            return "key-release";
        case MacroEventKind::ConsumerPress:
            return "consumer-press";
        case MacroEventKind::ConsumerRelease:
            return "consumer-release";
        case MacroEventKind::MousePress:
            return "mouse-press";
        case MacroEventKind::MouseRelease:
            return "mouse-release";
        case MacroEventKind::Special:
            return "special";
        case MacroEventKind::Delay:
            return "delay";
        case MacroEventKind::Unused:
            return "unused";
    }
    // Reached only for a value outside the enumerators.
    return "unused";
}

std::string KeyCodeText(std::uint16_t code) {
    static constexpr struct {
        std::uint16_t bit;
        const char* name;
    } kModifiers[] = {{kModCtrl, "Ctrl"}, {kModShift, "Shift"}, {kModAlt, "Alt"}, {kModWin, "Win"}};
    std::string text;
    // Modifiers are always listed in the order Ctrl, Shift, Alt, Win, joined with "+".
    for (const auto& m : kModifiers)
        if (code & m.bit) {
            if (!text.empty()) text += "+";
            text += m.name;
        }
    // The low byte is the usage; 0 means no key, so a code holding only modifiers prints the
    // modifiers alone.
    const unsigned usage = code & 0xFF;
    if (usage != 0) {
        if (!text.empty()) text += "+";
        text += UsageName(usage);
    }
    return text.empty() ? "no key" : text;
}

std::string DescribeMacroEvent(std::uint16_t word) {
    const unsigned low12 = word & 0x0FFF;
    switch (ClassifyMacroEvent(word)) {
        case MacroEventKind::KeyPress:
            // The low 12 bits carry both the modifier flags and the usage, and they are passed
            // whole to KeyCodeText.
            return Format("press 0x%04X", low12) + " (" + KeyCodeText(word & 0x0FFF) + ")";
        case MacroEventKind::KeyRelease:
            return Format("release 0x%04X", low12) + " (" + KeyCodeText(word & 0x0FFF) + ")";
        case MacroEventKind::ConsumerPress:
            return "consumer press " + ConsumerText(low12);
        case MacroEventKind::ConsumerRelease:
            return "consumer release " + ConsumerText(low12);
        case MacroEventKind::MousePress:
            return "mouse press " + MouseText(word);
        case MacroEventKind::MouseRelease:
            return "mouse release " + MouseText(word);
        case MacroEventKind::Special:
            // Codes are one byte; anything in bits 8..11 is shown rather than hidden.
            if (low12 > 0xFF) return Format("special 0x%03X", low12);
            return "special " + SpecialText(low12);
        case MacroEventKind::Delay: {
            // A delay uses all 14 low bits, up to 16383 ms; 0xC014 gives "delay 20 ms", and 0 is
            // flagged but still printed.
            const unsigned ms = word & 0x3FFF;
            return Format("delay %u ms", ms) + (ms == 0 ? " (out of range)" : "");
        }
        case MacroEventKind::Unused:
            break;
    }
    // Unused words are shown with all 16 bits.
    return Format("unused 0x%04X", word);
}

}  // namespace z472
