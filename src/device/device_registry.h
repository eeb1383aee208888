// The device registry: the device objects of the run (exactly one keyboard, room for 32),
// the device the window shows, and the routing of the HID controller's events to the
// objects: Connect() on every device after each arrival or removal, each input report
// offered to the objects in registry order until one accepts it. The window, tray and
// program-watch reactions belong to the shell, which plugs them in as hooks.
#pragma once

#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/light_sync.h"
#include "device/class_device.h"
#include "device/class_device_4172.h"

namespace z472::device {

inline constexpr int kDeviceMaxCount = 32;  // DEVICE_MAX_COUNT

// What the shell does when devices come and go; each hook may be left empty.
struct RegistryShellHooks {
    // SetTrayState(state): -1 decides from AnyDeviceAvailable(true).
    std::function<void(int state)> setTrayState;
    std::function<void(bool show, bool refresh)> showMainWindow;
    std::function<void()> refreshDeviceCaptions;
    // SetProgramWatch(active, remember).
    std::function<void(bool active, bool remember)> setProgramWatch;
    // Closes the main form (with close kind 0 this only hides it).
    std::function<void()> closeMainForm;
    std::function<void()> checkForUpdates;
    // The light-sync editor refreshes its device-type icons.
    std::function<void(int mask)> lightSyncMaskChanged;
    // SelectDevice chose `index`: with `rebuilt` the page tabs are rebuilt for it and its
    // ActivePage shown; in every case the profile selector and captions are refreshed.
    std::function<void(int index, bool rebuilt)> deviceSelected;
    // A skin click handler is running (the keep-alive then comes sooner).
    std::function<bool()> isInClickHandler;
};

// What the registry builds its device objects with.
struct RegistryEnvironment {
    hid::HidController* controller = nullptr;
    MainFormState* form = nullptr;
    DeviceTimings timings;
    std::string configFolder;  // trailing '/'
    MacroStore* macroStore = nullptr;
    SystemKeyRepeat* keyRepeat = nullptr;
    ProgramWatchLink* programWatch = nullptr;
};

class DeviceRegistry : public QObject {
    Q_OBJECT
public:
    // Builds one device object; null when its creation failed.
    using DeviceFactory = std::function<std::unique_ptr<TClassDevice>(const KeyboardContext&)>;

    // Routes the controller's events (when there is one) to the devices. The devices are
    // created by CreateClassDevices.
    explicit DeviceRegistry(RegistryEnvironment environment, QObject* parent = nullptr);
    ~DeviceRegistry() override;

    // ---- Shell state the registry keeps --------------------------------------------------
    std::int32_t DeviceCount = 0;
    std::int32_t CurrentDevice = 0;
    // HID events are ignored until the shell's post-create initialisation sets this.
    bool EventsEnabled = false;
    // "Demo" on the command line: every device object runs in demo mode.
    bool DemoMode = false;
    // The first arrival opens the main window (cleared by "Hide" and by that arrival).
    bool ShowOnFirstArrival = true;

    void SetHooks(RegistryShellHooks hooks) { hooks_ = std::move(hooks); }
    // The objects CreateClassDevices builds; by default one keyboard.
    void SetDeviceFactories(std::vector<DeviceFactory> factories) {
        factories_ = std::move(factories);
    }
    // Why CreateClassDevices failed: "deviceMaxCount > DEVICE_MAX_COUNT!!",
    // "deviceMaxCount <= 0" or "CreateClassDevice...Fail!!".
    const std::string& LastError() const { return lastError_; }

    // ---- Registry operations ---------------------------------------------------------------
    bool CreateClassDevices();
    void FreeClassDevices();
    TClassDevice* GetDevice(int index) const;
    int GetDeviceCount() const { return DeviceCount; }
    TClassDevice* GetCurrentDevice() const { return GetDevice(CurrentDevice); }
    // The first keyboard object, or null.
    TClassDevice4172* GetKeyboard() const;
    // index < 0 means the current device.
    bool IsDeviceAvailable(bool requireData, int index) const;
    bool AnyDeviceAvailable(bool requireData) const;
    bool AnyDeviceUsable() const;
    bool SelectDevice(int index, bool force);
    bool SelectNextDevice();
    bool SelectPrevDevice();
    // A keep-alive to device `index`, or to all for an index outside the registry; the
    // keep-alive timer then goes back to its normal period.
    void KeepAliveDevices(int index);
    int LightSyncMask() const;
    void ApplyLightSyncToDevices(const LightSyncData* record, int a, int b, int typeIndex);

    // ---- HID events ----------------------------------------------------------------------
    void HidCtrlDeviceChange();
    void HidCtrlDeviceData(hid::HidDevice* device, std::uint8_t reportId, const QByteArray& data);

    // The keep-alive timer (TimerLightSyncSetTickCount): started by the shell once its
    // initialisation is done.
    void StartKeepAliveTimer();
    void StopKeepAliveTimer() { keepAliveTimer_.stop(); }
    bool KeepAliveTimerRunning() const { return keepAliveTimer_.isActive(); }
    int KeepAliveInterval() const { return keepAliveTimer_.interval(); }
    void TimerLightSyncSetTickCountTimer();

signals:
    // A keyboard asked for a host action (the values of message 0x0472).
    void hostActionRequested(quint32 wParam);

private:
    MainFormState& Form() const { return *form_; }

    RegistryEnvironment environment_;
    MainFormState ownForm_;
    MainFormState* form_;
    std::array<std::unique_ptr<TClassDevice>, kDeviceMaxCount> Devices;
    std::vector<DeviceFactory> factories_;
    RegistryShellHooks hooks_;
    QTimer keepAliveTimer_;
    std::string lastError_;
};

}  // namespace z472::device
