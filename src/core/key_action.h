// The 254-byte key action: what a programmable key does, in the exact form the keyboard
// stores at 0x180 + 256 x key. It is also the tail of every 300-byte macro record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/bytes.h"

namespace z472 {

// Action classes (byte 0, bits 0..6).
enum ActionClass : std::uint8_t {
    kClassMouse = 0,
    kClassMouseRepeat = 2,
    kClassHotKey = 3,
    kClassKeyRepeat = 4,
    kClassMultimedia = 5,
    kClassEditing = 6,
    kClassWindows = 7,
    kClassMacro = 8,
    kClassSpecial = 9,
};

// Event word patterns (`MacroEvent`).
inline constexpr std::uint16_t kEventRelease = 0x4000;   // added to a press
inline constexpr std::uint16_t kEventConsumer = 0x1000;  // + 12-bit consumer usage
inline constexpr std::uint16_t kEventMouse = 0x2000;     // + wheel (bits 8..11) + buttons
inline constexpr std::uint16_t kEventSpecial = 0x3000;   // + special function code
inline constexpr std::uint16_t kEventDelay = 0xC000;     // + 1..0x3FFF milliseconds
inline constexpr std::uint16_t kModCtrl = 0x0100;
inline constexpr std::uint16_t kModShift = 0x0200;
inline constexpr std::uint16_t kModAlt = 0x0400;
inline constexpr std::uint16_t kModWin = 0x0800;

// Special function codes that the keyboard hands to the computer (input report 0x11).
inline constexpr std::uint8_t kSpecialLaunchBase = 0x80;  // + launch slot 0..3
inline constexpr std::uint8_t kSpecialStringBase = 0xC0;  // + string slot 0..3

// Labels (UI text ids) with a meaning of their own.
inline constexpr std::uint8_t kLabelLaunch = 76;
inline constexpr std::uint8_t kLabelDisabled = 77;
inline constexpr std::uint8_t kLabelString = 101;

struct KeyAction {
    static constexpr std::size_t kSize = 254;
    static constexpr std::size_t kMaxWords = 125;
    static constexpr std::size_t kClassByte = 0;
    static constexpr std::size_t kLabelByte = 1;
    static constexpr std::size_t kModeByte = 2;
    static constexpr std::size_t kCountByte = 3;
    static constexpr std::size_t kWordsOffset = 4;

    std::array<std::uint8_t, kSize> bytes{};

    std::uint8_t actionClass() const { return bytes[kClassByte] & 0x7F; }
    bool repeatUntilPressed() const { return (bytes[kClassByte] & 0x80) != 0; }
    std::uint8_t label() const { return bytes[kLabelByte]; }
    std::uint8_t mode() const { return bytes[kModeByte]; }
    // The stored count; it may exceed 125 in data from outside, so readers use wordsInUse().
    std::uint8_t wordCount() const { return bytes[kCountByte]; }
    std::size_t wordsInUse() const {
        return wordCount() < kMaxWords ? wordCount() : kMaxWords;
    }
    std::uint16_t word(std::size_t i) const { return GetU16(&bytes[kWordsOffset + 2 * i]); }

    void setClass(std::uint8_t cls) { bytes[kClassByte] = cls; }
    void setLabel(std::uint8_t label) { bytes[kLabelByte] = label; }
    void setMode(std::uint8_t mode) { bytes[kModeByte] = mode; }
    void setWordCount(std::uint8_t n) { bytes[kCountByte] = n; }
    void setWord(std::size_t i, std::uint16_t w) { PutU16(&bytes[kWordsOffset + 2 * i], w); }

    bool operator==(const KeyAction&) const = default;
};
static_assert(sizeof(KeyAction) == KeyAction::kSize);

// The disabled-key action (class 7, label 77 "Button off", mode 1, no words): the factory
// action of every programmable key and the replacement for actions nothing recognises.
inline KeyAction DisabledKeyAction() {
    KeyAction a;
    a.setClass(kClassWindows);
    a.setLabel(kLabelDisabled);
    a.setMode(1);
    return a;
}

}  // namespace z472
