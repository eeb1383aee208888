// The device base class against the emulated keyboard: attach and detach, the firmware
// version gate, the command transaction with its acknowledgement, its refusals and its
// waits (time-out, unplug, re-plug), feature transfers and the input-report entry point.
#include <gtest/gtest.h>
#include <QTimer>

#include "core/checksum.h"
#include "device/event_wait.h"
#include "device_test_rig.h"

namespace z472::device::test {
namespace {

using emulator::CommandFault;
using emulator::FaultRepeat;
using emulator::ReplyFault;

// Each of these runs over both links: in process and over the HID bridge.
class DeviceTransport : public OverEachLink {};
INSTANTIATE_TEST_SUITE_P(Links, DeviceTransport, EachLink(), LinkName);

DeviceTimings ShortAck(int ms) {
    DeviceTimings t = FastTimings();
    t.ackTimeoutMs = ms;
    return t;
}

TEST_P(DeviceTransport, AttachClaimsTheKeyboardAndConnectAgainChangesNothing) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    EXPECT_TRUE(kb.IsUsable());
    EXPECT_EQ(kb.AttachCount, 1);
    EXPECT_EQ(kb.FirmwareVersion, emulator::kDefaultFirmwareVersion);
    EXPECT_EQ(kb.ProductName, std::u16string(emulator::kDefaultProductName));
    EXPECT_TRUE(kb.FirmwareOk);
    EXPECT_TRUE(kb.DataLoaded);
    EXPECT_TRUE(kb.AttachedOnce);
    EXPECT_TRUE(kb.IsAvailable(true));
    EXPECT_FALSE(kb.Busy);

    rig.ClearLog();
    EXPECT_EQ(kb.Connect(), 0);
    EXPECT_EQ(kb.AttachCount, 1);
    EXPECT_TRUE(rig.Steps().empty());
}

TEST_P(DeviceTransport, UnplugDetachesAndReplugAttachesAgain) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    kb.ProfilePrograms[0][0] = 'x';
    rig.Unplug();  // the registry runs Connect(), which detaches
    EXPECT_FALSE(kb.HidDevice);
    EXPECT_FALSE(kb.IsUsable());
    EXPECT_EQ(kb.FirmwareVersion, -1);
    EXPECT_TRUE(kb.ProductName.empty());
    EXPECT_FALSE(kb.DataLoaded);
    EXPECT_FALSE(kb.IsAvailable(false));
    EXPECT_EQ(kb.ProfilePrograms[0][0], 0);
    EXPECT_EQ(kb.Connect(), 0);

    ASSERT_TRUE(rig.Plug());
    EXPECT_EQ(kb.AttachCount, 2);
    EXPECT_TRUE(kb.IsUsable());
    EXPECT_TRUE(kb.DataLoaded);
}

TEST_P(DeviceTransport, UnsupportedFirmwareAttachesWithoutAnyTraffic) {
    struct Case {
        std::uint16_t version;
        bool ok;
    };
    const Case cases[] = {
        {0x0000, false}, {0x0001, true}, {0x0099, true}, {0x00A0, false}, {0x0100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        emulator::EmulatorOptions options;
        options.version = c.version;
        Rig rig(GetParam(), options);
        rig.emu.setMemory(KeyboardHolding(BuildDefaultProfile(0)));
        ASSERT_TRUE(rig.Plug());
        TClassDevice4172& kb = *rig.keyboard;
        EXPECT_TRUE(kb.IsUsable());
        EXPECT_EQ(kb.FirmwareVersion, c.version);
        EXPECT_EQ(kb.FirmwareOk, c.ok);
        EXPECT_TRUE(kb.DataLoaded);
        if (c.ok) {
            EXPECT_EQ(rig.Steps(), AttachSteps());
            continue;
        }
        EXPECT_TRUE(rig.Steps().empty());
        // Every transfer is refused, and input reports are not taken.
        EXPECT_FALSE(kb.SendCommand(kCmdReportSettings, 0, nullptr, 0));
        std::uint8_t buffer[7];
        EXPECT_FALSE(kb.GetFeatureReport(kFeatureLayoutInfo, buffer, sizeof buffer));
        EXPECT_FALSE(kb.SetFeatureReport(kFeatureCustomMatrix, buffer, sizeof buffer));
        kb.WriteAll(false, true);
        kb.LivePreview(0, false, false);
        std::uint8_t report[kInputDataBytes] = {kCmdBeginWrite};
        kb.LastResponse = 7;
        EXPECT_FALSE(kb.HandleData(kb.HidDevice.get(), kKeyboardReportId, report, sizeof report));
        EXPECT_EQ(kb.LastResponse, 7);
        EXPECT_TRUE(rig.Steps().empty());
    }
}

TEST_P(DeviceTransport, CommandsThatCannotBeSentAreRefusedWithoutTraffic) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.ClearLog();
    std::vector<std::uint8_t> data(251, 0x11);

    EXPECT_FALSE(kb.SendCommand(0x55, 0, nullptr, 252));
    EXPECT_NE(kb.LastError().find("at most 251"), std::string::npos) << kb.LastError();
    // Data that would not fit in the 64-byte report is not cut off silently.
    EXPECT_FALSE(kb.SendCommand(kCmdWriteSettingMemory, 0, data.data(), 60));
    EXPECT_NE(kb.LastError().find("do not fit"), std::string::npos) << kb.LastError();
    // The device the main window is flashing takes no command.
    rig.form.flashInProgress = true;
    rig.form.flashDevice = &kb;
    EXPECT_FALSE(kb.SendCommand(kCmdReportSettings, 0, nullptr, 0));
    EXPECT_FALSE(kb.GetFeatureReport(kFeatureStatus, data.data(), 1));
    EXPECT_FALSE(kb.Busy);
    EXPECT_TRUE(rig.Steps().empty());
    // ... but while it is being flashed it counts as available even without data.
    kb.DataLoaded = false;
    EXPECT_TRUE(kb.IsAvailable(true));
    rig.form.flashInProgress = false;
    EXPECT_FALSE(kb.IsAvailable(true));

    // 59 data bytes fit; a count without data (a memory read) may be anything up to 251.
    EXPECT_TRUE(kb.SendCommand(kCmdWriteSettingMemory, 0, data.data(), 59));
    EXPECT_TRUE(kb.SendCommand(0x55, 0, nullptr, 251));
    EXPECT_EQ(rig.Steps(), Cat({{"OUT 05 0000+59", "IN 05"}, Cmd(0x55)}));
}

TEST_P(DeviceTransport, TheOutputReportCarriesCommandParameterLengthAndData) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    rig.ClearLog();
    const std::uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    ASSERT_TRUE(rig.keyboard->SendCommand(kCmdWriteActionMemory, 0x0234, data, 3));
    const auto out = rig.emu.log().of(emulator::Transfer::Output);
    ASSERT_EQ(out.size(), 1u);
    std::vector<std::uint8_t> expected(64, 0);
    expected[0] = 8;
    expected[1] = 0x04;
    expected[2] = 0x34;
    expected[3] = 0x02;
    expected[4] = 3;
    expected[5] = 0xAA;
    expected[6] = 0xBB;
    expected[7] = 0xCC;
    EXPECT_EQ(out[0].bytes, expected);
    EXPECT_EQ(rig.keyboard->LastResponse, 0x04);
}

TEST_P(DeviceTransport, AMissingOrWrongAcknowledgementFailsAfterTheTimeout) {
    // (A truncated report reaches the host padded to its full length, as hidraw delivers
    // it, so it is an acknowledgement like any other.)
    const ReplyFault faults[] = {ReplyFault::NoAcknowledgement, ReplyFault::WrongEcho,
                                 ReplyFault::WrongReportId};
    for (ReplyFault fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault));
        Rig rig(GetParam(), {}, ShortAck(300));
        ASSERT_TRUE(rig.Plug());
        TClassDevice4172& kb = *rig.keyboard;
        rig.emu.addCommandFault({kCmdBeginWrite, fault, FaultRepeat::Once});
        kb.LastResponse = 99;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(kb.SendCommand(kCmdBeginWrite, 0, nullptr, 0));
        const qint64 took = clock.elapsed();
        EXPECT_GE(took, 290);
        EXPECT_LT(took, 3000);
        EXPECT_NE(kb.LastError().find("no acknowledgement"), std::string::npos) << kb.LastError();
        EXPECT_FALSE(kb.Busy);
        // The next command works again.
        EXPECT_TRUE(kb.SendCommand(kCmdBeginWrite, 0, nullptr, 0));
    }
}

TEST_P(DeviceTransport, AnAcknowledgementFollowedByAnUnsolicitedReportStillCounts) {
    // Key 0 asks the computer to launch program slot 2 when pressed.
    Rig rig(GetParam());
    emulator::KeyboardMemory memory = emulator::KeyboardMemory::Factory();
    KeyAction launch;
    launch.setClass(kClassSpecial);
    launch.setLabel(kLabelLaunch);
    launch.setWordCount(1);
    launch.setWord(0, kEventSpecial | (kSpecialLaunchBase + 2));
    std::copy(launch.bytes.begin(), launch.bytes.end(),
              memory.bytes.begin() + emulator::KeyboardMemory::kActionsOffset);
    const std::uint16_t sum = Sum16(kSeedKeyboardBlock, ByteSpan(launch.bytes));
    PutU16(&memory.bytes[emulator::KeyboardMemory::kActionsOffset + 254], sum);
    rig.emu.setMemory(memory);
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.ClearLog();

    // The key is pressed as the keyboard takes the command: its report follows the
    // acknowledgement at once, both are handled before the wait looks again, and the last
    // one is the host action.
    rig.emu.onceAfterOutput = [&] { rig.emu.pressProgrammableKey(0); };
    EXPECT_TRUE(kb.SendCommand(0x55, 0, nullptr, 0)) << kb.LastError();
    EXPECT_EQ(kb.LastResponse, kReportHostAction) << "the unsolicited report came last";
    EXPECT_EQ(rig.Steps(), Cat({Cmd(0x55), {"IN 11"}}));
}

TEST_P(DeviceTransport, AKeyboardPulledOutAtAnyStepOfTheAttachIsAttachedWholeWhenBack) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    const StepList attach = AttachSteps();
    const auto transfers = std::count_if(attach.begin(), attach.end(),
                                         [](const std::string& s) { return s.rfind("IN", 0); });
    for (int n = 1; n <= transfers; ++n) {
        SCOPED_TRACE(n);
        rig.Unplug();
        // The n-th transfer of the attach is the keyboard's last one: every later transfer
        // fails at once, and the attach ends without waiting out an acknowledgement time.
        rig.emu.unplugAfter(n);
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(rig.Plug());
        ASSERT_TRUE(RunUntil([&] { return !kb.HidDevice; }));
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_FALSE(kb.Busy);
        EXPECT_FALSE(kb.DataLoaded);
        EXPECT_EQ(kb.WriteDepth, 0);
        EXPECT_TRUE(rig.form.UiEnabled());

        // Back in: the whole attach, and the keyboard's data is taken as it is.
        rig.ClearLog();
        ASSERT_TRUE(rig.Plug());
        EXPECT_EQ(rig.Steps(), attach);
        EXPECT_TRUE(kb.DataLoaded);
        EXPECT_TRUE(kb.LayoutValid);
        EXPECT_EQ(std::vector<std::uint8_t>(kb.Mirror().bytes.begin(), kb.Mirror().bytes.end()),
                  std::vector<std::uint8_t>(rig.emu.memory().bytes.begin(),
                                            rig.emu.memory().bytes.end()));
    }
}

TEST_P(DeviceTransport, UnplugDuringTheWaitEndsItAtOnce) {
    Rig rig(GetParam(), {}, ShortAck(4000));
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.emu.addCommandFault({kCmdBeginWrite, ReplyFault::NoAcknowledgement, FaultRepeat::Once});
    QTimer::singleShot(50, &rig.emu, [&] { rig.Unplug(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(kb.SendCommand(kCmdBeginWrite, 0, nullptr, 0));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_NE(kb.LastError().find("went away"), std::string::npos) << kb.LastError();
    EXPECT_FALSE(kb.IsUsable());
    EXPECT_FALSE(kb.Busy);
}

TEST_P(DeviceTransport, ReplugDuringTheWaitDoesNotMakeItSucceed) {
    Rig rig(GetParam(), {}, ShortAck(4000));
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.emu.addCommandFault({kCmdReportSettings, ReplyFault::NoAcknowledgement, FaultRepeat::Once});
    bool replugged = false;
    QTimer::singleShot(50, &rig.emu, [&] {
        rig.Unplug();
        // The new attach runs inside the wait; its own ReportSettings commands are
        // acknowledged, but not the one sent before the unplug.
        replugged = rig.Plug();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(kb.SendCommand(kCmdReportSettings, 0, nullptr, 0));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(replugged);
    EXPECT_EQ(kb.AttachCount, 2);
    EXPECT_TRUE(kb.IsUsable());
    EXPECT_TRUE(kb.DataLoaded);
    EXPECT_TRUE(kb.LayoutValid) << "the nested attach ran completely";
}

TEST_P(DeviceTransport, TerminatingEndsEveryWaitAtOnce) {
    Rig rig(GetParam(), {}, ShortAck(4000));
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.emu.addCommandFault({kCmdBeginWrite, ReplyFault::NoAcknowledgement, FaultRepeat::Once});
    QTimer::singleShot(50, &rig.emu, [&] { rig.form.RequestTerminate(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(kb.SendCommand(kCmdBeginWrite, 0, nullptr, 0));
    EXPECT_LT(clock.elapsed(), 2000);
    // Nothing more is handled once the program ends.
    EXPECT_EQ(kb.Connect(), 0);
    std::uint8_t report[kInputDataBytes] = {kCmdBeginWrite};
    EXPECT_FALSE(kb.HandleData(kb.HidDevice.get(), kKeyboardReportId, report, sizeof report));
}

TEST_P(DeviceTransport, WorkDueWhileAFeatureTransferWaitsGoesAfterIt) {
    // A timer of the keyboard model comes due while a feature transfer is running. Over the
    // bridge the transfer waits for its reply on the event loop, where the timer fires; the
    // work it starts must wait for the transfer instead of starting a transfer of its own
    // in the middle of it (which the device would never see). No transfer gap, so the timer
    // cannot fire in the gap before the transfer.
    struct Case {
        const char* what;
        std::function<void(Rig&)> prepare;
        std::function<void(TClassDevice4172&)> due;
        std::function<bool(Rig&)> done;
    };
    const Case cases[] = {
        {"a settings preview", [](Rig& rig) { rig.Shown().setSetting(kSettingBrightness, 1); },
         [](TClassDevice4172& kb) { kb.LivePreview(0, false, false); },
         [](Rig& rig) { return rig.emu.displayed().setting(kSettingBrightness) == 1; }},
        {"the end of a preview",
         [](Rig& rig) {
             rig.Shown().setSetting(kSettingBrightness, 1);
             rig.keyboard->LivePreview(0, false, false);
         },
         [](TClassDevice4172& kb) { kb.LivePreview(0, true, false); },
         [](Rig& rig) { return !rig.emu.previewActive(); }},
        {"a reset",
         [](Rig& rig) {
             rig.Shown().setMatrixColour(0, 0, 2);
             ASSERT_TRUE(rig.keyboard->WriteAll(false, false));
         },
         [](TClassDevice4172& kb) { (void)kb.ResetShownProfile(); },
         [](Rig& rig) {
             return rig.emu.memory().bytes == FactoryMemoryAfterAdoption().bytes;
         }},
    };
    for (const Case& c : cases) {
        for (const bool read : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (read ? " during a read" : " during a write"));
            DeviceTimings timings = FastTimings();
            timings.transferGapMs = 0;
            Rig rig(GetParam(), {}, timings);
            ASSERT_TRUE(rig.Plug());
            TClassDevice4172& kb = *rig.keyboard;
            c.prepare(rig);
            QTimer::singleShot(0, &kb, [&] { c.due(kb); });
            std::uint8_t buffer[kCustomMatrixBytes] = {};
            if (read)
                EXPECT_TRUE(kb.GetFeatureReport(kFeatureSettings, buffer, 24)) << kb.LastError();
            else
                EXPECT_TRUE(kb.SetFeatureReport(kFeatureCustomMatrix, buffer, sizeof buffer))
                    << kb.LastError();
            EXPECT_TRUE(RunUntil([&] { return c.done(rig); })) << kb.LastError();
            EXPECT_FALSE(kb.Busy);
        }
    }
}

TEST(DeviceTransportRules, InputReportsAreTakenOnlyFromTheOwnDeviceInTheKeyboardsFraming) {
    Rig rig;
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    std::uint8_t report[kInputDataBytes + 1] = {0x42};
    struct Case {
        const char* what;
        const hid::HidDevice* device;
        std::uint8_t id;
        std::size_t size;
        bool accepted;
    };
    const hid::HidDevice* own = kb.HidDevice.get();
    // A second keyboard, plugged in but not claimed by this object.
    emulator::KeyboardEmulator second;
    ASSERT_TRUE(rig.backend->plug(&second));
    const auto others = rig.backend->devicesOf(&second);
    ASSERT_FALSE(others.empty());
    const Case cases[] = {
        {"own device, id 8, 63 bytes", own, 8, 63, true},
        {"another device", others[0].get(), 8, 63, false},
        {"no device", nullptr, 8, 63, false},
        {"report id 9", own, 9, 63, false},
        {"62 bytes", own, 8, 62, false},
        {"64 bytes", own, 8, 64, false},
        {"empty", own, 8, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kb.LastResponse = -1;
        EXPECT_EQ(kb.HandleData(c.device, c.id, report, c.size), c.accepted);
        EXPECT_EQ(kb.LastResponse, c.accepted ? 0x42 : -1);
    }
    rig.backend->unplug(&second);
}

TEST_P(DeviceTransport, FeatureReadsCheckIdAndLength) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.ClearLog();
    std::vector<std::uint8_t> buffer(2000, 0xEE);
    // The settings block: exactly what the keyboard stores.
    ASSERT_TRUE(kb.GetFeatureReport(kFeatureSettings, buffer.data(), 24));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 24),
              Bytes(rig.emu.memory().settingsBlock()));
    EXPECT_EQ(buffer[24], 0xEE) << "nothing written past the length";
    // A report the keyboard does not have, and a reply shorter than asked for, fail and
    // leave the buffer alone.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    EXPECT_FALSE(kb.GetFeatureReport(40, buffer.data(), 8));
    EXPECT_FALSE(kb.GetFeatureReport(kFeatureSettings, buffer.data(), 30));
    EXPECT_NE(kb.LastError().find("24 of 30"), std::string::npos) << kb.LastError();
    // Longer than the stack buffer: still read (the reply is short, so it fails cleanly).
    EXPECT_FALSE(kb.GetFeatureReport(kFeatureLiveColours, buffer.data(), 1500));
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_FALSE(kb.GetFeatureReport(kFeatureSettings, buffer.data(), 0));
    EXPECT_FALSE(kb.SetFeatureReport(kFeatureCustomMatrix, nullptr, 104));
    EXPECT_EQ(rig.Steps(), Cat({Get(20), Get(40), Get(20), Get(19)}));
}

TEST_P(DeviceTransport, TransfersKeepTheGapBetweenThem) {
    DeviceTimings timings = FastTimings();
    timings.transferGapMs = 20;
    Rig rig(GetParam(), {}, timings);
    ASSERT_TRUE(rig.Plug());
    TClassDevice4172& kb = *rig.keyboard;
    rig.ClearLog();
    std::uint8_t status = 0;
    ASSERT_TRUE(kb.GetFeatureReport(kFeatureStatus, &status, 1));
    ASSERT_TRUE(kb.GetFeatureReport(kFeatureStatus, &status, 1));
    ASSERT_TRUE(kb.SendCommand(0x55, 0, nullptr, 0));
    const auto& log = rig.emu.log().entries();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_GE(log[1].realMs - log[0].realMs, 19);
    EXPECT_GE(log[2].realMs - log[1].realMs, 19);
}

// The pause before a transfer runs the event loop like every other wait: the keyboard going
// away or the program ending inside it ends it at once, and nothing is sent afterwards.
TEST_P(DeviceTransport, ThePauseBeforeATransferEndsWhenTheKeyboardGoesOrTheProgramEnds) {
    for (const bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "the program ends" : "the keyboard is pulled out");
        Rig rig(GetParam());
        ASSERT_TRUE(rig.Plug());
        TClassDevice4172& kb = *rig.keyboard;
        DeviceTimings timings = kb.Timings();
        timings.transferGapMs = 60000;
        kb.SetTimings(timings);
        rig.ClearLog();
        QTimer::singleShot(50, &rig.emu, [&] {
            if (terminate)
                rig.form.RequestTerminate();
            else
                rig.Unplug();
        });
        QElapsedTimer clock;
        clock.start();
        std::uint8_t status = 0;
        EXPECT_FALSE(kb.GetFeatureReport(kFeatureStatus, &status, 1));
        EXPECT_LT(clock.elapsed(), 30000);
        EXPECT_TRUE(rig.Steps().empty()) << "nothing is sent after the pause was cut short";
    }
}

TEST(DeviceTransportRules, DemoModeWithoutADeviceIsAvailableAndReconnectsEveryTime) {
    Rig rig;
    TClassDevice4172& kb = *rig.keyboard;
    EXPECT_FALSE(kb.IsAvailable(false));
    kb.SetDemo(true);
    EXPECT_TRUE(kb.IsDemo());
    for (int i = 0; i < 3; ++i) {
        kb.DataLoaded = false;
        EXPECT_EQ(kb.Connect(), 1);
        EXPECT_TRUE(kb.DataLoaded) << "OnConnected ran again";
    }
    EXPECT_EQ(kb.AttachCount, 0);
    EXPECT_TRUE(kb.FirmwareOk);
    EXPECT_TRUE(kb.IsAvailable(true));
    EXPECT_FALSE(kb.IsUsable());
    EXPECT_FALSE(kb.SendCommand(kCmdReportSettings, 0, nullptr, 0));
    EXPECT_TRUE(rig.Steps().empty());

    // A model with negative ids never attaches and counts as demo.
    kb.SetDemo(false);
    kb.VendorId = -1;
    EXPECT_TRUE(kb.IsDemo());
}

}  // namespace
}  // namespace z472::device::test
