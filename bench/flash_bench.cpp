// Flashing the emulated keyboard with its full-speed USB timing model (transfers take their
// time for real), against the bus floor of the same transfers.
//
// The flash of an image whose firmware range is N bytes (B = ceil(N / 128) blocks) moves:
// nine unlock reports (8 bytes each), enter programming, erase, B writes and B verifies
// (each a 135-byte set and a 135-byte get) and the restart (one set). Priced by the timing
// model (1 ms per 64 bytes of a control transfer) that is the bus floor. The keyboard also
// needs 2 ms of quiet between the end of one transfer and the start of the next: the floor
// with those gaps is given beside it, since no flash can go faster than that.
//
// Measured: from the first unlock report to the last verify reply (the emulator's log), and
// the whole update with the restart and the keyboard's return (which adds the keyboard's
// time off the bus and its attach, not transfers of the flash).
//
// Run: build/bench/flash_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <fstream>
#include <memory>

#include "core/firmware_header.h"
#include "core/isp_packet.h"
#include "core/synthetic_firmware.h"
#include "device/class_device_4172.h"
#include "device/device_registry.h"
#include "device/firmware_update.h"
#include "emulator/emulator_plug.h"
#include "emulator/keyboard_emulator.h"
#include "hid/hid_controller.h"
#include "hid/inprocess_backend.h"

namespace {

using namespace z472;
using emulator::Exchange;
using emulator::Transfer;

class SilentPresenter : public device::FlashPresenter {
public:
    std::string file;
    std::string ChooseFirmwareFile(const std::string&) override { return file; }
    bool ConfirmFlash(const std::string&, const std::string&) override { return true; }
    void ShowFileError(int, const std::string&) override {}
    void ShowPathText(const std::string&) override {}
    void SetPathEnabled(bool) override {}
    void ShowStatus(int, const std::string&) override {}
    void SetProgressRange(int, int, int) override {}
    void SetProgress(int) override {}
    void FillProgress() override {}
};

struct Rig {
    Rig() : emu(Options()) {
        auto owned = std::make_unique<hid::InProcessBackend>();
        backend = owned.get();
        QString why;
        (void)controller.addBackend(std::move(owned), &why);
        device::RegistryEnvironment env;
        env.controller = &controller;
        env.form = &form;
        env.configFolder = dir.path().toStdString() + "/";
        registry = std::make_unique<device::DeviceRegistry>(env);
        (void)registry->CreateClassDevices();
        registry->EventsEnabled = true;
        registry->ShowOnFirstArrival = false;
        keyboard = registry->GetKeyboard();
    }
    static emulator::EmulatorOptions Options() {
        emulator::EmulatorOptions o;
        o.timing = emulator::UsbTiming::FullSpeed();
        return o;
    }
    QTemporaryDir dir;
    emulator::KeyboardEmulator emu;
    hid::HidController controller;
    hid::InProcessBackend* backend = nullptr;
    device::MainFormState form;
    std::unique_ptr<device::DeviceRegistry> registry;
    device::TClassDevice4172* keyboard = nullptr;
};

void BM_Flash(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    const SyntheticFirmware fw = MakeSyntheticFirmware(0x0006, length);
    const int bytes = static_cast<int>(HeaderEndAddress(fw.image)) - 0x7FFF;
    const int blocks = (bytes + 127) / 128;
    QTemporaryDir files;
    const std::string path = files.path().toStdString() + "/" + fw.fileName;
    std::ofstream(path, std::ios::binary)
        << WriteIntelHex(fw.image, 0, static_cast<std::uint32_t>(fw.length - 1));

    double flashMs = 0, updateMs = 0, busMs = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Rig rig;
        if (!emulator::PlugEmulator(*rig.backend, rig.emu) || !rig.keyboard->DataLoaded) {
            state.SkipWithError("attach failed");
            return;
        }
        rig.emu.log().clear();
        rig.emu.resetBusTime();
        SilentPresenter ui;
        ui.file = path;
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const int result = device::UpdateFirmware(*rig.keyboard, ui, false, false);
        const double whole = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        if (result != device::kFlashDone || !device::LastFlashSucceeded()) {
            state.SkipWithError("flash failed");
            return;
        }
        // From the first unlock report to the last verify reply, from the emulator's log.
        std::int64_t first = -1, last = -1, busFirst = 0, busLast = 0;
        for (const Exchange& e : rig.emu.log().entries()) {
            const bool isp =
                (e.transfer == Transfer::SetFeature || e.transfer == Transfer::GetFeature) &&
                (e.reportId == kIspDataReportId || e.reportId == kIspUnlockReportId);
            if (!isp) continue;
            if (first < 0) {
                first = e.realMs;
                busFirst = e.busUs;
            }
            if (e.transfer == Transfer::GetFeature && e.bytes.size() > kIspCommandAt &&
                e.bytes[kIspCommandAt] == kIspVerify) {
                last = e.realMs;
                busLast = e.busUs;
            }
        }
        flashMs += static_cast<double>(last - first);
        busMs += static_cast<double>(busLast - busFirst) / 1000.0;
        updateMs += whole;
        ++runs;
        state.ResumeTiming();
    }
    const emulator::UsbTiming t = emulator::UsbTiming::FullSpeed();
    const double packetUs = static_cast<double>(t.controlCostUs(kIspPacketBytes));
    const double unlockUs = static_cast<double>(t.controlCostUs(1 + kUnlockBlockBytes));
    // Unlock, enter and erase (set + get), the blocks twice (set + get), the restart (set).
    const int transfers = 9 + 2 * 2 + 2 * 2 * blocks + 1;
    const double floorMs = (9 * unlockUs + (2 + 2 * blocks) * 2 * packetUs + packetUs) / 1000.0;
    const double gapMs = 2.0 * (transfers - 1);
    const double measured = flashMs / runs;
    state.counters["firmware_bytes"] = bytes;
    state.counters["blocks"] = blocks;
    state.counters["flash_ms"] = measured;
    state.counters["modelled_bus_ms"] = busMs / runs;
    state.counters["floor_ms"] = floorMs;
    state.counters["floor_with_gaps_ms"] = floorMs + gapMs;
    state.counters["x_floor"] = measured / floorMs;
    state.counters["x_floor_with_gaps"] = measured / (floorMs + gapMs);
    state.counters["bytes_per_s"] = bytes / (measured / 1000.0);
    state.counters["update_ms"] = updateMs / runs;
}
// The keyboard's own image size (59,776 bytes: firmware 0x8000..0xE97F, 27,008 bytes), and
// the largest firmware the header allows (0x8000..0xF3FF, 29,696 bytes).
BENCHMARK(BM_Flash)
    ->Arg(static_cast<int>(kFirmwareImageFileBytes))
    ->Arg(0xF400)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
