// What the keyboard holds when it leaves the factory and after every ResetProfile (0x71):
// its factory settings, its factory custom layout and the actions its firmware gives the
// four programmable keys. Written from the keyboard's side: the firmware knows nothing of
// the configurator's captions, so every factory action carries label 0, the firmware's own
// encodings (an unassigned key, a media key, a profile key, a key combination) stand in the
// slots, and the words after the counted ones are never programmed and read 0xFF as erased
// flash does. The host names these actions after its templates (or turns one it has no
// template for into the disabled key) when it adopts them; docs/emulator.md lists the
// choices and why.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "emulator/memory_map.h"

namespace z472::emulator {

// The 22 factory settings bytes: full brightness, the multicolour "Flow by direction"
// effect (group 3, variant 0) at speed 2, the custom layout off, side lights streaming at speed 2,
// N-key rollover, game mode off.
std::array<std::uint8_t, kSettingsDataBytes> FactorySettings();

// The keys the factory custom layout lights, all in colour 1 (red): the gaming cluster.
std::vector<std::string_view> FactoryLitKeys();
inline constexpr std::uint8_t kFactoryLitColour = 1;
// The 104 factory custom colours (row x 13 + column), from FactoryLitKeys and the wiring.
std::array<std::uint8_t, kMatrixDataBytes> FactoryMatrix();

// The firmware's factory action of programmable key 0..3 (G1..G4), 254 bytes.
struct FactoryAction {
    std::uint8_t actionClass = 0;
    std::uint8_t mode = 0;
    std::vector<std::uint16_t> words;
    std::string_view what;  // what the key does, for the log and the docs
};
const std::array<FactoryAction, kActionCount>& FactoryActions();
// The bytes a key holds: class, label 0, mode, count, the words, then 0xFF to the end.
std::array<std::uint8_t, kActionDataBytes> FactoryActionBytes(int key);
inline constexpr std::uint8_t kErasedFlash = 0xFF;

}  // namespace z472::emulator
