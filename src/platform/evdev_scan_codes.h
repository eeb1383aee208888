// The keys of a Linux keyboard (evdev KEY_* codes, which X11 reports as keycode - 8) as the
// macro recorder knows them: PS/2 scan code set 1 with the E0 "extended" prefix as a flag,
// the way a Windows low-level keyboard hook reports them.
//
// Where the hook reports a key differently from the wire protocol, the hook wins, because
// the recorder's key tables follow it: Right Shift and Num Lock come with the extended flag,
// Pause as plain 0x45, the Korean Hanja and Hangul keys as extended 0xF1 and 0xF2, and the
// media keys (a consumer usage on a USB keyboard) as extended and injected.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace z472 {

struct EvdevScanCode {
    int evdevCode = 0;      // KEY_* of <linux/input-event-codes.h>
    int scanCode = 0;       // set 1, without the E0 prefix (0x01..0xF2)
    bool extended = false;  // the E0 prefix
    bool media = false;     // a media key: reported extended and injected
};

// Every key the table knows, ordered by evdev code.
std::span<const EvdevScanCode> EvdevScanCodeTable();

// The key of an evdev code; none for a key without a set-1 scan code.
std::optional<EvdevScanCode> ScanCodeForEvdev(int evdevCode);

// X11 on Linux numbers keys as evdev code + 8 (the "evdev" XKB keycodes of Xorg with
// libinput or evdev, Xwayland and Xvfb).
inline constexpr int kX11KeycodeOffset = 8;

}  // namespace z472
