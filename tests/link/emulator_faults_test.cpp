// Fault injection and the USB timing model of the emulated keyboard.
#include <gtest/gtest.h>

#include "emulator_test_host.h"

namespace z472::emulator::test {
namespace {

// Whether the command's report ever came: a later command is acknowledged after it would
// have been, since the keyboard's reports never overtake each other.
bool Answered(EmulatorHost& host, std::uint8_t code) {
    // Only reports that arrive after this point are searched, so earlier traffic on the same host
    // cannot count as an answer.
    const std::size_t from = host.inputs.size();
    // write() sends the command without waiting for any reply.
    EXPECT_TRUE(host.write(code));
    // Resync is awaited as a fence. Because reports keep their order, once its acknowledgement is
    // in, any reply to code is already in inputs.
    EXPECT_TRUE(host.command(kCmdResync));
    for (std::size_t i = from; i < host.inputs.size(); ++i)
        if (host.inputs[i].code() == code) return true;
    return false;
}

TEST(EmulatorFaults, AMissingAcknowledgementOnceOrAlways) {
    EmulatorHost host;
    // Once drops only the next BeginWrite acknowledgement. Always drops every EndWrite
    // acknowledgement until clearFaults().
    host.emu.addCommandFault({kCmdBeginWrite, ReplyFault::NoAcknowledgement, FaultRepeat::Once});
    host.emu.addCommandFault({kCmdEndWrite, ReplyFault::NoAcknowledgement, FaultRepeat::Always});
    EXPECT_FALSE(Answered(host, kCmdBeginWrite));
    EXPECT_TRUE(host.emu.writeBracketOpen()) << "the command itself was carried out";
    // The Once fault is used up, so the same command is answered this time.
    EXPECT_TRUE(Answered(host, kCmdBeginWrite));
    EXPECT_FALSE(Answered(host, kCmdEndWrite));
    EXPECT_FALSE(Answered(host, kCmdEndWrite));
    // The first logged output transfer is the faulted BeginWrite, and the fault is noted on it.
    EXPECT_EQ(host.emu.log().of(Transfer::Output)[0].note, "fault: no acknowledgement");
    host.emu.clearFaults();
    EXPECT_TRUE(Answered(host, kCmdEndWrite));
}

TEST(EmulatorFaults, CorruptedReplies) {
    {
        EmulatorHost host;
        host.emu.addCommandFault({kCmdBeginWrite, ReplyFault::WrongEcho, FaultRepeat::Once});
        ASSERT_TRUE(host.write(kCmdBeginWrite));
        ASSERT_TRUE(WaitUntil([&] { return !host.inputs.empty(); }));
        // With WrongEcho the reply's code byte is not the command's own code; here it reads 0x82.
        EXPECT_EQ(host.inputs[0].code(), 0x82);
    }
    {
        EmulatorHost host;  // cut to 8 bytes; the host sees the rest as zeros
        host.emu.addCommandFault({kCmdReadMemory, ReplyFault::Truncated, FaultRepeat::Once});
        // This reads 24 bytes from address 0. The wire report is 8 bytes with the report id, so
        // the host keeps 7 data bytes: code, address, length and the first three memory bytes. The
        // remaining bytes up to 63 read as zero.
        const auto reply = host.command(kCmdReadMemory, 0x000, {}, 24);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->data.size(), 63);
        EXPECT_EQ(reply->data[3], 24);
        EXPECT_EQ(reply->data[4 + 2], 5) << "the first data bytes survive";
        for (int i = 7; i < 63; ++i) ASSERT_EQ(reply->data[i], 0) << i;
        EXPECT_EQ(host.emu.log().of(Transfer::Input)[0].bytes.size(), 8u);
    }
    {
        EmulatorHost host;
        // The reply arrives under report id 9 instead of the keyboard's single input id, 8.
        host.emu.addCommandFault({kCmdResync, ReplyFault::WrongReportId, FaultRepeat::Once});
        ASSERT_TRUE(host.write(kCmdResync));
        ASSERT_TRUE(WaitUntil([&] { return !host.inputs.empty(); }));
        EXPECT_EQ(host.inputs[0].id, 9);
    }
    {
        EmulatorHost host;
        // CorruptData changes only the memory bytes. A byte that holds 5 comes back as 0xFF - 5 =
        // 250, while the address and length header stays intact.
        host.emu.addCommandFault({kCmdReadMemory, ReplyFault::CorruptData, FaultRepeat::Always});
        const auto reply = host.command(kCmdReadMemory, 0x000, {}, 3);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->data[1], 0) << "address intact";
        EXPECT_EQ(reply->data[3], 3) << "length intact";
        EXPECT_EQ(static_cast<std::uint8_t>(reply->data[4 + 2]), 0xFF - 5);
        // Faults are keyed on the command code, so even an Always fault leaves other commands
        // alone.
        const auto settings = host.command(kCmdReportSettings);  // no fault for this code
        EXPECT_EQ(settings->data[1 + 2], 5);
    }
}

TEST(EmulatorFaults, ADelayedAcknowledgement) {
    EmulatorOptions options;
    options.faults.ackDelayMs = 150;
    EmulatorHost host(options);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(host.command(kCmdResync));
    // The bound is 140 rather than 150, leaving 10 ms of slack for timer granularity.
    EXPECT_GE(clock.elapsed(), 140);
}

TEST(EmulatorFaults, WrongBlockSumsInMemory) {
    EmulatorOptions options;
    // wrongSumBlocks is a bit mask of blocks. breakBlockSums ORs more bits into the set of broken
    // blocks, and the resulting mask is their union.
    options.faults.wrongSumBlocks = kBlockMatrix;
    EmulatorHost host(options);
    EXPECT_EQ(host.emu.memory().blocksWithWrongSums(), kBlockMatrix);
    host.emu.breakBlockSums(kBlockAction0 << 3);
    EXPECT_EQ(host.emu.memory().blocksWithWrongSums(), kBlockMatrix | (kBlockAction0 << 3));
    // The data itself is the factory data; only the sums are wrong.
    const KeyboardMemory factory = KeyboardMemory::Factory();
    // The matrix block is 104 colour bytes followed by a 16-bit little-endian sum at 104 and 105.
    // Only that sum differs from the factory block.
    const auto matrix = host.getFeature(kFeatureMatrix, 106);
    ASSERT_TRUE(matrix);
    EXPECT_TRUE(std::equal(matrix->begin(), matrix->begin() + 104, factory.matrixBlock().begin()));
    // The shift binds tighter than the |, so each side assembles its whole 16-bit sum.
    EXPECT_NE(matrix->at(104) | matrix->at(105) << 8,
              factory.matrixBlock()[104] | factory.matrixBlock()[105] << 8);
}

TEST(EmulatorFaults, UnplugAfterNTransfersAndPlugBackIn) {
    EmulatorOptions options;
    options.faults.unplugAfterTransfers = 3;
    EmulatorHost host(options);
    int changes = 0;
    QObject::connect(&host.controller, &hid::HidController::deviceChange, [&] { ++changes; });

    // The command and the feature read are the first two transfers, so the write below is the
    // third.
    ASSERT_TRUE(host.command(kCmdReportSettings));
    ASSERT_TRUE(host.getFeature(kFeatureStatus, 1));
    // The third transfer goes through, but the keyboard is gone before it answers.
    const std::size_t from = host.inputs.size();
    ASSERT_TRUE(host.write(kCmdResync));
    // The unplug happens after the transfer, so the test waits for it instead of checking at once.
    ASSERT_TRUE(WaitUntil([&] { return !host.device->isPluggedIn(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(host.inputs.size(), from);
    EXPECT_TRUE(host.emu.isUnplugged());
    // The old handle stays unplugged, so both kinds of transfer now fail.
    EXPECT_FALSE(host.write(kCmdResync));
    EXPECT_FALSE(host.getFeature(kFeatureStatus, 1));
    host.controller.checkIn(host.device);

    // Plugged in again, it answers as before and the fault does not fire again.
    ASSERT_TRUE(PlugEmulator(*host.backend, host.emu));
    EXPECT_EQ(changes, 2);
    // A fresh check-out is needed, because the handle checked in above belongs to the device that
    // was removed.
    host.device = host.controller.checkOutByCallback(IsKeyboard);
    ASSERT_TRUE(host.device);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(host.command(kCmdResync));

    // Set while running, the count starts at the call.
    host.emu.unplugAfter(2);
    // Counting from unplugAfter(2), this command is the first transfer and the write is the
    // second, after which the keyboard disappears.
    ASSERT_TRUE(host.command(kCmdResync));
    ASSERT_TRUE(host.write(kCmdResync));
    ASSERT_TRUE(WaitUntil([&] { return !host.device->isPluggedIn(); }));
}

TEST(EmulatorFaults, TheTimingModelCountsBusTime) {
    EmulatorOptions options;
    options.timing = UsbTiming::FullSpeed();
    // With realTime off, bus time is only counted and nothing waits for it, so this test does not
    // slow down.
    options.timing.realTime = false;
    EmulatorHost host(options);
    ASSERT_TRUE(host.command(kCmdReportSettings));
    // Each full-speed frame is 1000 µs, and a command costs an output frame plus an
    // acknowledgement frame.
    EXPECT_EQ(host.emu.busTimeUs(), 2000) << "output report and acknowledgement: two frames";
    host.emu.resetBusTime();
    // 365 data bytes plus the id make 366 bytes. At 64 bytes a packet that is ceil(366 / 64) = 6
    // packets, so 6000 µs after the reset.
    ASSERT_TRUE(host.getFeature(kFeatureLiveColours, 365));  // 366 bytes: six packets
    EXPECT_EQ(host.emu.busTimeUs(), 6000);
    ASSERT_TRUE(host.getFeature(kFeatureStatus, 1));
    // 1 byte plus the id fits in one packet, so 1000 µs is added.
    EXPECT_EQ(host.emu.busTimeUs(), 7000);
    ASSERT_TRUE(host.setFeature(kFeatureCustomMatrix, std::vector<std::uint8_t>(104, 0)));
    // 104 bytes plus the id make 105 bytes, which is two packets, so the total reaches 9000 µs.
    // The log stamps each entry with the running total.
    EXPECT_EQ(host.emu.busTimeUs(), 9000);
    EXPECT_EQ(host.emu.log().entries().back().busUs, 9000);

    // Off: no bus time at all.
    EmulatorHost untimed;
    ASSERT_TRUE(untimed.command(kCmdReportSettings));
    ASSERT_TRUE(untimed.getFeature(kFeatureLiveColours, 365));
    EXPECT_EQ(untimed.emu.busTimeUs(), 0);
}

TEST(EmulatorFaults, InRealTimeACommandTakesItsModelledTime) {
    EmulatorOptions options;
    options.timing = UsbTiming::FullSpeed();
    EmulatorHost host(options);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(host.command(kCmdResync));
    // Five commands of about 2 ms each (timers may fire late, never early).
    EXPECT_GE(clock.nsecsElapsed(), 5 * 1'900'000);
    // Bus time stays exact even in real time, while the wall clock may run longer.
    EXPECT_EQ(host.emu.busTimeUs(), 5 * 2000);
}

}  // namespace
}  // namespace z472::emulator::test
