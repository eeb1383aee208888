// A source of HID devices: the kernel's hidraw nodes, devices plugged into the HID bridge
// socket, or the in-process keyboard emulator. A backend announces devices as they arrive
// and leave; the controller merges all backends into one device list.
#pragma once

#include <QObject>
#include <memory>

#include "hid/hid_device.h"

namespace z472::hid {

class HidBackend : public QObject {
    Q_OBJECT
public:
    ~HidBackend() override = default;
    // Announces the devices present now (deviceArrived for each) and starts watching for
    // changes on the event loop. Returns false with a reason when the backend cannot run.
    [[nodiscard]] virtual bool start(QString* why) = 0;

signals:
    void deviceArrived(std::shared_ptr<z472::hid::HidDevice> device);
    void deviceRemoved(z472::hid::HidDevice* device);
};

}  // namespace z472::hid
