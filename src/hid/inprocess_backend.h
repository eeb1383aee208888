// HID devices implemented in this process (the keyboard emulator, test devices), plugged
// in and out at run time. Each top-level collection of a device's report descriptor becomes
// one HidDevice, with Caps and report ids computed from the parsed descriptor as the hidraw
// backend computes them. Transfers call the device model directly; the model's input
// reports come back through its sink and are emitted as inputReport on the device.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "hid/hid_backend.h"
#include "hid/soft_hid_device.h"

namespace z472::hid {

class InProcessHidDevice;

class InProcessBackend : public HidBackend {
    Q_OBJECT
public:
    explicit InProcessBackend(QObject* parent = nullptr);
    // Lets go of every device still plugged (their input sinks are removed).
    ~InProcessBackend() override;

    // Announces the devices plugged so far; later plugs are announced as they happen.
    [[nodiscard]] bool start(QString* why) override;

    // Plugs a software device in. The backend does not own it; it must stay alive until it
    // is unplugged or the backend is destroyed. Fails (with the reason) when the device is
    // already plugged or its report descriptor cannot be parsed or has no collection.
    bool plug(SoftHidDevice* device, QString* why = nullptr);
    // Unplugs it: its HidDevices announce removal and every later transfer on them fails.
    // Nothing happens for a device that is not plugged.
    void unplug(SoftHidDevice* device);
    bool isPlugged(const SoftHidDevice* device) const;

    // The HidDevices of a plugged software device (one per top-level collection).
    std::vector<std::shared_ptr<HidDevice>> devicesOf(const SoftHidDevice* device) const;

private:
    struct Plugged {
        SoftHidDevice* soft = nullptr;
        std::vector<std::shared_ptr<InProcessHidDevice>> collections;
    };
    void announce(const Plugged& plugged);
    void deliver(const Plugged* plugged, const QByteArray& report);

    bool started_ = false;
    int nextNumber_ = 1;
    std::vector<std::unique_ptr<Plugged>> plugged_;
};

}  // namespace z472::hid
