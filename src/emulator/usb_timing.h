// The emulator's model of USB transfer times. A full-speed HID device is polled once per
// 1 ms frame on its interrupt endpoints: an output report takes one frame and its
// acknowledgement comes back on the next IN poll, about 2 ms in all; a control transfer
// (get or set feature) moves 64 bytes per frame. Off by default (every cost zero, nothing
// waits), as unit tests want; --emulate and z472-emulator switch it on so the program feels
// and measures as with a real keyboard.
#pragma once

#include <cstddef>
#include <cstdint>

namespace z472::emulator {

struct UsbTiming {
    bool enabled = false;
    // When enabled: transfers also take their time for real (a feature transfer blocks the
    // caller as the kernel's ioctl does, acknowledgements arrive later). Benchmarks that
    // only want the modelled bus time switch this off.
    bool realTime = true;
    std::int64_t outputReportUs = 1000;   // one interrupt OUT transaction
    std::int64_t inputReportUs = 1000;    // the acknowledgement waits for the next IN poll
    std::int64_t controlPacketUs = 1000;  // per 64 bytes of a control transfer (at least one)
    std::size_t controlPacketBytes = 64;

    // The defaults of a full-speed keyboard, switched on.
    static UsbTiming FullSpeed() {
        UsbTiming t;
        t.enabled = true;
        return t;
    }

    std::int64_t outputCostUs() const { return enabled ? outputReportUs : 0; }
    std::int64_t inputCostUs() const { return enabled ? inputReportUs : 0; }
    // A control transfer carrying `bytes` (report id included).
    std::int64_t controlCostUs(std::size_t bytes) const {
        if (!enabled) return 0;
        const std::size_t packet = controlPacketBytes ? controlPacketBytes : 64;
        const std::size_t packets = bytes == 0 ? 1 : (bytes + packet - 1) / packet;
        return static_cast<std::int64_t>(packets) * controlPacketUs;
    }
};

}  // namespace z472::emulator
