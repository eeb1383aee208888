// TClassDevice4172: the keyboard model. It holds the five profiles (the keyboard itself
// stores only the active one), keeps a mirror of the keyboard's memory, and runs every
// exchange with the keyboard outside flashing: the sequences on attach, on write, during a
// live preview, on reset and when the keyboard reports a change of its own.
//
// Sequences stop at their first failed step and leave the profile files as they are. They
// run on the GUI thread and wait on the event loop, so handlers can interleave: the re-read
// and preview timers defer themselves while a command or a feature transaction is running
// or a firmware update holds the window busy.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/key_repeat.h"
#include "core/macro_store.h"
#include "core/profile_store.h"
#include "device/class_device.h"
#include "device/keyboard_layout_tables.h"
#include "device/keyboard_protocol.h"

namespace z472::device {

struct KeyboardContext {
    DeviceContext device;
    // The configuration folder with a trailing '/': profile files, config_Z472.ini.
    std::string configFolder;
    // The program's macro store (the macro window shares it); none: the keyboard keeps one
    // of its own on macro.zep in the configuration folder.
    MacroStore* macroStore = nullptr;
    // The desktop's key repeat; none: repeat values are kept but not applied.
    SystemKeyRepeat* keyRepeat = nullptr;
    // The program watch, paused while the list of linked programs is updated; none: no
    // watch.
    ProgramWatchLink* programWatch = nullptr;
};

class TClassDevice4172 : public TClassDevice {
    Q_OBJECT
public:
    // Reads config_Z472.ini and loads the five profile files of the configuration folder.
    explicit TClassDevice4172(KeyboardContext context, QObject* parent = nullptr);
    ~TClassDevice4172() override;

    // ---- Module state of the keyboard model ------------------------------------------------
    // Nesting depth of write brackets; 0 outside.
    int WriteDepth = 0;
    // A settings report received during a write bracket differed from the shown profile.
    bool DeviceChanged = false;
    // Bit 0: settings block changed, bit 1: custom colour matrix changed; cleared when sent.
    std::uint32_t PendingPreview = 0;
    // A live preview has been sent since the last full write.
    bool PreviewStarted = false;
    // Custom colours of particular keys changed (sent with EndPreview).
    std::uint8_t PreviewKeyFlags = 0;
    // A set-feature-and-poll transaction is running.
    bool FeatureBusy = false;
    // The layout tables were read successfully.
    bool LayoutValid = false;
    // Set while the window is hidden and the active profile shown again: no preview then.
    bool SuppressPreview = false;
    KeyboardLayoutTables Layout;

    // ---- Operations used by the pages, the shell and z472ctl ------------------------------
    void SetPages(DevicePages* pages) { pages_ = pages ? pages : &noPages_; }
    DevicePages& Pages() const { return *pages_; }
    ProfileStore& Store() { return store_; }
    const ProfileStore& Store() const { return store_; }
    DeviceMirror& Mirror() { return store_.Mirror(); }
    MacroStore& Macros() { return *macroStore_; }

    void RefreshPages();
    // Reloads the active profile's file and reads the keyboard's memory into the mirror.
    bool ReadAll();
    // Takes the mirror over into the active profile: true when it was taken unchanged,
    // false when a block sum was wrong (nothing taken) or an action had to be normalised.
    bool AdoptDeviceData();
    // Writes the shown profile's changed blocks (all with `force`); true when the keyboard
    // acknowledged everything.
    bool WriteAll(bool makeActive, bool force);
    // Area 0 = settings, 1 = custom matrix; `ending` ends live editing (Resync), and
    // without `keepData` re-reads the keyboard.
    void LivePreview(int area, bool ending, bool keepData);
    bool ReadLayout();
    // Reads feature report 19 into the live colour table and has the pages paint it.
    // Skipped unless the keyboard picture exists and the layout is valid.
    bool ReadLiveColours(bool readDevice);
    // Memory transfers in chunks of at most 59 bytes; each ReadMemory reply lands in the
    // mirror.
    bool ReadMemory(std::uint16_t address, std::size_t length);
    bool WriteMemory(std::uint16_t address, std::size_t length, const std::uint8_t* data,
                     bool settingArea);
    bool SetFeatureAndPoll(std::uint8_t id, const std::uint8_t* data, std::size_t length,
                           int polls);

    // The desktop's key repeat (unless forced only with the keyboard present and supported).
    void SetWindowsRepeatDelay(std::int32_t value, bool persist, bool force);
    void SetWindowsRepeatSpeed(std::int32_t value, bool persist, bool force);
    // A profile's delay and speed applied persistently; they become the saved values.
    void ApplyRepeatSettings(int profile);

    // The timers (for the shell's wiring and the tests).
    bool PreviewRetryPending() const { return previewTimer_.isActive(); }
    bool ReReadPending() const { return reReadTimer_.isActive(); }
    bool LivePollRunning() const { return pollTimer_.isActive(); }
    // Ticks of the live colour poll so far (read or not): tests wait for a number of them.
    int LivePollTicks() const { return pollTicks_; }
    // The blocks whose sums were found wrong in the last adoption and not yet rewritten.
    std::uint32_t BlocksToRewrite() const { return rewriteBlocks_; }

    // ---- Overrides ---------------------------------------------------------------------------
    void OnDisconnected() override;
    void OnConnected() override;
    bool OnInputReport(std::uint8_t reportId, const std::uint8_t* data,
                       std::size_t length) override;
    void LoadFirmwareImageInfo() override;
    std::uint8_t FlashCommandReportId() const override { return 6; }
    std::uint8_t FlashDataReportId() const override { return 5; }
    std::uint8_t CommandReportId() const override { return kKeyboardReportId; }
    bool MatchesHidDevice(const hid::HidDevice& device) const override;
    void OnProfileShown(int index) override;
    int FilterPageIndex(int index) override;
    void OnPageShown(int index) override;
    void OnWindowShown(bool visible) override;
    void OnWindowHidden(bool closing) override;
    void OnWindowStateChanged() override;
    bool WriteShownProfile(bool makeActive) override;
    bool ResetShownProfile() override;
    bool IsFreeProfilePath(const std::string& path) const override;
    bool TransferProfileFile(bool import, int profile, const std::string& path) override;
    std::optional<MacroRecord> GetKeyAssignment(int key, int profile) const override;
    std::optional<std::u16string> GetLaunchProgram(int slot, std::uint8_t* slotOut,
                                                   int profile) const override;
    std::optional<std::u16string> GetSendString(int slot, std::uint8_t* slotOut,
                                                int profile) const override;
    std::optional<std::u16string> GetProfileName(
        int profile, std::optional<std::u16string>* programPathOut) const override;
    bool CreatePages(const std::string& skinFolder, PageHost* form, int left, int top) override;
    bool IsIdle() const override { return !WorkMustWait() && idleWork_.empty(); }
    void ApplyLanguage() override;
    void RestartPolling() override;
    bool SupportsMouseActions() const override { return false; }
    std::string FirmwareFileTypeName() const override { return "Z472 F/W file"; }
    void DeleteSettingsFiles() override;
    std::string DeviceImageFile() const override { return "Z472/Device_Image.bmp"; }
    void GetModelName(std::string& textOut) const override { textOut = "Z472"; }
    int LightSyncCapabilities() const override { return 1; }
    std::uint16_t MinFirmwareVersion() const override { return kKeyboardMinFirmware; }
    std::uint16_t MaxFirmwareVersion() const override { return kKeyboardMaxFirmware; }
    std::string ProfileFileExtension() const override { return ".Z472"; }
    std::string ProfileFileTypeName() const override { return "Z472 Profile"; }
    bool SupportsFirmwareUpdate() const override { return true; }
    int FirmwareImageKind() const override { return 3; }
    std::string FirmwareFileMask() const override;
    std::string FirmwareImageName() const override;
    bool ParseFirmwareFileName(const std::string& name, int& versionOut,
                               int& checksumOut) const override;

signals:
    // The keyboard asks the computer to launch a program or type a text (input report
    // 0x11). Posted, not sent from inside the report's handling, with the values of the
    // window message 0x0472: wParam = action code + 256 x this device's registry index.
    void hostActionRequested(quint32 wParam);

private:
    // The list of linked programs the store keeps up to date is this object's
    // ProfilePrograms; the store pauses the shell's watch (when there is one) meanwhile.
    class ProgramLink : public ProgramWatchLink {
    public:
        ProgramLink(TClassDevice4172& owner, ProgramWatchLink* watch)
            : owner_(owner), watch_(watch) {}
        void SuspendWatch() override {
            if (watch_) watch_->SuspendWatch();
        }
        void ResumeWatch() override {
            if (watch_) watch_->ResumeWatch();
        }
        z472::ProfilePrograms& Programs() override { return owner_.ProfilePrograms; }

    private:
        TClassDevice4172& owner_;
        ProgramWatchLink* watch_;
    };

    // Brings the store's profile indices in line with the fields other code may have set.
    void SyncStoreIndices();
    void HandleSettingsReport(const std::uint8_t* settings22);
    void HandleMemoryReply(const std::uint8_t* data);
    void OnPreviewTimer();
    void OnReReadTimer();
    void OnPollTimer();
    // The live colours can be shown: the window is visible with the keyboard picture in
    // front (the conditions that last; a menu or a held button only skip a tick).
    bool LivePollWanted() const;
    // Starts the live colour poll when it is wanted and not running, stops it when it is not
    // wanted: a poll whose ticks cannot read costs 20 wakeups a second for nothing.
    void UpdateLivePoll();
    // ReadAll, AdoptDeviceData and, when the keyboard's data was not taken unchanged, the
    // active profile written back as WriteAll(false, false) writes: what attach, re-read,
    // reset and the end of a preview run. The write-back is the active profile's even while
    // another profile is shown: that is what the keyboard's data was adopted into, and the
    // shown one may hold edits that were never applied.
    bool ReadAndAdopt();
    // WriteAll for a given profile: its changed blocks (all with `force`) to the keyboard.
    bool WriteProfileToKeyboard(int profile, bool makeActive, bool force);
    void EnterBusy() { Form().SetUiEnabled(false); }
    void LeaveBusy() { Form().SetUiEnabled(true); }
    // A command, a feature transfer or a feature transaction is running further down the
    // call stack.
    bool TransferRunning() const { return TransferInProgress() || FeatureBusy; }
    // Deferred work (a re-read, a preview, a reset) must wait: a transfer is running, or a
    // write bracket is open (between BeginWrite and EndWrite the keyboard takes nothing but
    // the write, and the write itself handles events after a failed step).
    bool WorkMustWait() const { return TransferRunning() || WriteDepth != 0; }
    // Runs `work` now when no transfer is running, else once the running one has ended.
    void RunWhenIdle(std::function<void()> work);
    void RunIdleWork();

    ProgramLink programLink_;
    ProfileStore store_;
    std::unique_ptr<MacroStore> ownMacroStore_;
    MacroStore* macroStore_;
    SystemKeyRepeat* keyRepeat_;
    DevicePages noPages_;
    DevicePages* pages_ = &noPages_;

    QTimer previewTimer_;  // 100 ms one-shot: a deferred live preview
    QTimer reReadTimer_;   // 200 ms one-shot: re-read after the keyboard reported a change
    QTimer pollTimer_;     // 50 ms periodic: live colours while the picture is visible
    int pollTicks_ = 0;

    // Blocks read with a wrong sum: rewritten by the next write even when their content
    // equals the profile's, so the keyboard gets right sums.
    std::uint32_t rewriteBlocks_ = 0;
    // The memory read in flight: a reply only counts when it carries the address and
    // length asked for.
    struct ExpectedRead {
        bool active = false;
        std::uint16_t address = 0;
        std::size_t length = 0;
        bool matched = false;
    } expectedRead_;
    std::vector<std::function<void()>> idleWork_;
    bool idleWorkScheduled_ = false;
};

}  // namespace z472::device
