/*
 * Models the keyboard's programming side over a flash image. Unlock blocks arrive through
 * onUnlockBlock until the whole sequence matches, then an enter packet starts programming, and
 * erase, write and verify packets act on flash_. Each handled packet leaves an answer that reply
 * hands out once it is due, and boot clears the session and reads the firmware version from the
 * header. Faults from the list are matched per step and packet count by takeFault.
 */
#include "emulator/isp_model.h"

#include <algorithm>
#include <cstdlib>

#include "core/firmware_header.h"
#include "core/firmware_name.h"

namespace z472::emulator {
namespace {

// Written into the status byte of the answer, which otherwise echoes the request.
constexpr std::uint8_t kStatusOk = 0;
constexpr std::uint8_t kStatusLocked = 1;  // not unlocked / not in programming
constexpr std::uint8_t kStatusBadSum = 2;
constexpr std::uint8_t kStatusBadArgument = 4;
constexpr std::uint8_t kStatusUnknown = 5;

// Both arrays are indexed by the enum value, so their order must follow IspStep and IspFaultKind.
constexpr const char* kStepNames[] = {"unlock", "enter", "erase", "write", "verify", "restart"};
constexpr const char* kFaultNames[] = {"lost-reply", "wrong-sum", "verify-mismatch", "unplug",
                                       "delay"};

// Unlock has no command here because unlock blocks go through onUnlockBlock. An unknown command
// yields nullopt, so it draws no fault and gets kStatusUnknown.
std::optional<IspStep> StepOf(std::uint8_t command) {
    switch (command) {
        case kIspEnterProgramming:
            return IspStep::Enter;
        case kIspErase:
            return IspStep::Erase;
        case kIspWrite:
            return IspStep::Write;
        case kIspVerify:
            return IspStep::Verify;
        case kIspRestart:
            return IspStep::Restart;
    }
    return std::nullopt;
}

}  // namespace

const char* IspStepName(IspStep step) {
    return kStepNames[static_cast<int>(step)];
}

const char* IspFaultName(IspFaultKind kind) {
    return kFaultNames[static_cast<int>(kind)];
}

bool IspFaultApplies(IspStep step, IspFaultKind kind) {
    switch (kind) {
        case IspFaultKind::LostReply:
        case IspFaultKind::WrongSum:
        case IspFaultKind::Unplug:
            return true;
        case IspFaultKind::VerifyMismatch:
            return step == IspStep::Erase || step == IspStep::Write || step == IspStep::Verify;
        case IspFaultKind::Delay:
            // Unlock never produces a timed reply, so a delay has nothing to act on there.
            return step != IspStep::Unlock;
    }
    return false;
}

std::optional<IspFault> ParseIspFault(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    // The appended ':' flushes the last part. For example, "write:lost-reply:3:once" splits into
    // write, lost-reply, 3 and once.
    for (char c : text + ":") {
        if (c == ':') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
    IspFault fault;
    const auto step = std::find(std::begin(kStepNames), std::end(kStepNames), parts[0]);
    const auto kind = std::find(std::begin(kFaultNames), std::end(kFaultNames), parts[1]);
    if (step == std::end(kStepNames) || kind == std::end(kFaultNames)) return std::nullopt;
    fault.step = static_cast<IspStep>(step - std::begin(kStepNames));
    fault.kind = static_cast<IspFaultKind>(kind - std::begin(kFaultNames));
    if (!IspFaultApplies(fault.step, fault.kind)) return std::nullopt;
    // "once" clears persistent, and a number sets atPacket. If two numbers are given, the later
    // one wins.
    for (std::size_t i = 2; i < parts.size(); ++i) {
        if (parts[i] == "once") {
            fault.persistent = false;
            continue;
        }
        char* end = nullptr;
        const long n = std::strtol(parts[i].c_str(), &end, 10);
        // An empty part, trailing characters such as in "3x", or a value outside 0..100000 rejects
        // the whole text.
        if (parts[i].empty() || *end != '\0' || n < 0 || n > 100000) return std::nullopt;
        fault.atPacket = static_cast<int>(n);
    }
    return fault;
}

// Accepts the image only if the magic, the name with its 0 and terminator, the version text, the
// header end and the header sum all check out. Any failing check gives nullopt.
std::optional<std::uint16_t> FlashedFirmwareVersion(const FlashImage& flash) {
    const auto& b = flash.bytes;
    if (!std::equal(kHeaderMagic.begin(), kHeaderMagic.end(), &b[kHeaderMagicAddress]))
        return std::nullopt;
    const std::size_t nameEnd = kHeaderNameAddress + kFirmwareImageName.size();
    if (!std::equal(kFirmwareImageName.begin(), kFirmwareImageName.end(), &b[kHeaderNameAddress]) ||
        b[nameEnd] != 0 || b[nameEnd + 1] != kHeaderNameTerminator)
        return std::nullopt;
    const std::size_t text = nameEnd + 2;
    unsigned version = 0;
    for (std::size_t i = 0; i < kVersionTextSize; ++i) {
        if (i == 2) {
            if (b[text + i] != '.') return std::nullopt;
            continue;
        }
        // Each character from '0' to '?' counts as a nibble 0..15, and the character at index 2
        // must be '.'. The digits of "12.34" build 0x1234.
        const int digit = b[text + i] - 0x30;
        if (digit < 0 || digit > 15) return std::nullopt;
        version = version * 16 + static_cast<unsigned>(digit);
    }
    const std::uint16_t end = HeaderEndAddress(flash);
    if (end <= kFirmwareStart || end >= kFirmwareEndLimit) return std::nullopt;
    if (HeaderSum(flash, end) != GetU32(&b[kHeaderSumAddress])) return std::nullopt;
    return static_cast<std::uint16_t>(version);
}

IspModel::IspModel() = default;

std::optional<IspFault> IspModel::takeFault(IspStep step) {
    // The counter advances on every packet of the step, faulted or not, so atPacket is a 0-based
    // index of that step's packets.
    const int packet = counts_[static_cast<int>(step)]++;
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->step != step) continue;
        // A persistent fault at packet 2 spares packets 0 and 1 and hits every packet from 2 on. A
        // one-time fault hits only packet 2 and is then erased. The first matching fault in the
        // list wins.
        if (it->persistent ? packet < it->atPacket : packet != it->atPacket) continue;
        IspFault fault = *it;
        if (!fault.persistent) faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

bool IspModel::onUnlockBlock(const std::uint8_t* report, std::size_t length, Effect& effect,
                             std::string& note) {
    effect = Effect::None;
    const std::optional<IspFault> fault = takeFault(IspStep::Unlock);
    if (fault) note = std::string("fault: ") + IspFaultName(fault->kind);
    if (fault && fault->kind == IspFaultKind::Unplug) {
        effect = Effect::Unplug;
        return false;
    }
    // A lost reply leaves the unlock progress unchanged.
    if (fault && fault->kind == IspFaultKind::LostReply) return false;
    // A garbled block matches nothing, so it falls through to the reset below. The fault's note is
    // kept.
    const bool garbled = fault && fault->kind == IspFaultKind::WrongSum;

    auto matches = [&](std::size_t block) {
        return length >= 1 + kUnlockBlockBytes && !garbled &&
               std::equal(report + 1, report + 1 + kUnlockBlockBytes,
                          unlock_.begin() + static_cast<std::ptrdiff_t>(block * kUnlockBlockBytes));
    };
    // A header block always starts the payload over.
    const std::size_t expected = unlockedBlocks_ == kUnlockBlocks ? 0 : unlockedBlocks_;
    if (matches(expected)) {
        unlockedBlocks_ = expected + 1;
    } else if (matches(0)) {
        unlockedBlocks_ = 1;
    } else {
        // Any wrong block also ends programming, so the whole sequence must be sent again.
        unlockedBlocks_ = 0;
        programming_ = false;
        if (note.empty()) note = "refused: wrong unlock block";
        return false;
    }
    if (unlockedBlocks_ == kUnlockBlocks && note.empty()) note = "unlocked";
    return true;
}

bool IspModel::onPacket(const std::uint8_t* report, std::size_t length, std::int64_t nowMs,
                        Effect& effect, std::string& note) {
    effect = Effect::None;
    // Cleared first so that a refused or lost packet leaves no earlier answer for reply to hand
    // out.
    reply_.clear();
    if (length < kIspPacketBytes) {
        note = "refused: " + std::to_string(length) + " bytes, expected 135";
        return false;
    }
    IspPacket packet;
    std::copy_n(report, kIspPacketBytes, packet.begin());
    const std::uint8_t command = packet[kIspCommandAt];
    const std::optional<IspStep> step = StepOf(command);
    const std::optional<IspFault> fault = step ? takeFault(*step) : std::nullopt;
    if (fault) note = std::string("fault: ") + IspFaultName(fault->kind);
    // The LostReply default is never acted on, because every use also tests fault.
    const IspFaultKind kind = fault ? fault->kind : IspFaultKind::LostReply;

    // The packet is accepted, but nothing is carried out and no answer is queued.
    if (fault && kind == IspFaultKind::Unplug) {
        effect = Effect::Unplug;
        return true;
    }
    // The sum check uses the packet as received, before any answer is built.
    const bool sumOk = packet[kIspSumAt] == IspSum(packet);

    if (step == IspStep::Restart) {
        if (fault && kind == IspFaultKind::LostReply) return false;
        // A restart needs a good sum and the restart marker in the status byte. A bad packet is
        // accepted but has no effect.
        if ((fault && kind == IspFaultKind::WrongSum) || !sumOk ||
            packet[kIspStatusAt] != kIspRestartMarker) {
            if (note.empty()) note = "ignored: bad restart packet";
            return true;
        }
        effect = Effect::Restart;
        // A restart queues no answer, and reply_ stays empty.
        restartDelayMs_ = fault && kind == IspFaultKind::Delay ? fault->delayMs : 0;
        return true;
    }

    IspPacket answer = packet;
    std::uint8_t status = kStatusOk;
    const std::size_t address = IspAddress(packet);
    const std::size_t n = packet[kIspLengthAt];
    const bool mismatch = fault && kind == IspFaultKind::VerifyMismatch;
    // Checks run in order: the sum first, then the command, then the unlock for enter, and
    // programming for the other steps.
    if (!sumOk) {
        status = kStatusBadSum;
    } else if (!step) {
        status = kStatusUnknown;
    } else if (*step == IspStep::Enter) {
        if (unlocked())
            programming_ = true;
        else
            status = kStatusLocked;
    } else if (!programming_) {
        status = kStatusLocked;
    } else if (*step == IspStep::Erase) {
        const std::size_t blocks = packet[kIspDataAt];
        // An erase must start at the firmware start with length byte 1 and a nonzero block count
        // in data byte 0. The range it erases is cut at the end of flash.
        if (address != kFirmwareStart || n != 1 || blocks == 0) {
            status = kStatusBadArgument;
        } else {
            const std::size_t end =
                std::min<std::size_t>(address + blocks * kIspDataBytes, FlashImage::kSize);
            std::fill(flash_.bytes.begin() + static_cast<std::ptrdiff_t>(address),
                      flash_.bytes.begin() + static_cast<std::ptrdiff_t>(end), FlashImage::kErased);
            // A block the erase missed keeps bits of what was there.
            if (mismatch)
                std::fill_n(flash_.bytes.begin() + static_cast<std::ptrdiff_t>(address),
                            kIspDataBytes, 0x00);
            firmwarePresent_ = false;
        }
    } else if (n > kIspDataBytes || address + n > FlashImage::kSize || address < kFirmwareStart) {
        status = kStatusBadArgument;
    } else if (*step == IspStep::Write) {
        // ANDing copies flash behaviour, where a write can only clear bits: 0xF0 written with 0x3C
        // holds 0x30. Writing without a prior erase therefore mixes in the old contents.
        for (std::size_t i = 0; i < n; ++i) flash_.bytes[address + i] &= packet[kIspDataAt + i];
        // Clears bits 7 and 0 of the first byte, so a later verify sees a difference.
        if (mismatch && n > 0) flash_.bytes[address] &= 0x7E;
        firmwarePresent_ = false;
    } else {  // verify
        // Bytes past n read 0, so a short verify does not echo the request's data.
        std::fill(&answer[kIspDataAt], &answer[kIspDataAt] + kIspDataBytes, 0);
        std::copy_n(flash_.bytes.begin() + static_cast<std::ptrdiff_t>(address), n,
                    &answer[kIspDataAt]);
        if (mismatch && n > 0) answer[kIspDataAt] ^= 0x01;
    }
    answer[kIspStatusAt] = status;
    answer[kIspSumAt] = IspSum(answer);
    // The sum is spoiled after it has been computed, so the host sees a checksum failure on an
    // answer that is otherwise right.
    if (fault && kind == IspFaultKind::WrongSum) answer[kIspSumAt] ^= 0x5A;
    if (status != kStatusOk && note.empty()) note = "status " + std::to_string(status);

    // Flash has already changed at this point, so the host's retry meets the updated state.
    if (fault && kind == IspFaultKind::LostReply) return true;  // carried out, no reply
    reply_.assign(answer.begin(), answer.end());
    // Until this time passes, reply reports that the answer is not ready and keeps it.
    replyDueMs_ = fault && kind == IspFaultKind::Delay ? nowMs + fault->delayMs : nowMs;
    return true;
}

bool IspModel::reply(std::int64_t nowMs, std::vector<std::uint8_t>& out, std::string& note) {
    if (reply_.empty()) {
        note = "no reply";
        return false;
    }
    if (nowMs < replyDueMs_) {
        note = "reply not ready";
        return false;
    }
    // The answer stays in reply_, so asking again returns the same bytes until the next packet or
    // boot.
    out = reply_;
    return true;
}

// Unlock, programming and any pending answer are reset on every boot.
std::optional<std::uint16_t> IspModel::boot() {
    unlockedBlocks_ = 0;
    programming_ = false;
    reply_.clear();
    if (const auto version = FlashedFirmwareVersion(flash_)) {
        firmwarePresent_ = true;
        return version;
    }
    // Returns nullopt only when the flag is still set from an earlier boot and no erase or write
    // has happened since. Otherwise an image that fails the checks gives 0.
    if (firmwarePresent_) return std::nullopt;
    return std::uint16_t{0};
}

}  // namespace z472::emulator
