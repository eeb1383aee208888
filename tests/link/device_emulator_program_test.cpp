// The device layer driving the z472-emulator program in a child process over the HID bridge,
// as "brimvale-z472 --hid-bridge PATH" and "z472-emulator --connect PATH" run side by side.
// The emulator keeps its USB timing model on (its default), so every transfer takes its
// time in the other process while this one waits on its event loop, and it is unplugged
// and plugged again from its stdin. What the keyboard stores is read back from the memory
// file the emulator commits at the end of every write.
#include <gtest/gtest.h>
#include <QTimer>
#include <filesystem>

#include "device_test_rig.h"
#include "emulator_process.h"

namespace z472::device::test {
namespace {

using z472::test::EmulatorProcess;
using z472::test::kEmulatorProgram;

// The program's side: the registry with its keyboard object behind a bridge backend. The
// rig's own in-process emulator stays unplugged.
struct ProgramSide {
    explicit ProgramSide(DeviceTimings timings = FastTimings())
        : rig(Link::Bridge, {}, timings), emulatorConfig(rig.sockets.file("emulator")) {}

    QStringList Arguments(const QStringList& more = {}) const {
        return QStringList{"--connect", rig.socketPath, "--config-dir",
                           QString::fromStdString(emulatorConfig)} +
               more;
    }
    bool WaitForAttach(std::int32_t count, int timeoutMs = 10000) {
        return RunUntil(
            [&] {
                return rig.keyboard->AttachCount >= count && rig.keyboard->DataLoaded &&
                       rig.keyboard->IsUsable();
            },
            timeoutMs);
    }
    // What the emulated keyboard has committed to its memory file.
    std::optional<emulator::KeyboardMemory> StoredMemory() const {
        const auto bytes =
            z472::test::ReadAll(emulatorConfig + "/emulated/" + emulator::kMemoryImageFileName);
        std::string why;
        const auto image = emulator::ParseMemoryImage(bytes, &why);
        if (!image) return std::nullopt;
        return image->memory;
    }

    Rig rig;
    std::string emulatorConfig;
};

std::vector<std::uint8_t> KeyboardImage(const ProfileRecord& record) {
    DeviceMirror mirror;
    mirror.copyFrom(record);
    return {mirror.bytes.begin(), mirror.bytes.end()};
}

std::vector<std::uint8_t> Image(const emulator::KeyboardMemory& memory) {
    return {memory.bytes.begin(), memory.bytes.end()};
}

std::vector<std::uint8_t> Image(const DeviceMirror& mirror) {
    return {mirror.bytes.begin(), mirror.bytes.end()};
}

TEST(DeviceOverEmulatorProgram, AttachApplyPreviewReReadAndReset) {
    ASSERT_TRUE(std::filesystem::exists(kEmulatorProgram.toStdString()))
        << "build the z472-emulator target first";
    ProgramSide side;
    TClassDevice4172& kb = *side.rig.keyboard;
    RecordingPages pages;
    kb.SetPages(&pages);
    side.rig.form.windowVisible = true;
    EmulatorProcess emu(side.Arguments({"--firmware-version", "0x0042"}));
    ASSERT_TRUE(side.WaitForAttach(1)) << emu.err.toStdString() << kb.LastError();
    EXPECT_EQ(kb.FirmwareVersion, 0x0042);
    EXPECT_TRUE(kb.LayoutValid);
    // The window is in front: the live colours are polled meanwhile, in this process, while
    // the other one takes its time over every transfer.
    kb.OnWindowShown(true);
    ASSERT_TRUE(kb.LivePollRunning());

    // Apply a changed matrix and setting: the keyboard stores exactly the profile.
    side.rig.Shown().setMatrixColour(2, 2, 7);
    side.rig.Shown().setSetting(kSettingBrightness, 3);
    ASSERT_TRUE(kb.WriteShownProfile(true)) << kb.LastError();
    auto stored = side.StoredMemory();
    ASSERT_TRUE(stored);
    EXPECT_EQ(Image(*stored), KeyboardImage(side.rig.Shown()));
    EXPECT_EQ(stored->blocksWithWrongSums(), 0u);

    // A preview shows without storing; ending it re-reads the keyboard.
    side.rig.Shown().setSetting(kSettingBrightness, 1);
    kb.LivePreview(0, false, false);
    EXPECT_TRUE(kb.PreviewStarted);
    EXPECT_EQ(side.StoredMemory()->setting(kSettingBrightness), 3);
    kb.LivePreview(0, true, false);
    EXPECT_EQ(side.rig.Shown().setting(kSettingBrightness), 3);

    // A change made on the keyboard (0x72) is read back by the re-read timer.
    emu.say("fn-brightness-down\n");
    ASSERT_TRUE(RunUntil([&] { return side.rig.Shown().setting(kSettingBrightness) == 2; }))
        << emu.out.toStdString();
    EXPECT_TRUE(RunUntil([&] { return !kb.ReReadPending(); }));
    EXPECT_GT(pages.presented, 0) << "the live colours were polled";

    // Reset: the keyboard's factory data, with the actions the host named written back, on
    // the keyboard and in the profile.
    ASSERT_TRUE(kb.ResetShownProfile()) << kb.LastError();
    EXPECT_EQ(Image(*side.StoredMemory()), Image(FactoryMemoryAfterAdoption()));
    EXPECT_EQ(KeyboardImage(side.rig.Shown()), Image(FactoryMemoryAfterAdoption()));
    kb.OnWindowHidden(true);

    emu.say("quit\n");
    ASSERT_TRUE(emu.finished());
    EXPECT_EQ(emu.process.exitCode(), 0);
    EXPECT_TRUE(RunUntil([&] { return !kb.IsUsable(); }));
}

TEST(DeviceOverEmulatorProgram, UnplugDuringACommandEndsItAndPlugAttachesAgain) {
    DeviceTimings timings = FastTimings();
    timings.ackTimeoutMs = 4000;
    ProgramSide side(timings);
    TClassDevice4172& kb = *side.rig.keyboard;
    EmulatorProcess emu(side.Arguments({"--fault", "0x55:no-ack"}));
    ASSERT_TRUE(side.WaitForAttach(1)) << emu.err.toStdString() << kb.LastError();

    // The keyboard is pulled out while the command waits for its acknowledgement.
    QTimer::singleShot(50, &kb, [&] { emu.say("unplug\n"); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(kb.SendCommand(0x55, 0, nullptr, 0));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_NE(kb.LastError().find("went away"), std::string::npos) << kb.LastError();
    ASSERT_TRUE(RunUntil([&] { return !kb.HidDevice; }));
    EXPECT_FALSE(kb.Busy);
    EXPECT_FALSE(kb.DataLoaded);

    emu.say("plug\n");
    ASSERT_TRUE(side.WaitForAttach(2)) << emu.out.toStdString() << kb.LastError();
    EXPECT_TRUE(kb.LayoutValid);
    EXPECT_TRUE(kb.SendCommand(kCmdReportSettings, 0, nullptr, 0)) << kb.LastError();
}

TEST(DeviceOverEmulatorProgram, AKeyboardGoneInTheMiddleOfTheAttachIsAttachedWholeWhenBack) {
    // The keyboard goes away after the fifth transfer of the attach (the live colours of the
    // layout read): the attach stops without waiting for anything, and plugging it in
    // again runs the whole attach.
    ProgramSide side;
    TClassDevice4172& kb = *side.rig.keyboard;
    EmulatorProcess emu(side.Arguments({"--unplug-after", "5"}));
    ASSERT_TRUE(RunUntil([&] { return emu.out.contains("unplugged:"); }, 10000))
        << emu.err.toStdString();
    ASSERT_TRUE(RunUntil([&] { return kb.AttachCount == 1 && !kb.HidDevice; })) << kb.LastError();
    EXPECT_FALSE(kb.LayoutValid);
    EXPECT_FALSE(kb.Busy);

    emu.say("plug\n");
    ASSERT_TRUE(side.WaitForAttach(2)) << emu.out.toStdString() << kb.LastError();
    EXPECT_TRUE(kb.LayoutValid);
    EXPECT_EQ(Image(kb.Mirror()), Image(*side.StoredMemory()));
}

}  // namespace
}  // namespace z472::device::test
