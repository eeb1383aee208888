// Wakeups per second of an idle program with the keyboard attached, against the floor of a
// bare Qt event loop idling as long in the same run.
//
// A wakeup is counted as a context switch of the process (voluntary: it slept and was woken;
// non-voluntary: it was preempted while running), summed over all its threads from
// /proc/PID/task/*/status, between the start and the end of the idle time. Each figure
// comes from a child process of this program, one role at a time:
//   - floor: a QCoreApplication whose event loop idles (only the timer that ends the idle
//     time, which every role has too);
//   - in-process: the program's device layer as with --emulate: the registry with its
//     keyboard object, the keep-alive timer started, no window shown, and the emulated
//     keyboard (full-speed USB timing model, memory kept in a folder) attached through the
//     in-process backend;
//   - bridge: the same device layer behind a HID bridge socket, as with --hid-bridge, and
//     the z472-emulator program (its defaults: timing model on) plugged into it; the
//     emulator process is counted separately.
// Every role idles only after its keyboard is attached and a settling second has passed.
//
// Run: build-*/bench/idle_wakeups [--seconds N] [--emulator PATH]
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/config_folder.h"
#include "device/class_device_4172.h"
#include "device/device_registry.h"
#include "emulator/emulator_plug.h"
#include "emulator/keyboard_emulator.h"
#include "hid/bridge_backend.h"
#include "hid/hid_controller.h"
#include "hid/inprocess_backend.h"

namespace {

using namespace z472;

constexpr int kSettleMs = 1000;
constexpr int kAttachLimitMs = 15000;

struct Switches {
    long long voluntary = 0;
    long long nonvoluntary = 0;
    long long total() const { return voluntary + nonvoluntary; }
};

Switches operator-(const Switches& a, const Switches& b) {
    return {a.voluntary - b.voluntary, a.nonvoluntary - b.nonvoluntary};
}

// The context switches of every thread of process `pid` (0: this process).
std::optional<Switches> ReadSwitches(pid_t pid) {
    const std::string tasks =
        pid == 0 ? std::string("/proc/self/task") : "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return std::nullopt;
    Switches sum;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            std::istringstream fields(line);
            std::string key;
            long long value = 0;
            if (!(fields >> key >> value)) continue;
            if (key == "voluntary_ctxt_switches:") sum.voluntary += value;
            if (key == "nonvoluntary_ctxt_switches:") sum.nonvoluntary += value;
        }
    }
    ::closedir(dir);
    return sum;
}

// Runs the event loop until `done` holds or `limitMs` passed.
bool RunUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = limitMs - clock.elapsed();
        if (left <= 0) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, static_cast<int>(left));
    }
    return true;
}

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Idles `seconds` on the event loop and prints the role's result line for the parent:
// "RESULT <role> <idle ms> <voluntary> <non-voluntary> [<emulator voluntary> <...>]".
int IdleAndReport(const std::string& role, int seconds, pid_t other = 0) {
    const auto before = ReadSwitches(0);
    const auto otherBefore = other ? ReadSwitches(other) : std::optional<Switches>();
    QElapsedTimer clock;
    clock.start();
    RunFor(seconds * 1000);
    const qint64 idleMs = clock.elapsed();
    const auto after = ReadSwitches(0);
    const auto otherAfter = other ? ReadSwitches(other) : std::optional<Switches>();
    if (!before || !after || (other && (!otherBefore || !otherAfter))) {
        std::fprintf(stderr, "idle_wakeups: /proc cannot be read\n");
        return 1;
    }
    const Switches mine = *after - *before;
    std::printf("RESULT %s %lld %lld %lld", role.c_str(), static_cast<long long>(idleMs),
                mine.voluntary, mine.nonvoluntary);
    if (other) {
        const Switches theirs = *otherAfter - *otherBefore;
        std::printf(" %lld %lld", theirs.voluntary, theirs.nonvoluntary);
    }
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

// The program's device layer as the shell sets it up: the registry and its keyboard
// object, HID events enabled after the first device scan, the keep-alive timer started, no
// window.
struct DeviceLayer {
    explicit DeviceLayer(const std::string& configFolder) {
        device::RegistryEnvironment env;
        env.controller = &controller;
        env.form = &form;
        env.configFolder = configFolder;
        registry = std::make_unique<device::DeviceRegistry>(env);
    }
    bool Start() {
        if (!registry->CreateClassDevices()) return false;
        registry->EventsEnabled = true;
        registry->HidCtrlDeviceChange();
        registry->StartKeepAliveTimer();
        return true;
    }
    bool Attached() const {
        const device::TClassDevice4172* kb = registry->GetKeyboard();
        return kb && kb->IsUsable() && kb->DataLoaded && kb->LayoutValid;
    }

    hid::HidController controller;
    device::MainFormState form;
    std::unique_ptr<device::DeviceRegistry> registry;
};

int RunFloorRole(int seconds) {
    RunFor(kSettleMs);
    return IdleAndReport("floor", seconds);
}

int RunInProcessRole(int seconds) {
    QTemporaryDir dir;
    const std::string config = dir.path().toStdString() + "/config/";
    std::string why;
    if (!dir.isValid() || !EnsureConfigFolder(config, &why)) {
        std::fprintf(stderr, "idle_wakeups: no configuration folder: %s\n", why.c_str());
        return 1;
    }
    emulator::EmulatorOptions options;
    options.memoryFolder = config + "emulated/";
    options.timing = emulator::UsbTiming::FullSpeed();
    emulator::KeyboardEmulator emu(options);
    DeviceLayer layer(config);
    auto owned = std::make_unique<hid::InProcessBackend>();
    hid::InProcessBackend* backend = owned.get();
    QString qwhy;
    if (!layer.controller.addBackend(std::move(owned), &qwhy) ||
        !emulator::PlugEmulator(*backend, emu, &qwhy) || !layer.Start()) {
        std::fprintf(stderr, "idle_wakeups: in-process set-up failed: %s\n", qPrintable(qwhy));
        return 1;
    }
    if (!RunUntil([&] { return layer.Attached(); }, kAttachLimitMs)) {
        std::fprintf(stderr, "idle_wakeups: the emulated keyboard did not attach\n");
        return 1;
    }
    RunFor(kSettleMs);
    const int status = IdleAndReport("in-process", seconds);
    layer.registry.reset();
    return status;
}

int RunBridgeRole(int seconds, const QString& emulatorProgram) {
    QTemporaryDir dir;
    const std::string config = dir.path().toStdString() + "/config/";
    std::string why;
    if (!dir.isValid() || !EnsureConfigFolder(config, &why)) {
        std::fprintf(stderr, "idle_wakeups: no configuration folder: %s\n", why.c_str());
        return 1;
    }
    const QString socket = dir.path() + "/bridge.sock";
    DeviceLayer layer(config);
    QString qwhy;
    if (!layer.controller.addBackend(std::make_unique<hid::BridgeBackend>(socket), &qwhy) ||
        !layer.Start()) {
        std::fprintf(stderr, "idle_wakeups: bridge set-up failed: %s\n", qPrintable(qwhy));
        return 1;
    }
    QProcess emu;
    emu.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    emu.start(emulatorProgram, {"--connect", socket, "--config-dir", dir.path() + "/emulator"});
    if (!emu.waitForStarted(5000)) {
        std::fprintf(stderr, "idle_wakeups: %s does not start: %s\n", qPrintable(emulatorProgram),
                     qPrintable(emu.errorString()));
        return 1;
    }
    if (!RunUntil([&] { return layer.Attached(); }, kAttachLimitMs)) {
        std::fprintf(stderr, "idle_wakeups: z472-emulator did not attach over the bridge\n");
        return 1;
    }
    RunFor(kSettleMs);
    const int status = IdleAndReport("bridge", seconds, static_cast<pid_t>(emu.processId()));
    emu.write("quit\n");
    if (!emu.waitForFinished(5000)) emu.kill();
    layer.registry.reset();
    return status;
}

struct RoleResult {
    double idleSeconds = 0;
    Switches program;
    std::optional<Switches> emulator;
};

std::optional<RoleResult> RunChild(const QString& self, const QString& role, int seconds,
                                   const QString& emulatorProgram) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {"--role", role, "--seconds", QString::number(seconds), "--emulator",
                       emulatorProgram});
    if (!child.waitForFinished((seconds + 30) * 1000) || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished(2000);
        return std::nullopt;
    }
    const QStringList words = QString::fromUtf8(child.readAllStandardOutput())
                                  .split('\n')
                                  .filter("RESULT ")
                                  .value(0)
                                  .split(' ', Qt::SkipEmptyParts);
    if (words.size() < 5) return std::nullopt;
    RoleResult result;
    result.idleSeconds = words[2].toDouble() / 1000.0;
    result.program = {words[3].toLongLong(), words[4].toLongLong()};
    if (words.size() >= 7) result.emulator = Switches{words[5].toLongLong(), words[6].toLongLong()};
    return result;
}

void PrintRow(const char* name, const Switches& s, double seconds, double floorRate) {
    const double rate = seconds > 0 ? s.total() / seconds : 0;
    std::printf("| %-36s | %8lld | %9lld | %8lld | %10.2f |", name, s.voluntary, s.nonvoluntary,
                s.total(), rate);
    if (floorRate > 0)
        std::printf(" %8.2f |\n", rate / floorRate);
    else
        std::printf(" %8s |\n", "-");
}

int RunAll(int seconds, const QString& emulatorProgram) {
    const QString self = QCoreApplication::applicationFilePath();
    std::printf(
        "Idle %d s per role after attach; wakeups = voluntary + non-voluntary context "
        "switches of all threads\n\n",
        seconds);
    const auto floor = RunChild(self, "floor", seconds, emulatorProgram);
    const auto inProcess = RunChild(self, "in-process", seconds, emulatorProgram);
    const auto bridge = RunChild(self, "bridge", seconds, emulatorProgram);
    if (!floor) {
        std::fprintf(stderr, "idle_wakeups: the floor could not be measured\n");
        return 1;
    }
    const double floorRate =
        floor->idleSeconds > 0 ? floor->program.total() / floor->idleSeconds : 0;
    std::printf("| %-36s | %8s | %9s | %8s | %10s | %8s |\n", "process", "volunt.", "nonvolunt.",
                "wakeups", "per second", "/ floor");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(38, '-').c_str(), std::string(10, '-').c_str(),
                std::string(11, '-').c_str(), std::string(10, '-').c_str(),
                std::string(12, '-').c_str(), std::string(10, '-').c_str());
    PrintRow("floor: bare QCoreApplication", floor->program, floor->idleSeconds, floorRate);
    if (inProcess)
        PrintRow("program, emulator in process", inProcess->program, inProcess->idleSeconds,
                 floorRate);
    else
        std::printf("in-process role failed\n");
    if (bridge) {
        PrintRow("program, emulator over the bridge", bridge->program, bridge->idleSeconds,
                 floorRate);
        if (bridge->emulator)
            PrintRow("z472-emulator process (bridge)", *bridge->emulator, bridge->idleSeconds,
                     floorRate);
    } else {
        std::printf("bridge role failed\n");
    }
    if (floorRate <= 0)
        std::printf("\nThe floor woke 0 times: no ratio; the figures are the excess.\n");
    return inProcess && bridge ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 10;
    QString role;
    QString emulatorProgram = QStringLiteral(Z472_EMULATOR_PROGRAM);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--seconds" && hasValue) {
            seconds = args[++i].toInt();
        } else if (a == "--role" && hasValue) {
            role = args[++i];
        } else if (a == "--emulator" && hasValue) {
            emulatorProgram = args[++i];
        } else {
            std::fprintf(stderr, "usage: idle_wakeups [--seconds N] [--emulator PATH]\n");
            return 2;
        }
    }
    if (seconds <= 0 || seconds > 3600) {
        std::fprintf(stderr, "idle_wakeups: --seconds must be 1..3600\n");
        return 2;
    }
    if (role.isEmpty()) return RunAll(seconds, emulatorProgram);
    if (role == "floor") return RunFloorRole(seconds);
    if (role == "in-process") return RunInProcessRole(seconds);
    if (role == "bridge") return RunBridgeRole(seconds, emulatorProgram);
    std::fprintf(stderr, "idle_wakeups: unknown role %s\n", qPrintable(role));
    return 2;
}
