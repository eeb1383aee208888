// Reports the emulated keyboard sends on its own: 0x72 (with a settings report before it)
// when its settings change on the keyboard, 0x11 when a programmable key asks the computer
// to launch a program or type a text.
#include <gtest/gtest.h>

#include "core/profile_record.h"
#include "emulator_test_host.h"

namespace z472::emulator::test {
namespace {

TEST(EmulatorEvents, AnFnBrightnessChangeIsStoredWithItsSumAndAnnounced) {
    EmulatorHost host;
    host.emu.pressFnBrightnessDown();  // 5 -> 4
    ASSERT_TRUE(host.awaitCode(kReportSettingsChanged, 0));
    ASSERT_EQ(host.inputs.size(), 2u);
    EXPECT_EQ(host.inputs[0].code(), kCmdReportSettings);
    EXPECT_EQ(host.inputs[0].data[1 + kSettingBrightness], 4);
    EXPECT_EQ(host.inputs[1].code(), kReportSettingsChanged);
    // The keyboard's own change keeps its block sum right, so the host adopts it.
    EXPECT_EQ(host.emu.memory().setting(kSettingBrightness), 4);
    EXPECT_EQ(host.emu.memory().blocksWithWrongSums(), 0u);
    EXPECT_EQ(host.getFeature(kFeatureSettings, 24)->at(kSettingBrightness), 4);

    host.emu.pressFnBrightnessUp();
    host.emu.pressFnBrightnessUp();  // stays at 5
    ASSERT_TRUE(WaitUntil([&] { return host.inputs.size() == 6; }));
    EXPECT_EQ(host.emu.memory().setting(kSettingBrightness), 5);
}

TEST(EmulatorEvents, AKeyboardChangeDuringAPreviewChangesWhatIsShownToo) {
    EmulatorHost host;
    ASSERT_TRUE(host.command(kCmdBeginPreview));
    ASSERT_TRUE(host.command(kCmdWriteSettingMemory, kSettingColour, {2}));
    ASSERT_TRUE(host.command(kCmdEndPreview, 0, {0, 0}));
    const std::size_t from = host.inputs.size();
    host.emu.changeSettingOnKeyboard(kSettingSpeed, 4);
    ASSERT_TRUE(host.awaitCode(kReportSettingsChanged, from));
    EXPECT_EQ(host.inputs[from].data[1 + kSettingSpeed], 4);
    EXPECT_EQ(host.inputs[from].data[1 + kSettingColour], 2) << "the preview is still shown";
    EXPECT_EQ(host.emu.memory().setting(kSettingSpeed), 4);
    EXPECT_EQ(host.emu.memory().setting(kSettingColour), 8);
}

TEST(EmulatorEvents, OnlyTheAnnouncementWhenTheSettingsReportIsSwitchedOff) {
    EmulatorOptions options;
    options.settingsReportOnKeyboardChange = false;
    EmulatorHost host(options);
    host.emu.changeSettingOnKeyboard(kSettingGameMode, 1);
    ASSERT_TRUE(host.awaitCode(kReportSettingsChanged, 0));
    EXPECT_EQ(host.inputs.size(), 1u);
}

KeyboardMemory WithAction(int key, std::vector<std::uint16_t> words) {
    KeyboardMemory m = KeyboardMemory::Factory();
    KeyAction a;
    a.setClass(kClassSpecial);
    a.setMode(1);
    a.setWordCount(static_cast<std::uint8_t>(words.size()));
    for (std::size_t i = 0; i < words.size(); ++i) a.setWord(i, words[i]);
    std::vector<std::uint8_t> block(a.bytes.begin(), a.bytes.end());
    block.resize(256, 0);
    m.write(static_cast<std::uint16_t>(kActionsAddress + 256 * key), block, MemoryArea::Actions);
    return m;
}

TEST(EmulatorEvents, ProgrammableKeysAskTheHostForLaunchAndTextActions) {
    struct Case {
        std::vector<std::uint16_t> words;
        std::vector<std::uint8_t> reported;
    };
    const Case cases[] = {
        {{0x3082}, {0x82}},      // launch slot 2
        {{0x30C1}, {0xC1}},      // text slot 1
        {{0x30F2}, {0xF2}},      // profile up: sent, the host ignores it
        {{0x3004}, {}},          // DPI cycle: the keyboard's own business
        {{0x0100, 0x0006}, {}},  // Ctrl+C
        {{0x3080, 0xC00A, 0x30C3}, {0x80, 0xC3}},
    };
    for (const Case& c : cases) {
        EmulatorHost host;
        host.emu.setMemory(WithAction(1, c.words));
        EXPECT_EQ(host.emu.pressProgrammableKey(1), static_cast<int>(c.reported.size()));
        EXPECT_EQ(host.emu.pressProgrammableKey(0), 0) << "G1 is unassigned from the factory";
        // A command after the key press: its acknowledgement comes after any 0x11 report.
        ASSERT_TRUE(host.command(kCmdResync));
        std::vector<std::uint8_t> reported;
        for (const InputReport& r : host.inputs)
            if (r.code() == kReportHostAction)
                reported.push_back(static_cast<std::uint8_t>(r.data[1]));
        EXPECT_EQ(reported, c.reported);
    }
    EmulatorHost host;
    EXPECT_EQ(host.emu.pressProgrammableKey(4), 0);
    EXPECT_EQ(host.emu.pressProgrammableKey(-1), 0);
}

}  // namespace
}  // namespace z472::emulator::test
