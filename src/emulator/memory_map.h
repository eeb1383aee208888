// The keyboard's memory map as its firmware lays it out, and the positions of the settings
// bytes and action fields the firmware itself reads. These are the keyboard's own numbers:
// the host keeps its own copies (its profile record) and the two meet only on the wire, so a
// mistake on either side shows up as a disagreement in the tests instead of being shared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "emulator/keyboard_layout.h"
#include "emulator/z472_report_descriptor.h"

namespace z472::emulator {

// Addresses of the memory commands (ReadMemory 0x03, WriteActionMemory 0x04,
// WriteSettingMemory 0x05).
inline constexpr std::uint16_t kSettingsAddress = 0x000;
inline constexpr std::uint16_t kMatrixAddress = 0x100;
inline constexpr std::uint16_t kActionsAddress = 0x180;

// Every block is its data followed by a 16-bit little-endian sum (seed 0x8032).
inline constexpr std::size_t kBlockSumBytes = 2;
inline constexpr std::size_t kSettingsDataBytes = 22;
inline constexpr std::size_t kSettingsBlockBytes = kSettingsDataBytes + kBlockSumBytes;
inline constexpr std::size_t kMatrixDataBytes = kKeyRows * kKeyColumns;  // one colour per place
inline constexpr std::size_t kMatrixBlockBytes = kMatrixDataBytes + kBlockSumBytes;
inline constexpr std::size_t kActionDataBytes = 254;
inline constexpr std::size_t kActionBlockBytes = kActionDataBytes + kBlockSumBytes;
inline constexpr int kActionCount = 4;  // the programmable keys G1..G4
inline constexpr std::uint16_t kMemoryEnd = kActionsAddress + kActionCount * kActionBlockBytes;

// The map as the wire carries it: the fast-read feature reports carry whole blocks, the
// custom-matrix feature report the matrix data, and the three areas do not overlap.
static_assert(kSettingsBlockBytes == 24 && kSettingsBlockBytes == kSettingsFeatureBytes);
static_assert(kMatrixBlockBytes == 106 && kMatrixBlockBytes == kMatrixFeatureBytes);
static_assert(kMatrixDataBytes == 104 && kMatrixDataBytes == kCustomMatrixBytes);
static_assert(kActionBlockBytes == 256);
static_assert(kSettingsAddress + kSettingsBlockBytes <= kMatrixAddress);
static_assert(kMatrixAddress + kMatrixBlockBytes <= kActionsAddress);
static_assert(kMemoryEnd == 0x580);

// Positions in the 22 settings bytes that the firmware acts on. Bytes 3, 7, 17 and 21 are
// the firmware's own; it keeps whatever the host writes there.
namespace setting {
inline constexpr std::size_t kGameMode = 0;     // 1: game mode on
inline constexpr std::size_t kGameOptions = 1;  // kGameOption* bits
inline constexpr std::size_t kBrightness = 2;   // 0 (dark) .. 5
inline constexpr std::size_t kReserved3 = 3;
inline constexpr std::size_t kLightChanged = 4;  // the host sets it with brightness or speed
inline constexpr std::size_t kColour = 5;        // basic colour 0..7, 8 = multicolour
inline constexpr std::size_t kSpeed = 6;         // effect speed 0 (slow) .. 5
inline constexpr std::size_t kReserved7 = 7;
inline constexpr std::size_t kEffectGroup = 8;    // 0..5
inline constexpr std::size_t kEffectVariant = 9;  // + group: variant 0..2 of each group
inline constexpr std::size_t kCustomMode = 15;    // 1: keys show the custom layout
inline constexpr std::size_t kCustomIndex = 16;   // which custom layout (one exists: 0)
inline constexpr std::size_t kReserved17 = 17;
inline constexpr std::size_t kSideEffect = 18;  // side lights 0..11
inline constexpr std::size_t kSideSpeed = 19;   // side-light speed 0..4
inline constexpr std::size_t kRollover = 20;    // 0: 16 keys, 1: every key (N-key)
inline constexpr std::size_t kReserved21 = 21;
}  // namespace setting
static_assert(setting::kReserved21 + 1 == kSettingsDataBytes);

inline constexpr std::uint8_t kGameOptionNoShiftTab = 0x01;
inline constexpr std::uint8_t kGameOptionNoAltTab = 0x02;
inline constexpr std::uint8_t kGameOptionNoAltF4 = 0x04;
inline constexpr std::uint8_t kGameOptionSwapWasd = 0x40;

inline constexpr int kEffectGroups = 6;  // variant bytes 9..14
static_assert(setting::kEffectVariant + kEffectGroups == setting::kCustomMode);
inline constexpr std::uint8_t kMaxBrightness = 5;
inline constexpr std::uint8_t kColourMulticolour = 8;

// The 254-byte action of a programmable key as the firmware executes it.
namespace action {
inline constexpr std::size_t kClass = 0;  // bits 0..6; bit 7: repeat until pressed again
inline constexpr std::size_t kLabel = 1;  // the host's caption id; the firmware ignores it
inline constexpr std::size_t kMode = 2;   // mode or playback count
inline constexpr std::size_t kCount = 3;  // counted event words, 0..125
inline constexpr std::size_t kWords = 4;  // 125 little-endian event words
inline constexpr std::size_t kMaxWords = 125;
}  // namespace action
static_assert(action::kWords + 2 * action::kMaxWords == kActionDataBytes);

// Event words the firmware executes (the high bits select the kind).
inline constexpr std::uint16_t kWordKindMask = 0xF000;
inline constexpr std::uint16_t kWordConsumer = 0x1000;  // + consumer usage
inline constexpr std::uint16_t kWordSpecial = 0x3000;   // + special function code
inline constexpr std::uint16_t kWordCtrl = 0x0100;      // modifier bits of a key press
inline constexpr std::uint16_t kWordWindows = 0x0800;
// Special functions 0x80 and above are the computer's (launch, text, driver, profiles): the
// keyboard hands them over in report 0x11.
inline constexpr std::uint8_t kFirstHostFunction = 0x80;

}  // namespace z472::emulator
