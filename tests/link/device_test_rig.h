// The device layer against the emulated keyboard: a temporary configuration folder, the
// emulator plugged into a HidController, and the device registry with its keyboard object
// routing the controller's events as the program does. The emulator is plugged in one of
// two ways (Link): into the in-process backend, or over the HID bridge (a BridgeBackend on a
// socket, the emulator plugged into it through a BridgeClient in this process), so the same
// test shows that both transports carry the protocol alike. The emulator logs every
// exchange; Steps() turns the log into short tokens so a test states the exact report
// sequence of an operation.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/profile_record.h"
#include "core/profile_store.h"
#include "device/class_device_4172.h"
#include "device/device_registry.h"
#include "emulator/emulator_plug.h"
#include "emulator/keyboard_emulator.h"
#include "hid/bridge_backend.h"
#include "hid/bridge_client.h"
#include "hid/hid_controller.h"
#include "hid/inprocess_backend.h"
#include "test_util.h"

namespace z472::device::test {

using z472::test::TempDir;
using StepList = std::vector<std::string>;

// Runs the event loop until `done` holds or `timeoutMs` passed; true when it holds.
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, static_cast<int>(left));
    }
    return true;
}

// Runs the event loop for a while (to show that nothing more happens).
inline void RunFor(int ms) {
    RunUntil([] { return false; }, ms);
}

// Timers short enough for tests; the acknowledgement time stays generous.
inline DeviceTimings FastTimings() {
    DeviceTimings t;
    t.reReadDelayMs = 20;
    t.previewRetryMs = 20;
    t.livePollMs = 20;
    return t;
}

// One exchange as a token: "OUT 05 0000+24" for memory commands, "OUT 01" for the others,
// "IN 03 0180+59" for memory replies, "IN 01" for the others, "GET 19", "SET 32".
inline std::string Token(const emulator::Exchange& e) {
    char text[48];
    const auto& b = e.bytes;
    switch (e.transfer) {
        case emulator::Transfer::Output:
        case emulator::Transfer::Input: {
            const char* dir = e.transfer == emulator::Transfer::Output ? "OUT" : "IN";
            const int code = e.code();
            const bool memory =
                b.size() > 4 &&
                (code == kCmdReadMemory ||
                 (e.transfer == emulator::Transfer::Output &&
                  (code == kCmdWriteActionMemory || code == kCmdWriteSettingMemory)));
            if (memory)
                std::snprintf(text, sizeof text, "%s %02X %04X+%d", dir, code, b[2] | (b[3] << 8),
                              b[4]);
            else
                std::snprintf(text, sizeof text, "%s %02X", dir, code);
            return text;
        }
        case emulator::Transfer::GetFeature:
            std::snprintf(text, sizeof text, "GET %d", e.reportId);
            return text;
        case emulator::Transfer::SetFeature:
            std::snprintf(text, sizeof text, "SET %d", e.reportId);
            return text;
    }
    return "?";
}

inline StepList Cat(std::initializer_list<StepList> parts) {
    StepList all;
    for (const StepList& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A command and its acknowledgement.
inline StepList Cmd(int code) {
    char out[16], in[16];
    std::snprintf(out, sizeof out, "OUT %02X", code);
    std::snprintf(in, sizeof in, "IN %02X", code);
    return {out, in};
}

// A memory read or write in chunks of at most 59 bytes, each acknowledged.
inline StepList Mem(int code, int address, int length) {
    StepList steps;
    for (int at = 0; at < length; at += 59) {
        const int n = std::min(59, length - at);
        char out[32], in[32];
        std::snprintf(out, sizeof out, "OUT %02X %04X+%d", code, address + at, n);
        if (code == kCmdReadMemory)
            std::snprintf(in, sizeof in, "IN %02X %04X+%d", code, address + at, n);
        else
            std::snprintf(in, sizeof in, "IN %02X", code);
        steps.push_back(out);
        steps.push_back(in);
    }
    return steps;
}

inline StepList Get(int id) {
    return {"GET " + std::to_string(id)};
}
inline StepList Set(int id) {
    return {"SET " + std::to_string(id)};
}

// ReadAll: the settings report, the two fast reads and the action area.
inline StepList ReadAllSteps() {
    return Cat({Cmd(0x01), Get(20), Get(21), Mem(0x03, 0x180, 1024)});
}

// Attach of a keyboard whose data the profile takes over unchanged.
inline StepList AttachSteps() {
    return Cat(
        {Cmd(0x01), Cmd(0x01), Get(16), Get(17), Get(19), Get(18), Cmd(0x23), ReadAllSteps()});
}

// Pages that have a keyboard picture and count what they are told.
class RecordingPages : public DevicePages {
public:
    bool HasKeyboardPicture() const override { return picture; }
    bool KeyboardPictureVisible() const override { return pictureVisible; }
    void PresentLiveColours() override { ++presented; }
    void RefreshPerformancePage() override { ++refreshed; }
    void RefreshBacklightPage() override {}
    void RefreshAssignmentPage() override {}
    void ClearKeySelection() override { ++selectionCleared; }

    bool picture = true;
    bool pictureVisible = true;
    int presented = 0;
    int refreshed = 0;
    int selectionCleared = 0;
};

// How the emulated keyboard reaches the HID controller.
enum class Link { InProcess, Bridge };

inline std::string LinkName(const ::testing::TestParamInfo<Link>& info) {
    return info.param == Link::InProcess ? "InProcess" : "Bridge";
}

// A test that runs once per link: TEST_P on a fixture derived from this, instantiated with
// INSTANTIATE_TEST_SUITE_P(Links, Suite, EachLink(), LinkName).
class OverEachLink : public ::testing::TestWithParam<Link> {};

inline auto EachLink() {
    return ::testing::Values(Link::InProcess, Link::Bridge);
}

// The emulated keyboard with hooks for tests: `onceAfterOutput` runs once, right after
// the keyboard has taken an output report and queued its answer, before the transfer
// returns to the host. What the hook makes the keyboard send follows the answer directly,
// over either link. `beforeEachOutput` and `afterEachOutput` run around every output report
// (a fault campaign arms a fault for one report and disarms it after).
class HookedEmulator : public emulator::KeyboardEmulator {
public:
    using KeyboardEmulator::KeyboardEmulator;
    std::function<void()> onceAfterOutput;
    std::function<void(const std::uint8_t* data, std::size_t length)> beforeEachOutput;
    std::function<void()> afterEachOutput;

    bool onOutput(const std::uint8_t* data, std::size_t length) override {
        if (beforeEachOutput) beforeEachOutput(data, length);
        const bool ok = KeyboardEmulator::onOutput(data, length);
        if (afterEachOutput) afterEachOutput();
        if (onceAfterOutput) {
            const std::function<void()> hook = std::move(onceAfterOutput);
            onceAfterOutput = nullptr;
            hook();
        }
        return ok;
    }
};

class Rig {
public:
    explicit Rig(emulator::EmulatorOptions options = {}, DeviceTimings timings = FastTimings(),
                 std::vector<DeviceRegistry::DeviceFactory> factories = {},
                 Link link = Link::InProcess)
        : link(link), emu(std::move(options)) {
        QString why;
        if (link == Link::InProcess) {
            auto owned = std::make_unique<hid::InProcessBackend>();
            backend = owned.get();
            EXPECT_TRUE(controller.addBackend(std::move(owned), &why)) << why.toStdString();
        } else {
            socketPath = QString::fromStdString(sockets.file("bridge.sock"));
            auto owned = std::make_unique<hid::BridgeBackend>(socketPath);
            bridge = owned.get();
            EXPECT_TRUE(controller.addBackend(std::move(owned), &why)) << why.toStdString();
        }
        RegistryEnvironment env;
        env.controller = &controller;
        env.form = &form;
        env.timings = timings;
        env.configFolder = config.folder();
        registry = std::make_unique<DeviceRegistry>(env);
        if (!factories.empty()) registry->SetDeviceFactories(std::move(factories));
        EXPECT_TRUE(registry->CreateClassDevices()) << registry->LastError();
        registry->EventsEnabled = true;
        keyboard = registry->GetKeyboard();
    }
    Rig(Link link, emulator::EmulatorOptions options = {}, DeviceTimings timings = FastTimings())
        : Rig(std::move(options), timings, {}, link) {}

    // Plugs the emulator in; the registry attaches it (the whole attach sequence has run
    // when this returns). Over the bridge the emulator connects to the socket (a new
    // connection for every plug, as a device plugged in again) and this waits for the
    // attach; the emulator's unplug fault closes the connection.
    bool Plug() {
        QString why;
        if (link == Link::InProcess) {
            const bool ok = emulator::PlugEmulator(*backend, emu, &why);
            EXPECT_TRUE(ok) << why.toStdString();
            return ok;
        }
        emu.plugBackIn();
        client = std::make_unique<hid::BridgeClient>(emu);
        hid::BridgeClient* plugged = client.get();
        QObject::connect(&emu, &emulator::KeyboardEmulator::unplugRequested, plugged,
                         [plugged] { plugged->disconnectFromBridge(); });
        if (!plugged->connectTo(socketPath, &why)) {
            ADD_FAILURE() << why.toStdString();
            return false;
        }
        // The attach runs inside the arrival's handling: once the count has moved, the whole
        // attach sequence has run (it may have been cut short by an unplug fault).
        const std::int32_t before = keyboard ? keyboard->AttachCount : 0;
        const bool attached = !keyboard || RunUntil([&] { return keyboard->AttachCount > before; });
        EXPECT_TRUE(attached) << "the keyboard did not attach over the bridge";
        if (attached && keyboard && keyboard->HidDevice) {
            EXPECT_TRUE(keyboard->HidDevice->location().startsWith("bridge:"));
        }
        return attached;
    }

    // Unplugs the emulator; the registry detaches it (done when this returns).
    void Unplug() {
        if (link == Link::InProcess) {
            backend->unplug(&emu);
            return;
        }
        if (client) client->disconnectFromBridge();
        if (keyboard) {
            EXPECT_TRUE(RunUntil([&] { return !keyboard->HidDevice; }))
                << "the keyboard was not detached";
        }
    }

    StepList Steps() const {
        StepList steps;
        for (const auto& e : emu.log().entries()) steps.push_back(Token(e));
        return steps;
    }
    void ClearLog() { emu.log().clear(); }

    ProfileRecord& Shown() { return *keyboard->Store().Profile(-1); }
    std::vector<std::uint8_t> ProfileFile(int index) {
        return z472::test::ReadAll(keyboard->Store().ProfileFilePath(index));
    }

    // Member order: the registry (and its devices) go before the controller they claim
    // from, the bridge client before the controller whose socket it is connected to, the
    // controller before the emulator it drives.
    const Link link;
    TempDir config;
    TempDir sockets;
    QString socketPath;
    HookedEmulator emu;
    hid::HidController controller;
    hid::InProcessBackend* backend = nullptr;  // Link::InProcess
    hid::BridgeBackend* bridge = nullptr;      // Link::Bridge
    std::unique_ptr<hid::BridgeClient> client;
    MainFormState form;
    std::unique_ptr<DeviceRegistry> registry;
    TClassDevice4172* keyboard = nullptr;
};

inline std::vector<std::uint8_t> Bytes(ByteSpan span) {
    return {span.begin(), span.end()};
}

// The memory of a keyboard the configurator has already written `record` to: the record's
// settings block, matrix and actions, each with its sum. A factory-fresh keyboard holds the
// firmware's own factory data instead, which the host first names and writes back; tests
// whose subject is not that start from a keyboard that already matches the profile.
inline emulator::KeyboardMemory KeyboardHolding(ProfileRecord record) {
    RefreshDerivedParts(record);
    DeviceMirror mirror;
    mirror.copyFrom(record);
    emulator::KeyboardMemory memory;
    static_assert(DeviceMirror::kSize == emulator::KeyboardMemory::kSize);
    std::copy(mirror.bytes.begin(), mirror.bytes.end(), memory.bytes.begin());
    return memory;
}

// A factory action as the host holds it once it has adopted a factory-fresh keyboard: the
// keyboard's class, mode and words; the label of the host's template for it, or, where the
// host has none, the disabled-key action.
//   G1 unassigned (no words)        label 0 kept: nothing to name; its caption is "Button off"
//   G2 Play/Pause (0x10CD)          label 25 ("PlayPause")
//   G3 profile cycle (0x30F1)       label 73 ("ProfileCycle", in the hidden Profile menu)
//   G4 Windows+E (0x0808)           no template: the disabled key (class 7, label 77, mode 1)
// Word positions after the counted words keep the keyboard's 0xFF (erased flash), except in
// the disabled key, which is the host's template.
inline KeyAction AdoptedFactoryAction(int key) {
    struct Expected {
        std::uint8_t cls, label, mode;
        std::vector<std::uint16_t> words;
        bool erasedTail;
    };
    static const Expected expected[4] = {
        {7, 0, 1, {}, true},
        {5, 25, 0, {0x10CD}, true},
        {9, 73, 1, {0x30F1}, true},
        {7, 77, 1, {}, false},
    };
    const Expected& e = expected[key];
    KeyAction a;
    if (e.erasedTail) a.bytes.fill(0xFF);
    a.setClass(e.cls);
    a.setLabel(e.label);
    a.setMode(e.mode);
    a.setWordCount(static_cast<std::uint8_t>(e.words.size()));
    for (std::size_t i = 0; i < e.words.size(); ++i) a.setWord(i, e.words[i]);
    return a;
}

// What a factory-fresh keyboard holds once the host has adopted it and written the named
// actions back: the factory settings and matrix, and the adopted actions.
inline emulator::KeyboardMemory FactoryMemoryAfterAdoption() {
    emulator::KeyboardMemory memory = emulator::KeyboardMemory::Factory();
    for (int key = 0; key < 4; ++key) {
        const KeyAction action = AdoptedFactoryAction(key);
        std::uint8_t* block = &memory.bytes[emulator::KeyboardMemory::kActionsOffset +
                                            static_cast<std::size_t>(key) * 256];
        std::copy(action.bytes.begin(), action.bytes.end(), block);
        PutU16(block + 254, BlockSum(action.bytes));
    }
    return memory;
}

// The keyboard's settings block with one byte changed and its sum made right.
inline void ChangeSetting(ProfileRecord& record, std::size_t index, std::uint8_t value) {
    record.setSetting(index, value);
    RefreshDerivedParts(record);
}

}  // namespace z472::device::test
