// The emulated keyboard keeps its memory and firmware version across runs, like flash.
#include <gtest/gtest.h>

#include "core/file_io.h"
#include "core/profile_record.h"
#include "emulator_test_host.h"
#include "test_util.h"

namespace z472::emulator::test {
namespace {

using z472::test::ReadAll;
using z472::test::TempDir;
using z472::test::WriteAll;

// Every emulator built from the same TempDir gets the same "emulated/" memory folder, so a later
// emulator reads the image an earlier one left there; this is how these tests model a restart.
EmulatorOptions InFolder(const TempDir& dir) {
    EmulatorOptions options;
    options.memoryFolder = dir.folder() + "emulated/";
    return options;
}

TEST(EmulatorPersistence, MemoryWrittenByTheHostIsThereInTheNextRun) {
    TempDir dir;
    // The 106 bytes go to address 0x100, the matrix block, which is the same length the reload
    // compares against; no valid block sum is among them.
    std::vector<std::uint8_t> written(106, 3);
    {
        EmulatorOptions options = InFolder(dir);
        options.version = 0x0007;
        // The host lives only inside this scope, so it and its emulator are gone before the next
        // emulator loads the file.
        EmulatorHost host(options);
        ASSERT_TRUE(host.command(kCmdBeginWrite));
        ASSERT_TRUE(host.writeMemory(kCmdWriteSettingMemory, 0x100, written));
        ASSERT_TRUE(host.command(kCmdEndWrite));
        EXPECT_EQ(host.emu.memoryFilePath(), dir.folder() + "emulated/emulated_keyboard.bin");
    }
    // These options carry no version, so the version comes from the stored image.
    KeyboardEmulator next(InFolder(dir));
    // An empty load note means the image was read without a complaint.
    EXPECT_EQ(next.memoryLoadNote(), "");
    EXPECT_EQ(std::vector<std::uint8_t>(next.memory().matrixBlock().begin(),
                                        next.memory().matrixBlock().end()),
              written);
    EXPECT_EQ(next.version(), 0x0007) << "the version is kept with the memory";
    // Loading does not repair sums: the matrix block still carries the bytes of 3 and is flagged
    // as wrong.
    EXPECT_EQ(next.memory().blocksWithWrongSums(), kBlockMatrix) << "kept as written";

    // A version given in the options wins over the stored 0x0007.
    EmulatorOptions override = InFolder(dir);
    override.version = 0x0099;
    EXPECT_EQ(KeyboardEmulator(override).version(), 0x0099);
}

TEST(EmulatorPersistence, WritesOutsideAWriteBracketAreKeptWhenTheEmulatorStops) {
    TempDir dir;
    {
        EmulatorHost host(InFolder(dir));
        // This is a lone write with no BeginWrite/EndWrite around it; the parameter is the
        // setting's address.
        ASSERT_TRUE(host.command(kCmdWriteSettingMemory, kSettingRollover, {0}));
    }
    EXPECT_EQ(KeyboardEmulator(InFolder(dir)).memory().setting(kSettingRollover), 0);
}

TEST(EmulatorPersistence, KeyboardChangesAndResetAreKeptAtOnce) {
    TempDir dir;
    // The host stays alive while fresh emulators read the folder, so each change must already be
    // on disk, not saved at shutdown.
    EmulatorHost host(InFolder(dir));
    host.emu.changeSettingOnKeyboard(kSettingGameMode, 1);
    EXPECT_EQ(KeyboardEmulator(InFolder(dir)).memory().setting(kSettingGameMode), 1);
    ASSERT_TRUE(host.command(kCmdResetProfile));
    EXPECT_EQ(KeyboardEmulator(InFolder(dir)).memory(), KeyboardMemory::Factory());
}

TEST(EmulatorPersistence, APreviewIsNeverKept) {
    TempDir dir;
    {
        EmulatorHost host(InFolder(dir));
        ASSERT_TRUE(host.command(kCmdBeginPreview));
        ASSERT_TRUE(host.command(kCmdWriteSettingMemory, kSettingBrightness, {1}));
        // The two zero bytes set no key flags and leave the preview on the current profile.
        ASSERT_TRUE(host.command(kCmdEndPreview, 0, {0, 0}));
    }
    // 5 is the factory brightness, which the protocol tests also read back, so the previewed 1
    // never reached the file.
    EXPECT_EQ(KeyboardEmulator(InFolder(dir)).memory().setting(kSettingBrightness), 5);
}

TEST(EmulatorPersistence, AMissingImageStartsFromFactoryAndIsCreated) {
    TempDir dir;
    KeyboardEmulator emu(InFolder(dir));
    EXPECT_EQ(emu.memory(), KeyboardMemory::Factory());
    EXPECT_EQ(emu.version(), kDefaultFirmwareVersion);
    // Constructing the emulator alone writes a full-size factory image.
    EXPECT_EQ(ReadAll(emu.memoryFilePath()).size(), MemoryImage::kSize);
}

TEST(EmulatorPersistence, ADamagedImageIsKeptAsideAndReplacedByFactoryMemory) {
    // The good image differs from factory memory in game mode and version, so a successful load
    // can be told apart from a fallback.
    const std::vector<std::uint8_t> good = [] {
        MemoryImage image;
        image.memory = KeyboardMemory::Factory();
        image.memory.changeSetting(kSettingGameMode, 1);
        image.version = 0x0010;
        return SerializeMemoryImage(image);
    }();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    std::vector<std::uint8_t> badSum = good;
    // Flipping one bit inside the stored data breaks the checksum while keeping the size, magic
    // and format intact.
    badSum[100] ^= 1;
    std::vector<std::uint8_t> badMagic = good;
    badMagic[0] = 'X';
    std::vector<std::uint8_t> badFormat = good;
    // Byte 4 holds the format number, and 2 is one the loader rejects.
    badFormat[4] = 2;
    // The short and long cases are off by one byte and get exact counts; the 5000-byte case gets a
    // different "larger than" message.
    const Case cases[] = {
        {"short", std::vector<std::uint8_t>(good.begin(), good.end() - 1),
         "1163 bytes, expected 1164"},
        {"long",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }(),
         "1165 bytes, expected 1164"},
        {"huge", std::vector<std::uint8_t>(5000, 0), "larger than 1164 bytes"},
        {"sum", badSum, "memory image: checksum"},
        {"magic", badMagic, "not an emulated keyboard memory image"},
        {"format", badFormat, "image format 2 is not known"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder so no earlier image or ".bad" file is present.
        TempDir dir;
        const EmulatorOptions options = InFolder(dir);
        // The emulator has not run here yet, so the folder must exist before the damaged image can
        // be written.
        ASSERT_TRUE(EnsureFolder(options.memoryFolder, 0700, nullptr));
        const std::string path = options.memoryFolder + kMemoryImageFileName;
        WriteAll(path, c.bytes);
        KeyboardEmulator emu(options);
        EXPECT_NE(emu.memoryLoadNote().find(c.reason), std::string::npos) << emu.memoryLoadNote();
        EXPECT_EQ(emu.memory(), KeyboardMemory::Factory());
        // The rejected bytes are moved aside unchanged, and a new full-size image takes their
        // place.
        EXPECT_EQ(ReadAll(path + ".bad"), c.bytes);
        EXPECT_EQ(ReadAll(path).size(), MemoryImage::kSize);
    }
    // The good image itself loads.
    TempDir dir;
    // This control load shows that each case above failed only because of its damage.
    const EmulatorOptions options = InFolder(dir);
    ASSERT_TRUE(EnsureFolder(options.memoryFolder, 0700, nullptr));
    WriteAll(options.memoryFolder + kMemoryImageFileName, good);
    KeyboardEmulator emu(options);
    EXPECT_EQ(emu.memory().setting(kSettingGameMode), 1);
    EXPECT_EQ(emu.version(), 0x0010);
}

}  // namespace
}  // namespace z472::emulator::test
