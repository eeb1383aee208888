// The keyboard's lighting tables: the 18 built-in effects (their place in the settings,
// their ids, names and what applies to them), the eight basic colours, the side-light
// effects and the strength with which the keyboard picture shows a key's live colour at
// each brightness. The configurator's pages and the keyboard emulator both read them.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace z472 {

// ---- Effects ---------------------------------------------------------------------------------

// An effect sits at position group x 3 + variant of the settings (six groups of three).
inline constexpr int kEffectCount = 18;
inline constexpr int kEffectVariantCount = 3;
// Capability bits: the speed applies, the colour applies (0x20 is set for some effects but
// the program does not use it).
inline constexpr std::uint8_t kEffectUsesSpeed = 0x80;
inline constexpr std::uint8_t kEffectUsesColour = 0x40;

// The effect ids (the effect menu's tags).
enum EffectId : int {
    kEffectNoTraceOfSnow = 0,
    kEffectDrip = 1,
    kEffectConstantlyBright = 2,
    kEffectBreathe = 3,
    kEffectTrialOfLight = 4,
    kEffectFlowByDirection = 5,
    kEffectColorfulClouds = 6,
    kEffectMeteor = 7,
    kEffectPeakCircuit = 8,
    kEffectStarry = 9,
    kEffectRunningAway = 10,
    kEffectSpeedPassion = 11,
    kEffectHundredsOfFlowers = 12,
    kEffectDapengWings = 13,
    kEffectRightAndLeft = 14,
    kEffectDigitalAge = 15,
    kEffectThickAndThinHair = 16,
    kEffectZhongzhichengcheng = 17,
};

// The effect id at a position; a position outside 0..17 counts as 0.
int EffectIdAt(int position);
// The UI text of the effect name at a position (266..283); the same fallback.
int EffectTextIdAt(int position);
// Capability bits of an effect id; 0 for an unknown id.
std::uint8_t EffectCapabilities(int effectId);
// The effect id the settings select: (group, variant) when group <= 5 and variant <= 2,
// else the effect at position 0. `settings` holds at least the 22 settings bytes.
int EffectIdOfSettings(ByteSpan settings);
// The position of an effect id, or -1 when no effect has it.
int PositionOfEffect(int effectId);

// The (group, variant) that selects an effect id; (0, 0) for an unknown id.
struct EffectPlace {
    int group = 0;
    int variant = 0;
};
EffectPlace PlaceOfEffect(int effectId);

// ---- Colours ---------------------------------------------------------------------------------

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The eight basic colours (index 0..7). Index 8 is the multicolour choice of a standard
// effect and unlit in the custom layout; the custom layout stores index + 1 (0 = unlit).
inline constexpr int kBasicColourCount = 8;
inline constexpr int kMulticolour = 8;
// Black for an index outside 0..7.
Rgb BasicColour(int index);
// The colour as the skin engine takes it: red + green x 256 + blue x 65536.
inline std::uint32_t RgbValue(Rgb c) {
    return c.r | static_cast<std::uint32_t>(c.g) << 8 | static_cast<std::uint32_t>(c.b) << 16;
}

// ---- Side lights -----------------------------------------------------------------------------

// Side-light effect values 0..11 (the side menu's tags): off, three moving effects, then the
// fixed colours red, orange, yellow, green, cyan, blue, purple, white.
inline constexpr int kSideEffectCount = 12;
inline constexpr int kSideEffectOff = 0;
inline constexpr int kSideEffectFirstFixedColour = 4;
inline constexpr int kSideSpeedMax = 4;
// The UI text of a side-light effect's name; -1 outside 0..11.
int SideEffectTextId(int value);
// The side-light speed only changes the moving effects 1..3.
inline bool SideSpeedApplies(int value) {
    return value >= 1 && value <= 3;
}
// The colour of a fixed-colour side effect (values 4..11); black otherwise.
Rgb SideEffectColour(int value);

// ---- The keyboard picture ---------------------------------------------------------------------

// How strongly a key's live colour is laid over the picture: 0, 60, 80, 100, 120 for
// brightness 0, 1, 2, 3 and 4 or more.
int KeyAlphaForBrightness(int brightness);

}  // namespace z472
