// A HID device implemented in software: the keyboard emulator, or a test device. The
// in-process backend and the bridge client (z472-emulator) both drive one through this
// interface, so a device model is written once and plugs in either way.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hid/hid_device.h"

namespace z472::hid {

class SoftHidDevice {
public:
    virtual ~SoftHidDevice() = default;

    virtual HidAttributes attributes() const = 0;
    virtual std::u16string productName() const = 0;
    virtual std::vector<std::uint8_t> reportDescriptor() const = 0;

    // Host to device. `data` starts with the report id. Returning false fails the transfer
    // (the host's write or ioctl reports an error).
    virtual bool onOutput(const std::uint8_t* data, std::size_t length) = 0;
    // `reply` receives the report with its id in byte 0; it may be shorter than `length`.
    virtual bool onGetFeature(std::uint8_t reportId, std::size_t length,
                              std::vector<std::uint8_t>& reply) = 0;
    virtual bool onSetFeature(const std::uint8_t* data, std::size_t length) = 0;

    // Device to host: the host installs a sink; the device calls sendInput (from the GUI
    // thread's event loop, never from inside onOutput) with a report whose byte 0 is the id.
    using InputSink = std::function<void(const QByteArray& report)>;
    void setInputSink(InputSink sink) { sink_ = std::move(sink); }

protected:
    void sendInput(const QByteArray& report) {
        if (sink_) sink_(report);
    }

private:
    InputSink sink_;
};

}  // namespace z472::hid
