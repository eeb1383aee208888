// The keyboard's command protocol against the emulated keyboard: the exact report sequences
// of attach, write, preview, re-read and reset, the adoption of the keyboard's data (block
// sums, unlabelled actions), the settings report and the memory-reply area rules.
#include <gtest/gtest.h>
#include <QTimer>
#include <algorithm>

#include "core/checksum.h"
#include "core/key_actions.h"
#include "device_test_rig.h"

namespace z472::device::test {
namespace {

using emulator::CommandFault;
using emulator::FaultRepeat;
using emulator::KeyboardMemory;
using emulator::ReplyFault;

// Each of these runs over both links: in process and over the HID bridge.
class KeyboardProtocol : public OverEachLink {};
INSTANTIATE_TEST_SUITE_P(Links, KeyboardProtocol, EachLink(), LinkName);

// Stores an action (with a right block sum) in the emulated keyboard's memory.
void SetKeyboardAction(emulator::KeyboardEmulator& emu, int key, const KeyAction& action) {
    KeyboardMemory memory = emu.memory();
    std::uint8_t* block =
        &memory.bytes[KeyboardMemory::kActionsOffset + static_cast<std::size_t>(key) * 256];
    std::copy(action.bytes.begin(), action.bytes.end(), block);
    PutU16(block + 254, Sum16(kSeedKeyboardBlock, ByteSpan(action.bytes)));
    emu.setMemory(memory);
}

// The three blocks of a profile as the keyboard stores them.
std::vector<std::uint8_t> KeyboardImage(const ProfileRecord& record) {
    DeviceMirror mirror;
    mirror.copyFrom(record);
    return {mirror.bytes.begin(), mirror.bytes.end()};
}

std::vector<std::uint8_t> Image(const KeyboardMemory& memory) {
    return {memory.bytes.begin(), memory.bytes.end()};
}

std::vector<std::uint8_t> Image(const DeviceMirror& mirror) {
    return {mirror.bytes.begin(), mirror.bytes.end()};
}

KeyAction CopyAction(std::uint8_t label) {
    KeyAction a;
    a.setClass(kClassEditing);
    a.setLabel(label);
    a.setMode(0);
    a.setWordCount(2);
    a.setWord(0, 0x0100);
    a.setWord(1, 0x0006);
    return a;
}

StepList Outputs(const StepList& steps) {
    StepList out;
    for (const auto& s : steps)
        if (s.rfind("OUT", 0) == 0) out.push_back(s);
    return out;
}

TEST_P(KeyboardProtocol, AttachReadsLayoutAndMemoryAndKeepsAKeyboardThatMatches) {
    Rig rig(GetParam());
    rig.emu.setMemory(KeyboardHolding(BuildDefaultProfile(0)));
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    EXPECT_EQ(rig.Steps(), AttachSteps());
    EXPECT_TRUE(kb.LayoutValid);
    EXPECT_EQ(kb.Layout.rows(), 8);
    EXPECT_EQ(kb.Layout.columns(), 13);
    EXPECT_EQ(kb.Layout.auxRows(), 1);
    EXPECT_EQ(kb.Layout.auxColumns(), 16);
    EXPECT_EQ(Image(kb.Mirror()), Image(rig.emu.memory()));
    // The keyboard holds the profile already: taken over as it is, nothing written.
    EXPECT_EQ(KeyboardImage(*kb.Store().Profile(0)), Image(rig.emu.memory()));
    EXPECT_EQ(kb.BlocksToRewrite(), 0u);
}

TEST_P(KeyboardProtocol, WriteAllSendsExactlyTheChangedBlocks) {
    struct Case {
        const char* what;
        std::function<void(ProfileRecord&)> change;
        bool force;
        StepList writes;
    };
    const Case cases[] = {
        {"nothing changed", [](ProfileRecord&) {}, false, {}},
        {"settings", [](ProfileRecord& p) { p.setSetting(kSettingBrightness, 2); }, false,
         Mem(0x05, 0x000, 24)},
        {"matrix", [](ProfileRecord& p) { p.setMatrixColour(2, 3, 6); }, false,
         Mem(0x05, 0x100, 106)},
        {"action of key 2",
         [](ProfileRecord& p) {
             MacroRecord r = p.keyRecord(2);
             r.setAction(CopyAction(36));
             p.setKeyRecord(2, r);
         },
         false, Mem(0x04, 0x380, 256)},
        {"force", [](ProfileRecord&) {}, true,
         Cat({Mem(0x05, 0x000, 24), Mem(0x05, 0x100, 106), Mem(0x04, 0x180, 256),
              Mem(0x04, 0x280, 256), Mem(0x04, 0x380, 256), Mem(0x04, 0x480, 256)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(GetParam());
        ASSERT_TRUE(rig.Plug());
        TClassDevice4172& kb = *rig.keyboard;
        std::vector<bool> uiEnabled;
        rig.form.onUiEnabledChanged = [&](bool on) { uiEnabled.push_back(on); };
        c.change(rig.Shown());
        rig.ClearLog();

        EXPECT_TRUE(kb.WriteAll(false, c.force)) << kb.LastError();
        EXPECT_EQ(rig.Steps(), Cat({Cmd(0x01), Cmd(0x02), c.writes, Cmd(0x07), Cmd(0x01)}));
        EXPECT_EQ(kb.WriteDepth, 0);
        EXPECT_EQ(uiEnabled, (std::vector<bool>{false, true}));
        // The keyboard, the mirror and the saved file all hold the profile now.
        const ProfileRecord& shown = rig.Shown();
        EXPECT_EQ(Image(rig.emu.memory()), KeyboardImage(shown));
        EXPECT_EQ(rig.emu.memory().blocksWithWrongSums(), 0u);
        EXPECT_EQ(Image(kb.Mirror()), KeyboardImage(shown));
        EXPECT_EQ(rig.ProfileFile(0),
                  std::vector<std::uint8_t>(shown.bytes.begin(), shown.bytes.end()));
    }
}

TEST_P(KeyboardProtocol, WriteShownProfileMakesTheShownProfileActive) {
    Rig rig(GetParam());
    rig.emu.setMemory(KeyboardHolding(BuildDefaultProfile(0)));
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    kb.ShowProfile(3);
    rig.ClearLog();
    ASSERT_TRUE(kb.WriteShownProfile(true));
    EXPECT_EQ(kb.ActiveProfile, 3);
    EXPECT_EQ(kb.SavedProfile, 3);
    EXPECT_EQ(kb.Store().ActiveProfile(), 3);
    EXPECT_NE(z472::test::ReadText(kb.Store().DeviceSettingsPath()).find("ActiveProfile=3"),
              std::string::npos);
    // Profile 4 was never shown but is in the keyboard now only if it differs: the
    // defaults of profile 4 equal those the keyboard holds, so only the commands go out.
    EXPECT_EQ(rig.Steps(), Cat({Cmd(0x01), Cmd(0x02), Cmd(0x07), Cmd(0x01)}));
}

TEST_P(KeyboardProtocol, AFailedBlockWriteIsSentAgainByTheNextWrite) {
    DeviceTimings timings = FastTimings();
    timings.ackTimeoutMs = 300;
    Rig rig(GetParam(), {}, timings);
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.Shown().setMatrixColour(0, 0, 4);
    rig.emu.addCommandFault(
        {kCmdWriteSettingMemory, ReplyFault::NoAcknowledgement, FaultRepeat::Once});
    rig.ClearLog();
    EXPECT_FALSE(kb.WriteAll(false, false));
    // The first chunk went unacknowledged: the matrix write stopped, the actions were not
    // tried, and the bracket was closed.
    EXPECT_EQ(Outputs(rig.Steps()),
              (StepList{"OUT 01", "OUT 02", "OUT 05 0100+59", "OUT 07", "OUT 01"}));

    rig.ClearLog();
    EXPECT_TRUE(kb.WriteAll(false, false)) << kb.LastError();
    EXPECT_EQ(rig.Steps(),
              Cat({Cmd(0x01), Cmd(0x02), Mem(0x05, 0x100, 106), Cmd(0x07), Cmd(0x01)}));
    EXPECT_EQ(Image(rig.emu.memory()), KeyboardImage(rig.Shown()));
}

TEST_P(KeyboardProtocol, ASettingsPreviewShowsWithoutStoring) {
    Rig rig(GetParam());
    RecordingPages pages;
    rig.emu.setTimeSource([] { return std::int64_t{1234}; });
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    kb.SetPages(&pages);
    rig.Shown().setSetting(kSettingBrightness, 1);
    rig.ClearLog();

    kb.LivePreview(0, false, false);
    EXPECT_EQ(rig.Steps(), Cat({Cmd(0x21), Mem(0x05, 0x000, 24), Cmd(0x22), Get(19)}));
    EXPECT_TRUE(kb.PreviewStarted);
    EXPECT_EQ(kb.PendingPreview, 0u);
    EXPECT_EQ(rig.emu.displayed().setting(kSettingBrightness), 1);
    EXPECT_EQ(rig.emu.memory().setting(kSettingBrightness), 5);
    EXPECT_EQ(rig.emu.previewKeyFlags(), 0);
    EXPECT_FALSE(rig.emu.previewOfOtherProfile());
    // The live colours the keyboard showed went into the table, and to the picture.
    const auto live = rig.emu.liveColours();
    ASSERT_LE(live.size(), kb.Layout.liveColours.size());
    EXPECT_TRUE(std::equal(live.begin(), live.end(), kb.Layout.liveColours.begin()));
    EXPECT_EQ(pages.presented, 1);
}

TEST_P(KeyboardProtocol, AMatrixPreviewSetsTheCustomMatrixAndPollsItsStatus) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    kb.ShowProfile(1);  // another profile than the active one is shown
    rig.Shown().setMatrixColour(1, 1, 5);
    kb.PreviewKeyFlags = 0x08;
    rig.ClearLog();

    kb.LivePreview(1, false, false);
    // The keyboard answers "busy" once before "done".
    EXPECT_EQ(rig.Steps(), Cat({Cmd(0x21), Set(32), Get(22), Get(22), Cmd(0x22)}));
    const auto set = rig.emu.log().of(emulator::Transfer::SetFeature);
    ASSERT_EQ(set.size(), 1u);
    ASSERT_EQ(set[0].bytes.size(), 105u);
    EXPECT_TRUE(std::equal(set[0].bytes.begin() + 1, set[0].bytes.end(),
                           rig.Shown().matrixBlock().begin()));
    EXPECT_EQ(rig.emu.displayed().matrixColour(1 * 13 + 1), 5);
    EXPECT_EQ(rig.emu.memory().matrixColour(1 * 13 + 1), 0);
    EXPECT_EQ(rig.emu.previewKeyFlags(), 0x08);
    EXPECT_TRUE(rig.emu.previewOfOtherProfile());
    EXPECT_FALSE(kb.FeatureBusy);
}

TEST_P(KeyboardProtocol, EndingAPreviewResyncsAndReReadsTheKeyboard) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.Shown().setSetting(kSettingBrightness, 1);
    kb.LivePreview(0, false, false);
    std::vector<bool> uiEnabled;
    rig.form.onUiEnabledChanged = [&](bool on) { uiEnabled.push_back(on); };
    rig.ClearLog();

    kb.LivePreview(0, true, false);
    EXPECT_EQ(rig.Steps(), Cat({Cmd(0x23), ReadAllSteps()}));
    EXPECT_FALSE(rig.emu.previewActive());
    // The edit was never written: the profile is the keyboard's again.
    EXPECT_EQ(rig.Shown().setting(kSettingBrightness), 5);
    EXPECT_EQ(uiEnabled, (std::vector<bool>{false, true}));
}

TEST_P(KeyboardProtocol, WithoutAPreviewThereIsNothingToEnd) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    rig.ClearLog();
    rig.keyboard->LivePreview(0, true, false);
    rig.keyboard->OnWindowHidden(true);
    EXPECT_TRUE(rig.Steps().empty());
}

// The 50 ms poll wakes the program twenty times a second: it runs only while its reads can be
// shown, and comes back by itself when they can again.
TEST_P(KeyboardProtocol, TheLiveColourPollRunsOnlyWhileThePictureCanBeSeen) {
    RecordingPages pages;  // outlives the keyboard
    Rig rig(GetParam());
    TClassDevice4172& kb = *rig.keyboard;
    kb.SetPages(&pages);
    rig.form.windowVisible = true;
    ASSERT_TRUE(rig.Plug());
    kb.OnWindowShown(true);
    EXPECT_TRUE(kb.LivePollRunning());

    // Covered, minimised or another device shown (the window says so), and back.
    pages.pictureVisible = false;
    kb.OnWindowStateChanged();
    EXPECT_FALSE(kb.LivePollRunning());
    pages.pictureVisible = true;
    kb.OnWindowStateChanged();
    EXPECT_TRUE(kb.LivePollRunning());

    // Hidden.
    kb.OnWindowHidden(false);
    rig.form.windowVisible = false;
    kb.OnWindowStateChanged();
    EXPECT_FALSE(kb.LivePollRunning());
    rig.form.windowVisible = true;
    kb.OnWindowStateChanged();
    EXPECT_TRUE(kb.LivePollRunning());

    // Unplugged and plugged in again while the picture stays in view.
    rig.Unplug();
    EXPECT_FALSE(kb.LivePollRunning());
    ASSERT_TRUE(rig.Plug());
    EXPECT_TRUE(kb.LivePollRunning());
}

TEST_P(KeyboardProtocol, ClosingTheWindowEndsThePreviewWithoutReReading) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    kb.LivePreview(0, false, false);
    rig.ClearLog();
    kb.OnWindowHidden(true);
    EXPECT_EQ(rig.Steps(), Cmd(0x23));
    EXPECT_FALSE(kb.LivePollRunning());
}

TEST_P(KeyboardProtocol, EndingAPreviewInsideARunningCommandWaitsUntilItEnded) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    kb.LivePreview(0, false, false);
    rig.emu.faults().ackDelayMs = 50;
    rig.ClearLog();
    bool handlerReturned = false;
    // The window closes while a command waits for its acknowledgement.
    QTimer::singleShot(0, &rig.emu, [&] {
        kb.OnWindowHidden(true);
        handlerReturned = true;
    });
    EXPECT_TRUE(kb.SendCommand(0x55, 0, nullptr, 0)) << kb.LastError();
    EXPECT_TRUE(handlerReturned);
    ASSERT_TRUE(RunUntil([&] { return rig.Steps().size() >= 4; }));
    EXPECT_EQ(rig.Steps(), Cat({Cmd(0x55), Cmd(0x23)}));
}

TEST_P(KeyboardProtocol, ASecondFeatureTransactionInsideTheFirstIsRefused) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.ClearLog();
    const std::uint8_t matrix[104] = {};
    kb.FeatureBusy = true;
    EXPECT_FALSE(kb.SetFeatureAndPoll(kFeatureCustomMatrix, matrix, sizeof matrix, 100));
    EXPECT_TRUE(kb.FeatureBusy) << "the outer transaction still owns the flag";
    EXPECT_TRUE(rig.Steps().empty());
    kb.FeatureBusy = false;
    EXPECT_TRUE(kb.SetFeatureAndPoll(kFeatureCustomMatrix, matrix, sizeof matrix, 100));
    EXPECT_EQ(rig.Steps(), Cat({Set(32), Get(22), Get(22)}));
}

TEST_P(KeyboardProtocol, AChangeMadeOnTheKeyboardIsReadBack) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.ClearLog();
    rig.emu.changeSettingOnKeyboard(kSettingBrightness, 2);
    const StepList expected = Cat({{"IN 01", "IN 72"}, ReadAllSteps()});
    ASSERT_TRUE(
        RunUntil([&] { return rig.Steps().size() >= expected.size() && !kb.ReReadPending(); }));
    RunFor(50);
    EXPECT_EQ(rig.Steps(), expected);
    EXPECT_EQ(rig.Shown().setting(kSettingBrightness), 2);
    const ProfileRecord saved = *ParseProfileRecord(rig.ProfileFile(0), nullptr);
    EXPECT_EQ(saved.setting(kSettingBrightness), 2);
    EXPECT_TRUE(CheckBlockSums(saved).empty());
}

TEST_P(KeyboardProtocol, TheReReadWaitsForARunningCommand) {
    DeviceTimings timings = FastTimings();
    timings.ackTimeoutMs = 300;
    Rig rig(GetParam(), {}, timings);
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.ClearLog();
    rig.emu.addCommandFault({0x55, ReplyFault::NoAcknowledgement, FaultRepeat::Once});
    rig.emu.changeSettingOnKeyboard(kSettingBrightness, 2);
    // The re-read comes due while the command waits; it goes only after the command.
    EXPECT_FALSE(kb.SendCommand(0x55, 0, nullptr, 0));
    EXPECT_TRUE(kb.ReReadPending());
    ASSERT_TRUE(RunUntil([&] { return !kb.ReReadPending() && Outputs(rig.Steps()).size() >= 3; }));
    RunFor(50);
    const StepList out = Outputs(rig.Steps());
    EXPECT_EQ(out[0], "OUT 55");
    EXPECT_EQ(out[1], "OUT 01");
    EXPECT_EQ(rig.Shown().setting(kSettingBrightness), 2);
}

TEST_P(KeyboardProtocol, ResetRestoresTheFactoryProfileOnKeyboardAndDisk) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.Shown().setMatrixColour(0, 0, 2);
    rig.Shown().setSetting(kSettingGameMode, 1);
    MacroRecord key1 = rig.Shown().keyRecord(1);
    key1.setAction(CopyAction(36));
    rig.Shown().setKeyRecord(1, key1);
    ASSERT_TRUE(kb.WriteAll(false, false));
    rig.ClearLog();

    EXPECT_TRUE(kb.ResetShownProfile()) << kb.LastError();
    // The keyboard goes back to its factory data; the host names the factory actions it
    // has templates for (G2, G3), replaces the one it has none for (G4) and writes those
    // three back. The factory settings and matrix are the host's defaults: not rewritten.
    EXPECT_EQ(rig.Steps(),
              Cat({Cmd(0x71), ReadAllSteps(), Cmd(0x01), Cmd(0x02), Mem(0x04, 0x280, 256),
                   Mem(0x04, 0x380, 256), Mem(0x04, 0x480, 256), Cmd(0x07), Cmd(0x01)}));
    EXPECT_EQ(Image(rig.emu.memory()), Image(FactoryMemoryAfterAdoption()));
    EXPECT_EQ(KeyboardImage(rig.Shown()), Image(rig.emu.memory()));
    for (int key = 0; key < 4; ++key)
        EXPECT_EQ(rig.Shown().keyAction(key), AdoptedFactoryAction(key));
    ProfileRecord expected = BuildDefaultProfile(0);
    for (int key = 0; key < 4; ++key) {
        MacroRecord r = expected.keyRecord(key);
        r.setAction(AdoptedFactoryAction(key));
        expected.setKeyRecord(key, r);
    }
    RefreshDerivedParts(expected);
    EXPECT_EQ(rig.Shown(), expected);
    const auto saved = ParseProfileRecord(rig.ProfileFile(0), nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, rig.Shown());
    EXPECT_TRUE(CheckBlockSums(*saved).empty());
}

TEST_P(KeyboardProtocol, ResettingAProfileThatIsNotActiveLeavesTheActiveOneAlone) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    // Profile 0 is active and customised on the keyboard and on disk.
    rig.Shown().setSetting(kSettingGameMode, 1);
    ASSERT_TRUE(kb.WriteAll(false, false));
    const std::vector<std::uint8_t> activeFile = rig.ProfileFile(0);
    // Profile 1 is shown and changed, then reset.
    kb.ShowProfile(1);
    rig.Shown().setMatrixColour(3, 3, 7);
    rig.ClearLog();

    EXPECT_TRUE(kb.ResetShownProfile());
    // No factory reset of the keyboard (it holds profile 0); the reset profile is shown.
    EXPECT_EQ(rig.Steps(),
              Cat({Cmd(0x21), Mem(0x05, 0x000, 24), Set(32), Get(22), Get(22), Cmd(0x22)}));
    EXPECT_EQ(rig.ProfileFile(0), activeFile);
    EXPECT_EQ(rig.emu.memory().setting(kSettingGameMode), 1);
    EXPECT_EQ(KeyboardImage(*kb.Store().Profile(1)), KeyboardImage(BuildDefaultProfile(1)));
    EXPECT_EQ(*ParseProfileRecord(rig.ProfileFile(1), nullptr), BuildDefaultProfile(1));
}

TEST_P(KeyboardProtocol, BlocksWithWrongSumsAreRewrittenEvenWhenTheirContentMatches) {
    struct Case {
        const char* what;
        std::uint32_t broken;
        StepList writes;
    };
    const Case cases[] = {
        {"settings", emulator::kBlockSettings, Mem(0x05, 0x000, 24)},
        {"matrix", emulator::kBlockMatrix, Mem(0x05, 0x100, 106)},
        {"action 3", emulator::kBlockAction0 << 3, Mem(0x04, 0x480, 256)},
        {"all", emulator::kAllBlocks,
         Cat({Mem(0x05, 0x000, 24), Mem(0x05, 0x100, 106), Mem(0x04, 0x180, 256),
              Mem(0x04, 0x280, 256), Mem(0x04, 0x380, 256), Mem(0x04, 0x480, 256)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(GetParam());
        rig.emu.setMemory(KeyboardHolding(BuildDefaultProfile(0)));
        rig.emu.breakBlockSums(c.broken);
        ASSERT_EQ(rig.emu.memory().blocksWithWrongSums(), c.broken);
        ASSERT_TRUE(rig.Plug());
        TClassDevice4172& kb = *rig.keyboard;
        // The keyboard's data is not taken; the profile is written back.
        EXPECT_EQ(rig.Steps(),
                  Cat({AttachSteps(), Cmd(0x01), Cmd(0x02), c.writes, Cmd(0x07), Cmd(0x01)}));
        EXPECT_EQ(rig.emu.memory().blocksWithWrongSums(), 0u);
        EXPECT_EQ(Image(rig.emu.memory()), KeyboardImage(rig.Shown()));
        EXPECT_EQ(kb.BlocksToRewrite(), 0u);
        // The next attach finds nothing to repair.
        rig.Unplug();
        rig.ClearLog();
        ASSERT_TRUE(rig.Plug());
        EXPECT_EQ(rig.Steps(), AttachSteps());
    }
}

TEST_P(KeyboardProtocol, AWriteCutShortAtAnyStepLeavesKeyboardAndProfileInStepAfterReplug) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    // The forced write's output reports: 1 ReportSettings, 2 BeginWrite, 3 the settings,
    // 4-5 the matrix, 6-10, 11-15, 16-20 and 21-25 the four actions (the sum in the last
    // chunk of each), 26 EndWrite, 27 ReportSettings. The keyboard goes away after each of
    // these: the edges of every block and of the bracket, and a block's middle.
    for (const int n : {1, 2, 3, 4, 5, 6, 8, 10, 11, 20, 25, 26, 27}) {
        SCOPED_TRACE(n);
        // Every block differs from what the keyboard holds.
        ProfileRecord& shown = rig.Shown();
        shown.setSetting(kSettingBrightness, static_cast<std::uint8_t>(n % 5));
        shown.setMatrixColour(n % 8, n % 13, static_cast<std::uint8_t>(1 + n % 8));
        for (int key = 0; key < 4; ++key) {
            MacroRecord r = shown.keyRecord(key);
            r.setAction(CopyAction(static_cast<std::uint8_t>(36 + (n + key) % 3)));
            shown.setKeyRecord(key, r);
        }
        rig.emu.unplugAfter(n);
        QElapsedTimer clock;
        clock.start();
        (void)kb.WriteAll(false, true);
        ASSERT_TRUE(RunUntil([&] { return !kb.HidDevice; }));
        EXPECT_LT(clock.elapsed(), 2000) << "no wait ran out its time";
        EXPECT_EQ(kb.WriteDepth, 0);
        EXPECT_TRUE(rig.form.UiEnabled());

        // Back in: whatever the keyboard got, it and the profile agree again, with right sums.
        ASSERT_TRUE(rig.Plug());
        ASSERT_TRUE(kb.DataLoaded);
        const ProfileRecord& active = *kb.Store().Profile(kb.ActiveProfile);
        EXPECT_EQ(Image(rig.emu.memory()), KeyboardImage(active));
        EXPECT_EQ(rig.emu.memory().blocksWithWrongSums(), 0u);
        EXPECT_EQ(rig.ProfileFile(kb.ActiveProfile),
                  std::vector<std::uint8_t>(active.bytes.begin(), active.bytes.end()));
    }
}

TEST_P(KeyboardProtocol, AnUnlabelledActionIsNormalisedAndWrittenBack) {
    Rig rig(GetParam());
    rig.emu.setMemory(KeyboardHolding(BuildDefaultProfile(0)));
    SetKeyboardAction(rig.emu, 1, CopyAction(0));
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    EXPECT_EQ(rig.Steps(), Cat({AttachSteps(), Cmd(0x01), Cmd(0x02), Mem(0x04, 0x280, 256),
                                Cmd(0x07), Cmd(0x01)}));
    EXPECT_EQ(rig.emu.memory().action(1).label(), 0x24);
    EXPECT_EQ(rig.Shown().keyAction(1), CopyAction(0x24));
    const ProfileRecord saved = *ParseProfileRecord(rig.ProfileFile(0), nullptr);
    EXPECT_EQ(saved.keyAction(1).label(), 0x24);
    EXPECT_EQ(saved.actionImage(1).label(), 0x24);
    (void)kb;
}

TEST_P(KeyboardProtocol, AMacroReadFromTheKeyboardGetsItsHeaderFromTheMacroStore) {
    Rig rig(GetParam());
    rig.emu.setMemory(KeyboardHolding(BuildDefaultProfile(0)));
    KeyAction macro;
    macro.setClass(kClassMacro);
    macro.setLabel(7);
    macro.setMode(1);
    macro.setWordCount(2);
    macro.setWord(0, 0x0004);
    macro.setWord(1, 0x4004);
    SetKeyboardAction(rig.emu, 0, macro);
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    // The keyboard's macro was unknown: it is now in the store, and the key record names it.
    EXPECT_EQ(rig.Steps(), AttachSteps());
    const MacroRecord record = rig.Shown().keyRecord(0);
    EXPECT_EQ(record.action(), macro);
    EXPECT_FALSE(record.name().empty());
    ASSERT_TRUE(kb.Macros().LoadStore(false));
    EXPECT_GE(kb.Macros().FindMacroByEvents(macro, 0), 0);
}

TEST(KeyboardProtocolRules, MemoryRepliesLandOnlyWhenWhollyInsideOneArea) {
    Rig rig;
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    struct Case {
        std::uint16_t address;
        std::uint8_t length;
        int mirrorOffset;  // -1: dropped
        int copied;
    };
    const Case cases[] = {
        {0, 24, 0, 24},       {20, 10, -1, 0},   {20, 4, 20, 4},      {24, 1, -1, 0},
        {256, 59, 24, 59},    {300, 62, 68, 59},  // length capped to 59
        {350, 20, -1, 0},     {361, 1, 129, 1},  {380, 10, -1, 0},    {384, 59, 130, 59},
        {1384, 24, 1130, 24}, {1400, 10, -1, 0}, {0xFFFF, 59, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const DeviceMirror before = kb.Mirror();
        std::uint8_t report[kInputDataBytes] = {kReportMemory};
        PutU16(&report[1], c.address);
        report[3] = c.length;
        for (std::size_t i = 4; i < sizeof report; ++i)
            report[i] = static_cast<std::uint8_t>(0xA0 + i);
        EXPECT_TRUE(kb.HandleData(kb.HidDevice.get(), kKeyboardReportId, report, sizeof report));
        DeviceMirror expected = before;
        if (c.mirrorOffset >= 0)
            std::copy_n(&report[4], c.copied,
                        &expected.bytes[static_cast<std::size_t>(c.mirrorOffset)]);
        EXPECT_EQ(Image(kb.Mirror()), Image(expected));
    }
}

TEST(KeyboardProtocolRules, AMemoryReplyForAnotherAddressFailsTheRead) {
    Rig rig;
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.emu.addCommandFault({kCmdReadMemory, ReplyFault::NoAcknowledgement, FaultRepeat::Once});
    QTimer::singleShot(10, &rig.emu, [&] {
        std::uint8_t report[kInputDataBytes] = {kReportMemory, 0x90, 0x01, 59};
        kb.HandleData(kb.HidDevice.get(), kKeyboardReportId, report, sizeof report);
    });
    EXPECT_FALSE(kb.ReadMemory(0x180, 59));
    EXPECT_NE(kb.LastError().find("another address"), std::string::npos) << kb.LastError();
}

TEST(KeyboardProtocolRules, TheSettingsReportUpdatesTheShownProfileOnlyWhenItMay) {
    struct Case {
        const char* what;
        int writeDepth;
        int shown;
        bool windowVisible;
        bool differs;
        bool copied;
        bool deviceChanged;
    };
    const Case cases[] = {
        {"active shown, outside a write", 0, 0, false, true, true, false},
        {"other profile shown, window hidden", 0, 1, false, true, false, false},
        {"other profile shown, window visible", 0, 1, true, true, true, false},
        {"inside a write, different", 1, 0, false, true, false, true},
        {"inside a write, equal", 1, 0, false, false, false, false},
        {"inside a write, other profile, hidden", 1, 1, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        ASSERT_TRUE(rig.Plug());
        TClassDevice4172& kb = *rig.keyboard;
        kb.ShownProfile = c.shown;
        kb.Store().SetShownProfile(c.shown);
        kb.WriteDepth = c.writeDepth;
        rig.form.windowVisible = c.windowVisible;
        const std::vector<std::uint8_t> before = Bytes(rig.Shown().settingsBlock());
        std::uint8_t report[kInputDataBytes] = {kReportSettings};
        std::copy_n(before.begin(), 22, &report[1]);
        if (c.differs) report[1 + kSettingBrightness] = 3;
        EXPECT_TRUE(kb.HandleData(kb.HidDevice.get(), kKeyboardReportId, report, sizeof report));
        EXPECT_EQ(rig.Shown().setting(kSettingBrightness),
                  c.copied ? 3 : before[kSettingBrightness]);
        EXPECT_EQ(kb.DeviceChanged, c.deviceChanged);
        kb.WriteDepth = 0;
    }
}

TEST_P(KeyboardProtocol, SettingsChangedOnTheKeyboardDuringAWriteAreWrittenAgain) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.Shown().setSetting(kSettingBrightness, 3);
    int ended = 0;
    // Right after BeginWrite the user turns the brightness down on the keyboard.
    auto hook = QObject::connect(&kb, &TClassDevice::transactionEnded, &kb, [&] {
        if (++ended == 2) rig.emu.changeSettingOnKeyboard(kSettingBrightness, 1);
    });
    rig.ClearLog();
    EXPECT_TRUE(kb.WriteAll(false, false)) << kb.LastError();
    QObject::disconnect(hook);
    const StepList out = Outputs(rig.Steps());
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(
        StepList(out.begin(), out.begin() + 6),
        (StepList{"OUT 01", "OUT 02", "OUT 05 0000+24", "OUT 05 0000+24", "OUT 07", "OUT 01"}));
    EXPECT_FALSE(kb.DeviceChanged);
    EXPECT_EQ(rig.emu.memory().setting(kSettingBrightness), 3);
    EXPECT_EQ(rig.Shown().setting(kSettingBrightness), 3);
}

TEST_P(KeyboardProtocol, WorkThatComesDueInsideAWriteBracketWaitsUntilItCloses) {
    // After a failed rewrite of settings the keyboard changed meanwhile, the write handles
    // events before it sends EndWrite. A re-read the keyboard asked for, or a live preview a
    // click asked for, that comes due right then must wait until the bracket has closed.
    struct Case {
        const char* what;
        bool preview;
        const char* step;  // what the deferred work sends first
    };
    for (const Case& c : {Case{"a re-read", false, "OUT 03"}, Case{"a live preview", true, "OUT 21"}}) {
        SCOPED_TRACE(c.what);
        DeviceTimings timings = FastTimings();
        timings.ackTimeoutMs = 150;
        // Due at once (the re-read case), or not during the test at all (the preview case).
        timings.reReadDelayMs = c.preview ? 60000 : 0;
        Rig rig(GetParam(), {}, timings);
        ASSERT_TRUE(rig.Plug());
        TClassDevice4172& kb = *rig.keyboard;
        rig.Shown().setSetting(kSettingBrightness, 3);
        int ended = 0;
        auto hook = QObject::connect(&kb, &TClassDevice::transactionEnded, &kb, [&] {
            ++ended;
            if (ended == 2) {
                // Right after BeginWrite the user turns the brightness down on the keyboard
                // (settings report and 0x72), and the rewrite this causes will not be
                // acknowledged.
                rig.emu.changeSettingOnKeyboard(kSettingBrightness, 1);
            } else if (ended == 3) {
                rig.emu.addCommandFault(
                    {kCmdWriteSettingMemory, ReplyFault::NoAcknowledgement, FaultRepeat::Once});
            } else if (ended == 4 && c.preview) {
                QTimer::singleShot(0, &kb, [&kb] { kb.LivePreview(0, false, false); });
            }
        });
        rig.ClearLog();
        (void)kb.WriteAll(false, false);
        QObject::disconnect(hook);
        auto isStep = [&](const std::string& s) { return s.rfind(c.step, 0) == 0; };
        ASSERT_TRUE(RunUntil([&] {
            const StepList out = Outputs(rig.Steps());
            return std::any_of(out.begin(), out.end(), isStep) && kb.IsIdle();
        })) << "the deferred work never ran";
        const StepList out = Outputs(rig.Steps());
        const auto begin = std::find(out.begin(), out.end(), "OUT 02");
        const auto end = std::find(out.begin(), out.end(), "OUT 07");
        ASSERT_NE(begin, out.end());
        ASSERT_NE(end, out.end());
        EXPECT_EQ(std::find_if(begin, end, isStep), end) << "ran inside the write bracket";
        EXPECT_EQ(kb.WriteDepth, 0);
    }
}

TEST_P(KeyboardProtocol, TheReportOpeningAWriteDoesNotOverwriteTheProfile) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    // A profile imported or changed without a preview: the keyboard still shows the old
    // settings when the write opens.
    rig.Shown().setSetting(kSettingRollover, 0);
    rig.ClearLog();
    EXPECT_TRUE(kb.WriteAll(false, false));
    EXPECT_EQ(rig.Steps(), Cat({Cmd(0x01), Cmd(0x02), Mem(0x05, 0x000, 24), Cmd(0x07), Cmd(0x01)}));
    EXPECT_EQ(rig.emu.memory().setting(kSettingRollover), 0);
}

TEST_P(KeyboardProtocol, TheHostActionReportBecomesASignal) {
    Rig rig(GetParam());
    KeyAction text;
    text.setClass(kClassSpecial);
    text.setLabel(kLabelString);
    text.setWordCount(1);
    text.setWord(0, kEventSpecial | (kSpecialStringBase + 3));
    SetKeyboardAction(rig.emu, 2, text);
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    kb.SetRegistryIndex(1);
    std::vector<quint32> received;
    QObject::connect(&kb, &TClassDevice4172::hostActionRequested, &kb,
                     [&](quint32 wParam) { received.push_back(wParam); });
    EXPECT_EQ(rig.emu.pressProgrammableKey(2), 1);
    ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<quint32>{0xC3 + 256}));
}

TEST(KeyboardProtocolRules, LayoutCountsAreCappedAndAZeroCountIsInvalid) {
    struct Case {
        std::uint8_t rows, columns, auxRows, auxColumns;
        bool valid;
        int cappedRows, cappedColumns;
    };
    const Case cases[] = {
        {8, 13, 1, 16, true, 8, 13},
        {200, 200, 9, 33, true, 8, 32},
        {0, 13, 1, 16, false, 0, 13},
        {8, 13, 0, 16, false, 8, 13},
    };
    for (const Case& c : cases) {
        KeyboardLayoutTables t;
        t.info = {1, 0, c.rows, c.columns, c.auxRows, c.auxColumns, 0};
        EXPECT_EQ(t.CapCounts(), c.valid);
        EXPECT_EQ(t.rows(), c.cappedRows);
        EXPECT_EQ(t.columns(), c.cappedColumns);
        EXPECT_LE(t.liveColoursLength(), t.liveColours.size());
        EXPECT_LE(t.auxMapLength(), t.auxMap.size());
    }
}

TEST(KeyboardProtocolRules, ProfileFilesAreExportedAndImportedWithFailuresReported) {
    Rig rig;
    TClassDevice4172& kb = *rig.keyboard;
    const std::string out = rig.config.file("export.Z472");
    EXPECT_TRUE(kb.TransferProfileFile(false, 2, out));
    EXPECT_FALSE(kb.TransferProfileFile(false, 2, rig.config.file("missing/folder/x.Z472")));
    EXPECT_FALSE(kb.LastError().empty());
    z472::test::WriteAll(rig.config.file("short.Z472"), std::vector<std::uint8_t>(100, 0));
    EXPECT_FALSE(kb.TransferProfileFile(true, 0, rig.config.file("short.Z472")));
    EXPECT_TRUE(kb.TransferProfileFile(true, 0, out));
    EXPECT_EQ(kb.GetProfileName(0, nullptr), std::u16string(u"PROFILE3"));
    EXPECT_FALSE(kb.IsFreeProfilePath(kb.Store().ProfileFilePath(2)));
    EXPECT_TRUE(kb.IsFreeProfilePath(out));
}

}  // namespace
}  // namespace z472::device::test
