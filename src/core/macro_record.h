// The 300-byte macro record: a slot of the macro store, the working copy the macro window
// edits, and the key record of a profile. Held as its byte image so that memory, files
// and the keyboard always agree byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/key_action.h"
#include "core/utf16.h"

namespace z472 {

struct MacroRecord {
    static constexpr std::size_t kSize = 300;
    static constexpr std::size_t kNameOffset = 0;
    static constexpr std::size_t kNameBytes = 32;
    static constexpr std::size_t kMaxNameChars = 15;
    static constexpr std::size_t kRepeatCount = 32;
    static constexpr std::size_t kRecordOptions = 33;
    static constexpr std::size_t kFixedDelay = 34;  // signed 32-bit
    static constexpr std::size_t kRepeatTimesMode = 38;
    static constexpr std::size_t kUntilPressMode = 39;
    static constexpr std::size_t kUntilReleaseMode = 40;
    static constexpr std::size_t kNoModifier = 41;
    static constexpr std::size_t kModifierStates = 42;  // Ctrl, Shift, Alt, Win
    static constexpr std::size_t kHeaderSize = 46;
    static constexpr std::size_t kActionOffset = 46;

    // Record option bits.
    static constexpr std::uint8_t kOptRecordDelays = 0x01;
    static constexpr std::uint8_t kOptFixedDelay = 0x02;
    static constexpr std::uint8_t kOptInsertAfter = 0x04;

    std::array<std::uint8_t, kSize> bytes{};

    std::u16string name() const { return ReadUtf16Field(&bytes[kNameOffset], kNameBytes); }
    // Zeroes the 32 name bytes and stores at most 15 characters.
    void setName(std::u16string_view text) {
        WriteUtf16Field(&bytes[kNameOffset], kNameBytes, text, kMaxNameChars);
    }

    KeyAction action() const {
        KeyAction a;
        std::memcpy(a.bytes.data(), &bytes[kActionOffset], KeyAction::kSize);
        return a;
    }
    void setAction(const KeyAction& a) {
        std::memcpy(&bytes[kActionOffset], a.bytes.data(), KeyAction::kSize);
    }

    std::int32_t fixedDelay() const { return GetI32(&bytes[kFixedDelay]); }
    void setFixedDelay(std::int32_t ms) { PutI32(&bytes[kFixedDelay], ms); }

    bool operator==(const MacroRecord&) const = default;
};
static_assert(sizeof(MacroRecord) == MacroRecord::kSize);

}  // namespace z472
