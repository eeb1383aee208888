// Flashing the emulated keyboard through UpdateFirmware: the checks before any traffic, the
// exact report sequence, a full flash in process and over the bridge with the keyboard coming
// back with its new version, the window's state while flashing, and the end of the program
// during a flash.
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

#include "core/firmware_header.h"
#include "core/isp_packet.h"
#include "device/firmware_flasher.h"
#include "flash_test_rig.h"

namespace z472::device::test {
namespace {

// A programming exchange as a token: "SET 6" for unlock blocks, "SET 5 82 8080+128" for
// packets, "GET 5 82 8080+128" for their replies, "GET 5 -" for a get that found no reply.
std::string IspToken(const emulator::Exchange& e) {
    const auto& b = e.bytes;
    if ((e.transfer == emulator::Transfer::SetFeature ||
         e.transfer == emulator::Transfer::GetFeature) &&
        e.reportId == kIspDataReportId) {
        const char* dir = e.transfer == emulator::Transfer::SetFeature ? "SET" : "GET";
        if (b.size() < kIspPacketBytes) return std::string(dir) + " 5 -";
        char text[48];
        std::snprintf(text, sizeof text, "%s 5 %02X %04X+%d", dir, b[kIspCommandAt],
                      b[kIspAddressAt] | (b[kIspAddressAt + 1] << 8), b[kIspLengthAt]);
        return text;
    }
    return Token(e);
}

StepList Packet(int command, int address, int length) {
    char set[48], get[48];
    std::snprintf(set, sizeof set, "SET 5 %02X %04X+%d", command, address, length);
    std::snprintf(get, sizeof get, "GET 5 %02X %04X+%d", command, address, length);
    if (command == kIspRestart) return {set};
    return {set, get};
}

StepList Blocks(int command, int total) {
    StepList steps;
    for (int offset = 0; offset < total; offset += 128)
        steps = Cat({steps, Packet(command, 0x8000 + offset, std::min(128, total - offset))});
    return steps;
}

struct FlashCase : OverEachLink {};

// The whole update of a 59,776-byte image, keyboard 0.05 to 0.06, in process and over the
// bridge: confirmed, every status in order, the keyboard back with 0.06, the window enabled
// again, and progress that only goes up within each pass and ends at the total.
TEST_P(FlashCase, FullFlashBringsTheKeyboardBackWithTheNewVersion) {
    emulator::EmulatorOptions options;
    options.version = 0x0005;
    Rig rig(GetParam(), options, FlashTimings());
    ASSERT_TRUE(rig.Plug());
    FollowRestarts(rig);
    ASSERT_EQ(rig.keyboard->FirmwareVersion, 0x0005);

    TempDir files;
    const SyntheticFirmware fw = MakeSyntheticFirmware(0x0006);
    RecordingPresenter ui;
    ui.fileToChoose = WriteFirmwareFile(files, fw);
    bool busySeen = false;
    ui.onStatus = [&](int id) {
        if (id != kTextDataWriting) return;
        busySeen = rig.form.flashInProgress && rig.form.flashDevice == rig.keyboard &&
                   !rig.form.UiEnabled() && rig.form.WindowBusy();
        // The keyboard's other traffic is refused meanwhile.
        EXPECT_FALSE(rig.keyboard->SendCommand(0x01, 0, nullptr, 0));
        EXPECT_NE(rig.keyboard->LastError().find("being flashed"), std::string::npos);
    };

    EXPECT_EQ(UpdateFirmware(*rig.keyboard, ui, false, false), kFlashDone) << ui.Details();
    EXPECT_TRUE(LastFlashSucceeded()) << ui.Details();
    EXPECT_EQ(ui.filters,
              std::vector<std::string>{"Z472 F/W file|QV-4172-TR3391B-??????-*.??-????-????"});
    ASSERT_EQ(ui.confirmations.size(), 1u);
    EXPECT_EQ(ui.confirmations[0], (std::pair<std::string, std::string>{"Z472", "0.06"}));
    EXPECT_EQ(ui.statuses,
              (std::vector<int>{kTextDeviceInitial, kTextDataWriting, kTextDataVerifying,
                                kTextDeviceReboot, kTextFirmwareUpdated}));
    EXPECT_TRUE(busySeen);
    EXPECT_EQ(ui.pathTexts, std::vector<std::string>{ui.fileToChoose});
    EXPECT_EQ(ui.pathEnabled, (std::vector<bool>{false, true}));

    // Back with the new firmware, attached through the normal path, the window free again.
    EXPECT_EQ(rig.emu.version(), 0x0006);
    EXPECT_EQ(rig.keyboard->FirmwareVersion, 0x0006);
    EXPECT_TRUE(rig.keyboard->IsUsable());
    EXPECT_TRUE(rig.keyboard->FirmwareOk);
    EXPECT_TRUE(RunUntil([&] { return rig.keyboard->DataLoaded; }));
    EXPECT_FALSE(rig.form.flashInProgress);
    EXPECT_EQ(rig.form.flashDevice, nullptr);
    EXPECT_TRUE(rig.form.UiEnabled());

    // The flashed range is in the keyboard's flash, byte for byte.
    const int total = static_cast<int>(HeaderEndAddress(fw.image)) - 0x7FFF;
    EXPECT_EQ(total, 27008);
    EXPECT_TRUE(std::equal(fw.image.bytes.begin() + 0x8000, fw.image.bytes.begin() + 0x8000 + total,
                           rig.emu.isp().flash().bytes.begin() + 0x8000));

    // Progress: two passes (write, verify), each from 0 up to the total, never down.
    int ranges = 0;
    int last = 0;
    for (const auto& [value, max] : ui.progress) {
        if (value < 0) {
            ++ranges;
            last = 0;
            EXPECT_EQ(max, total);
            continue;
        }
        EXPECT_GE(value, last) << "progress went down";
        EXPECT_LE(value, max);
        last = value;
    }
    EXPECT_EQ(ranges, 2);
    EXPECT_EQ(last, total);
}

INSTANTIATE_TEST_SUITE_P(Links, FlashCase, EachLink(), LinkName);

// The exact reports of a flash of a small image (300 bytes: two whole blocks and a partial
// one): nine unlock blocks, enter programming, erase of all three blocks, write and verify
// block by block with each reply read, the restart without a reply, then the keyboard's
// attach through the normal path.
TEST(FlashSequence, ExactReportsAgainstTheEmulatorsLog) {
    Rig rig(emulator::EmulatorOptions{}, FlashTimings());
    ASSERT_TRUE(rig.Plug());
    TempDir files;
    const SyntheticFirmware fw = MakeSyntheticFirmware(0x0007, 0x8000 + 300);
    RecordingPresenter ui;
    ui.fileToChoose = WriteFirmwareFile(files, fw);
    rig.ClearLog();

    ASSERT_EQ(UpdateFirmware(*rig.keyboard, ui, false, false), kFlashDone);
    ASSERT_TRUE(LastFlashSucceeded()) << ui.Details();

    StepList steps;
    for (const auto& e : rig.emu.log().entries()) steps.push_back(IspToken(e));
    StepList unlock;
    for (int i = 0; i < 9; ++i) unlock = Cat({unlock, Set(6)});
    const StepList expected =
        Cat({unlock, Packet(0x80, 0, 0), Packet(0x81, 0x8000, 1), Blocks(0x82, 300),
             Blocks(0x83, 300), Packet(0x84, 0, 0), AttachSteps()});
    EXPECT_EQ(steps, expected);
    // The erase asks for three blocks; the restart carries its marker.
    for (const auto& e : rig.emu.log().entries()) {
        if (e.transfer != emulator::Transfer::SetFeature || e.reportId != kIspDataReportId)
            continue;
        if (e.bytes[kIspCommandAt] == kIspErase) {
            EXPECT_EQ(e.bytes[kIspDataAt], 3);
        }
        if (e.bytes[kIspCommandAt] == kIspRestart) {
            EXPECT_EQ(e.bytes[kIspStatusAt], 50);
        }
    }
    EXPECT_EQ(rig.keyboard->FirmwareVersion, 0x0007);
}

// Files the window would refuse are refused before any device traffic, with the file error;
// a declined confirmation and a cancelled dialog touch nothing either.
TEST(FlashSequence, RefusalsComeBeforeAnyTraffic) {
    Rig rig(emulator::EmulatorOptions{}, FlashTimings());
    ASSERT_TRUE(rig.Plug());
    TempDir files;
    const SyntheticFirmware fw = MakeSyntheticFirmware(0x0006);

    struct Case {
        const char* what;
        std::string file;  // "" = cancel
        bool confirm;
        int result;
        bool fileError;
        const char* reason;
    };
    FlashImage other = fw.image;
    other.bytes[0x9000] ^= 0xFF;  // the header sum no longer holds; the name's sum neither
    const SyntheticFirmware v7 = MakeSyntheticFirmware(0x0007);
    const std::vector<Case> cases = {
        {"cancelled", "", true, kFlashNoFile, false, ""},
        {"declined", WriteFirmwareFile(files, fw), false, kFlashRejected, false, ""},
        {"name without the rule", WriteFirmwareFile(files, fw, "firmware.hex"), true,
         kFlashRejected, true, "name"},
        {"image sum differs from the name",
         WriteFirmwareFile(files, fw, "QV-4172-TR3391B-261215-X.00-0006-1234.hex"), true,
         kFlashRejected, true, "image sum"},
        {"version in the name differs from the header",
         WriteFirmwareFile(files, v7,
                           v7.fileName.substr(0, v7.fileName.size() - 13) + "0006" +
                               v7.fileName.substr(v7.fileName.size() - 9)),
         true, kFlashRejected, true, "version"},
        {"missing file", files.file("QV-4172-TR3391B-261215-X.00-0006-288A.hex"), true,
         kFlashRejected, true, "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.ClearLog();
        RecordingPresenter ui;
        ui.fileToChoose = c.file;
        ui.confirm = c.confirm;
        EXPECT_EQ(UpdateFirmware(*rig.keyboard, ui, false, false), c.result);
        EXPECT_FALSE(LastFlashSucceeded());
        EXPECT_EQ(rig.emu.log().size(), 0u) << "device traffic for a refused flash";
        EXPECT_TRUE(ui.statuses.empty());
        EXPECT_EQ(ui.fileErrors,
                  c.fileError ? std::vector<int>{kTextFirmwareFileError} : std::vector<int>{});
        if (c.fileError) {
            EXPECT_NE(ui.fileErrorReason.find(c.reason), std::string::npos) << ui.fileErrorReason;
        }
        EXPECT_EQ(ui.pathEnabled, (std::vector<bool>{false, true}));
        EXPECT_TRUE(rig.form.UiEnabled());
        EXPECT_EQ(rig.form.flashDevice, nullptr);
    }
    EXPECT_EQ(rig.emu.version(), 0x0005);
}

// Without a built-in image (this build has none) the automatic flash finds no file, and
// LoadFirmwareImageInfo leaves the fields cleared without complaint.
TEST(FlashSequence, NoBuiltInImageMeansNothingToFlash) {
    Rig rig(emulator::EmulatorOptions{}, FlashTimings());
    ASSERT_TRUE(rig.Plug());
    rig.keyboard->LoadFirmwareImageInfo();
    EXPECT_TRUE(rig.keyboard->FirmwareFileName.empty());
    EXPECT_EQ(rig.keyboard->FirmwareFileVersion, -1);
    EXPECT_EQ(rig.keyboard->EmbeddedImage, nullptr);
    EXPECT_TRUE(rig.keyboard->LastError().empty()) << rig.keyboard->LastError();
    RecordingPresenter ui;
    rig.ClearLog();
    EXPECT_EQ(UpdateFirmware(*rig.keyboard, ui, true, true), kFlashNoFile);
    EXPECT_EQ(rig.emu.log().size(), 0u);
}

// The built-in image (the fields LoadFirmwareImageInfo fills when a vendor image was built
// in, set here by hand): confirmed when asked to, with the model name and its version in the
// path, or flashed without a question when not.
TEST(FlashSequence, BuiltInImageWithAndWithoutConfirmation) {
    Rig rig(emulator::EmulatorOptions{}, FlashTimings());
    ASSERT_TRUE(rig.Plug());
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "without a question");
        const SyntheticFirmware fw = MakeSyntheticFirmware(confirm ? 0x0006 : 0x0007, 0x8000 + 512);
        const std::vector<std::uint8_t> bytes = fw.bytes();
        rig.keyboard->FirmwareFileName = fw.fileName;
        rig.keyboard->FirmwareFileVersion = confirm ? 6 : 7;
        rig.keyboard->EmbeddedImage = bytes.data();
        rig.keyboard->EmbeddedImageLength = static_cast<std::uint32_t>(bytes.size());
        RecordingPresenter ui;
        EXPECT_EQ(UpdateFirmware(*rig.keyboard, ui, confirm, true), kFlashDone);
        EXPECT_TRUE(LastFlashSucceeded()) << ui.Details();
        EXPECT_TRUE(ui.filters.empty());
        EXPECT_EQ(ui.confirmations.size(), confirm ? 1u : 0u);
        EXPECT_EQ(ui.pathTexts, std::vector<std::string>{confirm ? "Z472(V: 0.06)" : fw.fileName});
        EXPECT_EQ(rig.keyboard->FirmwareVersion, confirm ? 6 : 7);
        // The keyboard's return cleared the fields again (this build has no built-in image).
        EXPECT_EQ(rig.keyboard->EmbeddedImage, nullptr);
    }
}

// A verify that reads other data than the image fails the attempt with "Data validation
// failed!", and the next attempt starts again at the erase (programming stays entered).
TEST(FlashSequence, VerifyMismatchRetriesFromTheErase) {
    emulator::EmulatorOptions options;
    emulator::IspFault fault;
    fault.step = emulator::IspStep::Verify;
    fault.kind = emulator::IspFaultKind::VerifyMismatch;
    fault.atPacket = 2;
    fault.persistent = false;
    options.ispFaults.push_back(fault);
    Rig rig(options, FlashTimings());
    ASSERT_TRUE(rig.Plug());
    TempDir files;
    RecordingPresenter ui;
    ui.fileToChoose = WriteFirmwareFile(files, MakeSyntheticFirmware(0x0006, 0x8000 + 1024));
    ASSERT_EQ(UpdateFirmware(*rig.keyboard, ui, false, false), kFlashDone);
    EXPECT_TRUE(LastFlashSucceeded()) << ui.Details();
    EXPECT_EQ(ui.statuses,
              (std::vector<int>{kTextDeviceInitial, kTextDataWriting, kTextDataVerifying,
                                kTextDataVerifyFailed, kTextDataWriting, kTextDataVerifying,
                                kTextDeviceReboot, kTextFirmwareUpdated}));
    // One unlock and one enter programming only.
    int enters = 0;
    for (const auto& e : rig.emu.log().entries())
        if (e.transfer == emulator::Transfer::SetFeature && e.reportId == kIspDataReportId &&
            e.bytes[kIspCommandAt] == kIspEnterProgramming)
            ++enters;
    EXPECT_EQ(enters, 1);
}

// A keyboard that wants another unlock payload never enters programming: five attempts,
// each "Device initial failed!", nothing erased, the keyboard keeps its firmware.
TEST(FlashSequence, WrongUnlockPayloadNeverTouchesTheFlash) {
    emulator::EmulatorOptions options;
    UnlockPayload other{};
    other.fill(0x11);
    options.unlockPayload = other;
    Rig rig(options, FlashTimings());
    ASSERT_TRUE(rig.Plug());
    TempDir files;
    RecordingPresenter ui;
    ui.fileToChoose = WriteFirmwareFile(files, MakeSyntheticFirmware(0x0006, 0x8000 + 1024));
    EXPECT_EQ(UpdateFirmware(*rig.keyboard, ui, false, false), kFlashDone);
    EXPECT_FALSE(LastFlashSucceeded());
    std::vector<int> expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back(kTextDeviceInitial);
        expected.push_back(kTextDeviceInitialFailed);
    }
    EXPECT_EQ(ui.statuses, expected);
    EXPECT_TRUE(rig.emu.isp().firmwarePresent());
    EXPECT_EQ(rig.emu.version(), 0x0005);
    EXPECT_TRUE(rig.form.UiEnabled());
    EXPECT_FALSE(rig.form.flashInProgress);
}

// The unlock payload is the data file's: an override named by $Z472_FLASH_UNLOCK is what
// the flashing sends.
TEST(FlashSequence, UnlockPayloadComesFromTheSettingFile) {
    TempDir files;
    UnlockPayload mine{};
    std::string text = "# test payload\n";
    for (std::size_t i = 0; i < mine.size(); ++i) {
        mine[i] = static_cast<std::uint8_t>(0xA0 + i);
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", mine[i]);
        text += hex;
    }
    const std::string path = files.file("unlock.txt");
    std::ofstream(path) << text;
    qputenv("Z472_FLASH_UNLOCK", QByteArray::fromStdString(path));
    emulator::EmulatorOptions options;
    options.unlockPayload = mine;
    Rig rig(options, FlashTimings());
    ASSERT_TRUE(rig.Plug());
    RecordingPresenter ui;
    ui.fileToChoose = WriteFirmwareFile(files, MakeSyntheticFirmware(0x0006, 0x8000 + 512));
    EXPECT_EQ(UpdateFirmware(*rig.keyboard, ui, false, false), kFlashDone);
    qunsetenv("Z472_FLASH_UNLOCK");
    EXPECT_TRUE(LastFlashSucceeded()) << ui.Details();
    std::vector<std::uint8_t> sent;
    for (const auto& e : rig.emu.log().entries())
        if (e.transfer == emulator::Transfer::SetFeature && e.reportId == kIspUnlockReportId)
            sent.insert(sent.end(), e.bytes.begin() + 1, e.bytes.end());
    EXPECT_EQ(sent, std::vector<std::uint8_t>(mine.begin(), mine.end()));
}

// The program ending in the middle of the write: the flash stops at once, reports no
// success, and leaves the window's flashing state; the keyboard is left in its boot code, and
// a second flash (the next run) repairs it.
TEST(FlashSequence, EndOfProgramDuringTheWriteStopsSafely) {
    Rig rig(emulator::EmulatorOptions{}, FlashTimings());
    ASSERT_TRUE(rig.Plug());
    TempDir files;
    RecordingPresenter ui;
    ui.fileToChoose = WriteFirmwareFile(files, MakeSyntheticFirmware(0x0006, 0x8000 + 4096));
    ui.onStatus = [&](int id) {
        if (id == kTextDataWriting) rig.form.RequestTerminate();
    };
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(UpdateFirmware(*rig.keyboard, ui, false, false), kFlashDone);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(LastFlashSucceeded());
    EXPECT_EQ(std::count(ui.statuses.begin(), ui.statuses.end(), kTextFirmwareUpdated), 0);
    EXPECT_FALSE(rig.form.flashInProgress);
    EXPECT_TRUE(rig.form.UiEnabled());
    EXPECT_FALSE(IsFlashRunning());
}

// The end of the program asked for while the flash waits for the keyboard's return (one
// that never restarts): the wait ends at once instead of after its 30 s, without success.
TEST(FlashSequence, EndRequestedDuringTheRestartWaitEndsItAtOnce) {
    emulator::EmulatorOptions options;
    emulator::IspFault fault;
    fault.step = emulator::IspStep::Restart;
    fault.kind = emulator::IspFaultKind::WrongSum;  // the keyboard ignores the restart
    options.ispFaults.push_back(fault);
    Rig rig(options, FlashTimings(30000));
    ASSERT_TRUE(rig.Plug());
    TempDir files;
    RecordingPresenter ui;
    ui.fileToChoose = WriteFirmwareFile(files, MakeSyntheticFirmware(0x0006, 0x8000 + 512));
    ui.onStatus = [&](int id) {
        if (id == kTextDeviceReboot) QTimer::singleShot(200, [&] { rig.form.RequestEnd(); });
    };
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(UpdateFirmware(*rig.keyboard, ui, false, false), kFlashDone);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(LastFlashSucceeded());
    EXPECT_EQ(ui.statuses.back(), kTextDeviceRestartFailed);
    EXPECT_NE(ui.details.back().find("ended"), std::string::npos) << ui.details.back();
}

// The program began to end while the confirmation was open (its dialog runs the event
// loop): no flash starts, and the keyboard sees no traffic.
TEST(FlashSequence, NoFlashStartsWhenTheEndCameDuringTheQuestion) {
    struct EndingPresenter : RecordingPresenter {
        MainFormState* form = nullptr;
        bool ConfirmFlash(const std::string& model, const std::string& version) override {
            form->RequestEnd();
            return RecordingPresenter::ConfirmFlash(model, version);
        }
    };
    Rig rig(emulator::EmulatorOptions{}, FlashTimings());
    ASSERT_TRUE(rig.Plug());
    TempDir files;
    EndingPresenter ui;
    ui.form = &rig.form;
    ui.fileToChoose = WriteFirmwareFile(files, MakeSyntheticFirmware(0x0006, 0x8000 + 512));
    rig.ClearLog();
    EXPECT_EQ(UpdateFirmware(*rig.keyboard, ui, false, false), kFlashDone);
    EXPECT_FALSE(LastFlashSucceeded());
    EXPECT_EQ(ui.statuses, std::vector<int>{kTextDeviceInitialFailed});
    EXPECT_EQ(rig.emu.log().size(), 0u);
    EXPECT_TRUE(rig.form.UiEnabled());
}

// A flash while another runs (a second click reaching the window through the event loop) is
// refused without touching anything.
TEST(FlashSequence, NoSecondFlashWhileOneRuns) {
    Rig rig(emulator::EmulatorOptions{}, FlashTimings());
    ASSERT_TRUE(rig.Plug());
    TempDir files;
    RecordingPresenter ui;
    ui.fileToChoose = WriteFirmwareFile(files, MakeSyntheticFirmware(0x0006, 0x8000 + 512));
    int nested = 99;
    RecordingPresenter second;
    second.fileToChoose = ui.fileToChoose;
    ui.onStatus = [&](int id) {
        if (id == kTextDataWriting) nested = UpdateFirmware(*rig.keyboard, second, false, false);
    };
    EXPECT_EQ(UpdateFirmware(*rig.keyboard, ui, false, false), kFlashDone);
    EXPECT_TRUE(LastFlashSucceeded()) << ui.Details();
    EXPECT_EQ(nested, kFlashRejected);
    EXPECT_TRUE(second.filters.empty());
    EXPECT_TRUE(second.statuses.empty());
}

}  // namespace
}  // namespace z472::device::test
