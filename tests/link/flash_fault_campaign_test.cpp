// The fault campaign: every fault the emulated keyboard can show at every step of the
// programming exchange, once for good (the fault lasts the whole first flash) and once as a
// single event. Whatever happens, the first flash never reports success unless the keyboard
// really holds the new firmware and came back with its version, and a second flash (after the
// user plugs the keyboard back in where it went away) always repairs the keyboard. The test
// writes the table of what it saw to flash-fault-campaign.md in the build folder.
#include <QElapsedTimer>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/firmware_header.h"
#include "flash_test_rig.h"

namespace z472::device::test {
namespace {

using emulator::IspFault;
using emulator::IspFaultKind;
using emulator::IspStep;

constexpr std::uint16_t kOldVersion = 0x0005;
constexpr std::uint16_t kNewVersion = 0x0006;
constexpr int kReturnTimeoutMs = 1000;  // the host's wait for the keyboard's return
constexpr int kFaultDelayMs = 500;      // a reply this late is past the packet retries
// Each packet is tried 21 times instead of the keyboard's 101 (the retries stay retries, the
// campaign gets five times faster).
constexpr int kPacketAttempts = 21;
// A restart this late is past both waits for the keyboard (to leave, then to come back).
constexpr int kRestartDelayMs = 2 * kReturnTimeoutMs + 500;
constexpr std::size_t kImageLength = 0x8000 + 1024;  // eight blocks

struct Outcome {
    bool succeeded = false;
    std::string lastStatus;  // the UI text id of the last status
    std::string detail;
};

std::string StatusName(const RecordingPresenter& ui) {
    return ui.statuses.empty() ? std::string("-") : std::to_string(ui.statuses.back());
}

// Flashes `file` and checks the one thing that must always hold: success only with the new
// firmware in the keyboard's flash and the keyboard back with its version.
Outcome Flash(Rig& rig, const std::string& file, const SyntheticFirmware& fw) {
    RecordingPresenter ui;
    ui.fileToChoose = file;
    const int result = UpdateFirmware(*rig.keyboard, ui, false, false);
    EXPECT_EQ(result, kFlashDone);
    Outcome out;
    out.succeeded = LastFlashSucceeded();
    out.lastStatus = StatusName(ui);
    out.detail = ui.Details();
    const bool said = std::count(ui.statuses.begin(), ui.statuses.end(), kTextFirmwareUpdated) > 0;
    EXPECT_EQ(said, out.succeeded);
    if (out.succeeded) {
        const int total = static_cast<int>(HeaderEndAddress(fw.image)) - 0x7FFF;
        EXPECT_TRUE(std::equal(fw.image.bytes.begin() + 0x8000,
                               fw.image.bytes.begin() + 0x8000 + total,
                               rig.emu.isp().flash().bytes.begin() + 0x8000))
            << "success reported for a flash that does not hold the image";
        EXPECT_EQ(rig.keyboard->FirmwareVersion, kNewVersion);
        EXPECT_TRUE(rig.keyboard->IsUsable());
    }
    EXPECT_FALSE(rig.form.flashInProgress);
    EXPECT_TRUE(rig.form.UiEnabled());
    return out;
}

// What the user does after a failed flash: a keyboard that left the bus is plugged in again
// (one that restarts late comes back by itself).
void BringBack(Rig& rig) {
    rig.emu.clearFaults();
    if (!rig.keyboard->IsUsable()) {
        ASSERT_TRUE(rig.Plug());
        return;
    }
    // Still attached: a restart is under way, or the keyboard never restarted.
    RunUntil([&] { return rig.keyboard->IsUsable() && !rig.emu.isUnplugged(); },
             kRestartDelayMs + 1000);
}

DeviceTimings CampaignTimings() {
    DeviceTimings t = FlashTimings(kReturnTimeoutMs);
    t.ispAttempts = kPacketAttempts;
    return t;
}

struct Row {
    IspStep step;
    IspFaultKind kind;
    Outcome lasting, repair, once;
};

TEST(FlashFaultCampaign, EveryFaultAtEveryStepIsRepairedByASecondFlash) {
    TempDir files;
    const SyntheticFirmware fw = MakeSyntheticFirmware(kNewVersion, kImageLength);
    const std::string file = WriteFirmwareFile(files, fw);
    std::vector<Row> rows;
    QElapsedTimer clock;
    clock.start();

    for (int s = 0; s <= static_cast<int>(IspStep::Restart); ++s) {
        for (int k = 0; k <= static_cast<int>(IspFaultKind::Delay); ++k) {
            const auto step = static_cast<IspStep>(s);
            const auto kind = static_cast<IspFaultKind>(k);
            if (!emulator::IspFaultApplies(step, kind)) continue;
            SCOPED_TRACE(std::string(emulator::IspStepName(step)) + ":" +
                         emulator::IspFaultName(kind));
            Row row{step, kind, {}, {}, {}};
            IspFault fault;
            fault.step = step;
            fault.kind = kind;
            fault.delayMs = step == IspStep::Restart ? kRestartDelayMs : kFaultDelayMs;
            // Mid-way through the blocks for the block steps, else the first packet.
            fault.atPacket = step == IspStep::Write || step == IspStep::Verify ? 5
                             : step == IspStep::Unlock                         ? 3
                                                                               : 0;
            for (bool lasting : {true, false}) {
                emulator::EmulatorOptions options;
                options.version = kOldVersion;
                fault.persistent = lasting;
                options.ispFaults = {fault};
                Rig rig(options, CampaignTimings());
                ASSERT_TRUE(rig.Plug());
                if (lasting) {
                    row.lasting = Flash(rig, file, fw);
                    EXPECT_FALSE(row.lasting.succeeded) << "a lasting fault went unnoticed";
                } else {
                    row.once = Flash(rig, file, fw);
                }
                if (!lasting && row.once.succeeded) continue;
                BringBack(rig);
                const Outcome repair = Flash(rig, file, fw);
                EXPECT_TRUE(repair.succeeded) << repair.detail;
                EXPECT_EQ(rig.emu.version(), kNewVersion);
                if (lasting)
                    row.repair = repair;
                else if (!repair.succeeded)
                    row.repair = repair;
            }
            rows.push_back(row);
        }
    }

    std::ostringstream table;
    table << "| step | fault | lasting fault: first flash | second flash | single fault: first "
             "flash |\n"
          << "|---|---|---|---|---|\n";
    auto cell = [](const Outcome& o, bool secondAfter) {
        if (o.succeeded) return std::string("flashed (230)");
        return "failed (" + o.lastStatus + ")" +
               (secondAfter ? ", repaired by a second flash" : "");
    };
    for (const Row& r : rows)
        table << "| " << emulator::IspStepName(r.step) << " | " << emulator::IspFaultName(r.kind)
              << " | " << cell(r.lasting, false) << " | "
              << (r.repair.succeeded ? "flashed (230)" : "FAILED (" + r.repair.lastStatus + ")")
              << " | " << cell(r.once, true) << " |\n";
    std::printf("%s(%zu cases, %lld ms)\n", table.str().c_str(), rows.size(),
                static_cast<long long>(clock.elapsed()));
    std::ofstream(std::string(Z472_BINARY_DIR) + "/flash-fault-campaign.md") << table.str();
    EXPECT_EQ(rows.size(), 26u);
}

}  // namespace
}  // namespace z472::device::test
