// A factory-fresh keyboard against the host: the emulated keyboard's factory data is written
// from the keyboard's side (its own settings positions, its own wiring, firmware actions
// without captions), so these tests show what the host makes of what a new or reset
// keyboard really holds, and they fail when the host's defaults and the keyboard's factory
// data drift apart.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/checksum.h"
#include "core/key_actions.h"
#include "device_test_rig.h"
#include "emulator/factory_memory.h"

namespace z472::device::test {
namespace {

using emulator::KeyboardMemory;

// The two sides keep their own numbers for the memory map and the settings bytes; they
// must agree on the wire.
static_assert(emulator::kSettingsAddress == kSettingsAddress);
static_assert(emulator::kMatrixAddress == kMatrixAddress);
static_assert(emulator::kActionsAddress == kActionsAddress);
static_assert(emulator::kSettingsBlockBytes == ProfileRecord::kSettingsBlockBytes);
static_assert(emulator::kSettingsDataBytes == ProfileRecord::kSettingsDataBytes);
static_assert(emulator::kMatrixBlockBytes == ProfileRecord::kMatrixBlockBytes);
static_assert(emulator::kMatrixDataBytes == ProfileRecord::kMatrixDataBytes);
static_assert(emulator::kActionBlockBytes == ProfileRecord::kActionImageBytes);
static_assert(emulator::kActionCount == ProfileRecord::kKeyCount);
static_assert(KeyboardMemory::kSize == DeviceMirror::kSize);
static_assert(emulator::setting::kGameMode == kSettingGameMode);
static_assert(emulator::setting::kGameOptions == kSettingGameOptions);
static_assert(emulator::setting::kBrightness == kSettingBrightness);
static_assert(emulator::setting::kLightChanged == kSettingLightChanged);
static_assert(emulator::setting::kColour == kSettingColour);
static_assert(emulator::setting::kSpeed == kSettingSpeed);
static_assert(emulator::setting::kEffectGroup == kSettingEffectGroup);
static_assert(emulator::setting::kEffectVariant == kSettingEffectVariants);
static_assert(emulator::setting::kCustomMode == kSettingCustomMode);
static_assert(emulator::setting::kCustomIndex == kSettingCustomIndex);
static_assert(emulator::setting::kSideEffect == kSettingSideEffect);
static_assert(emulator::setting::kSideSpeed == kSettingSideSpeed);
static_assert(emulator::setting::kRollover == kSettingRollover);
static_assert(emulator::kGameOptionNoShiftTab == kGameOptNoShiftTab);
static_assert(emulator::kGameOptionNoAltTab == kGameOptNoAltTab);
static_assert(emulator::kGameOptionNoAltF4 == kGameOptNoAltF4);
static_assert(emulator::kGameOptionSwapWasd == kGameOptSwapWasd);

// The factory settings bytes as the keyboard reports them: game mode off, no game options,
// brightness 5, byte 4 = 1, multicolour, speed 2, effect group 3 at variant 0, standard
// effect, custom layout 0, byte 17 = 7, side lights streaming at speed 2, N-key rollover,
// byte 21 = 1.
constexpr std::array<std::uint8_t, 22> kFactorySettingsBytes = {
    0x00, 0x00, 0x05, 0x00, 0x01, 0x08, 0x02, 0x00, 0x03, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x01, 0x02, 0x01, 0x01};
// Matrix codes (row = code & 7, column = code >> 3) lit in colour 1 by the factory layout.
constexpr std::array<std::uint8_t, 16> kFactoryLitCodes = {
    0x0E, 0x0F, 0x14, 0x1C, 0x1D, 0x25, 0x26, 0x0C, 0x0D, 0x13, 0x1A, 0x3C, 0x0A, 0x0B, 0x12, 0x18};

std::vector<std::uint8_t> Image(const KeyboardMemory& memory) {
    return {memory.bytes.begin(), memory.bytes.end()};
}

std::vector<std::uint8_t> Image(const DeviceMirror& mirror) {
    return {mirror.bytes.begin(), mirror.bytes.end()};
}

std::vector<std::uint8_t> KeyboardImage(const ProfileRecord& record) {
    DeviceMirror mirror;
    mirror.copyFrom(record);
    return {mirror.bytes.begin(), mirror.bytes.end()};
}

// The UI text id a key's caption shows ("#77"), launch and string slots empty.
std::u16string CaptionId(const ProfileRecord& profile, int key) {
    const std::array<std::uint8_t, kTextSlotBytes> empty{};
    return KeyCaption(profile.keyRecord(key), ConstTextSlot(empty), ConstTextSlot(empty),
                      [](int id) {
                          const std::string digits = std::to_string(id);
                          return u"#" + std::u16string(digits.begin(), digits.end());
                      });
}

TEST(FactoryKeyboard, HoldsTheFactorySettingsLayoutAndUnlabelledActionsWithRightSums) {
    const KeyboardMemory factory = KeyboardMemory::Factory();
    const ByteSpan settings = factory.settingsBlock();
    EXPECT_EQ(Bytes(settings.first(22)), Bytes(kFactorySettingsBytes));
    std::array<std::uint8_t, 104> matrix{};
    for (std::uint8_t code : kFactoryLitCodes) matrix[(code & 7) * 13 + (code >> 3)] = 1;
    EXPECT_EQ(Bytes(factory.matrixBlock().first(104)), Bytes(matrix));
    EXPECT_EQ(factory.blocksWithWrongSums(), 0u);

    // The firmware's actions: no captions, its own encodings, erased flash after the words.
    struct Case {
        std::uint8_t cls, mode;
        std::vector<std::uint16_t> words;
    };
    const Case cases[4] = {{7, 1, {}}, {5, 0, {0x10CD}}, {9, 1, {0x30F1}}, {7, 0, {0x0808}}};
    for (int key = 0; key < 4; ++key) {
        SCOPED_TRACE(key);
        const KeyAction a = factory.action(key);
        EXPECT_EQ(a.actionClass(), cases[key].cls);
        EXPECT_EQ(a.label(), 0);
        EXPECT_EQ(a.mode(), cases[key].mode);
        ASSERT_EQ(a.wordCount(), cases[key].words.size());
        for (std::size_t i = 0; i < cases[key].words.size(); ++i)
            EXPECT_EQ(a.word(i), cases[key].words[i]);
        for (std::size_t at = 4 + 2 * cases[key].words.size(); at < KeyAction::kSize; ++at)
            ASSERT_EQ(a.bytes[at], 0xFF) << at;
    }
    // Only the profile key hands anything to the computer (0xF1, which the host ignores).
    emulator::KeyboardEmulator emu;
    EXPECT_EQ(emu.memory(), factory);
    EXPECT_EQ(emu.pressProgrammableKey(0), 0);
    EXPECT_EQ(emu.pressProgrammableKey(1), 0);
    EXPECT_EQ(emu.pressProgrammableKey(2), 1);
    EXPECT_EQ(emu.pressProgrammableKey(3), 0);
}

TEST(FactoryKeyboard, ItsSettingsAndLayoutAreTheHostsDefaults) {
    // The host rebuilds a reset profile from its own defaults before it adopts what the
    // reset keyboard holds; if the two differed, a reset would silently leave the profile
    // with the keyboard's values, unlike a profile rebuilt without a keyboard.
    const KeyboardMemory factory = KeyboardMemory::Factory();
    for (int index = 0; index < kProfileCount; ++index) {
        SCOPED_TRACE(index);
        const ProfileRecord defaults = BuildDefaultProfile(index);
        EXPECT_EQ(Bytes(factory.settingsBlock()), Bytes(defaults.settingsBlock()));
        EXPECT_EQ(Bytes(factory.matrixBlock()), Bytes(defaults.matrixBlock()));
    }
}

class FactoryFreshKeyboard : public OverEachLink {};
INSTANTIATE_TEST_SUITE_P(Links, FactoryFreshKeyboard, EachLink(), LinkName);

TEST_P(FactoryFreshKeyboard, AttachAdoptsItsDataNamesItsActionsAndWritesThemBack) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    ASSERT_TRUE(kb.DataLoaded);
    // G2..G4 had to be normalised: the profile goes back to the keyboard, actions only.
    EXPECT_EQ(rig.Steps(),
              Cat({AttachSteps(), Cmd(0x01), Cmd(0x02), Mem(0x04, 0x280, 256),
                   Mem(0x04, 0x380, 256), Mem(0x04, 0x480, 256), Cmd(0x07), Cmd(0x01)}));

    const ProfileRecord& active = *kb.Store().Profile(kb.ActiveProfile);
    EXPECT_EQ(Bytes(active.settingsBlock().first(22)), Bytes(kFactorySettingsBytes));
    EXPECT_EQ(Bytes(active.settingsBlock()), Bytes(BuildDefaultProfile(0).settingsBlock()));
    EXPECT_EQ(Bytes(active.matrixBlock()), Bytes(BuildDefaultProfile(0).matrixBlock()));
    const std::u16string captions[4] = {u"#77", u"#25", u"#73", u"#77"};
    for (int key = 0; key < 4; ++key) {
        SCOPED_TRACE(key);
        EXPECT_EQ(active.keyAction(key), AdoptedFactoryAction(key));
        EXPECT_EQ(CaptionId(active, key), captions[key]);
    }
    // Keyboard, mirror, profile and file agree, with right sums.
    EXPECT_EQ(Image(rig.emu.memory()), Image(FactoryMemoryAfterAdoption()));
    EXPECT_EQ(KeyboardImage(active), Image(rig.emu.memory()));
    EXPECT_EQ(rig.emu.memory().blocksWithWrongSums(), 0u);
    const auto saved = ParseProfileRecord(rig.ProfileFile(kb.ActiveProfile), nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, active);
    EXPECT_TRUE(CheckBlockSums(*saved).empty());

    // What was written back stays: the next attach takes the keyboard over unchanged.
    rig.Unplug();
    rig.ClearLog();
    ASSERT_TRUE(rig.Plug());
    EXPECT_EQ(rig.Steps(), AttachSteps());
    EXPECT_EQ(*kb.Store().Profile(kb.ActiveProfile), *saved);
}

TEST_P(FactoryFreshKeyboard, ResetDefaultOfACustomisedProfileEndsWithKeyboardAndProfileAgreeing) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    // A customised profile on the keyboard: other settings, a changed layout and actions.
    ProfileRecord& shown = rig.Shown();
    shown.setName(u"MINE");
    shown.setSetting(kSettingBrightness, 1);
    shown.setSetting(kSettingRollover, 0);
    shown.setSetting(kSettingCustomMode, 1);
    shown.setMatrixColour(4, 4, 6);
    for (int key = 0; key < 4; ++key) {
        MacroRecord r = shown.keyRecord(key);
        r.setAction(ActionTemplateByName("Mute")->action);
        shown.setKeyRecord(key, r);
    }
    ASSERT_TRUE(kb.WriteAll(false, false)) << kb.LastError();
    rig.ClearLog();

    EXPECT_TRUE(kb.ResetShownProfile()) << kb.LastError();
    // The reset keyboard's settings and layout equal the rebuilt profile: not rewritten;
    // the named actions are.
    EXPECT_EQ(rig.Steps(),
              Cat({Cmd(0x71), ReadAllSteps(), Cmd(0x01), Cmd(0x02), Mem(0x04, 0x280, 256),
                   Mem(0x04, 0x380, 256), Mem(0x04, 0x480, 256), Cmd(0x07), Cmd(0x01)}));
    const ProfileRecord& profile = rig.Shown();
    EXPECT_EQ(profile.name(), u"PROFILE1");
    EXPECT_EQ(Bytes(profile.settingsBlock().first(22)), Bytes(kFactorySettingsBytes));
    EXPECT_EQ(Image(rig.emu.memory()), KeyboardImage(profile));
    EXPECT_EQ(Image(kb.Mirror()), KeyboardImage(profile));
    for (int key = 0; key < 4; ++key) EXPECT_EQ(profile.keyAction(key), AdoptedFactoryAction(key));
    const auto saved = ParseProfileRecord(rig.ProfileFile(0), nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, profile);
    EXPECT_TRUE(CheckBlockSums(*saved).empty());
}

TEST_P(FactoryFreshKeyboard, PluggedInWhileAnotherProfileIsShownItGetsTheActiveProfile) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    // The window shows profile 2 (changed, not applied) while profile 0 is active.
    rig.form.windowVisible = true;
    kb.ShowProfile(2);
    rig.Shown().setSetting(kSettingBrightness, 1);
    rig.Shown().setMatrixColour(1, 1, 5);
    rig.Unplug();
    // A factory-fresh keyboard comes in: its data goes into the active profile, and what
    // goes back to it is the active profile, not the one on screen.
    rig.emu.setMemory(KeyboardMemory::Factory());
    rig.ClearLog();
    ASSERT_TRUE(rig.Plug());
    EXPECT_EQ(rig.Steps(),
              Cat({AttachSteps(), Cmd(0x01), Cmd(0x02), Mem(0x04, 0x280, 256),
                   Mem(0x04, 0x380, 256), Mem(0x04, 0x480, 256), Cmd(0x07), Cmd(0x01)}));
    ASSERT_EQ(kb.ActiveProfile, 0);
    ASSERT_EQ(kb.ShownProfile, 2);
    const ProfileRecord& active = *kb.Store().Profile(0);
    EXPECT_EQ(Image(rig.emu.memory()), Image(FactoryMemoryAfterAdoption()));
    EXPECT_EQ(KeyboardImage(active), Image(rig.emu.memory()));
    EXPECT_EQ(Image(kb.Mirror()), Image(rig.emu.memory()));
    // The shown profile keeps its unsaved layout (its settings follow the keyboard's
    // settings reports while the window is visible).
    EXPECT_EQ(rig.Shown().matrixColour(1, 1), 5);
}

}  // namespace
}  // namespace z472::device::test
