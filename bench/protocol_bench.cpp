// The keyboard protocol's cost per operation, against the least the protocol allows. The
// keyboard model runs against the emulated keyboard with its full-speed USB timing model;
// the emulator's exchange log gives the transfers and bytes, the timing model the bus time.
//
// The floor of each operation is the shortest report sequence that still does the job, in
// the same run priced by the same timing model (feature reports at the sizes the log shows):
//   - apply, nothing changed: ReportSettings (is the keyboard showing something else?),
//     BeginWrite, EndWrite (the keyboard stores and makes the profile active) and
//     ReportSettings (what it now shows) = 4 commands, each an OUT and its IN.
//   - apply with force: those 4, plus the settings block (24 bytes, 1 chunk of at most 59),
//     the colour matrix (106 bytes at 0x100, not adjacent to the settings: 2 chunks) and the
//     four action blocks (1024 contiguous bytes at 0x180: 18 chunks) = 25 commands.
//   - attach (of a keyboard that already holds the profile; a factory-fresh keyboard's first
//     attach also writes back the actions the host names): one ReportSettings (the shown settings and profile), Resync (ends a preview a
//     program that died left behind), the layout reports 16, 17 and 18, the stored settings
//     and matrix (feature reports 20 and 21) and the action area (18 reads) = 20 commands
//     and 5 feature reads. The live colours (19) are for the picture only and not counted.
//   - settings preview: BeginPreview, one chunk of settings (24 bytes), EndPreview = 3.
//   - matrix preview: BeginPreview, set feature 32, one status read (22) that says done,
//     EndPreview = 2 commands, 1 set and 1 get.
//   - reset: ResetProfile, then what the keyboard now stores: ReportSettings, reports 20 and
//     21, the action area (18 reads) = 20 commands and 2 feature reads; then the three factory
//     actions the host names go back as an apply does: ReportSettings, BeginWrite, the 768
//     contiguous bytes of G2..G4 (14 chunks), EndWrite, ReportSettings = 18 commands more.
//
// Run: build-*/bench/protocol_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/profile_record.h"
#include "core/profile_store.h"
#include "device/class_device_4172.h"
#include "device/device_registry.h"
#include "emulator/emulator_plug.h"
#include "emulator/keyboard_emulator.h"
#include "hid/hid_controller.h"
#include "hid/inprocess_backend.h"

namespace {

using z472::device::TClassDevice4172;
using z472::emulator::Exchange;
using z472::emulator::KeyboardEmulator;
using z472::emulator::Transfer;
using z472::emulator::UsbTiming;

constexpr int kActionChunks = (1024 + 58) / 59;  // 18
constexpr int kMatrixChunks = (106 + 58) / 59;   // 2

// A floor: commands (each an OUT and its IN), feature reads and writes by report id.
struct Floor {
    int commands = 0;
    std::vector<int> gets;
    std::vector<int> sets;
};

const Floor kApplyUnchanged{4, {}, {}};
const Floor kApplyForced{4 + 1 + kMatrixChunks + kActionChunks, {}, {}};
const Floor kAttach{1 + 1 + kActionChunks, {16, 17, 18, 20, 21}, {}};
const Floor kSettingsPreview{3, {}, {}};
const Floor kMatrixPreview{2, {22}, {32}};
constexpr int kNamedFactoryActionChunks = (3 * 256 + 58) / 59;  // 14
const Floor kReset{1 + 1 + kActionChunks + 4 + kNamedFactoryActionChunks, {20, 21}, {}};

// The program's keyboard attached to the emulator through the in-process backend.
struct Bench {
    explicit Bench(bool realTime) : emu(Options(realTime)) {
        auto owned = std::make_unique<z472::hid::InProcessBackend>();
        backend = owned.get();
        QString why;
        (void)controller.addBackend(std::move(owned), &why);
        z472::device::RegistryEnvironment env;
        env.controller = &controller;
        env.form = &form;
        env.configFolder = dir.path().toStdString() + "/";
        registry = std::make_unique<z472::device::DeviceRegistry>(env);
        (void)registry->CreateClassDevices();
        registry->EventsEnabled = true;
        registry->ShowOnFirstArrival = false;
        keyboard = registry->GetKeyboard();
        // The keyboard holds the default profile already, as after its first attach.
        z472::ProfileRecord profile = z472::BuildDefaultProfile(0);
        z472::RefreshDerivedParts(profile);
        z472::DeviceMirror mirror;
        mirror.copyFrom(profile);
        z472::emulator::KeyboardMemory memory;
        std::copy(mirror.bytes.begin(), mirror.bytes.end(), memory.bytes.begin());
        emu.setMemory(memory);
    }
    static z472::emulator::EmulatorOptions Options(bool realTime) {
        z472::emulator::EmulatorOptions o;
        o.timing = UsbTiming::FullSpeed();
        o.timing.realTime = realTime;
        return o;
    }
    bool Plug() { return z472::emulator::PlugEmulator(*backend, emu) && keyboard->DataLoaded; }
    void Clear() {
        emu.log().clear();
        emu.resetBusTime();
    }

    QTemporaryDir dir;
    KeyboardEmulator emu;
    z472::hid::HidController controller;
    z472::hid::InProcessBackend* backend = nullptr;
    z472::device::MainFormState form;
    std::unique_ptr<z472::device::DeviceRegistry> registry;
    TClassDevice4172* keyboard = nullptr;
};

// The floor priced with the timing model; a feature report costs what the log shows it
// cost in this run (its size is fixed by the descriptor).
std::int64_t FloorBusUs(const Floor& floor, const KeyboardEmulator& emu, int& transfers) {
    const UsbTiming& t = emu.timing();
    std::map<std::pair<Transfer, int>, std::size_t> sizes;
    for (const Exchange& e : emu.log().entries())
        if (e.transfer == Transfer::GetFeature || e.transfer == Transfer::SetFeature)
            sizes[{e.transfer, e.reportId}] = e.bytes.size();
    std::int64_t us = floor.commands * (t.outputCostUs() + t.inputCostUs());
    for (int id : floor.gets) us += t.controlCostUs(sizes[{Transfer::GetFeature, id}]);
    for (int id : floor.sets) us += t.controlCostUs(sizes[{Transfer::SetFeature, id}]);
    transfers = 2 * floor.commands + static_cast<int>(floor.gets.size() + floor.sets.size());
    return us;
}

void Report(benchmark::State& state, const Bench& b, const Floor& floor) {
    int floorTransfers = 0;
    const std::int64_t floorUs = FloorBusUs(floor, b.emu, floorTransfers);
    const double transfers = static_cast<double>(b.emu.log().size());
    const double busUs = static_cast<double>(b.emu.busTimeUs());
    state.counters["transfers"] = transfers;
    state.counters["bytes"] = static_cast<double>(b.emu.log().totalBytes());
    state.counters["bus_us"] = busUs;
    state.counters["floor_transfers"] = floorTransfers;
    state.counters["floor_bus_us"] = static_cast<double>(floorUs);
    state.counters["transfers_x_floor"] = floorTransfers ? transfers / floorTransfers : 0;
    state.counters["bus_x_floor"] = floorUs ? busUs / static_cast<double>(floorUs) : 0;
}

void BM_Attach(benchmark::State& state) {
    std::unique_ptr<Bench> last;
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<Bench>(false);
        state.ResumeTiming();
        if (!b->Plug()) state.SkipWithError("attach failed");
        last = std::move(b);
    }
    if (last) Report(state, *last, kAttach);
}
BENCHMARK(BM_Attach)->Unit(benchmark::kMillisecond);

// Runs `op` once per iteration on an attached keyboard; `prepare` (not timed) before each.
template <typename Prepare, typename Op>
void RunOnAttached(benchmark::State& state, const Floor& floor, Prepare prepare, Op op) {
    Bench b(false);
    if (!b.Plug()) {
        state.SkipWithError("attach failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        prepare(*b.keyboard);
        b.Clear();
        state.ResumeTiming();
        if (!op(*b.keyboard)) state.SkipWithError("operation failed");
    }
    Report(state, b, floor);
}

void BM_ApplyUnchanged(benchmark::State& state) {
    RunOnAttached(
        state, kApplyUnchanged, [](TClassDevice4172&) {},
        [](TClassDevice4172& kb) { return kb.WriteShownProfile(true); });
}
BENCHMARK(BM_ApplyUnchanged)->Unit(benchmark::kMillisecond);

void BM_ApplyForced(benchmark::State& state) {
    RunOnAttached(
        state, kApplyForced, [](TClassDevice4172&) {},
        [](TClassDevice4172& kb) { return kb.WriteAll(true, true); });
}
BENCHMARK(BM_ApplyForced)->Unit(benchmark::kMillisecond);

// Each preview shows a new value, then the preview is ended (not measured) so that every
// iteration starts a fresh one.
void BM_SettingsPreview(benchmark::State& state) {
    int n = 0;
    RunOnAttached(
        state, kSettingsPreview,
        [&n](TClassDevice4172& kb) {
            kb.LivePreview(0, true, true);
            kb.Store().Profile(-1)->setSetting(z472::kSettingBrightness,
                                               static_cast<std::uint8_t>(1 + (n++ % 4)));
            z472::RefreshDerivedParts(*kb.Store().Profile(-1));
        },
        [](TClassDevice4172& kb) {
            kb.LivePreview(0, false, false);
            return kb.PendingPreview == 0;
        });
}
BENCHMARK(BM_SettingsPreview)->Unit(benchmark::kMillisecond);

void BM_MatrixPreview(benchmark::State& state) {
    int n = 0;
    RunOnAttached(
        state, kMatrixPreview,
        [&n](TClassDevice4172& kb) {
            kb.LivePreview(1, true, true);
            kb.Store().Profile(-1)->setMatrixColour(1, 1, static_cast<std::uint8_t>(1 + (n++ % 6)));
            z472::RefreshDerivedParts(*kb.Store().Profile(-1));
        },
        [](TClassDevice4172& kb) {
            kb.LivePreview(1, false, false);
            return !kb.FeatureBusy;
        });
}
BENCHMARK(BM_MatrixPreview)->Unit(benchmark::kMillisecond);

void BM_Reset(benchmark::State& state) {
    RunOnAttached(
        state, kReset, [](TClassDevice4172&) {},
        [](TClassDevice4172& kb) { return kb.ResetShownProfile(); });
}
BENCHMARK(BM_Reset)->Unit(benchmark::kMillisecond);

// Live-preview latency with the timing model taking its time for real (as --emulate does)
// and the program's own timings (the quiet gap between transfers included): from the call
// to the last report of the preview.
void BM_SettingsPreviewLatency(benchmark::State& state) {
    Bench b(true);
    if (!b.Plug()) {
        state.SkipWithError("attach failed");
        return;
    }
    TClassDevice4172& kb = *b.keyboard;
    int n = 0;
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kb.LivePreview(0, true, true);
        kb.Store().Profile(-1)->setSetting(z472::kSettingBrightness,
                                           static_cast<std::uint8_t>(1 + (n++ % 4)));
        z472::RefreshDerivedParts(*kb.Store().Profile(-1));
        b.Clear();
        QElapsedTimer clock;
        state.ResumeTiming();
        clock.start();
        kb.LivePreview(0, false, false);
        const qint64 callNs = clock.nsecsElapsed();
        state.PauseTiming();
        // The call returns with the acknowledgement of EndPreview, the preview's last report.
        if (b.emu.log().size() == 0) state.SkipWithError("no traffic");
        totalMs += static_cast<double>(callNs) / 1e6;
        state.ResumeTiming();
    }
    state.counters["latency_ms"] = state.iterations() ? totalMs / state.iterations() : 0;
    Report(state, b, kSettingsPreview);
}
BENCHMARK(BM_SettingsPreviewLatency)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
