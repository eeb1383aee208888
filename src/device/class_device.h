// TClassDevice: the abstract base of every device model the configurator drives. One object
// exists per supported model for the whole run and outlives any number of plug and unplug
// events. It claims its own HID interface among all the controller's devices, offers the
// three transfers (a command acknowledged by an input report, a feature read, a feature
// write) with the quiet gap the keyboard needs between transfers, and keeps the bookkeeping
// that tells the rest of the program whether the device is present, usable, running
// supported firmware, and whether its data has been loaded. Everything model-specific is a
// virtual operation that a model (TClassDevice4172, the keyboard) overrides.
//
// Single-threaded: HID events, timers and user input all arrive on the GUI thread. A command
// waits for its acknowledgement by running the event loop, so other code (timers, clicks,
// further input reports) may run inside a transaction; the Busy flag and the attach counters
// are the guards.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/light_sync.h"
#include "core/macro_record.h"
#include "core/profile_store.h"
#include "device/device_pages.h"
#include "device/device_timings.h"
#include "device/main_form_state.h"
#include "hid/hid_controller.h"
#include "hid/hid_device.h"

namespace z472::device {

// What a device object is connected to: the HID controller it claims its interface from
// (none: the object never attaches and only demo mode makes it available), the main
// window's state (none: a private one, window hidden and enabled) and the timings.
struct DeviceContext {
    hid::HidController* controller = nullptr;
    MainFormState* form = nullptr;
    DeviceTimings timings;
};

// The command buffer: report id, command, parameter (2), length, data.
inline constexpr std::size_t kCommandBufferBytes = 256;
inline constexpr std::size_t kCommandHeaderBytes = 5;
inline constexpr std::size_t kMaxCommandLength = kCommandBufferBytes - kCommandHeaderBytes;  // 251
// Feature reads and writes up to this many data bytes use a buffer on the stack.
inline constexpr std::size_t kStackFeatureBytes = 1024;
inline constexpr int kMaxProfiles = kProfileCount;

class TClassDevice : public QObject {
    Q_OBJECT
public:
    TClassDevice(int vendorId, int productId, DeviceContext context, QObject* parent = nullptr);

    // ---- Fields, in the order of the data model -----------------------------------------
    // A command transaction (SendCommand) is in progress.
    bool Busy = false;
    // The firmware version lies within [MinFirmwareVersion, MaxFirmwareVersion]; true in
    // demo mode and initially. While false no traffic is allowed.
    bool FirmwareOk = true;
    // The first data byte (the echoed command) of the last input report the model accepted;
    // -1 before each command is sent.
    std::int32_t LastResponse = -1;
    // bcdDevice of the attached interface; -1 while nothing is attached.
    std::int32_t FirmwareVersion = -1;
    std::u16string ProductName;
    // Millisecond tick count of the end of the last transfer.
    std::uint32_t LastTransferTick = 0;
    bool Demo = false;
    // Incremented on every attach: a transaction that sees it change knows the device went
    // away (and perhaps came back).
    std::int32_t AttachCount = 0;
    std::int32_t TransactionAttachCount = 0;
    // USB ids to match; a negative value marks a model that never attaches (demo only).
    std::int32_t VendorId;
    std::int32_t ProductId;
    // The HID interface this object has claimed, or none.
    std::shared_ptr<hid::HidDevice> HidDevice;
    bool AttachedOnce = false;
    // The model has read its settings from the device since the last attach.
    bool DataLoaded = false;
    // A hardware fault the model reports (the keyboard never does).
    bool HardwareError = false;
    std::int32_t ActiveProfile = 0;
    std::int32_t SavedProfile = 0;
    std::int32_t ShownProfile = 0;
    // Per profile the program path that selects it automatically; all zero after every
    // attach or detach until the model reloads them.
    z472::ProfilePrograms ProfilePrograms{};
    // The skins of the device's pages (the keyboard leaves the fourth one empty).
    PageSkinArray PageSkins;
    std::int32_t ActivePage = 0;
    std::int32_t RequestedPage = -1;
    // The firmware image built into the program, if any.
    std::string FirmwareFileName;
    std::int32_t FirmwareFileVersion = -1;
    bool UpdateOffered = false;
    bool UpdateDeselected = true;
    const std::uint8_t* EmbeddedImage = nullptr;
    std::uint32_t EmbeddedImageLength = 0;

    // ---- Virtual operations, in the order of the table of virtual operations ------------
    virtual void OnDisconnected();
    virtual void OnConnected();
    // An input report of this object's device; true when the model accepts it.
    virtual bool OnInputReport(std::uint8_t reportId, const std::uint8_t* data, std::size_t length);
    virtual void LoadFirmwareImageInfo();
    virtual std::uint8_t FlashCommandReportId() const;
    virtual std::uint8_t FlashDataReportId() const;
    // 0: the model needs no keep-alive.
    virtual std::uint8_t KeepAliveReportId() const;
    virtual std::uint8_t CommandReportId() const = 0;
    ~TClassDevice() override;
    virtual bool MatchesHidDevice(const hid::HidDevice& device) const;
    virtual int FilterProfileIndex(int index);
    virtual void OnProfileShown(int index);
    virtual int FilterPageIndex(int index);
    virtual void OnPageShown(int index);
    virtual void OnWindowShown(bool visible);
    virtual void OnWindowHidden(bool closing);
    // The main window was activated or deactivated, minimised or restored, or another
    // device was selected: what the window shows may have changed.
    virtual void OnWindowStateChanged();
    // Writes the shown profile to the device; true when the device took it.
    virtual bool WriteShownProfile(bool makeActive);
    // Rebuilds the shown profile from factory defaults (and resets the device); true when
    // everything that was tried worked.
    virtual bool ResetShownProfile();
    virtual bool IsFreeProfilePath(const std::string& path) const;
    virtual bool TransferProfileFile(bool import, int profile, const std::string& path);
    // Profile -1 means the shown profile; out-of-range arguments give none.
    virtual std::optional<MacroRecord> GetKeyAssignment(int key, int profile) const;
    virtual std::optional<std::u16string> GetLaunchProgram(int slot, std::uint8_t* slotOut,
                                                           int profile) const;
    virtual std::optional<std::u16string> GetSendString(int slot, std::uint8_t* slotOut,
                                                        int profile) const;
    // The name; `programPathOut` (when given) receives the program path, or none.
    virtual std::optional<std::u16string> GetProfileName(
        int profile, std::optional<std::u16string>* programPathOut) const;
    // Pairs of UI text ids, one per page; returns the count.
    virtual int GetPageList(std::vector<std::pair<int, int>>& pairsOut) const;
    // SavedProfile when `exePath` is the program linked to `profile` (ignoring case), else -1.
    virtual int MatchProfileProgram(int profile, std::u16string_view exePath) const;
    virtual bool CreatePages(const std::string& skinFolder, PageHost* form, int left, int top);
    virtual void ApplyFontToPages(const std::u16string& fontName, int charset);
    virtual void ApplyLanguage();
    virtual void RestartPolling();
    virtual void ApplyLightSync(const LightSyncData* data, int a, int b);
    // A table entry kept free for a later operation; does nothing.
    virtual void ReservedOperation();
    virtual bool SupportsLightSync() const;
    virtual bool SupportsMouseActions() const;
    virtual bool SupportsDpiActions() const;
    virtual bool SupportsReportRateActions() const;
    virtual bool SupportsShiftAction() const;
    virtual std::string FirmwareFileTypeName() const;
    virtual void DeleteSettingsFiles() = 0;
    virtual std::string DeviceImageFile() const = 0;
    virtual void GetModelName(std::string& textOut) const = 0;
    virtual int LightSyncCapabilities() const = 0;
    virtual std::uint16_t MinFirmwareVersion() const = 0;
    virtual std::uint16_t MaxFirmwareVersion() const = 0;
    virtual std::string ProfileFileExtension() const = 0;
    virtual std::string ProfileFileTypeName() const = 0;
    virtual bool SupportsFirmwareUpdate() const = 0;
    virtual int FirmwareImageKind() const = 0;
    virtual std::string FirmwareFileMask() const = 0;
    virtual std::string FirmwareImageName() const = 0;
    virtual bool ParseFirmwareFileName(const std::string& name, int& versionOut,
                                       int& checksumOut) const = 0;

    // ---- Non-virtual operations ----------------------------------------------------------
    // Re-examines the HID link after a device change or at start: 1 when the object
    // (re)attached (or runs in demo mode without a device), -1 when it detached, 0 when
    // nothing changed.
    int Connect();
    // The claimed interface is present and plugged in.
    bool IsUsable() const;
    bool IsDemo() const;
    void SetDemo(bool flag);
    // Present (or demo, or being flashed); with `requireData` also loaded, unless the window
    // is busy flashing.
    bool IsAvailable(bool requireData) const;

    // One command transaction: a 64-byte output report [id, command, parameter (LE),
    // length, data...] and the wait for the input report that echoes the command. `data`
    // may be null (then `length` only fills the length byte, as ReadMemory's byte count).
    // Fails at once for a length above 251, for data that does not fit in one output
    // report, without supported firmware, while this device is being flashed, or when it is
    // not usable; fails after the acknowledgement time, when the device goes away, or when
    // the application quits.
    [[nodiscard]] bool SendCommand(std::uint8_t command, std::uint16_t parameter,
                                   const std::uint8_t* data, std::size_t length);
    // Reads feature report `reportId` (`length` data bytes, without the id) into `buffer`
    // (may be null). Fails on a different id or fewer bytes in the reply.
    [[nodiscard]] bool GetFeatureReport(std::uint8_t reportId, std::uint8_t* buffer,
                                        std::size_t length);
    [[nodiscard]] bool SetFeatureReport(std::uint8_t reportId, const std::uint8_t* data,
                                        std::size_t length);
    // The flashing's own feature transfers: the whole report with its id in byte 0, the
    // transfer gap kept, counted as a running transfer. Unlike the primitives above they run
    // while this device is being flashed (the primitives refuse it then) and whatever its
    // firmware version: a keyboard with unsupported or half-written firmware can still be
    // flashed. A read succeeds only when it returned all `length` bytes with the same id.
    [[nodiscard]] bool FlashSetFeature(const std::uint8_t* report, std::size_t length);
    [[nodiscard]] bool FlashGetFeature(std::uint8_t* report, std::size_t length);
    // The keep-alive feature report with the tick count; false for a model without one.
    bool SendKeepAlive();
    // The input-report entry point: true when this object accepted the report.
    bool HandleData(const hid::HidDevice* hidDevice, std::uint8_t reportId,
                    const std::uint8_t* data, std::size_t size);
    void ShowProfile(int index);
    void ShowPage(int index);
    void ResetPageHover();
    // The first / second UI text id of page i, -1 out of range.
    int PageTextId(int i) const;
    int PageSecondId(int i) const;

    // ---- The Linux build's additions ------------------------------------------------------
    // A transfer of this device is running further down the call stack: a command
    // transaction (Busy), or a feature read or write. A feature transfer can wait on the
    // event loop too (the HID bridge waits for the device's reply there, and every transfer
    // keeps the gap first), so timers fire inside it; work they start must wait until it
    // ended (transactionEnded) rather than start a transfer of its own in its middle.
    bool TransferInProgress() const { return Busy || featureTransfers_ > 0; }
    // Nothing of this device's is running further down the call stack (no transfer, no
    // sequence between its steps): the program may end, or free what a sequence uses.
    virtual bool IsIdle() const { return !TransferInProgress(); }
    // Index of this object in the device registry (carried by the host-action signal).
    int RegistryIndex() const { return registryIndex_; }
    void SetRegistryIndex(int index) { registryIndex_ = index; }
    // Why the last transfer or sequence failed, for status captions and z472ctl.
    const std::string& LastError() const { return lastError_; }
    const DeviceTimings& Timings() const { return timings_; }
    void SetTimings(const DeviceTimings& timings) { timings_ = timings; }
    MainFormState& Form() const { return *form_; }
    hid::HidController* Controller() const { return controller_; }
    bool IsTerminating() const { return form_->IsTerminating(); }
    // The millisecond tick count LastTransferTick and the keep-alive use.
    static std::uint32_t TickCount();

signals:
    // A command transaction or a feature transfer ended (work deferred while it ran may go
    // now).
    void transactionEnded();

protected:
    void SetLastError(std::string why) { lastError_ = std::move(why); }
    // The device is being flashed by the main window: its transfers are refused.
    bool BeingFlashed() const { return form_->flashInProgress && form_->flashDevice == this; }
    // Waits (running the event loop) until at least the transfer gap passed since the last
    // transfer; true when the device is still usable and was not re-attached meanwhile.
    bool TransferGap();
    // Runs the event loop until `done`, the timeout, or this device going away.
    bool WaitWhileAttached(const std::function<bool()>& done, int timeoutMs);
    void MarkTransferEnd();

private:
    // A command in flight: acknowledged once an input report echoing its command arrived
    // after it was written, however many other reports came after that one.
    struct Transaction {
        std::uint8_t command = 0;
        std::int32_t attachCount = 0;  // an acknowledgement from a later attach is not its own
        bool sent = false;
        bool acknowledged = false;
    };
    class FeatureTransferScope;
    bool RefuseTransfer(const char* what, std::size_t length, bool needData, bool dataGiven);
    void MarkAcknowledged(std::uint8_t code);

    hid::HidController* controller_;
    MainFormState ownForm_;
    MainFormState* form_;
    DeviceTimings timings_;
    int registryIndex_ = 0;
    std::string lastError_;
    QElapsedTimer sinceLastTransfer_;
    std::vector<Transaction*> transactions_;
    // Feature reads and writes running (nested ones included).
    int featureTransfers_ = 0;
};

// "0x1F" for messages.
std::string HexByte(unsigned value);

}  // namespace z472::device
