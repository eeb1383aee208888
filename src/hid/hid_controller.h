// The program's HID controller: one list of devices from every backend, claiming by
// predicate (the first device not yet claimed for which the predicate holds), release, a
// change signal on every arrival and removal, and input reports of claimed devices.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "hid/hid_backend.h"
#include "hid/hid_device.h"

namespace z472::hid {

class HidController : public QObject {
    Q_OBJECT
public:
    explicit HidController(QObject* parent = nullptr);
    ~HidController() override;

    // Takes ownership and starts the backend.
    [[nodiscard]] bool addBackend(std::unique_ptr<HidBackend> backend, QString* why);

    // The first plugged-in device not yet claimed for which `predicate` holds, opened and
    // marked as claimed; null when none matches or opening failed (lastOpenError says why).
    std::shared_ptr<HidDevice> checkOutByCallback(
        const std::function<bool(const HidDevice&)>& predicate);
    // Releases a claimed device; the reference becomes null.
    void checkIn(std::shared_ptr<HidDevice>& device);

    const std::vector<std::shared_ptr<HidDevice>>& devices() const { return devices_; }
    QString lastOpenError() const { return lastOpenError_; }
    // Counts every arrival and removal since the start: a wait that remembered it knows
    // whether the device list changed meanwhile (the firmware restart waits on it for the
    // keyboard to go and to come back).
    unsigned changeCount() const { return changeCount_; }

signals:
    // Every arrival or removal; the device layer then calls Connect() of every device.
    void deviceChange();
    // An input report of a claimed device (data without the id byte).
    void deviceData(z472::hid::HidDevice* device, std::uint8_t reportId, const QByteArray& data);

private:
    void onArrived(std::shared_ptr<HidDevice> device);
    void onRemoved(HidDevice* device);

    std::vector<std::unique_ptr<HidBackend>> backends_;
    std::vector<std::shared_ptr<HidDevice>> devices_;  // plugged in, or claimed
    QString lastOpenError_;
    unsigned changeCount_ = 0;
};

}  // namespace z472::hid
