// The flash sequence of one keyboard: the unlock payload, enter programming, erase, write and
// verify of the firmware range in 128-byte blocks, restart and the wait for the keyboard to
// leave the bus and come back with its new firmware. Every programming packet is retried
// (the keyboard answers a packet only once it has carried it out), the sequence as a whole is
// tried five times, and success is reported only after verify passed and the keyboard came
// back.
//
// Runs on the GUI thread inside UpdateFirmware, with the main window in its flashing state
// (the device's own transfers refused, the window disabled); every wait runs the event loop
// and ends when the program terminates or the keyboard goes away.
#pragma once

#include <cstdint>
#include <string>

#include "core/flash_image.h"
#include "core/isp_packet.h"
#include "device/firmware_update.h"

namespace z472::device {

class TClassDevice;

// Results of IspTransact.
inline constexpr int kIspNoReply = -1;
inline constexpr int kIspOk = 0;
inline constexpr int kIspUnlockFailed = 2;  // EnterProgramming: a block after the header failed
inline constexpr int kIspVerifyMismatch = 3;

class FirmwareFlasher {
public:
    // `image` holds the firmware (its header's end address bounds what is flashed); all
    // references must outlive the flasher.
    FirmwareFlasher(TClassDevice& device, const FlashImage& image, const UnlockPayload& unlock,
                    FlashPresenter& presenter);

    // One programming packet: sends `packet` (report id, restart marker and sum are set
    // here) and reads its reply. -1 no valid reply (or the device is gone), 0 success,
    // 3 verify found other data than the image, otherwise the keyboard's status byte.
    [[nodiscard]] int IspTransact(IspPacket& packet);
    // The unlock payload, then the enter-programming packet: 0 on success.
    [[nodiscard]] int EnterProgramming();
    [[nodiscard]] bool Erase();
    [[nodiscard]] bool Write();
    [[nodiscard]] bool Verify();
    // The restart packet and the keyboard's return.
    [[nodiscard]] bool Restart();
    // The whole sequence with its status texts; true only when the last status is
    // kTextFirmwareUpdated.
    bool RunFlashSequence();

    // Why the last step failed, in English ("verify of 0x8400: data differs").
    const std::string& Detail() const { return detail_; }
    // The image's end address (inclusive) and the bytes flashed (end - 0x7FFF).
    std::uint16_t EndAddress() const { return end_; }
    int TotalBytes() const { return static_cast<int>(end_) - 0x7FFF; }

private:
    bool Transfer(std::uint8_t command);  // Write and Verify
    bool Stopping() const;                // the program ends or the keyboard is gone
    void Status(int textId, const std::string& detail = {});
    void Fail(std::string why) { detail_ = std::move(why); }

    TClassDevice& device_;
    const FlashImage& image_;
    const UnlockPayload& unlock_;
    FlashPresenter& presenter_;
    std::uint16_t end_;
    std::string detail_;
};

}  // namespace z472::device
