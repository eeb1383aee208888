/*
 * Drives one keyboard's firmware programming over HID feature reports. RunFlashSequence is the
 * entry point: it checks the report size, then calls EnterProgramming, Erase, Write and Verify,
 * retrying that set, and finally Restart. Each step builds packets that IspTransact sends, retries
 * and checks against the image. Every failure text lands in detail_ through Fail, and
 * RunFlashSequence hands it with a status id to the presenter. Stopping is tested inside every
 * retry loop and wait, so the work ends as soon as the program quits or the keyboard is no longer
 * usable.
 */
#include "device/firmware_flasher.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

#include "core/firmware_header.h"
#include "core/isp_reply.h"
#include "device/class_device.h"
#include "device/event_wait.h"

namespace z472::device {
namespace {

// Tries of the whole sequence in RunFlashSequence, tries of the restart packet in Restart, and the
// byte interval at which Transfer moves the progress bar.
constexpr int kSequenceAttempts = 5;
constexpr int kRestartAttempts = 5;
constexpr int kProgressStepBytes = 1024;
// The keyboard needs this much room for its programming reports (id included).
constexpr std::size_t kNeededFeatureBytes = kIspPacketBytes;

// Keeps only the low 16 bits as four upper-case hex digits, so 0x18400 gives "0x8400"; the
// eight-byte buffer holds "0x", four digits and the terminator.
std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
    return text;
}

// Maps a command byte to the word used in failure texts; any other byte falls back to the generic
// name.
const char* CommandName(std::uint8_t command) {
    switch (command) {
        case kIspEnterProgramming:
            return "enter programming";
        case kIspErase:
            return "erase";
        case kIspWrite:
            return "write";
        case kIspVerify:
            return "verify";
        case kIspRestart:
            return "restart";
    }
    return "programming packet";
}

}  // namespace

FirmwareFlasher::FirmwareFlasher(TClassDevice& device, const FlashImage& image,
                                 const UnlockPayload& unlock, FlashPresenter& presenter)
    : device_(device),
      image_(image),
      unlock_(unlock),
      presenter_(presenter),
      end_(HeaderEndAddress(image)) {}

bool FirmwareFlasher::Stopping() const {
    return device_.IsTerminating() || !device_.IsUsable();
}

void FirmwareFlasher::Status(int textId, const std::string& detail) {
    presenter_.ShowStatus(textId, detail);
}

int FirmwareFlasher::IspTransact(IspPacket& packet) {
    const std::uint8_t command = packet[kIspCommandAt];
    // Built before any check so every failure names the command and its address, as in "write of
    // 0x8080: ...".
    const std::string what = std::string(CommandName(command)) + " of " + Hex4(IspAddress(packet));
    if (!device_.IsUsable()) {
        Fail(what + ": the keyboard is not there");
        return kIspNoReply;
    }
    if (device_.FlashDataReportId() == 0) {
        Fail(what + ": the device has no programming report");
        return kIspNoReply;
    }
    // The marker and the report id are written before the sum, so the sum covers them.
    if (command == kIspRestart) packet[kIspStatusAt] = kIspRestartMarker;
    packet[0] = device_.FlashDataReportId();
    packet[kIspSumAt] = IspSum(packet);

    const DeviceTimings& t = device_.Timings();
    auto pause = [&] { WaitFor(t.ispRetryPauseMs, [this] { return Stopping(); }); };

    bool sent = false;
    // Up to ispAttempts sends. Events are handled before each one so a detach or a quit is
    // noticed, and a refused send waits ispRetryPauseMs before the next.
    for (int attempt = 0; attempt < t.ispAttempts && !sent; ++attempt) {
        QCoreApplication::processEvents();
        if (Stopping()) break;
        sent = device_.FlashSetFeature(packet.data(), packet.size());
        if (!sent) pause();
    }
    if (!sent) {
        Fail(what + ": not sent (" + device_.LastError() + ")");
        return kIspNoReply;
    }
    if (command == kIspRestart) {
        // The keyboard restarts at once and answers nothing more; its return attaches through
        // the normal path, which must not find its transfers refused.
        device_.Form().flashInProgress = false;
        return kIspOk;
    }

    std::string lastProblem = "no reply";
    for (int attempt = 0; attempt < t.ispAttempts; ++attempt) {
        QCoreApplication::processEvents();
        if (Stopping()) {
            lastProblem =
                device_.IsTerminating() ? "the program is ending" : "the keyboard went away";
            break;
        }
        // The read goes out pre-filled with the report id and the bitwise complement of the
        // command byte.
        IspPacket reply{};
        reply[0] = packet[0];
        reply[kIspCommandAt] = static_cast<std::uint8_t>(~command);
        if (!device_.FlashGetFeature(reply.data(), reply.size())) {
            lastProblem = device_.LastError();
            pause();
            continue;
        }
        // NotYet means the keyboard has not finished the packet, so it pauses and reads again.
        // Broken ends with -1 and a verify mismatch with 3. A status reply returns the keyboard's
        // byte, recorded as a failure only when it is nonzero.
        const IspReplyCheck check = CheckIspReply(packet, reply, image_);
        switch (check.kind) {
            case IspReplyCheck::Kind::NotYet:
                lastProblem = check.problem;
                pause();
                continue;
            case IspReplyCheck::Kind::Broken:
                Fail(what + ": " + check.problem);
                return kIspNoReply;
            case IspReplyCheck::Kind::VerifyMismatch:
                Fail(what + ": " + check.problem);
                return kIspVerifyMismatch;
            case IspReplyCheck::Kind::Status:
                if (check.status != 0) Fail(what + ": " + check.problem);
                return check.status;
        }
    }
    // Every read failed or came back not yet; the last reason seen goes into the failure text.
    Fail(what + ": " + lastProblem);
    return kIspNoReply;
}

int FirmwareFlasher::EnterProgramming() {
    if (!device_.IsUsable()) {
        Fail("enter programming: the keyboard is not there");
        return kIspNoReply;
    }
    // Each unlock block is sent as its own command report with the report id in front; a zero id
    // counts as the block not being taken.
    const std::uint8_t id = device_.FlashCommandReportId();
    for (std::size_t block = 0; block < kUnlockBlocks; ++block) {
        std::uint8_t report[1 + kUnlockBlockBytes];
        report[0] = id;
        std::copy_n(unlock_.begin() + static_cast<std::ptrdiff_t>(block * kUnlockBlockBytes),
                    kUnlockBlockBytes, report + 1);
        if (id == 0 || !device_.FlashSetFeature(report, sizeof report)) {
            Fail("unlock block " + std::to_string(block) + " not taken (" + device_.LastError() +
                 ")");
            // A failure on the first block means nothing reached the keyboard, so it returns -1; a
            // failure on any later block returns kIspUnlockFailed.
            return block == 0 ? kIspNoReply : kIspUnlockFailed;
        }
    }
    IspPacket enter = MakeIspRequest(kIspEnterProgramming, 0, 0);
    return IspTransact(enter);
}

bool FirmwareFlasher::Erase() {
    IspPacket erase = MakeIspRequest(kIspErase, kFirmwareStart, 1);
    // Every block the write touches, the last partial one included: the keyboard program
    // counted (end - 0x7FFF) >> 7 blocks, which leaves a partial last block unerased, so
    // writing over the old firmware there could never verify. Equal for every image whose
    // firmware range is whole blocks.
    const unsigned blocks =
        (static_cast<unsigned>(TotalBytes()) + kIspDataBytes - 1) / kIspDataBytes;
    erase[kIspDataAt] = static_cast<std::uint8_t>(blocks);
    return IspTransact(erase) == kIspOk;
}

// Sends the firmware range in chunks of at most kIspDataBytes. Each packet carries its absolute
// address and the image bytes stored at that address. It stops at the first packet not answered
// with 0, filling the bar on both ways out.
bool FirmwareFlasher::Transfer(std::uint8_t command) {
    const int total = TotalBytes();
    presenter_.SetProgressRange(0, total, 0);
    int nextReport = kProgressStepBytes;
    for (int offset = 0; offset < total;) {
        const int chunk = std::min(total - offset, static_cast<int>(kIspDataBytes));
        const std::uint32_t address = kFirmwareStart + static_cast<std::uint32_t>(offset);
        IspPacket packet = MakeIspRequest(command, static_cast<std::uint16_t>(address),
                                          static_cast<std::uint8_t>(chunk));
        std::copy_n(image_.bytes.begin() + static_cast<std::ptrdiff_t>(address), chunk,
                    &packet[kIspDataAt]);
        if (IspTransact(packet) != kIspOk) {
            presenter_.FillProgress();
            return false;
        }
        offset += chunk;
        if (offset >= nextReport) {
            presenter_.SetProgress(offset);
            // After offset 1024 the next report falls at 2048; had a chunk carried the offset to
            // 1100, the next would still be 2048.
            nextReport = (offset / kProgressStepBytes + 1) * kProgressStepBytes;
        }
    }
    presenter_.FillProgress();
    return true;
}

bool FirmwareFlasher::Write() {
    return Transfer(kIspWrite);
}

bool FirmwareFlasher::Verify() {
    return Transfer(kIspVerify);
}

bool FirmwareFlasher::Restart() {
    const DeviceTimings& t = device_.Timings();
    hid::HidController* controller = device_.Controller();
    // Both counts are taken before anything is sent, so the waits below compare against the state
    // from before the restart.
    const unsigned changesBefore = controller ? controller->changeCount() : 0;
    const std::int32_t attachBefore = device_.AttachCount;

    bool sent = false;
    for (int attempt = 0; attempt < kRestartAttempts && !sent; ++attempt) {
        WaitFor(t.restartPauseMs, [this] { return Stopping(); });
        if (Stopping()) break;
        IspPacket restart = MakeIspRequest(kIspRestart, 0, 0);
        // Each try first waits restartPauseMs; any non-negative result counts as sent.
        sent = IspTransact(restart) >= 0;
    }
    if (!sent) {
        // An empty detail_ means IspTransact recorded no reason, for example when Stopping ended
        // the loop before any send.
        if (detail_.empty()) Fail("restart: the keyboard is gone");
        return false;
    }

    // The keyboard leaves the bus (or at least the device list changes) ...
    const auto endRequested = [this] { return device_.Form().EndRequested(); };
    // This wait's result is unused: it only gives the keyboard time to drop off. The next wait
    // demands a usable device with a changed AttachCount. Both end early once the form requests
    // the end.
    WaitUntil(
        [&] {
            return !device_.IsUsable() || device_.AttachCount != attachBefore ||
                   (controller && controller->changeCount() != changesBefore);
        },
        t.reenumerateTimeoutMs, endRequested);
    // ... and attaches again through the normal path with its new firmware.
    const bool back =
        WaitUntil([&] { return device_.IsUsable() && device_.AttachCount != attachBefore; },
                  t.reenumerateTimeoutMs, endRequested);
    if (!back) {
        // The timeout is shown in whole seconds by integer division, so 2500 ms reads "2 s".
        Fail(device_.Form().EndRequested() || device_.IsTerminating()
                 ? std::string("restart: the program ended before the keyboard came back")
                 : "restart: the keyboard did not come back within " +
                       std::to_string(t.reenumerateTimeoutMs / 1000) + " s");
        return false;
    }
    return true;
}

bool FirmwareFlasher::RunFlashSequence() {
    detail_.clear();
    // Checked before any traffic: the HID device's feature reports must be at least
    // kIspPacketBytes long.
    if (!device_.IsUsable() || !device_.HidDevice ||
        device_.HidDevice->caps().featureReportByteLength < kNeededFeatureBytes) {
        Status(kTextDeviceInitialFailed, device_.IsUsable()
                                             ? "the device has no room for programming reports"
                                             : "the keyboard is not there");
        return false;
    }
    bool inProgramming = false;
    // These carry across attempts, so a retry after a failed erase, write or verify skips the
    // unlock while the keyboard stays attached. A changed AttachCount forces the unlock again.
    std::int32_t programmedAttach = device_.AttachCount;
    bool ok = false;
    for (int attempt = 0; attempt < kSequenceAttempts; ++attempt) {
        // A keyboard that was unplugged and came back has forgotten it was unlocked.
        if (device_.AttachCount != programmedAttach) inProgramming = false;
        if (!inProgramming) Status(kTextDeviceInitial);
        if (inProgramming || EnterProgramming() == kIspOk) {
            inProgramming = true;
            programmedAttach = device_.AttachCount;
            Status(kTextDataWriting);
            ok = Erase() && Write();
            if (!ok) Status(kTextDataWriteFailed, detail_);
        } else {
            Status(kTextDeviceInitialFailed, detail_);
            ok = false;
        }
        if (ok) {
            Status(kTextDataVerifying);
            ok = Verify();
            if (!ok) Status(kTextDataVerifyFailed, detail_);
        }
        // Retries end at once when Stopping holds; otherwise there are up to kSequenceAttempts.
        if (ok || Stopping()) break;
    }
    if (!ok) return false;
    // Cleared so that Restart's empty check on detail_ sees only reasons from the restart itself.
    detail_.clear();
    Status(kTextDeviceReboot);
    if (!Restart()) {
        Status(kTextDeviceRestartFailed, detail_);
        return false;
    }
    Status(kTextFirmwareUpdated);
    return true;
}

}  // namespace z472::device
