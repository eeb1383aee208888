// The emulated keyboard's in-system programming: its 64 KiB flash, the unlock check, enter
// programming, erase, write and verify of 128-byte blocks and the restart, as the keyboard's
// boot code does them over feature reports 6 (unlock) and 5 (programming packets).
//
// A packet is carried out when the host sets it; its reply is read with a get of report 5
// and stays readable until the next packet. The flash behaves as flash does: erase sets
// bytes to 0xFF, a write can only clear bits (a block written twice without an erase holds
// the AND of both), so a write over unerased flash fails verify.
//
// The keyboard's firmware lives from 0x8000 to the end address its header names. After an
// erase the firmware is gone until a restart finds a valid header again; a keyboard
// restarted or plugged in without one comes up in its boot code only (version 0x0000: it
// takes programming packets and nothing else), so a second flash can always repair it.
//
// Faults at every step, for the tests and z472-emulator: a lost reply, a wrong sum, a
// verify mismatch, an unplug, a delay past the host's timeouts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/flash_image.h"
#include "core/isp_packet.h"

namespace z472::emulator {

enum class IspStep { Unlock, Enter, Erase, Write, Verify, Restart };
enum class IspFaultKind {
    LostReply,       // the reply never comes (unlock, restart: the report is not taken)
    WrongSum,        // the reply's sum is wrong (unlock, restart: the report arrives garbled)
    VerifyMismatch,  // erase leaves a block, write stores a wrong byte, verify reads one wrong
    Unplug,          // the keyboard leaves the bus at this step
    Delay,           // the reply comes only after delayMs, past the host's retries
};
struct IspFault {
    IspStep step = IspStep::Write;
    IspFaultKind kind = IspFaultKind::LostReply;
    int atPacket = 0;        // the fault starts at this packet of the step (0 = the first)
    bool persistent = true;  // every packet of the step from then on; else only that one
    int delayMs = 2000;      // for Delay
};

const char* IspStepName(IspStep step);
// Whether a fault kind means something at a step (a verify mismatch needs a step that touches
// the flash; the unlock reports have no reply to delay).
bool IspFaultApplies(IspStep step, IspFaultKind kind);
const char* IspFaultName(IspFaultKind kind);
// "STEP:KIND[:once][:N]" (write:lost-reply, verify:verify-mismatch:once:3): N is the packet
// of the step the fault starts at; none when the text is no fault or the fault does not
// apply to the step.
std::optional<IspFault> ParseIspFault(const std::string& text);

class IspModel {
public:
    // What the host's report did to the keyboard.
    enum class Effect { None, Unplug, Restart };

    IspModel();

    void setUnlockPayload(const UnlockPayload& payload) { unlock_ = payload; }
    const UnlockPayload& unlockPayload() const { return unlock_; }

    // Report 6: one block of the unlock payload. False when the report is not taken.
    bool onUnlockBlock(const std::uint8_t* report, std::size_t length, Effect& effect,
                       std::string& note);
    // Report 5 set: a programming packet. False when the report is not taken.
    bool onPacket(const std::uint8_t* report, std::size_t length, std::int64_t nowMs,
                  Effect& effect, std::string& note);
    // Report 5 get: the reply, or false when there is none (yet).
    bool reply(std::int64_t nowMs, std::vector<std::uint8_t>& out, std::string& note);

    // The keyboard starts again (restart, plug-in): locked, not programming. Returns the
    // version a valid flashed firmware header names, 0 when the firmware was erased and not
    // replaced by a valid one (the boot code runs alone), none when the firmware the keyboard
    // came with was never touched.
    std::optional<std::uint16_t> boot();
    // The firmware counts as present (the keyboard came with one the emulator does not hold
    // as bytes) until the first erase.
    bool firmwarePresent() const { return firmwarePresent_; }
    bool programming() const { return programming_; }
    // How long the keyboard takes before it leaves the bus after the last restart packet
    // (beyond the usual time; a delay fault makes it longer).
    int restartDelayMs() const { return restartDelayMs_; }
    bool unlocked() const { return unlockedBlocks_ == kUnlockBlocks; }
    const FlashImage& flash() const { return flash_; }

    void addFault(const IspFault& fault) { faults_.push_back(fault); }
    void clearFaults() { faults_.clear(); }
    const std::vector<IspFault>& faults() const { return faults_; }
    // Packets handled per step since the start (for the faults' atPacket).
    int packetsOf(IspStep step) const { return counts_[static_cast<int>(step)]; }

private:
    // The fault that applies to this packet of `step`, if any (a one-shot fault is used up).
    std::optional<IspFault> takeFault(IspStep step);

    UnlockPayload unlock_{};
    std::size_t unlockedBlocks_ = 0;
    bool programming_ = false;
    bool firmwarePresent_ = true;
    FlashImage flash_;
    std::vector<std::uint8_t> reply_;
    std::int64_t replyDueMs_ = 0;
    int restartDelayMs_ = 0;
    std::vector<IspFault> faults_;
    int counts_[6] = {};
};

// The version a firmware header in `flash` names when the header and its sum are valid.
std::optional<std::uint16_t> FlashedFirmwareVersion(const FlashImage& flash);

}  // namespace z472::emulator
