// The device registry: building the device objects, availability and selection, routing
// the controller's device changes and input reports to the right object, the keep-alive
// timer and light sync.
#include <gtest/gtest.h>
#include <QTimer>
#include <filesystem>

#include "core/checksum.h"
#include "device_test_rig.h"

namespace z472::device::test {
namespace {

// A minimal device model for the registry's own rules: never attaches to anything, counts
// what the registry asks of it and has the light-sync capabilities it is given.
class StubDevice : public TClassDevice {
public:
    // The demo flag passes -1 or 1 as both base-class arguments. The tests below rely on demo
    // stubs becoming available after HidCtrlDeviceChange, while non-demo stubs stay unavailable.
    StubDevice(const KeyboardContext& context, int caps, bool demo)
        : TClassDevice(demo ? -1 : 1, demo ? -1 : 1, context.device), caps_(caps) {}

    // Setting DataLoaded here means a connected stub needs no further load step. connected counts
    // how often the registry called this.
    void OnConnected() override {
        ++connected;
        DataLoaded = true;
    }
    std::uint8_t CommandReportId() const override { return 1; }
    // Each call is recorded as a value: whether a record pointer was given, plus the two integers
    // as received. The tests compare whole call lists.
    void ApplyLightSync(const LightSyncData* data, int a, int b) override {
        lightSync.push_back({data != nullptr, a, b});
    }
    void DeleteSettingsFiles() override {}
    std::string DeviceImageFile() const override { return {}; }
    void GetModelName(std::string& textOut) const override { textOut = "stub"; }
    int LightSyncCapabilities() const override { return caps_; }
    std::uint16_t MinFirmwareVersion() const override { return 0; }
    // Together with the minimum of 0, this is the full 16-bit range, so any firmware version falls
    // inside it.
    std::uint16_t MaxFirmwareVersion() const override { return 0xFFFF; }
    std::string ProfileFileExtension() const override { return {}; }
    std::string ProfileFileTypeName() const override { return {}; }
    bool SupportsFirmwareUpdate() const override { return false; }
    int FirmwareImageKind() const override { return 0; }
    std::string FirmwareFileMask() const override { return {}; }
    std::string FirmwareImageName() const override { return {}; }
    bool ParseFirmwareFileName(const std::string&, int&, int&) const override { return false; }

    // The defaulted operator== lets EXPECT_EQ compare vectors of calls element by element.
    struct LightSyncCall {
        bool record;
        int a, b;
        bool operator==(const LightSyncCall&) const = default;
    };
    int connected = 0;
    std::vector<LightSyncCall> lightSync;

private:
    // Bit mask returned by LightSyncCapabilities; the light-sync test uses bit 0 for keyboards and
    // bit 1 for mice.
    int caps_;
};

// caps and demo are captured by value, so every call of the returned factory builds a fresh stub.
// demo defaults to true, which makes the stub available.
DeviceRegistry::DeviceFactory Stub(int caps, bool demo = true) {
    return [caps, demo](const KeyboardContext& c) {
        return std::make_unique<StubDevice>(c, caps, demo);
    };
}

// A keyboard object with a configuration folder of its own under the shared one.
DeviceRegistry::DeviceFactory KeyboardIn(const std::string& sub) {
    // The context is copied so the shared one is untouched. For example, a shared folder "cfg/"
    // and sub "a" give "cfg/a/". The folder is created before the keyboard object is constructed.
    return [sub](const KeyboardContext& c) {
        KeyboardContext own = c;
        own.configFolder = c.configFolder + sub + "/";
        std::filesystem::create_directories(own.configFolder);
        return std::make_unique<TClassDevice4172>(own);
    };
}

// The static_cast is unchecked, so this is only valid on a rig whose factories are all Stub ones.
StubDevice& StubAt(Rig& rig, int index) {
    return *static_cast<StubDevice*>(rig.registry->GetDevice(index));
}

// Works on a copy of the emulator memory and writes it back at the end. Each key owns a 256-byte
// block at kActionsOffset + key * 256; key 2, for example, starts 512 bytes in.
void SetHostAction(emulator::KeyboardEmulator& emu, int key, std::uint8_t code) {
    emulator::KeyboardMemory memory = emu.memory();
    KeyAction action;
    action.setClass(kClassSpecial);
    action.setLabel(kLabelLaunch);
    action.setWordCount(1);
    // The event bits and the caller's code are ORed into the action's single word.
    action.setWord(0, static_cast<std::uint16_t>(kEventSpecial | code));
    std::uint8_t* block =
        &memory
             .bytes[emulator::KeyboardMemory::kActionsOffset + static_cast<std::size_t>(key) * 256];
    std::copy(action.bytes.begin(), action.bytes.end(), block);
    // The last two bytes of the block hold a 16-bit sum of the action bytes, seeded with
    // kSeedKeyboardBlock.
    PutU16(block + 254, Sum16(kSeedKeyboardBlock, ByteSpan(action.bytes)));
    emu.setMemory(memory);
}

// A default rig starts with exactly one keyboard at index 0. Indices 1 and -1 therefore both give
// null.
TEST(DeviceRegistry, CreateClassDevicesBuildsTheKeyboardAndChecksTheLimits) {
    Rig rig;
    EXPECT_EQ(rig.registry->GetDeviceCount(), 1);
    EXPECT_NE(rig.registry->GetKeyboard(), nullptr);
    EXPECT_EQ(rig.registry->GetCurrentDevice(), rig.keyboard);
    EXPECT_EQ(rig.registry->GetDevice(1), nullptr);
    EXPECT_EQ(rig.registry->GetDevice(-1), nullptr);

    struct Case {
        std::size_t count;
        bool nullOne;
        const char* error;
    };
    // The cases run against the same rig in turn. 32 devices is accepted, 33 is over the limit, 0
    // is rejected, and a factory returning null fails creation with its own message.
    const Case cases[] = {{32, false, ""},
                          {33, false, "deviceMaxCount > DEVICE_MAX_COUNT!!"},
                          {0, false, "deviceMaxCount <= 0"},
                          {3, true, "CreateClassDevice...Fail!!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<DeviceRegistry::DeviceFactory> factories(c.count, Stub(1));
        if (c.nullOne)
            factories[1] = [](const KeyboardContext&) { return std::unique_ptr<TClassDevice>(); };
        rig.registry->SetDeviceFactories(factories);
        // Success is expected exactly when the case has no error text.
        EXPECT_EQ(rig.registry->CreateClassDevices(), std::string(c.error).empty());
        EXPECT_EQ(rig.registry->LastError(), c.error);
        if (std::string(c.error).empty()) {
            EXPECT_EQ(rig.registry->GetDeviceCount(), static_cast<int>(c.count));
            // The only successful case builds 32 devices, so index 31 is the last one and must
            // report its own position.
            EXPECT_EQ(rig.registry->GetDevice(31)->RegistryIndex(), 31);
        }
    }
    // Freeing empties the list and leaves no current device.
    rig.registry->FreeClassDevices();
    EXPECT_EQ(rig.registry->GetDeviceCount(), 0);
    EXPECT_EQ(rig.registry->GetCurrentDevice(), nullptr);
}

// DemoMode makes the keyboard a demo object. One device-change pass then loads its data without
// any hardware traffic: Steps stays empty.
TEST(DeviceRegistry, DemoModeMakesEveryDeviceAvailableWithoutHardware) {
    Rig rig;
    rig.registry->DemoMode = true;
    ASSERT_TRUE(rig.registry->CreateClassDevices());
    TClassDevice4172* kb = rig.registry->GetKeyboard();
    ASSERT_NE(kb, nullptr);
    EXPECT_TRUE(kb->IsDemo());
    std::vector<std::pair<bool, bool>> shown;
    RegistryShellHooks hooks;
    hooks.showMainWindow = [&](bool show, bool refresh) { shown.push_back({show, refresh}); };
    rig.registry->SetHooks(hooks);
    rig.registry->HidCtrlDeviceChange();
    EXPECT_TRUE(kb->DataLoaded);
    EXPECT_TRUE(rig.registry->IsDeviceAvailable(true, -1));
    // The demo keyboard counts as available but not as usable.
    EXPECT_FALSE(rig.registry->AnyDeviceUsable());
    // The window is shown once, with both show and refresh set, and the first-arrival flag is then
    // cleared.
    EXPECT_EQ(shown, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_FALSE(rig.registry->ShowOnFirstArrival);
    EXPECT_TRUE(rig.Steps().empty());
}

TEST(DeviceRegistry, SelectionSkipsUnavailableDevicesAndWraps) {
    struct Case {
        std::vector<bool> available;
        int current;
        bool next;  // SelectNextDevice, else SelectPrevDevice
        int expected;
        bool ok;
    };
    // Traces: from 0 with device 1 unavailable, next lands on 2. From 1 with 2 unavailable, next
    // wraps to 0. Prev from 0 wraps to 2. With nothing available, the call fails and the index
    // stays 0.
    const Case cases[] = {
        {{true, true, true}, 0, true, 1, true},     {{true, false, true}, 0, true, 2, true},
        {{true, true, false}, 1, true, 0, true},    {{true, true, true}, 0, false, 2, true},
        {{false, true, false}, 1, false, 1, true},  // back to itself after a full round
        {{false, false, false}, 0, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<DeviceRegistry::DeviceFactory> factories;
        for (bool a : c.available) factories.push_back(Stub(1, a));
        // A fresh rig per case keeps selection state from leaking between cases.
        Rig rig({}, FastTimings(), factories);
        std::vector<std::pair<int, bool>> selected;
        RegistryShellHooks hooks;
        hooks.deviceSelected = [&](int index, bool rebuilt) {
            selected.push_back({index, rebuilt});
        };
        rig.registry->SetHooks(hooks);
        rig.registry->HidCtrlDeviceChange();  // demo stubs connect and load
        // The index is set directly, bypassing the hook. The recorded list is then cleared, so
        // only the Select call's hook report is checked.
        rig.registry->CurrentDevice = c.current;
        selected.clear();
        EXPECT_EQ(c.next ? rig.registry->SelectNextDevice() : rig.registry->SelectPrevDevice(),
                  c.ok);
        EXPECT_EQ(rig.registry->CurrentDevice, c.expected);
        if (c.ok) {
            ASSERT_EQ(selected.size(), 1u);
            EXPECT_EQ(selected[0].first, c.expected);
            // The second hook argument is true exactly when the selection moved to a different
            // index.
            EXPECT_EQ(selected[0].second, c.expected != c.current);
        }
    }
}

TEST(DeviceRegistry, AvailabilityFollowsTheDevices) {
    // Device 0 is a non-demo stub and stays unavailable; device 1 is a demo stub and becomes
    // available.
    Rig rig({}, FastTimings(), {Stub(1, false), Stub(1, true)});
    rig.registry->HidCtrlDeviceChange();
    EXPECT_FALSE(rig.registry->IsDeviceAvailable(false, 0));
    EXPECT_TRUE(rig.registry->IsDeviceAvailable(true, 1));
    EXPECT_FALSE(rig.registry->IsDeviceAvailable(false, 2));
    EXPECT_FALSE(rig.registry->IsDeviceAvailable(false, -1)) << "-1 is the current device, 0";
    EXPECT_TRUE(rig.registry->AnyDeviceAvailable(true));
    EXPECT_FALSE(rig.registry->AnyDeviceUsable());
    // Selection is refused for an unavailable index and for one past the end. It succeeds for the
    // available device, which then becomes current.
    EXPECT_FALSE(rig.registry->SelectDevice(0, false));
    EXPECT_FALSE(rig.registry->SelectDevice(5, false));
    EXPECT_TRUE(rig.registry->SelectDevice(1, false));
    EXPECT_EQ(rig.registry->GetCurrentDevice(), rig.registry->GetDevice(1));
}

TEST(DeviceRegistry, LightSyncGoesToTheAvailableDevicesOfTheRightTypes) {
    // Capabilities: keyboard (bit 0), mouse (bit 1), none, and an unavailable keyboard.
    Rig rig({}, FastTimings(), {Stub(1), Stub(2), Stub(0), Stub(1, false)});
    // The mask is the OR of the available devices' capabilities: 1 | 2 | 0 = 3. The unavailable
    // keyboard is left out.
    rig.registry->HidCtrlDeviceChange();
    EXPECT_EQ(rig.registry->LightSyncMask(), 3);

    LightSyncData record = DefaultLightSyncData();
    record.setDeviceMask(1);  // only keyboards take part
    struct Case {
        const char* what;
        const LightSyncData* record;
        int typeIndex;
        std::vector<StubDevice::LightSyncCall> keyboard, mouse;
    };
    // With a record whose device mask holds only keyboards, the keyboard gets the record with a =
    // 1, while the mouse gets no record and a = 0. Type index 1 limits the call to the mouse.
    // Without a record, both get a = 1.
    const Case cases[] = {
        {"all types, record for keyboards", &record, -1, {{true, 1, 0}}, {{false, 0, 0}}},
        {"mouse type only", &record, 1, {}, {{false, 0, 0}}},
        {"no record", nullptr, -1, {{false, 1, 0}}, {{false, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 4; ++i) StubAt(rig, i).lightSync.clear();
        rig.registry->ApplyLightSyncToDevices(c.record, 1, 0, c.typeIndex);
        EXPECT_EQ(StubAt(rig, 0).lightSync, c.keyboard);
        EXPECT_EQ(StubAt(rig, 1).lightSync, c.mouse);
        // The capability-less stub and the unavailable one are never called in any case.
        EXPECT_TRUE(StubAt(rig, 2).lightSync.empty());
        EXPECT_TRUE(StubAt(rig, 3).lightSync.empty());
    }
}

TEST(DeviceRegistry, KeepAliveComesSoonerWhileTheWindowIsBusy) {
    Rig rig;
    ASSERT_TRUE(rig.Plug());
    rig.registry->StartKeepAliveTimer();
    // The interval is 10000 normally. After the tick runs with the UI disabled it drops to 1000,
    // and it goes back to 10000 once the UI is enabled again.
    EXPECT_EQ(rig.registry->KeepAliveInterval(), 10000);
    rig.form.SetUiEnabled(false);
    rig.registry->TimerLightSyncSetTickCountTimer();
    EXPECT_EQ(rig.registry->KeepAliveInterval(), 1000);
    EXPECT_TRUE(rig.registry->KeepAliveTimerRunning());
    rig.form.SetUiEnabled(true);
    rig.ClearLog();
    rig.registry->TimerLightSyncSetTickCountTimer();
    EXPECT_EQ(rig.registry->KeepAliveInterval(), 10000);
    // The keyboard has no keep-alive report: nothing goes to it.
    EXPECT_TRUE(rig.Steps().empty());
    EXPECT_FALSE(rig.keyboard->SendKeepAlive());
}

TEST(DeviceRegistry, HidEventsAreIgnoredUntilEnabled) {
    Rig rig;
    // While events are disabled, plugging in leaves the keyboard unusable. A manual device-change
    // pass after re-enabling brings it up.
    rig.registry->EventsEnabled = false;
    ASSERT_TRUE(rig.Plug());
    EXPECT_FALSE(rig.keyboard->IsUsable());
    rig.registry->EventsEnabled = true;
    rig.registry->HidCtrlDeviceChange();
    EXPECT_TRUE(rig.keyboard->IsUsable());
}

TEST(DeviceRegistry, EachKeyboardGetsItsOwnReportsAndTheShellHearsOfChanges) {
    // Two keyboard objects, each with its own configuration folder, a and b.
    Rig rig({}, FastTimings(), {KeyboardIn("a"), KeyboardIn("b")});
    auto* first = static_cast<TClassDevice4172*>(rig.registry->GetDevice(0));
    auto* second = static_cast<TClassDevice4172*>(rig.registry->GetDevice(1));
    std::vector<std::string> calls;
    RegistryShellHooks hooks;
    hooks.showMainWindow = [&](bool show, bool refresh) {
        calls.push_back(std::string("show ") + (show ? "1" : "0") + (refresh ? "1" : "0"));
    };
    hooks.refreshDeviceCaptions = [&] { calls.push_back("captions"); };
    hooks.closeMainForm = [&] { calls.push_back("close"); };
    hooks.setProgramWatch = [&](bool active, bool) {
        calls.push_back(active ? "watch on" : "watch off");
    };
    hooks.deviceSelected = [&](int index, bool rebuilt) {
        calls.push_back("select " + std::to_string(index) + (rebuilt ? " rebuilt" : ""));
    };
    rig.registry->SetHooks(hooks);
    std::vector<quint32> actions;
    QObject::connect(rig.registry.get(), &DeviceRegistry::hostActionRequested, rig.registry.get(),
                     [&](quint32 w) { actions.push_back(w); });

    SetHostAction(rig.emu, 0, kSpecialLaunchBase + 1);
    ASSERT_TRUE(rig.Plug());
    EXPECT_TRUE(first->IsUsable());
    EXPECT_FALSE(second->IsUsable());
    // Only the first keyboard claims the plugged emulator. The hooks fire in this order: select,
    // show with refresh, then program watch on.
    EXPECT_EQ(calls, (std::vector<std::string>{"select 0", "show 11", "watch on"}));

    emulator::KeyboardEmulator other;
    SetHostAction(other, 0, kSpecialStringBase + 2);
    QString why;
    // Plugging a second emulator lets the second object claim it, on a device handle distinct from
    // the first one's.
    ASSERT_TRUE(emulator::PlugEmulator(*rig.backend, other, &why));
    EXPECT_TRUE(second->IsUsable());
    EXPECT_NE(first->HidDevice, second->HidDevice);
    calls.clear();

    // Reports reach the object that claimed their device, and only that one.
    rig.ClearLog();
    other.log().clear();
    other.pressProgrammableKey(0);
    rig.emu.pressProgrammableKey(0);
    // Both key presses must turn into host actions; the expected list also fixes their order.
    ASSERT_TRUE(RunUntil([&] { return actions.size() == 2; }));
    EXPECT_EQ(actions, (std::vector<quint32>{0xC2 + 256, 0x81}));
    other.changeSettingOnKeyboard(kSettingBrightness, 1);
    // This waits until the second keyboard's re-read is finished and the other emulator has logged
    // more than three steps. RunFor then lets any late events settle.
    ASSERT_TRUE(RunUntil([&] { return !second->ReReadPending() && other.log().size() > 3; }));
    RunFor(50);
    EXPECT_EQ(second->Store().Profile(0)->setting(kSettingBrightness), 1);
    // Only the second keyboard's profile takes the new brightness; the first keeps 5.
    EXPECT_EQ(first->Store().Profile(0)->setting(kSettingBrightness), 5);
    // The rig's own emulator sees a single step.
    EXPECT_EQ(rig.Steps(), (StepList{"IN 11"}));

    // The current keyboard goes: the other one is selected.
    rig.Unplug();
    // Losing the current keyboard selects the remaining one, reported as a rebuilt selection.
    EXPECT_EQ(rig.registry->CurrentDevice, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"select 1 rebuilt", "watch on"}));
    calls.clear();
    rig.backend->unplug(&other);
    // Once the last keyboard is gone, the watch is turned off and the main form is closed.
    EXPECT_EQ(calls, (std::vector<std::string>{"watch off", "close"}));
}

}  // namespace
}  // namespace z472::device::test
