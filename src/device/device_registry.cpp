/*
 * Builds the device objects from their factories, keeps which one the window shows, and routes the
 * HID controller's change and data events to them, reporting results to the shell through optional
 * hooks. Until CreateClassDevices succeeds, DeviceCount is 0 and every per-device loop does
 * nothing. A device change calls Connect() on each object, then reselects, shows or closes the
 * window, resends keep-alives and publishes a new light-sync mask. One timer drives the periodic
 * keep-alive, with a shorter period while the window is busy.
 */
#include "device/device_registry.h"

#include "device/event_wait.h"

namespace z472::device {

namespace {

std::unique_ptr<TClassDevice> MakeKeyboard(const KeyboardContext& context) {
    return std::make_unique<TClassDevice4172>(context);
}

// Calls a hook only when it holds a target, so the shell may leave any hook empty.
template <typename Hook, typename... Args>
void Call(const Hook& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

}  // namespace

DeviceRegistry::DeviceRegistry(RegistryEnvironment environment, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      form_(environment_.form ? environment_.form : &ownForm_),
      factories_{MakeKeyboard} {
    // form_ falls back to ownForm_ when no form was given; writing it back makes environment_
    // carry the same form the registry reads.
    environment_.form = form_;
    // Only the period is set here; the timer runs once StartKeepAliveTimer is called.
    keepAliveTimer_.setInterval(environment_.timings.keepAliveMs);
    connect(&keepAliveTimer_, &QTimer::timeout, this,
            &DeviceRegistry::TimerLightSyncSetTickCountTimer);
    if (hid::HidController* controller = environment_.controller) {
        connect(controller, &hid::HidController::deviceChange, this,
                &DeviceRegistry::HidCtrlDeviceChange);
        connect(controller, &hid::HidController::deviceData, this,
                &DeviceRegistry::HidCtrlDeviceData);
    }
}

DeviceRegistry::~DeviceRegistry() {
    FreeClassDevices();
}

// ---------------------------------------------------------------------------------------
// Registry

bool DeviceRegistry::CreateClassDevices() {
    // Existing objects are always discarded first, so DeviceCount restarts at 0; a failure
    // part-way leaves the devices built before it in place.
    FreeClassDevices();
    lastError_.clear();
    const std::size_t wanted = factories_.size();
    // With 33 factories this fails before any object is built.
    if (wanted > kDeviceMaxCount) {
        lastError_ = "deviceMaxCount > DEVICE_MAX_COUNT!!";
        return false;
    }
    if (wanted == 0) {
        lastError_ = "deviceMaxCount <= 0";
        return false;
    }
    KeyboardContext context;
    context.device = {environment_.controller, form_, environment_.timings};
    context.configFolder = environment_.configFolder;
    context.macroStore = environment_.macroStore;
    context.keyRepeat = environment_.keyRepeat;
    context.programWatch = environment_.programWatch;
    for (const DeviceFactory& factory : factories_) {
        // An empty factory counts as a failed creation.
        std::unique_ptr<TClassDevice> device = factory ? factory(context) : nullptr;
        if (!device) {
            lastError_ = "CreateClassDevice...Fail!!";
            return false;
        }
        // The registry index equals the slot, because DeviceCount grows by one as each object is
        // stored.
        device->SetRegistryIndex(DeviceCount);
        if (auto* keyboard = qobject_cast<TClassDevice4172*>(device.get()))
            connect(keyboard, &TClassDevice4172::hostActionRequested, this,
                    &DeviceRegistry::hostActionRequested);
        if (DemoMode) device->SetDemo(true);
        Devices[static_cast<std::size_t>(DeviceCount++)] = std::move(device);
    }
    return true;
}

void DeviceRegistry::FreeClassDevices() {
    // Every slot is reset, not only the first DeviceCount.
    for (auto& device : Devices) device.reset();
    DeviceCount = 0;
}

TClassDevice* DeviceRegistry::GetDevice(int index) const {
    if (index < 0 || index >= DeviceCount) return nullptr;
    return Devices[static_cast<std::size_t>(index)].get();
}

TClassDevice4172* DeviceRegistry::GetKeyboard() const {
    for (int i = 0; i < DeviceCount; ++i)
        if (auto* keyboard = qobject_cast<TClassDevice4172*>(GetDevice(i))) return keyboard;
    return nullptr;
}

bool DeviceRegistry::IsDeviceAvailable(bool requireData, int index) const {
    if (index < 0) index = CurrentDevice;
    const TClassDevice* device = GetDevice(index);
    return device && device->IsAvailable(requireData);
}

bool DeviceRegistry::AnyDeviceAvailable(bool requireData) const {
    for (int i = 0; i < DeviceCount; ++i)
        if (GetDevice(i)->IsAvailable(requireData)) return true;
    return false;
}

bool DeviceRegistry::AnyDeviceUsable() const {
    for (int i = 0; i < DeviceCount; ++i)
        if (GetDevice(i)->IsUsable()) return true;
    return false;
}

bool DeviceRegistry::SelectDevice(int index, bool force) {
    if (index < 0 || index >= DeviceCount || !IsDeviceAvailable(true, index)) return false;
    // Reselecting the current device without force reports rebuilt as false; on a false return
    // CurrentDevice is unchanged.
    const bool rebuilt = force || index != CurrentDevice;
    CurrentDevice = index;
    Call(hooks_.deviceSelected, index, rebuilt);
    return true;
}

bool DeviceRegistry::SelectNextDevice() {
    for (int step = 1; step <= DeviceCount; ++step)
        if (SelectDevice((CurrentDevice + step) % DeviceCount, false)) return true;
    return false;
}

bool DeviceRegistry::SelectPrevDevice() {
    for (int step = 1; step <= DeviceCount; ++step)
        if (SelectDevice(((CurrentDevice - step) % DeviceCount + DeviceCount) % DeviceCount, false))
            return true;
    return false;
}

void DeviceRegistry::KeepAliveDevices(int index) {
    if (index >= 0 && index < DeviceCount) {
        GetDevice(index)->SendKeepAlive();
    } else {
        for (int i = 0; i < DeviceCount; ++i) GetDevice(i)->SendKeepAlive();
    }
    // A running timer is restarted, so a shortened busy period ends and the next tick comes a full
    // period from now.
    keepAliveTimer_.setInterval(environment_.timings.keepAliveMs);
    if (keepAliveTimer_.isActive()) keepAliveTimer_.start();
}

int DeviceRegistry::LightSyncMask() const {
    int mask = 0;
    for (int i = 0; i < DeviceCount; ++i) {
        const TClassDevice* device = GetDevice(i);
        // Only available devices that support light sync add their capability bits to the mask.
        if (device->IsAvailable(false) && device->SupportsLightSync())
            mask |= device->LightSyncCapabilities();
    }
    return mask;
}

void DeviceRegistry::ApplyLightSyncToDevices(const LightSyncData* record, int a, int b,
                                             int typeIndex) {
    for (int i = 0; i < DeviceCount; ++i) {
        TClassDevice* device = GetDevice(i);
        if (!device->IsAvailable(false) || !device->SupportsLightSync()) continue;
        // Withdrawn sends a null record with zeros rather than skipping the device.
        switch (LightSyncDeliveryFor(device->LightSyncCapabilities(), typeIndex, record)) {
            case LightSyncDelivery::NotTakingPart:
                break;
            case LightSyncDelivery::AsGiven:
                device->ApplyLightSync(record, a, b);
                break;
            case LightSyncDelivery::Withdrawn:
                device->ApplyLightSync(nullptr, 0, 0);
                break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// HID events

void DeviceRegistry::HidCtrlDeviceChange() {
    if (!EventsEnabled || Form().IsTerminating()) return;
    // Taken before Connect() runs, so it tells whether any usable device existed before this
    // change.
    const bool wasAttached = AnyDeviceUsable();
    bool lost = false;
    bool gained = false;
    int arrival = -1;
    for (int i = 0; i < DeviceCount; ++i) {
        TClassDevice* device = GetDevice(i);
        if (!device) break;  // the registry was emptied meanwhile
        // A negative result marks a loss and a positive one a gain; arrival is the first gaining
        // device that is also usable.
        const int r = device->Connect();
        if (r < 0) lost = true;
        if (r > 0) {
            gained = true;
            if (arrival < 0 && device->IsUsable()) arrival = i;
        }
    }

    if (AnyDeviceAvailable(false)) {
        // After a loss the current device is kept if it can still be selected, otherwise the next
        // selectable one is taken.
        if (lost && !SelectDevice(CurrentDevice, false)) SelectNextDevice();
        if (gained) {
            Call(hooks_.setTrayState, -1);
            if (wasAttached) {
                // While flashing, or when the usable arrival is not the shown device,
                // OnWindowShown(false) goes to the arrival, or to the current device when no
                // arrival is usable.
                if (Form().flashInProgress || (arrival >= 0 && arrival != CurrentDevice)) {
                    if (TClassDevice* device = GetDevice(arrival >= 0 ? arrival : CurrentDevice))
                        device->OnWindowShown(false);
                }
                Call(hooks_.refreshDeviceCaptions);
            } else {
                // With nothing attached before, the first usable arrival becomes current; the
                // window opens only if ShowOnFirstArrival is set, and the flag is then cleared so
                // later arrivals do not reopen it.
                if (arrival >= 0) SelectDevice(arrival, false);
                Call(hooks_.showMainWindow, ShowOnFirstArrival, true);
                ShowOnFirstArrival = false;
            }
        }
        KeepAliveDevices(-1);
        Call(hooks_.setProgramWatch, true, true);
    } else {
        // No device is available at all: program watch goes off, the tray is updated and the main
        // form is closed.
        Call(hooks_.setProgramWatch, false, true);
        Call(hooks_.setTrayState, -1);
        Call(hooks_.closeMainForm);
    }
    // The update check and the new mask follow only an actual gain or loss.
    if (gained || lost) {
        Call(hooks_.checkForUpdates);
        Call(hooks_.lightSyncMaskChanged, LightSyncMask());
    }
}

void DeviceRegistry::HidCtrlDeviceData(hid::HidDevice* device, std::uint8_t reportId,
                                       const QByteArray& data) {
    if (!EventsEnabled || Form().IsTerminating()) return;
    // The bytes point into data and stay valid only for the duration of this call.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
    const auto size = static_cast<std::size_t>(data.size());
    for (int i = 0; i < DeviceCount; ++i) {
        TClassDevice* target = GetDevice(i);
        // The first object that accepts the report ends the search; a report no object accepts is
        // dropped.
        if (target && target->HandleData(device, reportId, bytes, size)) return;
    }
}

void DeviceRegistry::StartKeepAliveTimer() {
    keepAliveTimer_.setInterval(environment_.timings.keepAliveMs);
    keepAliveTimer_.start();
}

void DeviceRegistry::TimerLightSyncSetTickCountTimer() {
    // A tick that was already queued when the timer stopped is ignored.
    if (Form().IsTerminating() || !keepAliveTimer_.isActive()) return;
    if (Form().flashInProgress || !Form().UiEnabled() ||
        (hooks_.isInClickHandler && hooks_.isInClickHandler())) {
        // While flashing, with the UI disabled or inside a click handler, no keep-alive is sent;
        // the timer retries after the busy period, and KeepAliveDevices later restores the normal
        // one.
        keepAliveTimer_.setInterval(environment_.timings.keepAliveBusyMs);
        keepAliveTimer_.start();
        return;
    }
    KeepAliveDevices(-1);
}

}  // namespace z472::device
