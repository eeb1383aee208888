// The lighting tables: effect positions and ids are one permutation with a fallback to
// position 0, capabilities, the settings' effect, side-light names and the key alpha.
#include <array>
#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include "core/backlight_tables.h"
#include "core/profile_record.h"

namespace z472 {
namespace {

// Positions 0 to 17 map to ids, and each id maps back to its position. A position is group × 3 +
// variant, so there are 6 groups of 3. The effect names are text ids 266 onward in position order.
TEST(BacklightTables, PositionsAndIdsAreOnePermutation) {
    std::set<int> ids;
    for (int p = 0; p < kEffectCount; ++p) {
        const int id = EffectIdAt(p);
        ids.insert(id);
        EXPECT_EQ(PositionOfEffect(id), p);
        const EffectPlace place = PlaceOfEffect(id);
        EXPECT_EQ(place.group * 3 + place.variant, p);
        EXPECT_EQ(EffectTextIdAt(p), 266 + p);
    }
    // Eighteen distinct ids were seen, the largest being 17.
    EXPECT_EQ(ids.size(), 18u);
    EXPECT_EQ(*ids.rbegin(), 17);
    // An unknown id has no position and gives -1, while an out-of-range position still yields an
    // id.
    EXPECT_EQ(PositionOfEffect(18), -1);
    EXPECT_EQ(PositionOfEffect(-1), -1);
    EXPECT_EQ(EffectIdAt(18), 4);  // outside: the effect at position 0
    EXPECT_EQ(EffectIdAt(-1), 4);
    // Breathe, Constantly bright, Trial of light and their names.
    EXPECT_EQ(PositionOfEffect(kEffectBreathe), 1);
    EXPECT_EQ(EffectTextIdAt(PositionOfEffect(kEffectConstantlyBright)), 268);
    EXPECT_EQ(EffectIdAt(17), kEffectSpeedPassion);
}

// Each effect id has capability bits for speed and colour; ids outside the table have neither.
TEST(BacklightTables, CapabilitiesSayWhetherSpeedAndColourApply) {
    struct Case {
        int id;
        bool speed;
        bool colour;
    };
    const Case cases[] = {{kEffectConstantlyBright, false, true},
                          {kEffectTrialOfLight, true, false},
                          {kEffectBreathe, true, true},
                          {kEffectSpeedPassion, true, false},
                          {kEffectHundredsOfFlowers, true, false},
                          {18, false, false},
                          {-1, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ((EffectCapabilities(c.id) & kEffectUsesSpeed) != 0, c.speed) << c.id;
        EXPECT_EQ((EffectCapabilities(c.id) & kEffectUsesColour) != 0, c.colour) << c.id;
    }
}

// The group byte picks a group, and that group's own slot in the variant bytes picks the variant.
// A group of 6 or more, or a variant of 3 or more, falls back to Trial of light. For example, {0,
// 3} is refused on its variant and {255, 1} on its group.
TEST(BacklightTables, TheSettingsSelectAnEffectOrFallBackToTheFirst) {
    struct Case {
        std::uint8_t group;
        std::uint8_t variant;
        int id;
    };
    const Case cases[] = {{0, 1, kEffectBreathe},       {0, 2, kEffectConstantlyBright},
                          {5, 2, kEffectSpeedPassion},  {3, 0, kEffectFlowByDirection},
                          {6, 0, kEffectTrialOfLight},  {0, 3, kEffectTrialOfLight},
                          {255, 1, kEffectTrialOfLight}};
    for (const Case& c : cases) {
        std::array<std::uint8_t, 22> settings{};
        settings[kSettingEffectGroup] = c.group;
        // Only groups 0 to 5 have a variant slot, so larger groups write none.
        if (c.group < 6) settings[kSettingEffectVariants + c.group] = c.variant;
        // Another group's variant must not matter.
        settings[kSettingEffectVariants + (c.group + 1) % 6] = 2;
        EXPECT_EQ(EffectIdOfSettings(settings), c.id) << int(c.group) << "/" << int(c.variant);
    }
    EXPECT_EQ(EffectIdOfSettings(ByteSpan{}), kEffectTrialOfLight);  // too short to read
}

// Side-light variants 0 to 11 have their own text ids, and 12 has none. Only variants 1 to 3 take
// a speed. Only some variants have a fixed colour; the rest read black. Basic colours past the
// table read black too.
TEST(BacklightTables, SideLightsColoursAndKeyAlpha) {
    const int texts[] = {118, 134, 129, 128, 255, 256, 257, 258, 262, 259, 261, 263};
    for (int v = 0; v < kSideEffectCount; ++v) EXPECT_EQ(SideEffectTextId(v), texts[v]) << v;
    EXPECT_EQ(SideEffectTextId(12), -1);
    for (int v = 0; v < 12; ++v) EXPECT_EQ(SideSpeedApplies(v), v >= 1 && v <= 3) << v;
    EXPECT_EQ(SideEffectColour(8), (Rgb{0, 255, 255}));  // cyan
    EXPECT_EQ(SideEffectColour(11), (Rgb{255, 255, 255}));
    EXPECT_EQ(SideEffectColour(3), (Rgb{}));
    EXPECT_EQ(RgbValue(BasicColour(1)), 0x0055FFu);  // orange: red + green x 256
    EXPECT_EQ(BasicColour(8), (Rgb{}));
    // Brightness levels 0 to 6 map to these key alphas, staying at 120 from level 4 up; a negative
    // level gives 0.
    const int alphas[] = {0, 60, 80, 100, 120, 120, 120};
    for (int b = 0; b < 7; ++b) EXPECT_EQ(KeyAlphaForBrightness(b), alphas[b]) << b;
    EXPECT_EQ(KeyAlphaForBrightness(-2), 0);
}

}  // namespace
}  // namespace z472
