// What the keyboard's lights show at a moment: the per-key colours of the current effect
// (or of the custom layout), the five state lights and the sixteen side lights, laid out as
// feature report 19 carries them. Computed on demand from the displayed settings and a
// time in milliseconds, so an idle emulator costs nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "emulator/keyboard_layout.h"

namespace z472::emulator {

// The five state lights in the order of the report.
enum class StateLight { NumLock = 0, CapsLock = 1, ScrollLock = 2, WindowsLock = 3, Backlight = 4 };

// The 18 built-in effects: effect id by position (group x 3 + variant) and what applies.
inline constexpr int kEffectCount = 18;
inline constexpr std::uint8_t kEffectUsesSpeed = 0x80;
inline constexpr std::uint8_t kEffectUsesColour = 0x40;
int EffectIdAt(int position);
std::uint8_t EffectCapabilities(int effectId);
// The effect id the settings select: (group, variant) when group <= 5 and variant <= 2,
// else the effect at position 0.
int EffectIdOfSettings(ByteSpan settings22);

// The effect ids (menu tags) by name, for tests and the command line.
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
// The (group, variant) that selects an effect id.
struct EffectPlace {
    int group = 0;
    int variant = 0;
};
EffectPlace PlaceOfEffect(int effectId);

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
// The eight basic colours (index 0..7).
Rgb BasicColour(int index);

struct LightingState {
    ByteSpan settings;                 // the 22 displayed settings bytes
    ByteSpan matrix;                   // the 104 displayed custom colours
    std::array<bool, 4> lockLights{};  // Num, Caps, Scroll, Windows lock
    std::int64_t timeMs = 0;
};

inline constexpr std::size_t kLiveColoursBytes =
    kKeyRows * kKeyColumns * 3 + kStateLightCount + 3 * kSideLightCount;  // 365
static_assert(kLiveColoursBytes == kKeyRows * kKeyColumns * 3 + 53);

// Feature report 19: red, green and blue planes (row x columns + column), the state lights,
// then red, green and blue of the side lights.
std::vector<std::uint8_t> RenderLiveColours(const LightingState& state);

// Reading a rendered report.
Rgb KeyColourAt(ByteSpan report, int matrixCode);
bool StateLightAt(ByteSpan report, StateLight light);
Rgb SideLightAt(ByteSpan report, int zone);

}  // namespace z472::emulator
