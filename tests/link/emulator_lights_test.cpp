// What the emulated keyboard's lights show, read as the host reads them (feature report
// 19): effects that move with time, a static effect, brightness, the custom layout, side
// lights and state lights.
#include <gtest/gtest.h>

#include "core/profile_record.h"
#include "emulator/keyboard_layout.h"
#include "emulator/live_colours.h"
#include "emulator_test_host.h"

namespace z472::emulator::test {
namespace {

// Shows settings on the keyboard as the host's live preview does.
void Preview(EmulatorHost& host, const std::vector<std::pair<std::size_t, std::uint8_t>>& changes) {
    // This starts from the settings currently shown, so only the listed indices change and
    // everything else on display stays the same.
    std::vector<std::uint8_t> settings(host.emu.displayed().settingsBlock().begin(),
                                       host.emu.displayed().settingsBlock().end());
    for (const auto& [index, value] : changes) settings[index] = value;
    // The whole block is written between begin and end preview. As the events test shows, this
    // changes what is displayed but not the stored settings.
    ASSERT_TRUE(host.command(kCmdBeginPreview));
    ASSERT_TRUE(host.writeMemory(kCmdWriteSettingMemory, 0x000, settings));
    ASSERT_TRUE(host.command(kCmdEndPreview, 0, {0, 0}));
}

// Custom mode is turned off and brightness set to full, so the chosen effect itself is what lights
// the keys.
void SelectEffect(EmulatorHost& host, int effectId, std::uint8_t colour, std::uint8_t speed = 3) {
    const EffectPlace place = PlaceOfEffect(effectId);
    Preview(host, {{kSettingCustomMode, 0},
                   {kSettingEffectGroup, static_cast<std::uint8_t>(place.group)},
                   {kSettingEffectVariants + static_cast<std::size_t>(place.group),
                    static_cast<std::uint8_t>(place.variant)},
                   {kSettingColour, colour},
                   {kSettingSpeed, speed},
                   {kSettingBrightness, 5}});
}

// Only the 8 × 13 × 3 = 312 key colour bytes are kept, and the bytes after them are dropped.
std::vector<std::uint8_t> KeyPlanes(const std::vector<std::uint8_t>& report) {
    return {report.begin(), report.begin() + 8 * 13 * 3};
}

class EmulatorLights : public ::testing::Test {
protected:
    // The emulator's clock reads timeMs, so a test moves time by assigning to it instead of
    // waiting.
    EmulatorLights() {
        host.emu.setTimeSource([this] { return timeMs; });
    }
    std::int64_t timeMs = 1000;
    EmulatorHost host;
};

TEST_F(EmulatorLights, EveryMovingEffectChangesOverTimeAndConstantlyBrightStaysStill) {
    for (int id = 0; id < kEffectCount; ++id) {
        SCOPED_TRACE("effect " + std::to_string(id));
        SelectEffect(host, id, 8);
        EXPECT_EQ(EffectIdOfSettings(host.emu.displayed().settingsBlock()), id);
        timeMs = 1000;
        const auto first = KeyPlanes(host.liveColours());
        // The two readings are 370 ms apart, which is enough for every moving effect to change.
        timeMs = 1370;
        const auto later = KeyPlanes(host.liveColours());
        ASSERT_EQ(first.size(), later.size());
        if (id == kEffectConstantlyBright)
            EXPECT_EQ(first, later);
        else
            EXPECT_NE(first, later);
    }
}

TEST_F(EmulatorLights, AStaticColourFollowsColourAndBrightness) {
    const int w = MatrixCodeOf("KEY_W");
    SelectEffect(host, kEffectConstantlyBright, 3);  // green
    EXPECT_EQ(KeyColourAt(host.liveColours(), w), (Rgb{0, 255, 0}));
    Preview(host, {{kSettingBrightness, 1}});
    // Brightness scales in fifths. At level 1, 255 × 1 / 5 = 51.
    EXPECT_EQ(KeyColourAt(host.liveColours(), w), (Rgb{0, 51, 0}));
    EXPECT_TRUE(StateLightAt(host.liveColours(), StateLight::Backlight));

    Preview(host, {{kSettingBrightness, 0}});
    const auto dark = host.liveColours();
    // At brightness 0 every key byte is zero and the backlight state light goes off.
    for (std::size_t i = 0; i < 8 * 13 * 3; ++i) ASSERT_EQ(dark[i], 0) << i;
    EXPECT_FALSE(StateLightAt(dark, StateLight::Backlight));
}

TEST_F(EmulatorLights, BreatheUsesItsColourAndSpeed) {
    const int w = MatrixCodeOf("KEY_W");
    SelectEffect(host, kEffectBreathe, 5, 0);  // blue, slowest: one breath in 6 s
    timeMs = 3000;                             // the top of a breath
    EXPECT_EQ(KeyColourAt(host.liveColours(), w), (Rgb{0, 0, 255}));
    timeMs = 6000;  // the bottom
    EXPECT_EQ(KeyColourAt(host.liveColours(), w), (Rgb{0, 0, 0}));
    // With a 1 s period, 6500 is half a period past 6000, which is the top of a breath again.
    SelectEffect(host, kEffectBreathe, 5, 5);  // fastest: one breath in 1 s
    timeMs = 6500;
    EXPECT_EQ(KeyColourAt(host.liveColours(), w), (Rgb{0, 0, 255}));
}

TEST_F(EmulatorLights, CustomModeShowsTheMatrixColours) {
    Preview(host, {{kSettingCustomMode, 1}, {kSettingBrightness, 5}});
    const auto report = host.liveColours();
    // The factory matrix gives the gaming cluster colour 1, red, and leaves P at 0, which is dark.
    EXPECT_EQ(KeyColourAt(report, MatrixCodeOf("KEY_W")), (Rgb{255, 0, 0}));  // colour 1
    EXPECT_EQ(KeyColourAt(report, MatrixCodeOf("KEY_RIGHT")), (Rgb{255, 0, 0}));
    EXPECT_EQ(KeyColourAt(report, MatrixCodeOf("KEY_P")), (Rgb{0, 0, 0}));

    // A previewed custom matrix (feature report 32) shows at once; colour 6 is blue.
    std::vector<std::uint8_t> matrix(104, 0);
    const int p = MatrixCodeOf("KEY_P");
    // The index is row × 13 + column, with row = code & 7 and column = code >> 3.
    matrix[static_cast<std::size_t>((p & 7) * 13 + (p >> 3))] = 6;
    ASSERT_TRUE(host.setFeature(kFeatureCustomMatrix, matrix));
    EXPECT_EQ(KeyColourAt(host.liveColours(), p), (Rgb{0, 0, 255}));
    // The new matrix replaces the whole factory one, so W, which is 0 in it, goes dark.
    EXPECT_EQ(KeyColourAt(host.liveColours(), MatrixCodeOf("KEY_W")), (Rgb{0, 0, 0}));
}

TEST_F(EmulatorLights, SideLights) {
    Preview(host, {{kSettingSideEffect, 4}});  // red
    // Side effect 4 lights all 16 zones red, 11 lights them white, and 0 turns them off.
    for (int zone = 0; zone < 16; ++zone)
        EXPECT_EQ(SideLightAt(host.liveColours(), zone), (Rgb{255, 0, 0})) << zone;
    Preview(host, {{kSettingSideEffect, 11}});
    EXPECT_EQ(SideLightAt(host.liveColours(), 7), (Rgb{255, 255, 255}));
    Preview(host, {{kSettingSideEffect, 0}});
    EXPECT_EQ(SideLightAt(host.liveColours(), 3), (Rgb{0, 0, 0}));

    auto sides = [&] {
        std::vector<Rgb> all;
        const auto report = host.liveColours();
        for (int zone = 0; zone < 16; ++zone) all.push_back(SideLightAt(report, zone));
        return all;
    };
    // Each moving side effect must change over 400 ms of emulator time.
    for (std::uint8_t effect : {1, 2, 3}) {  // streamer, colourful cycle, breathe move
        Preview(host, {{kSettingSideEffect, effect}, {kSettingSideSpeed, 2}});
        timeMs = 1000;
        const auto before = sides();
        timeMs = 1400;
        EXPECT_NE(before, sides()) << int(effect);
    }
}

TEST_F(EmulatorLights, StateLightsAreSettable) {
    // State lights are set directly. The backlight light stays on because the factory brightness
    // is not 0.
    host.emu.setStateLight(StateLight::NumLock, false);
    host.emu.setStateLight(StateLight::CapsLock, true);
    const auto report = host.liveColours();
    EXPECT_FALSE(StateLightAt(report, StateLight::NumLock));
    EXPECT_TRUE(StateLightAt(report, StateLight::CapsLock));
    EXPECT_FALSE(StateLightAt(report, StateLight::ScrollLock));
    EXPECT_FALSE(StateLightAt(report, StateLight::WindowsLock));
    EXPECT_TRUE(StateLightAt(report, StateLight::Backlight));
}

}  // namespace
}  // namespace z472::emulator::test
