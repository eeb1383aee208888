/*
 * Keeps one device list for every backend and handles claims on it. Backend signals feed onArrived
 * and onRemoved, which set the plug state, bump changeCount and emit deviceChange.
 * checkOutByCallback and checkIn open, close and flag the devices. Input reports reach deviceData
 * only while the device is claimed. A removed device that is still claimed stays listed until
 * checkIn drops it.
 */
#include "hid/hid_controller.h"

#include <algorithm>

namespace z472::hid {

HidController::HidController(QObject* parent) : QObject(parent) {}

HidController::~HidController() {
    for (auto& device : devices_)
        if (device->isCheckedOut()) device->close();
}

bool HidController::addBackend(std::unique_ptr<HidBackend> backend, QString* why) {
    HidBackend* raw = backend.get();
    connect(raw, &HidBackend::deviceArrived, this, &HidController::onArrived);
    connect(raw, &HidBackend::deviceRemoved, this, &HidController::onRemoved);
    backends_.push_back(std::move(backend));
    // The signals are connected before start() because start() announces the present devices at
    // once. The backend stays owned even when start() fails.
    return raw->start(why);
}

void HidController::onArrived(std::shared_ptr<HidDevice> device) {
    // A device announced twice (the same shared pointer) is added once.
    if (!device || std::find(devices_.begin(), devices_.end(), device) != devices_.end()) return;
    device->setPluggedIn(true);
    HidDevice* raw = device.get();
    connect(raw, &HidDevice::inputReport, this,
            [this, raw](std::uint8_t reportId, const QByteArray& data) {
                // The claim is checked when each report arrives, so reports of a device that is
                // not claimed are dropped.
                if (raw->isCheckedOut()) emit deviceData(raw, reportId, data);
            });
    devices_.push_back(std::move(device));
    ++changeCount_;
    emit deviceChange();
}

void HidController::onRemoved(HidDevice* device) {
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [device](const auto& d) { return d.get() == device; });
    if (it == devices_.end()) return;
    (*it)->setPluggedIn(false);
    // A claimed device stays listed until its owner checks it in after seeing it unplugged.
    if (!(*it)->isCheckedOut()) devices_.erase(it);
    ++changeCount_;
    emit deviceChange();
}

std::shared_ptr<HidDevice> HidController::checkOutByCallback(
    const std::function<bool(const HidDevice&)>& predicate) {
    lastOpenError_.clear();
    for (auto& device : devices_) {
        // An open that fails does not end the search: the next matching device is tried, and
        // lastOpenError keeps only the latest failure.
        if (!device->isPluggedIn() || device->isCheckedOut() || !predicate(*device)) continue;
        if (!device->open()) {
            lastOpenError_ = device->lastError();
            continue;
        }
        device->setCheckedOut(true);
        return device;
    }
    return nullptr;
}

void HidController::checkIn(std::shared_ptr<HidDevice>& device) {
    if (!device) return;
    if (device->isCheckedOut()) {
        device->close();
        device->setCheckedOut(false);
    }
    if (!device->isPluggedIn()) {
        const auto it = std::find(devices_.begin(), devices_.end(), device);
        if (it != devices_.end()) devices_.erase(it);
    }
    device.reset();
}

}  // namespace z472::hid
