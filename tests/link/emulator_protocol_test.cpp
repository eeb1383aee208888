// The emulated keyboard's command protocol as the host sees it through the in-process
// backend: acknowledgements, memory replies, writes stored as written, the settings report,
// previews that show without storing, reset, and the exchange log.
#include <gtest/gtest.h>

#include "core/checksum.h"
#include "core/profile_record.h"
#include "emulator_test_host.h"

namespace z472::emulator::test {
namespace {

// Copies a span into a vector so that EXPECT_EQ can compare it with what readMemory returns.
std::vector<std::uint8_t> Bytes(ByteSpan span) {
    return {span.begin(), span.end()};
}

TEST(EmulatorProtocol, EveryCommandIsAcknowledgedByOneReportEchoingItsCode) {
    struct Case {
        std::uint8_t code;
        std::uint16_t param;
        std::vector<std::uint8_t> data;
    };
    // Each case is one command with its parameter and data; the harness sends the data length as
    // the length byte.
    const Case cases[] = {
        {kCmdBeginWrite, 0, {}},
        {kCmdWriteActionMemory, 0x180, {0x07, 0x4D, 0x01, 0x00}},
        {kCmdWriteSettingMemory, 0x000, {0x00, 0x00, 0x05}},
        {kCmdEndWrite, 0, {}},
        {kCmdBeginPreview, 0, {}},
        {kCmdEndPreview, 0, {0x00, 0x00}},
        {kCmdResync, 0, {}},
        {kCmdResetProfile, 0, {}},
        {0x55, 0, {}},  // unknown codes are acknowledged as well
    };
    EmulatorHost host;
    for (const Case& c : cases) {
        // Casting to int makes the trace show the code as a number rather than a character.
        SCOPED_TRACE(int(c.code));
        // Counting reports from here proves that each command draws exactly one report.
        const std::size_t before = host.inputs.size();
        const auto ack = host.command(c.code, c.param, c.data);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->id, kCommandReportId);
        // 63 is the 64-byte report without its id, because InputReport stores data after the id.
        EXPECT_EQ(ack->data.size(), 63);
        EXPECT_EQ(ack->code(), c.code);
        // The acknowledgement echoes address and length too.
        EXPECT_EQ(static_cast<std::uint8_t>(ack->data[1]), c.param & 0xFF);
        EXPECT_EQ(static_cast<std::uint8_t>(ack->data[2]), c.param >> 8);
        EXPECT_EQ(static_cast<std::uint8_t>(ack->data[3]), c.data.size());
        EXPECT_EQ(host.inputs.size(), before + 1);
    }
    // The log holds the codes in the order they were sent, the unknown 0x55 included.
    EXPECT_EQ(host.emu.log().commandCodes(),
              (std::vector<std::uint8_t>{0x02, 0x04, 0x05, 0x07, 0x21, 0x22, 0x23, 0x71, 0x55}));
    // Input codes match command codes one for one, because each acknowledgement echoes its
    // command.
    EXPECT_EQ(host.emu.log().inputCodes(), host.emu.log().commandCodes());
}

TEST(EmulatorProtocol, ReportSettingsIsAnsweredByTheSettingsReport) {
    EmulatorHost host;
    const auto report = host.command(kCmdReportSettings);
    ASSERT_TRUE(report);
    // The report data begins with the echoed code at index 0, so the 22 settings bytes are at
    // indexes 1 to 22.
    const std::vector<std::uint8_t> settings(report->data.begin() + 1, report->data.begin() + 23);
    EXPECT_EQ(settings,
              std::vector<std::uint8_t>(kDefaultSettings.begin(), kDefaultSettings.end()));
    // Nothing after the 22 bytes.
    for (int i = 23; i < report->data.size(); ++i) EXPECT_EQ(report->data[i], 0) << i;
    // Only one report arrives, so the settings report is itself the acknowledgement.
    EXPECT_EQ(host.inputs.size(), 1u);
}

TEST(EmulatorProtocol, ReadMemoryRepliesWithAddressLengthAndTheStoredBytes) {
    EmulatorHost host;
    const KeyboardMemory factory = KeyboardMemory::Factory();

    // Address 0x100 and length 40 are sent with no data, and the payload starts at data[4] after
    // the code, address and length.
    const auto reply = host.command(kCmdReadMemory, 0x100, {}, 40);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data[1], 0x00);
    EXPECT_EQ(reply->data[2], 0x01);
    EXPECT_EQ(reply->data[3], 40);
    EXPECT_EQ(std::vector<std::uint8_t>(reply->data.begin() + 4, reply->data.begin() + 44),
              std::vector<std::uint8_t>(factory.matrixBlock().begin(),
                                        factory.matrixBlock().begin() + 40));
    EXPECT_EQ(host.inputs.size(), 1u) << "the reply is the acknowledgement";

    // More than 59 bytes cannot fit in a report: the keyboard sends 59.
    const auto capped = host.command(kCmdReadMemory, 0x180, {}, 200);
    ASSERT_TRUE(capped);
    // 63 data bytes minus the code, two address bytes and the length byte leave 59 for the
    // payload.
    EXPECT_EQ(capped->data[3], 59);

    // The 24-byte settings block sits at 0x000, and the 256-byte action blocks start at 0x180, so
    // block 3 is at 0x480.
    EXPECT_EQ(host.readMemory(0x000, 24), Bytes(factory.settingsBlock()));
    EXPECT_EQ(host.readMemory(0x180 + 256 * 3, 256), Bytes(factory.actionBlock(3)));
}

TEST(EmulatorProtocol, WritesAreStoredAsWrittenWithoutFixingBlockSums) {
    EmulatorHost host;
    std::vector<std::uint8_t> settings(kDefaultSettings.begin(), kDefaultSettings.end());
    settings[kSettingBrightness] = 2;
    // The settings block is 22 bytes plus a two-byte sum, giving the 24 bytes read back below.
    settings.push_back(0x34);  // a sum that is wrong on purpose
    settings.push_back(0x12);
    ASSERT_TRUE(host.command(kCmdBeginWrite));
    ASSERT_TRUE(host.writeMemory(kCmdWriteSettingMemory, 0x000, settings));

    KeyAction action;
    action.setClass(kClassSpecial);
    action.setLabel(kLabelLaunch);
    action.setMode(1);
    action.setWordCount(1);
    action.setWord(0, 0x3082);
    std::vector<std::uint8_t> block(action.bytes.begin(), action.bytes.end());
    // This sum is correct: Sum16 is taken over the action bytes with the keyboard block seed and
    // appended low byte first.
    const std::uint16_t sum = Sum16(kSeedKeyboardBlock, action.bytes);
    block.push_back(sum & 0xFF);
    block.push_back(sum >> 8);
    // 0x180 + 512 places the block in action slot 2.
    ASSERT_TRUE(host.writeMemory(kCmdWriteActionMemory, 0x180 + 256 * 2, block));
    ASSERT_TRUE(host.command(kCmdEndWrite));

    EXPECT_EQ(host.readMemory(0x000, 24), settings);
    EXPECT_EQ(host.getFeature(kFeatureSettings, 24), settings);
    EXPECT_EQ(host.readMemory(0x180 + 256 * 2, 256), block);
    // Only the settings block, whose sum is wrong, is flagged; the action block's valid sum
    // passes.
    EXPECT_EQ(host.emu.memory().blocksWithWrongSums(), kBlockSettings);
    // 256 bytes take five reports of at most 59: BeginWrite, 1 + 5 writes, EndWrite, then
    // 1 + 5 reads.
    EXPECT_EQ(host.emu.log().count(Transfer::Output), 1u + 1 + 5 + 1 + 1 + 5);
}

TEST(EmulatorProtocol, EachWriteCommandStoresOnlyIntoItsOwnArea) {
    EmulatorHost host;
    const KeyboardMemory factory = KeyboardMemory::Factory();
    // Settings memory command aimed at the actions, action command aimed at the settings,
    // and a chunk that runs past the settings block into the gap before the matrix.
    ASSERT_TRUE(host.command(kCmdWriteSettingMemory, 0x180, {0xAA, 0xBB}));
    ASSERT_TRUE(host.command(kCmdWriteActionMemory, 0x000, {0xAA, 0xBB}));
    // The settings area is 24 bytes, so of the four bytes sent to 22 only those at 22 and 23 land,
    // and two are dropped.
    ASSERT_TRUE(host.command(kCmdWriteSettingMemory, 22, {0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(host.emu.memory().actionBlock(0)[0], factory.actionBlock(0)[0]);
    EXPECT_EQ(host.emu.memory().setting(0), factory.setting(0));
    EXPECT_EQ(host.readMemory(22, 2), (std::vector<std::uint8_t>{0x01, 0x02}));
    // The loop skips readMemory's commands; every write here loses exactly two bytes, either all
    // of a two-byte chunk or the two past the area.
    for (const auto& e : host.emu.log().of(Transfer::Output)) {
        if (e.code() == kCmdReadMemory) continue;
        EXPECT_EQ(e.note, "2 bytes outside the area ignored");
    }
}

TEST(EmulatorProtocol, APreviewIsShownButNotStoredUntilResync) {
    EmulatorHost host;
    std::vector<std::uint8_t> preview(kDefaultSettings.begin(), kDefaultSettings.end());
    preview[kSettingBrightness] = 1;
    preview.push_back(0);
    preview.push_back(0);

    ASSERT_TRUE(host.command(kCmdBeginPreview));
    ASSERT_TRUE(host.writeMemory(kCmdWriteSettingMemory, 0x000, preview));
    // With data {0x02, 0x01}, the emulator reports key flags 0x02 and a preview of another
    // profile.
    ASSERT_TRUE(host.command(kCmdEndPreview, 0, {0x02, 0x01}));
    EXPECT_TRUE(host.emu.previewActive());
    EXPECT_EQ(host.emu.previewKeyFlags(), 0x02);
    EXPECT_TRUE(host.emu.previewOfOtherProfile());

    // Shown: the settings report; stored: the memory reads.
    auto shown = host.command(kCmdReportSettings);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->data[1 + kSettingBrightness], 1);
    EXPECT_EQ(host.getFeature(kFeatureSettings, 24)->at(kSettingBrightness), 5);
    EXPECT_EQ(host.readMemory(0x000, 24)[kSettingBrightness], 5);

    // Resync drops the preview, and the settings report falls back to stored memory.
    ASSERT_TRUE(host.command(kCmdResync));
    EXPECT_FALSE(host.emu.previewActive());
    shown = host.command(kCmdReportSettings);
    EXPECT_EQ(shown->data[1 + kSettingBrightness], 5);
}

TEST(EmulatorProtocol, AWriteAfterAPreviewStoresAndEndsThePreview) {
    EmulatorHost host;
    ASSERT_TRUE(host.command(kCmdBeginPreview));
    ASSERT_TRUE(host.command(kCmdWriteSettingMemory, kSettingBrightness, {3}));
    ASSERT_TRUE(host.command(kCmdEndPreview, 0, {0, 0}));

    // The settings report that opens the write carries what the user has been previewing.
    const auto opening = host.command(kCmdReportSettings);
    EXPECT_EQ(opening->data[1 + kSettingBrightness], 3);

    ASSERT_TRUE(host.command(kCmdBeginWrite));
    EXPECT_TRUE(host.emu.writeBracketOpen());
    // The 3 is written again inside a write bracket, and this time it is stored; closing the
    // bracket also ends the preview.
    ASSERT_TRUE(host.command(kCmdWriteSettingMemory, kSettingBrightness, {3}));
    ASSERT_TRUE(host.command(kCmdEndWrite));
    EXPECT_FALSE(host.emu.writeBracketOpen());
    EXPECT_FALSE(host.emu.previewActive());
    EXPECT_EQ(host.emu.memory().setting(kSettingBrightness), 3);
}

TEST(EmulatorProtocol, CustomMatrixFeatureIsShownAtOnceAndNotStored) {
    EmulatorHost host;
    // The custom matrix takes 104 bytes, and the value 4 at index 5 shows up in the displayed
    // state only.
    std::vector<std::uint8_t> matrix(104, 0);
    matrix[5] = 4;
    ASSERT_TRUE(host.setFeature(kFeatureCustomMatrix, matrix));
    EXPECT_EQ(host.emu.displayed().matrixColour(5), 4);
    EXPECT_EQ(host.emu.memory().matrixColour(5), 0);
    // The matrix feature is read from stored memory, so it keeps 0.
    EXPECT_EQ(host.getFeature(kFeatureMatrix, 106)->at(5), 0);

    // The status report says "busy" once, then "done", as the host polls it.
    EXPECT_EQ(host.getFeature(kFeatureStatus, 1), std::vector<std::uint8_t>{0});
    EXPECT_EQ(host.getFeature(kFeatureStatus, 1), std::vector<std::uint8_t>{1});
    EXPECT_EQ(host.getFeature(kFeatureStatus, 1), std::vector<std::uint8_t>{1});

    // A short custom matrix and reports that cannot be written are refused.
    EXPECT_FALSE(host.setFeature(kFeatureCustomMatrix, std::vector<std::uint8_t>(50, 1)));
    // The settings feature can be read but not set.
    EXPECT_FALSE(host.setFeature(kFeatureSettings, std::vector<std::uint8_t>(24, 0)));
}

TEST(EmulatorProtocol, ResetProfileRestoresTheFactoryMemory) {
    EmulatorHost host;
    ASSERT_TRUE(host.command(kCmdBeginWrite));
    // 106 bytes of 7 overwrite the matrix block, and 256 bytes of 9 overwrite action block 0; both
    // leave the sums wrong.
    ASSERT_TRUE(host.writeMemory(kCmdWriteSettingMemory, 0x100, std::vector<std::uint8_t>(106, 7)));
    ASSERT_TRUE(host.writeMemory(kCmdWriteActionMemory, 0x180, std::vector<std::uint8_t>(256, 9)));
    ASSERT_TRUE(host.command(kCmdEndWrite));
    ASSERT_NE(host.emu.memory(), KeyboardMemory::Factory());

    ASSERT_TRUE(host.command(kCmdResetProfile));
    EXPECT_EQ(host.emu.memory(), KeyboardMemory::Factory());
    // Reset restores valid sums along with the factory contents.
    EXPECT_EQ(host.emu.memory().blocksWithWrongSums(), 0u);
    const ProfileRecord profile = BuildDefaultProfile(0);
    // The factory matrix block equals the one built for default profile 0.
    EXPECT_EQ(host.readMemory(0x100, 106), Bytes(profile.matrixBlock()));
}

TEST(EmulatorProtocol, TheLogRecordsEveryExchangeInOrder) {
    EmulatorHost host;
    ASSERT_TRUE(host.command(kCmdReportSettings));
    ASSERT_TRUE(host.getFeature(kFeatureLayoutInfo, 7));
    ASSERT_TRUE(host.setFeature(kFeatureCustomMatrix, std::vector<std::uint8_t>(104, 0)));

    const auto& entries = host.emu.log().entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].transfer, Transfer::Output);
    EXPECT_EQ(entries[0].direction, Direction::HostToDevice);
    // Output entries keep the whole 64-byte report, id included.
    EXPECT_EQ(entries[0].bytes.size(), 64u);
    EXPECT_EQ(entries[1].transfer, Transfer::Input);
    EXPECT_EQ(entries[1].direction, Direction::DeviceToHost);
    EXPECT_EQ(entries[1].code(), kCmdReportSettings);
    EXPECT_EQ(entries[2].transfer, Transfer::GetFeature);
    EXPECT_EQ(entries[2].reportId, kFeatureLayoutInfo);
    // 8 bytes are the id plus the 7 bytes requested.
    EXPECT_EQ(entries[2].bytes.size(), 8u);
    EXPECT_EQ(entries[3].transfer, Transfer::SetFeature);
    EXPECT_EQ(host.emu.log().featureIds(Transfer::SetFeature), std::vector<std::uint8_t>{32});
    // The input entry is 64 bytes (id plus 63), and the set feature is 105 (id plus the 104 matrix
    // bytes).
    EXPECT_EQ(host.emu.log().totalBytes(), 64u + 64 + 8 + 105);
    // Describe gives the direction, the first two bytes in hex and the total size.
    EXPECT_EQ(ExchangeLog::Describe(entries[0]), "OUT 08 01 ... (64 bytes)");

    host.emu.log().clear();
    EXPECT_EQ(host.emu.log().size(), 0u);
}

TEST(EmulatorProtocol, TheLogKeepsOnlyTheNewestExchanges) {
    EmulatorOptions options;
    options.logLimit = 3;
    EmulatorHost host(options);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(host.getFeature(kFeatureStatus, 1));
    // With a limit of 3, the five status reads leave the newest three, and the two oldest are
    // counted as dropped.
    EXPECT_EQ(host.emu.log().size(), 3u);
    EXPECT_EQ(host.emu.log().droppedCount(), 2u);
}

TEST(EmulatorProtocol, ReportsThatAreNotCommandsAreRefused) {
    EmulatorHost host;
    std::vector<std::uint8_t> wrongId(64, 0);
    // Id 7 is not the command report id, so the write is refused even though the code byte is
    // valid.
    wrongId[0] = 7;
    wrongId[1] = kCmdReportSettings;
    std::size_t written = 0;
    EXPECT_FALSE(host.device->writeOutput(wrongId.data(), wrongId.size(), &written));
    // One byte longer than the 64-byte command report, so it is refused as well.
    std::vector<std::uint8_t> tooLong(65, 0);
    tooLong[0] = kCommandReportId;
    EXPECT_FALSE(host.device->writeOutput(tooLong.data(), tooLong.size(), &written));
    // A command after them is still answered, and nothing answered the refused ones.
    ASSERT_TRUE(host.command(kCmdResync));
    EXPECT_EQ(host.inputs.size(), 1u);
}

}  // namespace
}  // namespace z472::emulator::test
