// The emulated Z472-PLT keyboard: a model of its firmware as the configurator sees it over
// the vendor HID interface. It answers every command with its acknowledgement, keeps the
// keyboard's memory (settings block, custom colour matrix, four key actions, each with the
// block sum the host wrote), serves the feature reports (layout, key map, auxiliary map,
// live colours, settings, matrix, status, custom matrix), sends the reports a real keyboard
// sends on its own (0x72 when its settings change on the keyboard, 0x11 when a key asks the
// computer to launch a program or type a text), renders what its lights show, records
// every exchange, models USB transfer times, injects faults, and keeps its memory in a
// folder across runs like the keyboard's flash.
//
// Displayed and stored state: writes between BeginPreview and EndPreview (and the custom
// matrix of feature report 32) change only what the keyboard shows, not its memory; the
// preview lasts until Resync, EndWrite or ResetProfile. The settings report (0x01) tells
// what is shown; memory reads (0x03, feature reports 20 and 21) tell what is stored. This
// is what the host's sequences require: a preview must not become the stored profile when
// the host re-reads the keyboard after Resync, and the settings report that opens a write
// must carry the settings the user has been previewing.
//
// Input reports always reach the host from the event loop (a queue served by a timer),
// never from inside a transfer call, in the order they were produced.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/isp_packet.h"
#include "emulator/exchange_log.h"
#include "emulator/isp_model.h"
#include "emulator/keyboard_memory.h"
#include "emulator/live_colours.h"
#include "emulator/usb_timing.h"
#include "hid/soft_hid_device.h"

namespace z472::emulator {

inline constexpr std::uint16_t kKeyboardVendorId = 0x062A;
inline constexpr std::uint16_t kKeyboardProductId = 0x8566;
inline constexpr std::uint16_t kDefaultFirmwareVersion = 0x0005;  // "FW: 0.05"
inline constexpr char16_t kDefaultProductName[] = u"Z472-PLT Gaming Keyboard";

// Command codes (output report data byte 0) and the codes of the keyboard's own reports.
enum KeyboardCommand : std::uint8_t {
    kCmdReportSettings = 0x01,
    kCmdBeginWrite = 0x02,
    kCmdReadMemory = 0x03,
    kCmdWriteActionMemory = 0x04,
    kCmdWriteSettingMemory = 0x05,
    kCmdEndWrite = 0x07,
    kCmdBeginPreview = 0x21,
    kCmdEndPreview = 0x22,
    kCmdResync = 0x23,
    kCmdResetProfile = 0x71,
};
inline constexpr std::uint8_t kReportHostAction = 0x11;
inline constexpr std::uint8_t kReportSettingsChanged = 0x72;
inline constexpr std::size_t kReportBytes = 64;    // report id + 63 bytes
inline constexpr std::size_t kMaxChunkBytes = 59;  // memory bytes per command or reply

// Faults a test or the command line can inject.
enum class FaultRepeat { Once, Always };
enum class ReplyFault {
    NoAcknowledgement,  // the command is carried out but its acknowledgement never comes
    WrongEcho,          // the acknowledgement echoes another code (the code with bit 7 flipped)
    Truncated,          // the acknowledgement is cut to its first 8 bytes
    WrongReportId,      // the acknowledgement comes with report id 9
    CorruptData,        // the data bytes of the reply are inverted
};
struct CommandFault {
    std::uint8_t command = 0;
    ReplyFault kind = ReplyFault::NoAcknowledgement;
    FaultRepeat repeat = FaultRepeat::Always;
};
struct EmulatorFaults {
    std::vector<CommandFault> commandFaults;
    int ackDelayMs = 0;                // added to every report the keyboard sends
    int unplugAfterTransfers = 0;      // 0: never; else the keyboard goes away after N transfers
    std::uint32_t wrongSumBlocks = 0;  // MemoryBlock bits whose sums are made wrong at start
};

struct EmulatorOptions {
    // Firmware version (bcdDevice). When not given: the version kept with the memory, else
    // 0x0005.
    std::optional<std::uint16_t> version;
    std::u16string productName = kDefaultProductName;
    // Folder that keeps the memory across runs (the program passes "emulated/" under its
    // configuration folder); empty: the memory starts from factory state and is not kept.
    std::string memoryFolder;
    UsbTiming timing;
    // After each set-feature the status report (22) answers 0 this many times before it
    // answers 1 (done), so the host's polling is exercised.
    int statusBusyReads = 1;
    // A change made on the keyboard (Fn keys) is announced with a settings report (0x01)
    // before the 0x72 report, so a host in a write bracket sees the settings differ.
    bool settingsReportOnKeyboardChange = true;
    std::size_t logLimit = 20000;
    EmulatorFaults faults;
    // The unlock payload the keyboard requires before programming; none: the one the program
    // is installed with (flash-unlock.txt), and when that cannot be read no unlock succeeds.
    std::optional<UnlockPayload> unlockPayload;
    // How long the keyboard stays off the bus when it restarts after a flash.
    int restartDownMs = 100;
    // Faults of the in-system programming.
    std::vector<IspFault> ispFaults;
};

class KeyboardEmulator : public QObject, public hid::SoftHidDevice {
    Q_OBJECT
public:
    // Milliseconds for the lighting effects; the default counts from construction.
    using TimeSource = std::function<std::int64_t()>;

    explicit KeyboardEmulator(EmulatorOptions options = {}, QObject* parent = nullptr);
    // Commits unsaved memory and emits unplugRequested, so a backend lets go of it.
    ~KeyboardEmulator() override;

    // The HID device.
    hid::HidAttributes attributes() const override;
    std::u16string productName() const override;
    std::vector<std::uint8_t> reportDescriptor() const override;
    bool onOutput(const std::uint8_t* data, std::size_t length) override;
    bool onGetFeature(std::uint8_t reportId, std::size_t length,
                      std::vector<std::uint8_t>& reply) override;
    bool onSetFeature(const std::uint8_t* data, std::size_t length) override;

    // Firmware version, kept with the memory.
    std::uint16_t version() const { return version_; }
    void setVersion(std::uint16_t version);

    // Memory: what is stored, and what the lights show (differs during a preview).
    const KeyboardMemory& memory() const { return memory_; }
    const KeyboardMemory& displayed() const { return previewActive_ ? preview_ : memory_; }
    bool previewActive() const { return previewActive_; }
    bool writeBracketOpen() const { return writeBracket_; }
    // The key flags and "shown profile is not the active one" of the last EndPreview.
    std::uint8_t previewKeyFlags() const { return previewKeyFlags_; }
    bool previewOfOtherProfile() const { return previewOfOtherProfile_; }
    // Replaces the stored memory (tests, the command line); ends a preview and commits.
    void setMemory(const KeyboardMemory& memory);
    // Makes the stored sums of the given MemoryBlock bits wrong and commits.
    void breakBlockSums(std::uint32_t blocks);
    // Writes the memory image now. True when nothing needed saving or the save worked.
    bool saveMemory(std::string* why = nullptr);
    // The memory image file ("" when the memory is not kept) and what happened when it was
    // loaded ("" when it loaded or did not exist yet).
    std::string memoryFilePath() const { return memoryPath_; }
    std::string memoryLoadNote() const { return loadNote_; }

    // What a user does on the keyboard itself.
    // Changes a settings byte as the keyboard's Fn combinations do (the block sum follows),
    // then tells the host (settings report, 0x72).
    void changeSettingOnKeyboard(std::size_t index, std::uint8_t value);
    void pressFnBrightnessUp();
    void pressFnBrightnessDown();
    // Presses programmable key 0..3: every launch (0x3080 + slot) or text (0x30C0 + slot)
    // special function of its stored action, and the driver/profile functions 0x30F0..F3,
    // are sent to the host as report 0x11. Returns the number of reports sent.
    int pressProgrammableKey(int key);
    void setStateLight(StateLight light, bool on);
    bool stateLight(StateLight light) const;

    // In-system programming: the flash, its faults.
    IspModel& isp() { return isp_; }
    const IspModel& isp() const { return isp_; }
    // Only the boot code runs (an erased or half-written firmware): version 0x0000, only
    // programming packets are taken.
    bool bootCodeOnly() const { return version_ == 0; }

    // Faults.
    EmulatorFaults& faults() { return faults_; }
    void addCommandFault(const CommandFault& fault) { faults_.commandFaults.push_back(fault); }
    void clearFaults();
    // The keyboard goes away after `transfers` more transfers (0: never).
    void unplugAfter(int transfers);
    // After an unplug fault the keyboard refuses every transfer until plugBackIn().
    bool isUnplugged() const { return unplugged_; }
    void plugBackIn();

    // Time of the lighting effects.
    void setTimeSource(TimeSource source) { timeSource_ = std::move(source); }
    std::int64_t now() const;

    // USB timing, the modelled bus time, the exchange log.
    const UsbTiming& timing() const { return timing_; }
    void setTiming(const UsbTiming& timing) { timing_ = timing; }
    std::int64_t busTimeUs() const { return busUs_; }
    void resetBusTime() { busUs_ = 0; }
    ExchangeLog& log() { return log_; }
    const ExchangeLog& log() const { return log_; }
    std::size_t pendingInputCount() const { return queue_.size(); }

    // What the lights show now (feature report 19).
    std::vector<std::uint8_t> liveColours() const;

signals:
    // An exchange was just added to the log (for a live trace of the traffic).
    void exchangeRecorded(const z472::emulator::Exchange& exchange);
    // The unplug fault fired (from the event loop, after the last allowed transfer), or the
    // emulator is being destroyed: the backend should unplug it.
    void unplugRequested();
    // The keyboard restarts after a flash: the backend should unplug it now and plug it in
    // again `downMs` later (PlugEmulator, or a new bridge connection); plugging it in boots
    // it with the flashed firmware's version.
    void reenumerateRequested(int downMs);

private:
    struct PendingReport {
        std::vector<std::uint8_t> report;
        std::int64_t dueUs = 0;  // real time since start
        std::string note;
    };

    std::int64_t realUs() const { return clock_.nsecsElapsed() / 1000; }
    void record(Transfer transfer, Direction direction, const std::uint8_t* bytes,
                std::size_t length, std::string note);
    void spend(std::int64_t us, bool block);
    void countTransfer();
    void goAway();

    bool onIspSetFeature(const std::uint8_t* data, std::size_t length);
    std::vector<std::uint8_t> handleCommand(const std::uint8_t* report, std::string& note);
    void applyReplyFault(std::uint8_t command, std::vector<std::uint8_t>& reply, std::string& note,
                         bool& send);
    void queueInput(std::vector<std::uint8_t> report, std::string note = {});
    void deliverDue();
    void scheduleDelivery();
    std::vector<std::uint8_t> settingsReport() const;
    KeyboardMemory& writableDisplay();

    void loadMemory();
    void commit();

    EmulatorOptions options_;
    UsbTiming timing_;
    EmulatorFaults faults_;
    IspModel isp_;
    bool unlockKnown_ = true;
    std::uint16_t version_ = kDefaultFirmwareVersion;

    KeyboardMemory memory_;
    KeyboardMemory preview_;
    bool previewActive_ = false;
    bool previewStep_ = false;
    bool writeBracket_ = false;
    std::uint8_t previewKeyFlags_ = 0;
    bool previewOfOtherProfile_ = false;
    int statusBusy_ = 0;
    std::array<bool, 4> lockLights_{};

    std::string memoryPath_;
    std::string loadNote_;
    bool persist_ = false;
    bool dirty_ = false;

    bool unplugged_ = false;
    int transfersSincePlug_ = 0;

    QElapsedTimer clock_;
    TimeSource timeSource_;
    std::int64_t busUs_ = 0;
    ExchangeLog log_;

    std::deque<PendingReport> queue_;
    std::int64_t lastDueUs_ = 0;
    QTimer deliveryTimer_;
};

}  // namespace z472::emulator
