/*
 * Lookup tables and clamped accessors for the lighting data. Effect positions map to ids through
 * one permutation table, and ids index the capability bytes. The basic colours also supply the
 * side lights' fixed colours. Each accessor returns a fixed fallback for an index out of range
 * instead of reading past a table: position 0's effect, black, -1 or 0.
 */
#include "core/backlight_tables.h"

#include "core/profile_record.h"

namespace z472 {
namespace {

// Indexed by position (group x 3 + variant); each id appears once, so PositionOfEffect's linear
// search finds exactly one position.
constexpr int kPositionToId[kEffectCount] = {4, 3, 2, 1,  0, 10, 13, 16, 15,
                                             5, 6, 8, 12, 9, 7,  14, 17, 11};
// Indexed by effect id, not by position: 192 is 0x80 | 0x40 (speed and colour), 64 is colour only,
// 128 is speed only.
constexpr std::uint8_t kCapabilities[kEffectCount] = {192, 192, 64,  192, 128, 224, 224, 224, 224,
                                                      192, 192, 160, 128, 192, 192, 192, 192, 192};
constexpr int kFirstEffectTextId = 266;

constexpr Rgb kBasicColours[kBasicColourCount] = {{255, 0, 0},   {255, 85, 0},   {255, 255, 0},
                                                  {0, 255, 0},   {0, 255, 255},  {0, 0, 255},
                                                  {255, 0, 255}, {255, 255, 255}};

// Off, Streamer, Colorful cycle, Breathe, then red, orange, yellow, green, cyan, blue,
// purple, white (the colour names are not in basic-colour order in the text list).
constexpr int kSideEffectTextIds[kSideEffectCount] = {118, 134, 129, 128, 255, 256,
                                                      257, 258, 262, 259, 261, 263};

constexpr int kKeyAlphas[] = {0, 60, 80, 100, 120};

}  // namespace

int EffectIdAt(int position) {
    return position >= 0 && position < kEffectCount ? kPositionToId[position] : kPositionToId[0];
}

int EffectTextIdAt(int position) {
    return kFirstEffectTextId + (position >= 0 && position < kEffectCount ? position : 0);
}

std::uint8_t EffectCapabilities(int effectId) {
    return effectId >= 0 && effectId < kEffectCount ? kCapabilities[effectId] : 0;
}

int EffectIdOfSettings(ByteSpan settings) {
    // Settings bytes are unsigned, so group and variant are never negative and only their upper
    // bounds need checking. Example: group 2, variant 1 gives position 7 and effect id 16.
    if (settings.size() <= kSettingEffectVariants + kEffectGroupCount) return EffectIdAt(0);
    const int group = settings[kSettingEffectGroup];
    if (group >= kEffectGroupCount) return EffectIdAt(0);
    const int variant = settings[kSettingEffectVariants + static_cast<std::size_t>(group)];
    if (variant >= kEffectVariantCount) return EffectIdAt(0);
    return EffectIdAt(group * kEffectVariantCount + variant);
}

int PositionOfEffect(int effectId) {
    for (int p = 0; p < kEffectCount; ++p)
        if (kPositionToId[p] == effectId) return p;
    return -1;
}

EffectPlace PlaceOfEffect(int effectId) {
    const int p = PositionOfEffect(effectId);
    if (p < 0) return {};
    // Example: id 10 sits at position 5, which gives group 1, variant 2.
    return {p / kEffectVariantCount, p % kEffectVariantCount};
}

Rgb BasicColour(int index) {
    return index >= 0 && index < kBasicColourCount ? kBasicColours[index] : Rgb{};
}

int SideEffectTextId(int value) {
    return value >= 0 && value < kSideEffectCount ? kSideEffectTextIds[value] : -1;
}

Rgb SideEffectColour(int value) {
    // Value 4 maps to basic colour 0 (red) and 11 to basic colour 7 (white).
    if (value < kSideEffectFirstFixedColour || value >= kSideEffectCount) return {};
    return kBasicColours[value - kSideEffectFirstFixedColour];
}

int KeyAlphaForBrightness(int brightness) {
    if (brightness <= 0) return kKeyAlphas[0];
    if (brightness >= 4) return kKeyAlphas[4];
    return kKeyAlphas[brightness];
}

}  // namespace z472
