// The keyboard model's input-report path: arbitrary reports (id, length, bytes) handed to
// HandleData of a keyboard object attached to the emulated keyboard, as the registry hands
// every report the HID layer delivers. Nothing may crash or read past a report, and the
// device mirror may change only where a memory reply lies wholly inside one of the three
// areas of the keyboard's memory.
//
// Input: a sequence of [selector, size, size bytes]. Selector bits 0..6 are the report id;
// bit 7 hands the report over as coming from no device (it must be refused).
#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/class_device_4172.h"
#include "device/device_registry.h"
#include "emulator/emulator_plug.h"
#include "emulator/keyboard_emulator.h"
#include "hid/hid_controller.h"
#include "hid/inprocess_backend.h"

namespace {

using namespace z472;
using namespace z472::device;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The area rule, written out once more independently of the device layer.
std::optional<std::size_t> ExpectedOffset(unsigned address, unsigned length) {
    if (address + length <= 24) return address;
    if (address >= 256 && address + length <= 362) return 24 + (address - 256);
    if (address >= 384 && address + length <= 1408) return 130 + (address - 384);
    return std::nullopt;
}

struct World {
    World() : app(argc, argv) {
        char pattern[] = "/tmp/z472-fuzz-device-XXXXXX";
        folder = std::string(::mkdtemp(pattern)) + "/";
        static std::string removeAtExit;
        removeAtExit = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        auto owned = std::make_unique<hid::InProcessBackend>();
        backend = owned.get();
        QString why;
        Check(controller.addBackend(std::move(owned), &why), "backend starts");
        // The registry routes the controller's events as in the program: the attach runs
        // when the emulator plugs in.
        RegistryEnvironment environment;
        environment.controller = &controller;
        environment.form = &form;
        environment.configFolder = folder;
        registry = std::make_unique<DeviceRegistry>(environment);
        Check(registry->CreateClassDevices(), "registry builds the keyboard");
        registry->EventsEnabled = true;
        Check(emulator::PlugEmulator(*backend, emu, &why), "emulator plugs in");
        keyboard = registry->GetKeyboard();
        Check(keyboard && keyboard->IsUsable() && keyboard->DataLoaded && keyboard->LayoutValid,
              "keyboard attached and loaded");
    }

    static inline int argc = 1;
    static inline char name[] = "device_input_report_fuzz";
    static inline char* argv[] = {name, nullptr};
    QCoreApplication app;
    std::string folder;
    emulator::KeyboardEmulator emu;
    hid::HidController controller;
    hid::InProcessBackend* backend = nullptr;
    MainFormState form;
    std::unique_ptr<DeviceRegistry> registry;
    TClassDevice4172* keyboard = nullptr;
};

World& TheWorld() {
    // Never destroyed: the fuzzer ends the process without unwinding.
    static World* world = new World();
    return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& world = TheWorld();
    TClassDevice4172& kb = *world.keyboard;
    const hid::HidDevice* own = kb.HidDevice.get();
    Check(own != nullptr, "still attached");

    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t selector = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        // Exactly `length` bytes of its own, so a read past the report is caught.
        std::vector<std::uint8_t> report(data + at + 2, data + at + 2 + length);
        at += 2 + length;

        const std::uint8_t id = selector & 0x7F;
        const hid::HidDevice* from = (selector & 0x80) ? nullptr : own;
        const DeviceMirror before = kb.Mirror();
        const bool accepted =
            kb.HandleData(from, id, report.empty() ? nullptr : report.data(), report.size());

        const bool valid =
            from == own && id == kKeyboardReportId && report.size() == kInputDataBytes;
        Check(accepted == valid,
              "a report is accepted exactly when it is framed as the keyboard's");
        DeviceMirror expected = before;
        if (valid && report[0] == kReportMemory) {
            const unsigned address = report[1] | (report[2] << 8);
            const unsigned n = std::min<unsigned>(report[3], 59);
            if (const auto offset = ExpectedOffset(address, n))
                std::memcpy(&expected.bytes[*offset], &report[4], n);
        }
        Check(kb.Mirror().bytes == expected.bytes, "the mirror changes only inside one area");
        if (valid) Check(kb.LastResponse == report[0], "LastResponse is the report's code");
    }
    // Host actions are posted: deliver them so they do not pile up.
    QCoreApplication::sendPostedEvents();
    return 0;
}
