// What the keyboard's lights show at a moment: the per-key colours of the current effect
// (or of the custom layout), the five state lights and the sixteen side lights, laid out as
// feature report 19 carries them. Computed on demand from the displayed settings and a
// time in milliseconds, so an idle emulator costs nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/backlight_tables.h"
#include "core/bytes.h"
#include "emulator/keyboard_layout.h"

namespace z472::emulator {

// The five state lights in the order of the report.
enum class StateLight { NumLock = 0, CapsLock = 1, ScrollLock = 2, WindowsLock = 3, Backlight = 4 };

// The effect and colour tables (effect ids, capabilities, basic colours) are the
// program's own: core/backlight_tables.h.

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
