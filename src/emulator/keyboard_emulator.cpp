/*
 * Models the keyboard's side of each HID transfer. An output report goes through handleCommand,
 * which acts on stored or displayed memory, and then through applyReplyFault; the resulting reply
 * is queued by queueInput and delivered later from the event loop by a single-shot timer. Feature
 * gets and sets are served from the stored memory, the preview copy made by writableDisplay, or
 * the in-system programming model. Most transfer paths check unplugged_ and bootCodeOnly, charge
 * bus time with spend, log with record and call countTransfer, which can fire the unplug fault.
 * Stored memory is loaded from the memory folder at construction and written back by commit
 * whenever it changes, while preview writes are never committed.
 */
#include "emulator/keyboard_emulator.h"

#include <QDebug>
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/file_io.h"
#include "core/unlock_payload.h"
#include "emulator/keyboard_layout.h"
#include "emulator/z472_report_descriptor.h"

namespace z472::emulator {
namespace {

// The Truncated fault cuts the reply down to this many leading bytes.
constexpr std::size_t kTruncatedReportBytes = 8;
// The WrongReportId fault puts this id into byte 0 of the reply.
constexpr std::uint8_t kWrongReportId = 9;
// Value of the status feature report once no busy reads are left; each busy read answers 0
// instead.
constexpr std::uint8_t kStatusDone = 1;

// Report offsets (report id in byte 0).
constexpr std::size_t kCodeAt = 1;
// The address takes bytes 2 and 3 and the length byte sits at 4. Data starts at 5, so a 64-byte
// report has room for 64 - 5 = 59 data bytes, the value of kMaxChunkBytes.
constexpr std::size_t kAddressAt = 2;
constexpr std::size_t kLengthAt = 4;
constexpr std::size_t kDataAt = 5;

// Formats only the low 8 bits as two uppercase digits: 0x3A gives "0x3A", and 0x13A also gives
// "0x3A".
std::string Hex2(unsigned v) {
    static const char* const digits = "0123456789ABCDEF";
    return std::string("0x") + digits[(v >> 4) & 15] + digits[v & 15];
}

// The trailing return covers values outside the enumerators, which the switch does not handle.
const char* FaultName(ReplyFault kind) {
    switch (kind) {
        case ReplyFault::NoAcknowledgement:
            return "fault: no acknowledgement";
        case ReplyFault::WrongEcho:
            return "fault: wrong echo";
        case ReplyFault::Truncated:
            return "fault: truncated";
        case ReplyFault::WrongReportId:
            return "fault: wrong report id";
        case ReplyFault::CorruptData:
            return "fault: corrupt data";
    }
    return "fault";
}

// Adds a '/' unless the text is empty or already ends with one. An empty folder stays empty, and
// loadMemory returns before using it in that case.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

// The order matters. The factory memory is set first, then replaced by the saved image if one
// loads. The version option then overrides the saved version, and the wrong-sum fault is applied
// last. A single commit saves whatever changed, or creates the file loadMemory found missing.
KeyboardEmulator::KeyboardEmulator(EmulatorOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      timing_(options_.timing),
      faults_(options_.faults),
      log_(options_.logLimit) {
    // Started first: record and realUs read this clock.
    clock_.start();
    deliveryTimer_.setSingleShot(true);
    deliveryTimer_.setTimerType(Qt::PreciseTimer);
    connect(&deliveryTimer_, &QTimer::timeout, this, &KeyboardEmulator::deliverDue);

    memory_ = KeyboardMemory::Factory();
    loadMemory();
    // Only an option that differs from the loaded version marks the memory dirty, so an equal
    // option causes no write.
    if (options_.version && *options_.version != version_) {
        version_ = *options_.version;
        dirty_ = true;
    }
    if (faults_.wrongSumBlocks) {
        memory_.breakSums(faults_.wrongSumBlocks);
        dirty_ = true;
    }
    if (dirty_) commit();
    // The keyboard starts with NumLock lit and every other lock light off.
    lockLights_[static_cast<std::size_t>(StateLight::NumLock)] = true;

    // A payload given in the options wins over the installed one. When neither is available,
    // unlockKnown_ stays false and onIspSetFeature refuses every unlock report.
    std::optional<UnlockPayload> unlock = options_.unlockPayload;
    if (!unlock) {
        std::string why;
        unlock = LoadUnlockPayload(&why);
        if (!unlock) qWarning().noquote() << "emulated keyboard: no flashing:" << why.c_str();
    }
    unlockKnown_ = unlock.has_value();
    if (unlock) isp_.setUnlockPayload(*unlock);
    for (const IspFault& fault : options_.ispFaults) isp_.addFault(fault);
}

// Saves unsaved memory before announcing the unplug, so a backend reacting to the signal never
// sees an unsaved state.
KeyboardEmulator::~KeyboardEmulator() {
    if (dirty_) commit();
    emit unplugRequested();
}

hid::HidAttributes KeyboardEmulator::attributes() const {
    return {kKeyboardVendorId, kKeyboardProductId, version_};
}

std::u16string KeyboardEmulator::productName() const {
    return options_.productName;
}

std::vector<std::uint8_t> KeyboardEmulator::reportDescriptor() const {
    return KeyboardReportDescriptor();
}

// ---------------------------------------------------------------------------------------
// Transfers

void KeyboardEmulator::record(Transfer transfer, Direction direction, const std::uint8_t* bytes,
                              std::size_t length, std::string note) {
    // The id is taken from byte 0, or 0 for an empty transfer. busUs is the modelled bus time,
    // while realMs is the wall clock since construction.
    Exchange e;
    e.transfer = transfer;
    e.direction = direction;
    e.reportId = length ? bytes[0] : 0;
    e.bytes.assign(bytes, bytes + length);
    e.busUs = busUs_;
    e.realMs = clock_.elapsed();
    e.note = std::move(note);
    log_.add(std::move(e));
    emit exchangeRecorded(log_.entries().back());
}

// Bus time always accumulates. The caller sleeps only for blocking transfers when timing is both
// enabled and real time.
void KeyboardEmulator::spend(std::int64_t us, bool block) {
    busUs_ += us;
    // A synchronous transfer holds its caller as long as the bus needs, as the kernel's
    // write and feature ioctls do.
    if (block && us > 0 && timing_.enabled && timing_.realTime)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// The limit is cleared once it fires, so the unplug happens once. For example, after
// unplugAfter(3) the third counted transfer triggers goAway.
void KeyboardEmulator::countTransfer() {
    ++transfersSincePlug_;
    if (faults_.unplugAfterTransfers > 0 && transfersSincePlug_ >= faults_.unplugAfterTransfers) {
        faults_.unplugAfterTransfers = 0;
        goAway();
    }
}

// Pending input reports are dropped and the timer is stopped, so nothing reaches the host after
// the unplug.
void KeyboardEmulator::goAway() {
    unplugged_ = true;
    queue_.clear();
    deliveryTimer_.stop();
    // Announced from the event loop: the transfer that triggered it is still running.
    QTimer::singleShot(0, this, [this] { emit unplugRequested(); });
}

// A negative count is treated as 0 (never). The counter restarts, so N counts from this call.
void KeyboardEmulator::unplugAfter(int transfers) {
    faults_.unplugAfterTransfers = std::max(0, transfers);
    transfersSincePlug_ = 0;
}

void KeyboardEmulator::plugBackIn() {
    unplugged_ = false;
    transfersSincePlug_ = 0;
    // Plugged in again, the keyboard starts with an empty endpoint: a report it had not sent
    // yet (one held back by the delay fault) went with the power, and later ones no longer
    // queue behind it.
    queue_.clear();
    deliveryTimer_.stop();
    // Without this reset, new reports would still be held until the due time of the dropped ones.
    lastDueUs_ = 0;
    // Plugging in boots the keyboard: a flashed firmware brings its version, an erased one
    // leaves the boot code alone.
    if (const std::optional<std::uint16_t> booted = isp_.boot(); booted && *booted != version_)
        setVersion(*booted);
}

// An unplugged or empty write is logged (when it has data) but not counted. A boot-code refusal is
// counted. A too-long or wrong-id write is logged only, with no bus time and no count.
bool KeyboardEmulator::onOutput(const std::uint8_t* data, std::size_t length) {
    if (unplugged_ || !data || length == 0) {
        if (data && length)
            record(Transfer::Output, Direction::HostToDevice, data, length, "unplugged");
        return false;
    }
    if (bootCodeOnly()) {
        record(Transfer::Output, Direction::HostToDevice, data, length,
               "refused: boot code only, flash the firmware");
        countTransfer();
        return false;
    }
    if (length > kReportBytes || data[0] != kCommandReportId) {
        record(Transfer::Output, Direction::HostToDevice, data, length,
               length > kReportBytes ? "refused: longer than 64 bytes"
                                     : "refused: report id " + std::to_string(data[0]));
        return false;
    }
    // The interrupt endpoint always carries 64 bytes; a shorter write is padded with zeros.
    std::array<std::uint8_t, kReportBytes> report{};
    // Shorter writes are padded: a 10-byte write leaves bytes 10 to 63 zero.
    std::copy_n(data, length, report.begin());

    spend(timing_.outputCostUs(), true);
    std::string note;
    std::vector<std::uint8_t> reply = handleCommand(report.data(), note);
    bool send = true;
    // The command has already been carried out, so a NoAcknowledgement fault still changes memory
    // and only suppresses the reply.
    applyReplyFault(report[kCodeAt], reply, note, send);
    record(Transfer::Output, Direction::HostToDevice, report.data(), report.size(), note);
    if (send) queueInput(std::move(reply), note);
    countTransfer();
    return true;
}

// The length byte is clamped to 59, so the payload always stays inside the 64-byte report (5 + 59
// = 64).
std::vector<std::uint8_t> KeyboardEmulator::handleCommand(const std::uint8_t* r,
                                                          std::string& note) {
    const std::uint8_t code = r[kCodeAt];
    const std::uint16_t address = GetU16(&r[kAddressAt]);
    const std::size_t n = std::min<std::size_t>(r[kLengthAt], kMaxChunkBytes);
    const ByteSpan payload(&r[kDataAt], n);

    // The plain acknowledgement echoes the code, the address and the length.
    std::vector<std::uint8_t> ack(kReportBytes, 0);
    ack[0] = kCommandReportId;
    // Copies bytes 1 to 4 (code, both address bytes, length) as sent, including an unclamped
    // length.
    std::copy_n(&r[kCodeAt], 4, &ack[kCodeAt]);

    // Compares the bytes actually taken with n. For example, n = 20 with 12 bytes stored gives the
    // note "8 bytes outside the area ignored".
    auto stored = [&](std::size_t count) {
        if (count < n) note = std::to_string(n - count) + " bytes outside the area ignored";
    };

    switch (code) {
        // The settings report replaces the plain acknowledgement as the reply.
        case kCmdReportSettings:
            return settingsReport();
        case kCmdBeginWrite:
            writeBracket_ = true;
            break;
        // Reads always come from stored memory, even during a preview. The echoed length is the
        // clamped n, so a request for 200 bytes answers with 59.
        case kCmdReadMemory: {
            std::vector<std::uint8_t> reply(kReportBytes, 0);
            reply[0] = kCommandReportId;
            reply[kCodeAt] = kCmdReadMemory;
            PutU16(&reply[kAddressAt], address);
            reply[kLengthAt] = static_cast<std::uint8_t>(n);
            memory_.read(address, {&reply[kDataAt], n});
            return reply;
        }
        case kCmdWriteActionMemory:
            // Between BeginPreview and EndPreview, action writes go to the display copy and leave
            // the stored memory clean.
            if (previewStep_) {
                stored(writableDisplay().write(address, payload, MemoryArea::Actions));
            } else {
                stored(memory_.write(address, payload, MemoryArea::Actions));
                dirty_ = true;
            }
            break;
        case kCmdWriteSettingMemory: {
            KeyboardMemory& target = previewStep_ ? writableDisplay() : memory_;
            // The same address and bytes are offered to both the Settings and the Matrix area. The
            // counts taken are summed, so the note reports only bytes neither area took.
            stored(target.write(address, payload, MemoryArea::Settings) +
                   target.write(address, payload, MemoryArea::Matrix));
            if (!previewStep_) dirty_ = true;
            break;
        }
        // Ends any preview and saves. commit always tries to save, even when no write happened in
        // the bracket.
        case kCmdEndWrite:
            writeBracket_ = false;
            previewActive_ = false;
            previewStep_ = false;
            previewKeyFlags_ = 0;
            commit();
            break;
        case kCmdBeginPreview:
            // Makes the display copy now, so it starts from the current stored memory.
            writableDisplay();
            previewStep_ = true;
            break;
        case kCmdEndPreview:
            previewStep_ = false;
            // Stops writes from going to the preview but keeps the preview shown; only Resync,
            // EndWrite, ResetProfile or setMemory end it.
            previewKeyFlags_ = n > 0 ? payload[0] : 0;
            previewOfOtherProfile_ = n > 1 && payload[1] != 0;
            break;
        // Drops the preview so the stored memory is shown again; nothing is saved.
        case kCmdResync:
            previewActive_ = false;
            previewStep_ = false;
            previewKeyFlags_ = 0;
            break;
        case kCmdResetProfile:
            // Restores factory memory and saves it; the firmware version is kept.
            memory_ = KeyboardMemory::Factory();
            previewActive_ = false;
            previewStep_ = false;
            previewKeyFlags_ = 0;
            commit();
            break;
        default:
            // The firmware acknowledges every report it receives.
            note = "unknown command " + Hex2(code);
            break;
    }
    return ack;
}

// The copy is made only once per preview, so successive preview writes and the custom matrix build
// on each other.
KeyboardMemory& KeyboardEmulator::writableDisplay() {
    if (!previewActive_) {
        preview_ = memory_;
        previewActive_ = true;
    }
    return preview_;
}

// Uses displayed memory, so during a preview the host receives the previewed settings. They are
// copied from byte 2, right after the code.
std::vector<std::uint8_t> KeyboardEmulator::settingsReport() const {
    std::vector<std::uint8_t> report(kReportBytes, 0);
    report[0] = kCommandReportId;
    report[kCodeAt] = kCmdReportSettings;
    const ByteSpan settings = displayed().settingsBlock();
    std::copy_n(settings.begin(), kSettingsDataBytes, &report[kCodeAt + 1]);
    return report;
}

// Only the first fault listed for this command code is used. A Once fault is removed before being
// applied, so the next identical command finds the following one, if any.
void KeyboardEmulator::applyReplyFault(std::uint8_t command, std::vector<std::uint8_t>& reply,
                                       std::string& note, bool& send) {
    auto& list = faults_.commandFaults;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [command](const CommandFault& f) { return f.command == command; });
    if (it == list.end()) return;
    const ReplyFault kind = it->kind;
    if (it->repeat == FaultRepeat::Once) list.erase(it);
    note = note.empty() ? FaultName(kind) : note + "; " + FaultName(kind);
    switch (kind) {
        case ReplyFault::NoAcknowledgement:
            send = false;
            break;
        case ReplyFault::WrongEcho:
            // For example, code 0x05 is echoed as 0x85.
            reply[kCodeAt] ^= 0x80;
            break;
        case ReplyFault::Truncated:
            reply.resize(kTruncatedReportBytes);
            break;
        case ReplyFault::WrongReportId:
            reply[0] = kWrongReportId;
            break;
        case ReplyFault::CorruptData: {
            // The data part: the settings after the code, or the bytes after the header.
            const std::size_t from = command == kCmdReportSettings ? kCodeAt + 1 : kDataAt;
            for (std::size_t i = from; i < reply.size(); ++i) reply[i] ^= 0xFF;
            break;
        }
    }
}

// The ISP reply report is served before the boot-code check, so a keyboard with an erased firmware
// can still be flashed.
bool KeyboardEmulator::onGetFeature(std::uint8_t reportId, std::size_t length,
                                    std::vector<std::uint8_t>& reply) {
    reply.clear();
    const std::uint8_t request[1] = {reportId};
    if (unplugged_) {
        record(Transfer::GetFeature, Direction::DeviceToHost, request, 1, "unplugged");
        return false;
    }
    if (reportId == kFeatureIspData) {
        std::vector<std::uint8_t> packet;
        std::string note;
        // A too-short request is refused without asking the model, so its reply stays readable for
        // a correct retry.
        const bool ok = length >= kIspPacketBytes && isp_.reply(clock_.elapsed(), packet, note);
        if (!ok) {
            if (length < kIspPacketBytes) note = "refused: length " + std::to_string(length);
            // A refused read still costs the time of a one-byte control transfer.
            spend(timing_.controlCostUs(1), true);
            record(Transfer::GetFeature, Direction::DeviceToHost, request, 1, note);
            countTransfer();
            return false;
        }
        reply = std::move(packet);
        spend(timing_.controlCostUs(reply.size()), true);
        record(Transfer::GetFeature, Direction::DeviceToHost, reply.data(), reply.size(), {});
        countTransfer();
        return true;
    }
    if (bootCodeOnly()) {
        record(Transfer::GetFeature, Direction::DeviceToHost, request, 1,
               "refused: boot code only, flash the firmware");
        countTransfer();
        return false;
    }
    std::vector<std::uint8_t> content;
    switch (reportId) {
        case kFeatureLayoutInfo: {
            const auto info = LayoutInfoReport();
            content.assign(info.begin(), info.end());
            break;
        }
        case kFeatureKeyMap: {
            const auto map = KeyMapReport();
            content.assign(map.begin(), map.end());
            break;
        }
        case kFeatureAuxMap:
            content = AuxMapReport();
            break;
        case kFeatureLiveColours:
            content = liveColours();
            break;
        case kFeatureSettings:
            content.assign(memory_.settingsBlock().begin(), memory_.settingsBlock().end());
            break;
        case kFeatureMatrix:
            content.assign(memory_.matrixBlock().begin(), memory_.matrixBlock().end());
            break;
        case kFeatureStatus:
            // After a custom-matrix set, statusBusy_ is statusBusyReads. With 1, the first read
            // answers 0 and the next answers 1. The counter is decremented before the length check
            // below.
            content.push_back(statusBusy_ > 0 ? 0 : kStatusDone);
            if (statusBusy_ > 0) --statusBusy_;
            break;
        default:
            record(Transfer::GetFeature, Direction::DeviceToHost, request, 1,
                   "refused: no feature report " + std::to_string(reportId) + " to read");
            countTransfer();
            return false;
    }
    if (length == 0) {
        record(Transfer::GetFeature, Direction::DeviceToHost, request, 1, "refused: length 0");
        countTransfer();
        return false;
    }
    // The device sends at most what the host asked for (the id counts).
    reply.push_back(reportId);
    reply.insert(
        reply.end(), content.begin(),
        content.begin() + static_cast<std::ptrdiff_t>(std::min(content.size(), length - 1)));
    spend(timing_.controlCostUs(reply.size()), true);
    record(Transfer::GetFeature, Direction::DeviceToHost, reply.data(), reply.size(), {});
    countTransfer();
    return true;
}

bool KeyboardEmulator::onSetFeature(const std::uint8_t* data, std::size_t length) {
    // A null or empty set is neither logged nor counted.
    if (!data || length == 0) return false;
    if (unplugged_) {
        record(Transfer::SetFeature, Direction::HostToDevice, data, length, "unplugged");
        return false;
    }
    // Both ISP reports bypass the boot-code check, so unlocking and programming work with boot
    // code only.
    if (data[0] == kFeatureIspData || data[0] == kFeatureIspUnlock)
        return onIspSetFeature(data, length);
    std::string refusal;
    if (bootCodeOnly()) {
        refusal = "refused: boot code only, flash the firmware";
    } else if (data[0] != kFeatureCustomMatrix) {
        refusal = "refused: no feature report " + std::to_string(data[0]) + " to write";
    } else if (length < 1 + kCustomMatrixBytes) {
        // Longer reports are accepted, and only the first kCustomMatrixBytes after the id are
        // used.
        refusal = "refused: " + std::to_string(length - 1) + " bytes, expected 104";
    }
    if (!refusal.empty()) {
        record(Transfer::SetFeature, Direction::HostToDevice, data, length, refusal);
        countTransfer();
        return false;
    }
    spend(timing_.controlCostUs(length), true);
    // Shown at once, not stored: the custom colours of a live preview.
    writableDisplay().setMatrixData({data + 1, kCustomMatrixBytes});
    statusBusy_ = std::max(0, options_.statusBusyReads);
    record(Transfer::SetFeature, Direction::HostToDevice, data, length, {});
    countTransfer();
    return true;
}

bool KeyboardEmulator::onIspSetFeature(const std::uint8_t* data, std::size_t length) {
    // Bus time is charged before any check, so refused ISP reports also cost time.
    spend(timing_.controlCostUs(length), true);
    IspModel::Effect effect = IspModel::Effect::None;
    std::string note;
    bool taken = false;
    if (data[0] == kFeatureIspUnlock && !unlockKnown_)
        note = "refused: the emulator has no unlock payload";
    else if (data[0] == kFeatureIspUnlock)
        taken = isp_.onUnlockBlock(data, length, effect, note);
    else
        taken = isp_.onPacket(data, length, clock_.elapsed(), effect, note);
    // Logged before the effect is acted on, so the log shows the packet before the keyboard
    // leaves.
    record(Transfer::SetFeature, Direction::HostToDevice, data, length, note);
    countTransfer();
    if (effect == IspModel::Effect::Unplug && !unplugged_) {
        goAway();
    } else if (effect == IspModel::Effect::Restart && !unplugged_) {
        // The keyboard answers nothing more and leaves the bus from the event loop, after the
        // host's transfer has returned.
        unplugged_ = true;
        queue_.clear();
        deliveryTimer_.stop();
        QTimer::singleShot(isp_.restartDelayMs(), this, [this] {
            emit reenumerateRequested(std::max(0, options_.restartDownMs));
        });
    }
    return taken;
}

// ---------------------------------------------------------------------------------------
// Reports the keyboard sends

void KeyboardEmulator::queueInput(std::vector<std::uint8_t> report, std::string note) {
    // Reports produced while unplugged are dropped.
    if (unplugged_) return;
    const std::int64_t delay =
        timing_.inputCostUs() + static_cast<std::int64_t>(std::max(0, faults_.ackDelayMs)) * 1000;
    // One endpoint, one queue: a report never overtakes an earlier one.
    const std::int64_t due = std::max(realUs() + delay, lastDueUs_);
    lastDueUs_ = due;
    queue_.push_back({std::move(report), due, std::move(note)});
    scheduleDelivery();
}

// The timer tracks only the head of the queue. The wait is rounded up to whole milliseconds (1500
// µs becomes 2 ms), so the head is never delivered early.
void KeyboardEmulator::scheduleDelivery() {
    if (queue_.empty() || deliveryTimer_.isActive()) return;
    const std::int64_t wait = queue_.front().dueUs - realUs();
    deliveryTimer_.start(wait <= 0 ? 0 : static_cast<int>((wait + 999) / 1000));
}

void KeyboardEmulator::deliverDue() {
    // Reports due within half a millisecond go now; timers have millisecond resolution.
    while (!queue_.empty() && queue_.front().dueUs <= realUs() + 500) {
        PendingReport next = std::move(queue_.front());
        queue_.pop_front();
        // The input cost is added to bus time at delivery, not at queueing.
        busUs_ += timing_.inputCostUs();
        record(Transfer::Input, Direction::DeviceToHost, next.report.data(), next.report.size(),
               next.note);
        // The host may run a nested event loop in here; the queue is consistent meanwhile.
        sendInput(QByteArray(reinterpret_cast<const char*>(next.report.data()),
                             static_cast<qsizetype>(next.report.size())));
    }
    // Rearms the timer for the first report still waiting.
    scheduleDelivery();
}

// ---------------------------------------------------------------------------------------
// The keyboard's own events

void KeyboardEmulator::changeSettingOnKeyboard(std::size_t index, std::uint8_t value) {
    // An out-of-range index is ignored. Otherwise the change goes to both the stored memory and an
    // active preview, so it stays visible during a preview. It is saved before the optional
    // settings report and the 0x72 report are queued, in that order.
    if (index >= kSettingsDataBytes) return;
    memory_.changeSetting(index, value);
    if (previewActive_) preview_.changeSetting(index, value);
    commit();
    if (options_.settingsReportOnKeyboardChange) queueInput(settingsReport());
    std::vector<std::uint8_t> changed(kReportBytes, 0);
    changed[0] = kCommandReportId;
    changed[kCodeAt] = kReportSettingsChanged;
    queueInput(std::move(changed));
}

void KeyboardEmulator::pressFnBrightnessUp() {
    // b + 1 is computed as an int and capped at kMaxBrightness, so 255 does not wrap to 0.
    const std::uint8_t b = displayed().setting(setting::kBrightness);
    changeSettingOnKeyboard(setting::kBrightness,
                            static_cast<std::uint8_t>(std::min<int>(b + 1, kMaxBrightness)));
}

void KeyboardEmulator::pressFnBrightnessDown() {
    // Clamps to kMaxBrightness before stepping down, and stops at 0.
    const std::uint8_t b = std::min(displayed().setting(setting::kBrightness), kMaxBrightness);
    changeSettingOnKeyboard(setting::kBrightness, static_cast<std::uint8_t>(b > 0 ? b - 1 : 0));
}

int KeyboardEmulator::pressProgrammableKey(int key) {
    // Uses the stored action, not a preview. The word count is capped at kMaxWords. Only words
    // whose high byte is kWordSpecial and whose low byte is at least kFirstHostFunction produce a
    // report, carrying that low byte at byte 2.
    if (key < 0 || key >= kActionCount) return 0;
    const ByteSpan action = memory_.actionBlock(key);
    const std::size_t count = std::min<std::size_t>(action[action::kCount], action::kMaxWords);
    int sent = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t word = GetU16(&action[action::kWords + 2 * i]);
        if ((word & 0xFF00) != kWordSpecial || (word & 0xFF) < kFirstHostFunction) continue;
        std::vector<std::uint8_t> report(kReportBytes, 0);
        report[0] = kCommandReportId;
        report[kCodeAt] = kReportHostAction;
        report[kCodeAt + 1] = static_cast<std::uint8_t>(word & 0xFF);
        queueInput(std::move(report));
        ++sent;
    }
    return sent;
}

void KeyboardEmulator::setStateLight(StateLight light, bool on) {
    const auto i = static_cast<std::size_t>(light);
    // An index outside the four lock lights is ignored.
    if (i < lockLights_.size()) lockLights_[i] = on;
}

bool KeyboardEmulator::stateLight(StateLight light) const {
    // The backlight is not stored in lockLights_; it counts as lit when the displayed brightness
    // is above 0.
    if (light == StateLight::Backlight) return displayed().setting(setting::kBrightness) > 0;
    return lockLights_[static_cast<std::size_t>(light)];
}

// Resets every emulator fault, including a pending unplug count and the reply delay, and clears
// the ISP faults. Sums already broken at start stay broken.
void KeyboardEmulator::clearFaults() {
    faults_ = {};
    isp_.clearFaults();
}

std::int64_t KeyboardEmulator::now() const {
    // A set time source replaces the construction clock for the lighting effects only; bus timing
    // and the log keep using clock_.
    return timeSource_ ? timeSource_() : clock_.elapsed();
}

std::vector<std::uint8_t> KeyboardEmulator::liveColours() const {
    // Rendered from displayed memory, so preview colours and settings appear in report 19.
    const KeyboardMemory& shown = displayed();
    LightingState state;
    state.settings = shown.settingsBlock().first(kSettingsDataBytes);
    state.matrix = shown.matrixBlock().first(kMatrixDataBytes);
    state.lockLights = lockLights_;
    state.timeMs = now();
    return RenderLiveColours(state);
}

// ---------------------------------------------------------------------------------------
// Memory kept across runs

void KeyboardEmulator::setVersion(std::uint16_t version) {
    // The version is saved with the memory image, so it is committed.
    version_ = version;
    commit();
}

void KeyboardEmulator::setMemory(const KeyboardMemory& memory) {
    // Drops any preview and saves; the write bracket flag is left as it was.
    memory_ = memory;
    previewActive_ = false;
    previewStep_ = false;
    commit();
}

void KeyboardEmulator::breakBlockSums(std::uint32_t blocks) {
    memory_.breakSums(blocks);
    commit();
}

void KeyboardEmulator::loadMemory() {
    // With no folder, persist_ stays false, and saveMemory then reports success without writing.
    if (options_.memoryFolder.empty()) return;
    const std::string folder = WithSlash(options_.memoryFolder);
    memoryPath_ = folder + kMemoryImageFileName;
    persist_ = true;
    // Reads at most one byte more than an image, so a larger file shows up as TooLarge instead of
    // being read in full.
    const FileContents file = ReadFileLimited(memoryPath_, MemoryImage::kSize + 1);
    switch (file.status) {
        case ReadStatus::Missing:
            dirty_ = true;  // created at the first commit
            return;
        case ReadStatus::Error:
            // Never replace a file that could not be read: it may be fine.
            persist_ = false;
            loadNote_ = memoryPath_ + ": " + file.error + "; the memory is not kept this run";
            return;
        case ReadStatus::TooLarge:
        case ReadStatus::Ok:
            break;
    }
    // Preset for the TooLarge case; ParseMemoryImage replaces it when an Ok file fails to parse.
    std::string why = "larger than " + std::to_string(MemoryImage::kSize) + " bytes";
    const auto image =
        file.status == ReadStatus::Ok ? ParseMemoryImage(file.bytes, &why) : std::nullopt;
    if (!image) {
        // The damaged file is set aside and dirty_ set, so the first commit writes the factory
        // memory in its place.
        KeepDamagedFile(memoryPath_);
        loadNote_ = memoryPath_ + ": " + why + "; kept as .bad, factory memory used";
        dirty_ = true;
        return;
    }
    memory_ = image->memory;
    version_ = image->version;
}

void KeyboardEmulator::commit() {
    // Marking dirty first makes each commit attempt a save. After a failed save dirty_ stays true,
    // so the destructor or the next commit tries again.
    dirty_ = true;
    std::string why;
    if (!saveMemory(&why))
        qWarning().noquote() << "emulated keyboard:" << QString::fromStdString(why);
}

bool KeyboardEmulator::saveMemory(std::string* why) {
    // Reports success when nothing is kept or nothing changed.
    if (!persist_ || !dirty_) return true;
    std::string folderWhy;
    // The folder is created with owner-only permissions if it is missing.
    if (!EnsureFolder(WithSlash(options_.memoryFolder), 0700, &folderWhy)) {
        if (why) *why = folderWhy;
        return false;
    }
    MemoryImage image;
    image.memory = memory_;
    image.version = version_;
    const auto bytes = SerializeMemoryImage(image);
    if (!SaveFileAtomic(memoryPath_, bytes, why)) return false;
    // Cleared only after the atomic save succeeds.
    dirty_ = false;
    return true;
}

}  // namespace z472::emulator
