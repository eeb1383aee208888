#include "emulator/live_colours.h"

#include <algorithm>
#include <cmath>

#include "emulator/memory_map.h"

namespace z472::emulator {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kDefaultSpeed = 2;  // for effects whose speed does not apply

// Colour channels 0..1 while an effect is computed.
struct Colour {
    double r = 0, g = 0, b = 0;
};

Colour FromRgb(Rgb c) {
    return {c.r / 255.0, c.g / 255.0, c.b / 255.0};
}

double Frac(double v) {
    return v - std::floor(v);
}

// Fully saturated colour of hue h (one turn = 1).
Colour Hue(double h) {
    const double x = Frac(h) * 6;
    const int sector = static_cast<int>(x) % 6;
    const double f = x - std::floor(x);
    switch (sector) {
        case 0:
            return {1, f, 0};
        case 1:
            return {1 - f, 1, 0};
        case 2:
            return {0, 1, f};
        case 3:
            return {0, 1 - f, 1};
        case 4:
            return {f, 0, 1};
        default:
            return {1, 0, 1 - f};
    }
}

// A fixed pseudo-random number 0..1 for a seed (the same on every read).
double Random(std::uint32_t seed) {
    seed ^= seed >> 16;
    seed *= 0x7FEB352Du;
    seed ^= seed >> 15;
    seed *= 0x846CA68Bu;
    seed ^= seed >> 16;
    return (seed & 0xFFFFFF) / static_cast<double>(0x1000000);
}

// 1 at distance 0, falling linearly to 0 at `width`.
double Peak(double distance, double width) {
    return std::max(0.0, 1 - std::abs(distance) / width);
}

// Distance on a circle of circumference 1.
double RingDistance(double a, double b) {
    const double d = Frac(a - b);
    return std::min(d, 1 - d);
}

// Period of one effect cycle: speed 0 is the slowest.
double PeriodMs(int speed, double slowestMs) {
    return slowestMs / (1 + std::clamp(speed, 0, 5));
}

struct EffectInput {
    int id = 0;
    double phase = 0;    // effect cycles since time 0
    bool basic = false;  // a basic colour applies
    Colour colour;       // that colour
};

// Board aspect: a key row is about a quarter of the board's width below the next.
constexpr double kRowScale = 0.27;

Colour Effect(const EffectInput& in, const KeyPlace& key) {
    const double x = key.x;
    const double y = key.y;
    const double phase = in.phase;
    const auto seed = static_cast<std::uint32_t>(key.keyIndex) * 2654435761u;
    const int row = static_cast<int>(std::lround(y * 5));
    // The effect's colour for this key: the basic colour, or a rainbow across the board.
    const Colour base = in.basic ? in.colour : Hue(x);
    double level = 1;
    switch (in.id) {
        case kEffectNoTraceOfSnow: {  // white flakes appearing and melting
            const double local = Frac(phase * 0.7 + Random(seed));
            const double v = local < 0.25 ? 1 - local / 0.25 : 0;
            return {v, v, v};
        }
        case kEffectDrip: {  // a drop falls on a key and rings spread from it
            const auto cycle = static_cast<std::uint32_t>(std::floor(phase));
            const KeyPlace& drop = KeyboardKeys()[static_cast<std::size_t>(
                Random(cycle * 40503u + 7) * static_cast<double>(KeyboardKeys().size()))];
            const double d = std::hypot(x - drop.x, (y - drop.y) * kRowScale);
            level = Peak(d - Frac(phase) * 1.2, 0.08) * (1 - Frac(phase));
            break;
        }
        case kEffectConstantlyBright:
            break;
        case kEffectBreathe:
            level = 0.5 - 0.5 * std::cos(kTwoPi * phase);
            if (!in.basic) {  // multicolour: a new colour each breath
                const Colour c = Hue(std::floor(phase) * 0.13);
                return {c.r * level, c.g * level, c.b * level};
            }
            break;
        case kEffectTrialOfLight:  // the whole board walks through the spectrum
            return Hue(phase);
        case kEffectFlowByDirection:
            if (!in.basic) return Hue(x - phase);
            level = 0.5 + 0.5 * std::sin(kTwoPi * (x - phase));
            break;
        case kEffectColorfulClouds: {
            const double field = 0.5 + 0.25 * std::sin(kTwoPi * (x * 1.5 + phase)) +
                                 0.25 * std::sin(kTwoPi * (y * 1.2 - phase * 0.7));
            if (!in.basic) return Hue(field + phase * 0.2);
            level = field;
            break;
        }
        case kEffectMeteor: {  // bright heads with fading tails, sweeping diagonally
            const double v = Frac(x + 0.3 * y - phase);
            level = v < 0.15 ? 1 - v / 0.15 : 0;
            break;
        }
        case kEffectPeakCircuit: {  // bands running along the rows, alternate directions
            const double direction = row % 2 ? -1 : 1;
            level = Peak(RingDistance(x, direction * phase + row * 0.17), 0.12);
            break;
        }
        case kEffectStarry: {
            const double local = Frac(phase + Random(seed));
            level = Random(seed ^ 0x55AA55AAu) < 0.5 ? std::pow(Peak(local - 0.5, 0.5), 2) : 0;
            if (!in.basic) {
                const Colour c = Hue(Random(seed + 1));
                return {c.r * level, c.g * level, c.b * level};
            }
            break;
        }
        case kEffectRunningAway:
            level = Peak(RingDistance(x, phase), 0.1);
            break;
        case kEffectSpeedPassion:  // a fast rainbow sweeping across
            return Hue(x * 2 - phase * 2);
        case kEffectHundredsOfFlowers:
            return Hue(Random(seed) + phase);
        case kEffectDapengWings:  // wings spreading from the middle outwards
            level = Peak(std::abs(x - 0.5) * 2 - Frac(phase), 0.15);
            break;
        case kEffectRightAndLeft: {
            const double p = Frac(phase * 0.5) * 2;
            level = Peak(x - (p < 1 ? p : 2 - p), 0.12);
            break;
        }
        case kEffectDigitalAge: {  // columns of falling code
            const auto column = static_cast<std::uint32_t>(x * 22);
            const double head = Frac(phase + Random(column * 97u + 3)) * 1.6 - 0.3;
            const double dy = head - y;
            level = dy >= 0 && dy < 0.5 ? 1 - dy / 0.5 : 0;
            if (!in.basic) {
                const Colour c = Hue(Random(column + 11));
                return {c.r * level, c.g * level, c.b * level};
            }
            break;
        }
        case kEffectThickAndThinHair:  // rows pulsing at different rates
            level = 0.5 + 0.5 * std::sin(kTwoPi * (phase * (1 + row % 3) + row * 0.1));
            break;
        case kEffectZhongzhichengcheng: {  // rings closing in on the middle
            const double d = std::hypot(x - 0.5, (y - 0.5) * kRowScale);
            level = Peak(d - (0.55 - Frac(phase) * 0.55), 0.1);
            break;
        }
        default:
            break;
    }
    return {base.r * level, base.g * level, base.b * level};
}

std::uint8_t Channel(double v, double scale) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v * scale, 0.0, 1.0) * 255));
}

Colour SideLight(int effect, int speed, std::int64_t timeMs, int zone) {
    if (effect >= kSideEffectFirstFixedColour && effect < kSideEffectCount)
        return FromRgb(SideEffectColour(effect));
    const double phase = static_cast<double>(timeMs) / PeriodMs(std::min(speed, 4), 4000);
    switch (effect) {
        case 1: {  // streamer: a light running round the edge with a rainbow tail
            const double head = Frac(phase) * kSideLightCount;
            double d = std::fmod(head - zone + kSideLightCount, kSideLightCount);
            const double level = std::max(0.0, 1 - d / 4);
            const Colour c = Hue(static_cast<double>(zone) / kSideLightCount);
            return {c.r * level, c.g * level, c.b * level};
        }
        case 2:  // colourful cycle
            return Hue(phase);
        case 3: {  // breathe, a new colour each breath
            const double level = 0.5 - 0.5 * std::cos(kTwoPi * phase);
            const Colour c = Hue(std::floor(phase) * 0.13);
            return {c.r * level, c.g * level, c.b * level};
        }
        default:  // off
            return {};
    }
}

// The effect the settings select, read at the firmware's own positions; a group or variant
// out of range selects the effect at position 0. Which effect sits at which position is the
// shared effect table's.
int SelectedEffect(ByteSpan s) {
    const int group = s[setting::kEffectGroup];
    if (group >= kEffectGroups) return EffectIdAt(0);
    const int variant = s[setting::kEffectVariant + static_cast<std::size_t>(group)];
    if (variant >= kEffectVariantCount) return EffectIdAt(0);
    return EffectIdAt(group * kEffectVariantCount + variant);
}

}  // namespace

std::vector<std::uint8_t> RenderLiveColours(const LightingState& state) {
    constexpr std::size_t kPlane = kKeyRows * kKeyColumns;
    std::vector<std::uint8_t> out(kLiveColoursBytes, 0);
    const ByteSpan s = state.settings;
    const double scale =
        std::min<int>(s[setting::kBrightness], kMaxBrightness) / double{kMaxBrightness};

    if (scale > 0) {
        const bool custom = s[setting::kCustomMode] != 0;
        EffectInput in;
        in.id = SelectedEffect(s);
        const std::uint8_t caps = EffectCapabilities(in.id);
        const int speed = (caps & kEffectUsesSpeed) ? s[setting::kSpeed] : kDefaultSpeed;
        in.phase = static_cast<double>(state.timeMs) / PeriodMs(speed, 6000);
        const int colour = s[setting::kColour];
        in.basic = (caps & kEffectUsesColour) && colour < kColourMulticolour;
        if (in.basic) in.colour = FromRgb(BasicColour(colour));

        for (const KeyPlace& key : KeyboardKeys()) {
            Colour c;
            if (custom) {
                const std::uint8_t v = state.matrix[static_cast<std::size_t>(key.matrixIndex())];
                if (v >= 1 && v <= 8) c = FromRgb(BasicColour(v - 1));
            } else {
                c = Effect(in, key);
            }
            const auto i = static_cast<std::size_t>(key.row() * kKeyColumns + key.column());
            out[i] = Channel(c.r, scale);
            out[kPlane + i] = Channel(c.g, scale);
            out[2 * kPlane + i] = Channel(c.b, scale);
        }
    }

    std::size_t at = 3 * kPlane;
    for (bool lit : state.lockLights) out[at++] = lit ? 1 : 0;
    out[at++] = scale > 0 ? 1 : 0;  // the backlight indicator follows the brightness

    for (int zone = 0; zone < kSideLightCount; ++zone) {
        const Colour c =
            SideLight(s[setting::kSideEffect], s[setting::kSideSpeed], state.timeMs, zone);
        out[at + static_cast<std::size_t>(zone)] = Channel(c.r, 1);
        out[at + kSideLightCount + static_cast<std::size_t>(zone)] = Channel(c.g, 1);
        out[at + 2 * kSideLightCount + static_cast<std::size_t>(zone)] = Channel(c.b, 1);
    }
    return out;
}

Rgb KeyColourAt(ByteSpan report, int code) {
    constexpr std::size_t kPlane = kKeyRows * kKeyColumns;
    if (code < 0 || (code >> 3) >= kKeyColumns || report.size() < 3 * kPlane) return {};
    const auto i = static_cast<std::size_t>((code & 7) * kKeyColumns + (code >> 3));
    return {report[i], report[kPlane + i], report[2 * kPlane + i]};
}

bool StateLightAt(ByteSpan report, StateLight light) {
    const std::size_t i = kKeyRows * kKeyColumns * 3 + static_cast<std::size_t>(light);
    return i < report.size() && report[i] != 0;
}

Rgb SideLightAt(ByteSpan report, int zone) {
    const std::size_t base = kKeyRows * kKeyColumns * 3 + kStateLightCount;
    if (zone < 0 || zone >= kSideLightCount || report.size() < kLiveColoursBytes) return {};
    const auto z = static_cast<std::size_t>(zone);
    return {report[base + z], report[base + kSideLightCount + z],
            report[base + 2 * kSideLightCount + z]};
}

}  // namespace z472::emulator
