#include "platform/evdev_scan_codes.h"

#include <algorithm>
#include <array>

#include <linux/input-event-codes.h>

namespace z472 {
namespace {

struct Row {
    int evdev;
    int scan;
    bool extended;
    bool media;
};

constexpr Row Plain(int evdev, int scan) {
    return {evdev, scan, false, false};
}
constexpr Row E0(int evdev, int scan) {
    return {evdev, scan, true, false};
}
constexpr Row Media(int evdev, int scan) {
    return {evdev, scan, true, true};
}

// Ordered by evdev code, each code once.
constexpr Row kRows[] = {
    // Main block, row by row as set 1 numbers it.
    Plain(KEY_ESC, 0x01), Plain(KEY_1, 0x02), Plain(KEY_2, 0x03), Plain(KEY_3, 0x04),
    Plain(KEY_4, 0x05), Plain(KEY_5, 0x06), Plain(KEY_6, 0x07), Plain(KEY_7, 0x08),
    Plain(KEY_8, 0x09), Plain(KEY_9, 0x0A), Plain(KEY_0, 0x0B), Plain(KEY_MINUS, 0x0C),
    Plain(KEY_EQUAL, 0x0D), Plain(KEY_BACKSPACE, 0x0E), Plain(KEY_TAB, 0x0F), Plain(KEY_Q, 0x10),
    Plain(KEY_W, 0x11), Plain(KEY_E, 0x12), Plain(KEY_R, 0x13), Plain(KEY_T, 0x14),
    Plain(KEY_Y, 0x15), Plain(KEY_U, 0x16), Plain(KEY_I, 0x17), Plain(KEY_O, 0x18),
    Plain(KEY_P, 0x19), Plain(KEY_LEFTBRACE, 0x1A), Plain(KEY_RIGHTBRACE, 0x1B),
    Plain(KEY_ENTER, 0x1C), Plain(KEY_LEFTCTRL, 0x1D), Plain(KEY_A, 0x1E), Plain(KEY_S, 0x1F),
    Plain(KEY_D, 0x20), Plain(KEY_F, 0x21), Plain(KEY_G, 0x22), Plain(KEY_H, 0x23),
    Plain(KEY_J, 0x24), Plain(KEY_K, 0x25), Plain(KEY_L, 0x26), Plain(KEY_SEMICOLON, 0x27),
    Plain(KEY_APOSTROPHE, 0x28), Plain(KEY_GRAVE, 0x29), Plain(KEY_LEFTSHIFT, 0x2A),
    Plain(KEY_BACKSLASH, 0x2B), Plain(KEY_Z, 0x2C), Plain(KEY_X, 0x2D), Plain(KEY_C, 0x2E),
    Plain(KEY_V, 0x2F), Plain(KEY_B, 0x30), Plain(KEY_N, 0x31), Plain(KEY_M, 0x32),
    Plain(KEY_COMMA, 0x33), Plain(KEY_DOT, 0x34), Plain(KEY_SLASH, 0x35),
    E0(KEY_RIGHTSHIFT, 0x36),  // the hook marks Right Shift extended
    Plain(KEY_KPASTERISK, 0x37), Plain(KEY_LEFTALT, 0x38), Plain(KEY_SPACE, 0x39),
    Plain(KEY_CAPSLOCK, 0x3A), Plain(KEY_F1, 0x3B), Plain(KEY_F2, 0x3C), Plain(KEY_F3, 0x3D),
    Plain(KEY_F4, 0x3E), Plain(KEY_F5, 0x3F), Plain(KEY_F6, 0x40), Plain(KEY_F7, 0x41),
    Plain(KEY_F8, 0x42), Plain(KEY_F9, 0x43), Plain(KEY_F10, 0x44),
    E0(KEY_NUMLOCK, 0x45),  // the hook marks Num Lock extended (and Pause plain)
    Plain(KEY_SCROLLLOCK, 0x46),
    // Keypad.
    Plain(KEY_KP7, 0x47), Plain(KEY_KP8, 0x48), Plain(KEY_KP9, 0x49), Plain(KEY_KPMINUS, 0x4A),
    Plain(KEY_KP4, 0x4B), Plain(KEY_KP5, 0x4C), Plain(KEY_KP6, 0x4D), Plain(KEY_KPPLUS, 0x4E),
    Plain(KEY_KP1, 0x4F), Plain(KEY_KP2, 0x50), Plain(KEY_KP3, 0x51), Plain(KEY_KP0, 0x52),
    Plain(KEY_KPDOT, 0x53), Plain(KEY_102ND, 0x56),  // the extra key of ISO keyboards, left of Z
    Plain(KEY_F11, 0x57), Plain(KEY_F12, 0x58), Plain(KEY_RO, 0x73), Plain(KEY_KATAKANA, 0x78),
    Plain(KEY_HIRAGANA, 0x77), Plain(KEY_HENKAN, 0x79), Plain(KEY_KATAKANAHIRAGANA, 0x70),
    Plain(KEY_MUHENKAN, 0x7B), Plain(KEY_KPJPCOMMA, 0x5C), E0(KEY_KPENTER, 0x1C),
    E0(KEY_RIGHTCTRL, 0x1D), E0(KEY_KPSLASH, 0x35), E0(KEY_SYSRQ, 0x37),  // Print Screen
    E0(KEY_RIGHTALT, 0x38),
    // Navigation.
    E0(KEY_HOME, 0x47), E0(KEY_UP, 0x48), E0(KEY_PAGEUP, 0x49), E0(KEY_LEFT, 0x4B),
    E0(KEY_RIGHT, 0x4D), E0(KEY_END, 0x4F), E0(KEY_DOWN, 0x50), E0(KEY_PAGEDOWN, 0x51),
    E0(KEY_INSERT, 0x52), E0(KEY_DELETE, 0x53), Media(KEY_MUTE, 0x20), Media(KEY_VOLUMEDOWN, 0x2E),
    Media(KEY_VOLUMEUP, 0x30), E0(KEY_POWER, 0x5E), Plain(KEY_KPEQUAL, 0x59),
    Plain(KEY_PAUSE, 0x45), Plain(KEY_KPCOMMA, 0x7E),
    E0(KEY_HANGEUL, 0xF2),  // the hook's code for the Hangul key
    E0(KEY_HANJA, 0xF1),    // and for the Hanja key
    Plain(KEY_YEN, 0x7D), E0(KEY_LEFTMETA, 0x5B), E0(KEY_RIGHTMETA, 0x5C),
    E0(KEY_COMPOSE, 0x5D),  // the Menu key
    // Media and application keys: Linux names them by the consumer usage a USB keyboard sends
    // (or, for a PS/2 keyboard, by its E0 code); both spellings are listed where they differ.
    Media(KEY_STOP, 0x68),  // browser Stop
    Media(KEY_CALC, 0x21), E0(KEY_SLEEP, 0x5F), E0(KEY_WAKEUP, 0x63),
    Media(KEY_FILE, 0x6B),  // "My Computer" from a USB keyboard
    Media(KEY_MAIL, 0x6C), Media(KEY_BOOKMARKS, 0x66),
    Media(KEY_COMPUTER, 0x6B),  // "My Computer" from a PS/2 keyboard
    Media(KEY_BACK, 0x6A), Media(KEY_FORWARD, 0x69), Media(KEY_NEXTSONG, 0x19),
    Media(KEY_PLAYPAUSE, 0x22), Media(KEY_PREVIOUSSONG, 0x10), Media(KEY_STOPCD, 0x24),
    Media(KEY_CONFIG, 0x6D),  // "Media Select" from a USB keyboard
    Media(KEY_HOMEPAGE, 0x32), Media(KEY_REFRESH, 0x67),
    // Function keys F13..F24.
    Plain(KEY_F13, 0x64), Plain(KEY_F14, 0x65), Plain(KEY_F15, 0x66), Plain(KEY_F16, 0x67),
    Plain(KEY_F17, 0x68), Plain(KEY_F18, 0x69), Plain(KEY_F19, 0x6A), Plain(KEY_F20, 0x6B),
    Plain(KEY_F21, 0x6C), Plain(KEY_F22, 0x6D), Plain(KEY_F23, 0x6E), Plain(KEY_F24, 0x76),
    Media(KEY_SEARCH, 0x65), Media(KEY_MEDIA, 0x6D),  // "Media Select" from a PS/2 keyboard
};

constexpr std::size_t kRowCount = sizeof kRows / sizeof kRows[0];

constexpr bool StrictlyOrdered() {
    for (std::size_t i = 1; i < kRowCount; ++i)
        if (kRows[i - 1].evdev >= kRows[i].evdev) return false;
    return true;
}
static_assert(StrictlyOrdered(), "the rows are looked up by binary search on the evdev code");

constexpr std::array<EvdevScanCode, kRowCount> BuildTable() {
    std::array<EvdevScanCode, kRowCount> t{};
    for (std::size_t i = 0; i < kRowCount; ++i)
        t[i] = {kRows[i].evdev, kRows[i].scan, kRows[i].extended, kRows[i].media};
    return t;
}

constexpr std::array<EvdevScanCode, kRowCount> kTable = BuildTable();

}  // namespace

std::span<const EvdevScanCode> EvdevScanCodeTable() {
    return kTable;
}

std::optional<EvdevScanCode> ScanCodeForEvdev(int evdevCode) {
    const auto it =
        std::lower_bound(kTable.begin(), kTable.end(), evdevCode,
                         [](const EvdevScanCode& e, int code) { return e.evdevCode < code; });
    if (it == kTable.end() || it->evdevCode != evdevCode) return std::nullopt;
    return *it;
}

}  // namespace z472
