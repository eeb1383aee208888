#include "device/class_device_4172.h"

#include <QCoreApplication>
#include <QDebug>
#include <algorithm>
#include <array>
#include <cstring>

#include "core/firmware_image.h"
#include "core/firmware_name.h"
#include "core/key_actions.h"
#include "device/event_wait.h"

namespace z472::device {

namespace {

// Bits of PendingPreview.
constexpr std::uint32_t kPendingSettings = 1u << 0;
constexpr std::uint32_t kPendingMatrix = 1u << 1;
// The page whose showing clears the preview key flags.
constexpr int kAssignmentPage = 2;
// How many value-capability entries the report-id lookup takes into account.
constexpr std::size_t kMaxValueCaps = 512;

bool Lists(const std::vector<std::uint8_t>& ids, std::uint8_t id) {
    const auto end = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), kMaxValueCaps));
    return std::find(ids.begin(), end, id) != end;
}

std::string Hex16(unsigned value) {
    return HexByte(value >> 8) + HexByte(value).substr(2);
}

}  // namespace

TClassDevice4172::TClassDevice4172(KeyboardContext context, QObject* parent)
    : TClassDevice(kKeyboardVendorId, kKeyboardProductId, context.device, parent),
      programLink_(*this, context.programWatch),
      store_(context.configFolder, &programLink_),
      macroStore_(context.macroStore),
      keyRepeat_(context.keyRepeat) {
    if (!macroStore_) {
        ownMacroStore_ = std::make_unique<MacroStore>(context.configFolder);
        macroStore_ = ownMacroStore_.get();
    }
    ActiveProfile = store_.ActiveProfile();
    SavedProfile = ShownProfile = ActiveProfile;
    ActivePage = store_.ActivePage();
    // All five profiles are in memory from the start: every write saves all five files,
    // and a profile never loaded would overwrite its file with factory defaults.
    store_.LoadProfiles(-1);

    previewTimer_.setSingleShot(true);
    reReadTimer_.setSingleShot(true);
    connect(&previewTimer_, &QTimer::timeout, this, &TClassDevice4172::OnPreviewTimer);
    connect(&reReadTimer_, &QTimer::timeout, this, &TClassDevice4172::OnReReadTimer);
    connect(&pollTimer_, &QTimer::timeout, this, &TClassDevice4172::OnPollTimer);
    connect(this, &TClassDevice::transactionEnded, this, [this] {
        if (!idleWork_.empty() && !idleWorkScheduled_) {
            idleWorkScheduled_ = true;
            QTimer::singleShot(0, this, &TClassDevice4172::RunIdleWork);
        }
    });
}

TClassDevice4172::~TClassDevice4172() = default;

void TClassDevice4172::SyncStoreIndices() {
    if (ActiveProfile >= 0 && ActiveProfile < kMaxProfiles &&
        store_.ActiveProfile() != ActiveProfile)
        (void)store_.SetActiveProfile(ActiveProfile);
    store_.SetShownProfile(ShownProfile);
    store_.SetSavedProfile(SavedProfile);
    store_.SetActivePage(ActivePage);
}

// ---------------------------------------------------------------------------------------
// Work deferred while a transfer runs further down the call stack. Waiting for that
// transfer here would never end: it can only finish after this handler returns.

void TClassDevice4172::RunWhenIdle(std::function<void()> work) {
    if (!WorkMustWait()) {
        work();
        return;
    }
    idleWork_.push_back(std::move(work));
}

void TClassDevice4172::RunIdleWork() {
    idleWorkScheduled_ = false;
    while (!idleWork_.empty() && !WorkMustWait()) {
        std::function<void()> work = std::move(idleWork_.front());
        idleWork_.erase(idleWork_.begin());
        work();
    }
}

// ---------------------------------------------------------------------------------------
// Recognition and firmware

bool TClassDevice4172::MatchesHidDevice(const hid::HidDevice& device) const {
    if (!device.isPluggedIn()) return false;
    const hid::HidAttributes attributes = device.attributes();
    if (attributes.vendorId != VendorId || attributes.productId != ProductId) return false;
    const hid::HidCaps caps = device.caps();
    if (caps.usagePage != kKeyboardUsagePage || caps.usage != kKeyboardUsage) return false;
    if (caps.inputReportByteLength != kKeyboardReportBytes ||
        caps.outputReportByteLength != kKeyboardReportBytes)
        return false;
    return Lists(device.reportIds(hid::ReportType::Input), kKeyboardReportId) &&
           Lists(device.reportIds(hid::ReportType::Output), kKeyboardReportId);
}

void TClassDevice4172::LoadFirmwareImageInfo() {
    TClassDevice::LoadFirmwareImageInfo();
    const std::optional<BuiltInFirmware> builtIn = BuiltInFirmwareImage();
    if (!builtIn) return;
    int version = -1;
    int sum = -1;
    if (z472::ParseFirmwareFileName(builtIn->fileName, version, sum) &&
        version >= kKeyboardMinFirmware && version <= kKeyboardMaxFirmware) {
        FirmwareFileName = std::string(builtIn->fileName);
        FirmwareFileVersion = version;
        EmbeddedImage = builtIn->image.data();
        EmbeddedImageLength = static_cast<std::uint32_t>(builtIn->image.size());
    } else {
        SetLastError("Z472, \"" + std::string(builtIn->fileName) + "\" define Error!");
        qWarning().noquote() << QString::fromStdString(LastError());
    }
}

std::string TClassDevice4172::FirmwareFileMask() const {
    return std::string(kFirmwareFileMask);
}

std::string TClassDevice4172::FirmwareImageName() const {
    return std::string(kFirmwareImageName);
}

bool TClassDevice4172::ParseFirmwareFileName(const std::string& name, int& versionOut,
                                             int& checksumOut) const {
    return z472::ParseFirmwareFileName(name, versionOut, checksumOut);
}

// ---------------------------------------------------------------------------------------
// Input reports

bool TClassDevice4172::OnInputReport(std::uint8_t reportId, const std::uint8_t* data,
                                     std::size_t length) {
    if (reportId != kKeyboardReportId || length != kInputDataBytes || !data) return false;
    switch (data[kInputCodeAt]) {
        case kReportSettings:
            HandleSettingsReport(&data[kInputSettingsAt]);
            break;
        case kReportMemory:
            HandleMemoryReply(data);
            break;
        case kReportHostAction: {
            const quint32 wParam =
                data[kInputHostCodeAt] + 256u * static_cast<quint32>(std::max(0, RegistryIndex()));
            // Posted: the launch or the typing happens after this report's handling, never
            // inside a command's wait.
            QMetaObject::invokeMethod(
                this, [this, wParam] { emit hostActionRequested(wParam); }, Qt::QueuedConnection);
            break;
        }
        case kReportSettingsChanged:
            reReadTimer_.start(Timings().reReadDelayMs);
            break;
        default:
            break;  // an acknowledgement
    }
    return true;
}

void TClassDevice4172::HandleSettingsReport(const std::uint8_t* settings) {
    SyncStoreIndices();
    if (ShownProfile != ActiveProfile && !Form().windowVisible) return;
    ProfileRecord* shown = store_.Profile(-1);
    MutableByteSpan block = shown->settingsBlock();
    if (WriteDepth != 0) {
        // During a write the keyboard's settings never change the profile; a difference
        // only makes the write send the settings again.
        if (!std::equal(settings, settings + kSettingsDataBytes, block.begin()))
            DeviceChanged = true;
        return;
    }
    // The block sum is brought up to date before the next write.
    std::copy_n(settings, kSettingsDataBytes, block.begin());
    Pages().RefreshPerformancePage();
    Pages().RefreshBacklightPage();
    Pages().RefreshAssignmentPage();
}

void TClassDevice4172::HandleMemoryReply(const std::uint8_t* data) {
    const std::uint16_t address = GetU16(&data[kInputAddressAt]);
    const std::size_t length = std::min<std::size_t>(data[kInputLengthAt], kMaxMemoryChunk);
    if (expectedRead_.active && address == expectedRead_.address && length == expectedRead_.length)
        expectedRead_.matched = true;
    // Only a reply that lies wholly inside one area lands in the mirror.
    const std::optional<std::size_t> offset = MirrorOffsetOfReply(address, length);
    if (!offset) return;
    std::copy_n(&data[kInputDataAt], length, &Mirror().bytes[*offset]);
}

// ---------------------------------------------------------------------------------------
// Transfers

bool TClassDevice4172::ReadMemory(std::uint16_t address, std::size_t length) {
    if (!FirmwareOk) {
        SetLastError("memory read: the keyboard's firmware is not supported");
        return false;
    }
    if (address + length > 0x10000) {
        SetLastError("memory read: past the end of the address space");
        return false;
    }
    const ExpectedRead outer = expectedRead_;
    bool ok = true;
    for (std::size_t done = 0; ok && done < length;) {
        const std::size_t n = std::min(kMaxMemoryChunk, length - done);
        const auto chunk = static_cast<std::uint16_t>(address + done);
        expectedRead_ = {true, chunk, n, false};
        ok = SendCommand(kCmdReadMemory, chunk, nullptr, n);
        if (ok && !expectedRead_.matched) {
            SetLastError("memory read at " + Hex16(chunk) + ": the reply is for another address");
            ok = false;
        }
        done += n;
    }
    expectedRead_ = outer;
    return ok;
}

bool TClassDevice4172::WriteMemory(std::uint16_t address, std::size_t length,
                                   const std::uint8_t* data, bool settingArea) {
    if (!FirmwareOk) {
        SetLastError("memory write: the keyboard's firmware is not supported");
        return false;
    }
    if (!data || address + length > 0x10000) {
        SetLastError("memory write: no data or past the end of the address space");
        return false;
    }
    const std::uint8_t command = settingArea ? kCmdWriteSettingMemory : kCmdWriteActionMemory;
    for (std::size_t done = 0; done < length;) {
        const std::size_t n = std::min(kMaxMemoryChunk, length - done);
        if (!SendCommand(command, static_cast<std::uint16_t>(address + done), data + done, n))
            return false;
        done += n;
    }
    return true;
}

bool TClassDevice4172::SetFeatureAndPoll(std::uint8_t id, const std::uint8_t* data,
                                         std::size_t length, int polls) {
    // Another set-feature-and-poll can only be running further down the call stack: it
    // cannot finish before this one returns, so waiting for it would never end.
    if (FeatureBusy) {
        SetLastError("feature report " + std::to_string(id) + ": another one is being processed");
        return false;
    }
    FeatureBusy = true;
    bool ok = SetFeatureReport(id, data, length);
    if (ok) {
        ok = false;
        const int rounds = std::max(1, polls);
        for (int i = 0; i < rounds; ++i) {
            std::uint8_t status = 0;
            if (GetFeatureReport(kFeatureStatus, &status, kStatusBytes)) {
                if (status != 0) {
                    ok = true;
                    break;
                }
                continue;
            }
            if (IsTerminating() || !IsUsable()) break;
            WaitFor(Timings().featurePollPauseMs,
                    [this] { return IsTerminating() || !IsUsable(); });
        }
        if (!ok && LastError().empty())
            SetLastError("feature report " + std::to_string(id) +
                         ": the keyboard did not finish it");
    }
    FeatureBusy = false;
    emit transactionEnded();
    return ok;
}

bool TClassDevice4172::ReadLayout() {
    Layout.Clear();
    bool ok = GetFeatureReport(kFeatureLayoutInfo, Layout.info.data(), Layout.info.size());
    if (ok && !Layout.CapCounts()) {
        SetLastError("layout info: a key or auxiliary count is 0");
        ok = false;
    }
    ok = ok && GetFeatureReport(kFeatureKeyMap, Layout.keyMap.data(), Layout.keyMap.size()) &&
         GetFeatureReport(kFeatureLiveColours, Layout.liveColours.data(),
                          Layout.liveColoursLength()) &&
         GetFeatureReport(kFeatureAuxMap, Layout.auxMap.data(), Layout.auxMapLength());
    if (!ok) Layout.Clear();
    return ok;
}

bool TClassDevice4172::ReadLiveColours(bool readDevice) {
    if (!LayoutValid || !Pages().HasKeyboardPicture()) return false;
    const bool polling = pollTimer_.isActive();
    pollTimer_.stop();
    bool ok = true;
    if (readDevice)
        ok = GetFeatureReport(kFeatureLiveColours, Layout.liveColours.data(),
                              Layout.liveColoursLength());
    // A failed read leaves the picture as it was.
    if (ok) Pages().PresentLiveColours();
    // The poll goes on after a failed read as well: one lost read must not end it.
    if (polling) pollTimer_.start(Timings().livePollMs);
    return ok;
}

// ---------------------------------------------------------------------------------------
// Sequences

void TClassDevice4172::RefreshPages() {
    SyncStoreIndices();
    ReadLiveColours(true);
    Pages().RefreshPerformancePage();
    Pages().RefreshBacklightPage();
    Pages().RefreshAssignmentPage();
    if (const ProfileRecord* shown = store_.Profile(-1)) {
        SetWindowsRepeatDelay(shown->repeatDelay(), false, false);
        SetWindowsRepeatSpeed(shown->repeatSpeed(), false, false);
    }
}

bool TClassDevice4172::ReadAll() {
    SyncStoreIndices();
    // Also resets the mirror to the active profile's blocks.
    store_.LoadProfiles(ActiveProfile);
    if (!FirmwareOk) {
        SetLastError("read: the keyboard's firmware is not supported");
        return false;
    }
    if (!SendCommand(kCmdReportSettings, 0, nullptr, 0)) return false;
    DeviceMirror& mirror = Mirror();
    if (!GetFeatureReport(kFeatureSettings, mirror.settingsBlock().data(), kSettingsBlockBytes) &&
        !ReadMemory(kSettingsAddress, kSettingsBlockBytes))
        return false;
    if (!GetFeatureReport(kFeatureMatrix, mirror.matrixBlock().data(), kMatrixBlockBytes) &&
        !ReadMemory(kMatrixAddress, kMatrixBlockBytes))
        return false;
    return ReadMemory(kActionsAddress, kActionsBytes);
}

bool TClassDevice4172::AdoptDeviceData() {
    if (!FirmwareOk) return false;
    SyncStoreIndices();
    const DeviceMirror& mirror = Mirror();
    // Blocks whose sums are wrong on the keyboard are rewritten by the next write even
    // when their content equals the profile's.
    rewriteBlocks_ = MirrorBlocksWithWrongSums(mirror);
    if (rewriteBlocks_ != 0) {
        SetLastError("the keyboard's memory has wrong block sums");
        return false;
    }
    ProfileRecord* active = store_.Profile(ActiveProfile);
    if (!active) return false;
    std::copy_n(mirror.settingsBlock().begin(), kSettingsBlockBytes,
                active->settingsBlock().begin());
    std::copy_n(mirror.matrixBlock().begin(), kMatrixBlockBytes, active->matrixBlock().begin());
    std::copy_n(mirror.actionImages().begin(), kActionsBytes, active->actionImages().begin());

    bool normalised = false;
    for (int k = 0; k < kActionBlocks; ++k) {
        KeyAction action = active->actionImage(k);
        normalised |= NormaliseAction(action);
        if (active->keyAction(k) == action) continue;
        MacroRecord record = active->keyRecord(k);
        record.setAction(action);
        if (action.actionClass() == kClassMacro) macroStore_->AdoptMacroByEvents(record);
        active->setKeyRecord(k, record);
    }
    UpdateRecordChecksum(*active);
    std::string why;
    if (!store_.SaveProfiles(ActiveProfile, &why)) SetLastError(why);
    return !normalised;
}

bool TClassDevice4172::ReadAndAdopt() {
    if (!ReadAll()) return false;
    if (AdoptDeviceData()) return true;
    return WriteProfileToKeyboard(ActiveProfile, false, false);
}

bool TClassDevice4172::WriteAll(bool makeActive, bool force) {
    return WriteProfileToKeyboard(ShownProfile, makeActive, force);
}

bool TClassDevice4172::WriteProfileToKeyboard(int profile, bool makeActive, bool force) {
    SyncStoreIndices();
    if (!store_.Profile(profile)) profile = ShownProfile;
    // The bracket counts as open from its first report on: the settings report that answers
    // the opening ReportSettings must not overwrite the profile that is about to be written
    // (a profile imported or changed without a preview would lose its settings).
    const bool opening = WriteDepth == 0;
    ++WriteDepth;
    if (opening) (void)SendCommand(kCmdReportSettings, 0, nullptr, 0);
    Pages().ClearKeySelection();
    previewTimer_.stop();
    reReadTimer_.stop();
    EnterBusy();

    if (makeActive) {
        ActiveProfile = profile;
        std::string why;
        if (!store_.SetActiveProfile(profile, &why)) SetLastError(why);
    }
    store_.RefreshDerivedParts();
    ApplyRepeatSettings(profile);

    bool ok = false;
    if (!FirmwareOk) {
        SetLastError("write: the keyboard's firmware is not supported");
    } else if (SendCommand(kCmdBeginWrite, 0, nullptr, 0)) {
        DeviceChanged = false;
        DeviceMirror& mirror = Mirror();
        UpdateMirrorSums(mirror);
        const ProfileRecord& written = *store_.Profile(profile);

        // The blocks the keyboard holds as the profile has them once this write is done.
        std::uint32_t inStep = 0;
        bool failed = false;
        auto needsWrite = [&](std::uint32_t block, ByteSpan profile, ByteSpan keyboard) {
            return force || (rewriteBlocks_ & block) != 0 ||
                   !std::equal(profile.begin(), profile.end(), keyboard.begin());
        };
        auto write = [&](std::uint32_t block, std::uint16_t address, ByteSpan bytes,
                         bool settingArea, ByteSpan keyboard) {
            if (needsWrite(block, bytes, keyboard)) {
                if (!WriteMemory(address, bytes.size(), bytes.data(), settingArea)) return false;
            }
            inStep |= block;
            return true;
        };

        failed = !write(kMirrorSettings, kSettingsAddress, written.settingsBlock(), true,
                        mirror.settingsBlock());
        if (!failed)
            failed = !write(kMirrorMatrix, kMatrixAddress, written.matrixBlock(), true,
                            mirror.matrixBlock());
        if (!failed) {
            for (int j = 0; j < kActionBlocks && !failed; ++j) {
                const std::size_t at = static_cast<std::size_t>(j) * kActionBlockBytes;
                failed =
                    !write(kMirrorAction0 << j, static_cast<std::uint16_t>(kActionsAddress + at),
                           written.actionImages().subspan(at, kActionBlockBytes), false,
                           mirror.actionImages().subspan(at, kActionBlockBytes));
            }
        }

        // Settings the keyboard reported as different meanwhile are sent again.
        while (DeviceChanged) {
            DeviceChanged = false;
            if (IsTerminating()) break;
            if (WriteMemory(kSettingsAddress, kSettingsBlockBytes, written.settingsBlock().data(),
                            true)) {
                inStep |= kMirrorSettings;
                break;
            }
            // Not known any more what the keyboard holds: the next write sends it again.
            inStep &= ~kMirrorSettings;
            rewriteBlocks_ |= kMirrorSettings;
            QCoreApplication::processEvents();
        }

        const bool ended = SendCommand(kCmdEndWrite, 0, nullptr, 0);
        if (ended) PreviewKeyFlags = 0;
        ReadLiveColours(true);
        if (ended) {
            // The mirror takes only what the keyboard now holds: a block whose write failed
            // keeps its old content there, so the next write sends it again.
            if (inStep & kMirrorSettings)
                std::copy_n(written.settingsBlock().begin(), kSettingsBlockBytes,
                            mirror.settingsBlock().begin());
            if (inStep & kMirrorMatrix)
                std::copy_n(written.matrixBlock().begin(), kMatrixBlockBytes,
                            mirror.matrixBlock().begin());
            for (int j = 0; j < kActionBlocks; ++j) {
                if (!(inStep & (kMirrorAction0 << j))) continue;
                const std::size_t at = static_cast<std::size_t>(j) * kActionBlockBytes;
                std::copy_n(written.actionImages().begin() + static_cast<std::ptrdiff_t>(at),
                            kActionBlockBytes,
                            mirror.actionImages().begin() + static_cast<std::ptrdiff_t>(at));
            }
            rewriteBlocks_ &= ~inStep;
        }
        ok = ended && !failed;
    }

    // After a write the keyboard acknowledged, it holds the settings just written: the
    // closing settings report cannot change them, only a damaged report can (cut short,
    // corrupted on the way). A change made on the keyboard meanwhile comes with its own
    // "settings changed" report and re-read, so the written settings stay in the profile.
    const ProfileRecord* writtenProfile = store_.Profile(profile);
    std::array<std::uint8_t, kSettingsBlockBytes> writtenSettings{};
    if (writtenProfile)
        std::copy_n(writtenProfile->settingsBlock().begin(), kSettingsBlockBytes,
                    writtenSettings.begin());
    if (WriteDepth != 0) {
        if (--WriteDepth == 0) (void)SendCommand(kCmdReportSettings, 0, nullptr, 0);
    } else {
        (void)SendCommand(kCmdReportSettings, 0, nullptr, 0);
    }
    if (ok && writtenProfile) {
        MutableByteSpan settings = store_.Profile(profile)->settingsBlock();
        if (!std::equal(writtenSettings.begin(), writtenSettings.end(), settings.begin())) {
            std::copy(writtenSettings.begin(), writtenSettings.end(), settings.begin());
            Pages().RefreshPerformancePage();
            Pages().RefreshBacklightPage();
            Pages().RefreshAssignmentPage();
        }
    }

    std::string why;
    if (!store_.SaveProfiles(-1, &why)) {
        SetLastError(why);
        ok = false;
    }
    PreviewStarted = false;
    PendingPreview = 0;
    LeaveBusy();
    return ok;
}

void TClassDevice4172::LivePreview(int area, bool ending, bool keepData) {
    if (!FirmwareOk) return;
    if (Form().WindowBusy()) {
        previewTimer_.start(Timings().previewRetryMs);
        return;
    }
    if (ending && !PreviewStarted) return;
    SyncStoreIndices();
    if (ending && WorkMustWait()) {
        // The running transfer can only end after this returns: end the preview then.
        RunWhenIdle([this, area, keepData] { LivePreview(area, true, keepData); });
        return;
    }
    if (ending && !keepData) EnterBusy();
    if (!ending && (area == 0 || area == 1)) PendingPreview |= 1u << area;
    if (!ending && WorkMustWait()) {
        previewTimer_.start(Timings().previewRetryMs);
        return;
    }

    if (ending) {
        if (SendCommand(kCmdResync, 0, nullptr, 0)) {
            PreviewKeyFlags = 0;
            if (!keepData) (void)ReadAndAdopt();
        }
        PendingPreview = 0;
    } else if (SendCommand(kCmdBeginPreview, 0, nullptr, 0)) {
        const ProfileRecord& shown = *store_.Profile(-1);  // the shown profile, synchronised
        if (PendingPreview & kPendingSettings) {
            PendingPreview &= ~kPendingSettings;
            (void)WriteMemory(kSettingsAddress, kSettingsBlockBytes, shown.settingsBlock().data(),
                              true);
        }
        if (PendingPreview & kPendingMatrix) {
            PendingPreview &= ~kPendingMatrix;
            // One custom layout exists (settings byte 16 is always 0): the matrix.
            (void)SetFeatureAndPoll(kFeatureCustomMatrix, shown.matrixBlock().data(),
                                    kCustomMatrixBytes, kCustomMatrixPolls);
        }
        const std::uint8_t end[2] = {
            PreviewKeyFlags, static_cast<std::uint8_t>(ShownProfile != ActiveProfile ? 1 : 0)};
        (void)SendCommand(kCmdEndPreview, 0, end, sizeof end);
        ReadLiveColours(true);
    }

    if (ending && !keepData) LeaveBusy();
    if (!ending) PreviewStarted = true;
}

void TClassDevice4172::OnPreviewTimer() {
    LivePreview(0, false, false);
}

void TClassDevice4172::OnReReadTimer() {
    if (!FirmwareOk) return;
    if (WorkMustWait() || Form().WindowBusy()) {
        reReadTimer_.start(Timings().reReadDelayMs);
        return;
    }
    // Gone meanwhile: reloading the active profile's file would only drop unsaved edits.
    if (!IsUsable()) return;
    (void)ReadAndAdopt();
    RefreshPages();
}

bool TClassDevice4172::LivePollWanted() const {
    return !IsTerminating() && (IsDemo() || IsUsable()) && Form().windowVisible &&
           Pages().HasKeyboardPicture() && Pages().KeyboardPictureVisible();
}

void TClassDevice4172::UpdateLivePoll() {
    if (!LivePollWanted())
        pollTimer_.stop();
    else if (!pollTimer_.isActive())
        pollTimer_.start(Timings().livePollMs);
}

void TClassDevice4172::OnPollTimer() {
    ++pollTicks_;
    // Hidden, minimised, behind another window or another device shown: the poll stops
    // until the window says that changed.
    if (!LivePollWanted()) {
        pollTimer_.stop();
        return;
    }
    if (Form().WindowBusy() || TransferRunning() || !Form().UiEnabled() ||
        !Pages().LivePollingAllowed()) {
        pollTimer_.start(Timings().livePollMs);
        return;
    }
    ReadLiveColours(true);
}

void TClassDevice4172::OnConnected() {
    PreviewKeyFlags = 0;
    PreviewStarted = false;
    PendingPreview = 0;
    WriteDepth = 0;
    DeviceChanged = false;
    Layout.Clear();
    LayoutValid = false;
    rewriteBlocks_ = 0;

    SyncStoreIndices();
    store_.LoadProfiles(ActiveProfile);
    const std::int32_t attach = AttachCount;
    // A keyboard that does not answer its first command gets no further ones.
    if (FirmwareOk && SendCommand(kCmdReportSettings, 0, nullptr, 0) &&
        SendCommand(kCmdReportSettings, 0, nullptr, 0)) {
        LayoutValid = ReadLayout();
        if (SendCommand(kCmdResync, 0, nullptr, 0)) (void)ReadAndAdopt();
        ApplyRepeatSettings(ActiveProfile);
    }
    // A keyboard pulled out while this ran was detached inside one of its waits: its data
    // is not loaded (and one plugged in again meanwhile had an attach of its own, which
    // decided).
    if (AttachCount == attach) DataLoaded = IsDemo() || HidDevice != nullptr;
    // Plugged in again while the window shows the picture: the poll the removal stopped
    // starts again.
    UpdateLivePoll();
}

void TClassDevice4172::OnDisconnected() {
    LayoutValid = false;
    PreviewKeyFlags = 0;
    if (store_.SavedRepeatDelay() >= 0 && store_.SavedRepeatSpeed() >= 0) {
        SetWindowsRepeatDelay(store_.SavedRepeatDelay(), false, true);
        SetWindowsRepeatSpeed(store_.SavedRepeatSpeed(), false, true);
    }
    Layout.Clear();
    UpdateLivePoll();
}

bool TClassDevice4172::ResetShownProfile() {
    SyncStoreIndices();
    Pages().ClearKeySelection();
    std::string why;
    bool ok = store_.ResetShownProfileFile(&why);
    if (!ok) SetLastError(why);

    if (ShownProfile != ActiveProfile) {
        // The keyboard holds the active profile: resetting it and adopting what it then
        // holds would replace the active profile with factory data. The keyboard shows the
        // reset profile as a preview instead, as it shows any other profile.
        RefreshPages();
        PendingPreview |= kPendingMatrix;
        LivePreview(0, false, false);
        return ok;
    }
    if (!FirmwareOk) {
        RefreshPages();
        return ok;
    }
    auto resetKeyboard = [this]() {
        EnterBusy();
        bool done = SendCommand(kCmdResetProfile, 0, nullptr, 0);
        if (done) {
            PreviewKeyFlags = 0;
            done = ReadAndAdopt();
        }
        LeaveBusy();
        RefreshPages();
        return done;
    };
    if (WorkMustWait()) {
        // A click handled inside a running command's wait: reset once it has ended.
        RunWhenIdle([resetKeyboard] { (void)resetKeyboard(); });
        return ok;
    }
    return resetKeyboard() && ok;
}

void TClassDevice4172::OnProfileShown(int index) {
    store_.SetShownProfile(index);
    PreviewKeyFlags = 0;
    RefreshPages();
    if (!SuppressPreview) LivePreview(0, false, false);
}

int TClassDevice4172::FilterPageIndex(int index) {
    Pages().ClearKeySelection();
    pollTimer_.stop();
    UpdateLivePoll();
    return Pages().FilterPageIndex(index);
}

void TClassDevice4172::OnPageShown(int index) {
    store_.SetActivePage(index);
    if (index == kAssignmentPage) PreviewKeyFlags = 0;
    Pages().OnPageShown(index);
}

void TClassDevice4172::OnWindowShown(bool) {
    if (!IsDemo() && !IsUsable()) {
        pollTimer_.stop();
        return;
    }
    ShowProfile(ActiveProfile);
    (void)SendCommand(kCmdReportSettings, 0, nullptr, 0);
    // The window may not be up yet: then its activation starts the poll.
    pollTimer_.stop();
    UpdateLivePoll();
}

void TClassDevice4172::OnWindowStateChanged() {
    UpdateLivePoll();
}

void TClassDevice4172::OnWindowHidden(bool closing) {
    pollTimer_.stop();
    if (store_.SavedRepeatDelay() >= 0 && store_.SavedRepeatSpeed() >= 0) {
        SetWindowsRepeatDelay(store_.SavedRepeatDelay(), false, false);
        SetWindowsRepeatSpeed(store_.SavedRepeatSpeed(), false, false);
    }
    if (!closing) {
        // Edits that were not written are dropped.
        store_.LoadProfiles(-1);
        SuppressPreview = true;
        ShowProfile(ActiveProfile);
        SuppressPreview = false;
        Pages().ClearKeySelection();
    }
    LivePreview(0, true, closing);
}

bool TClassDevice4172::WriteShownProfile(bool makeActive) {
    if (makeActive) {
        SavedProfile = ShownProfile;
        store_.SetSavedProfile(ShownProfile);
    }
    return WriteAll(true, false);
}

// ---------------------------------------------------------------------------------------
// Key repeat

void TClassDevice4172::SetWindowsRepeatDelay(std::int32_t value, bool persist, bool force) {
    if (!force && (!IsUsable() || !FirmwareOk)) return;
    if (keyRepeat_) (void)ApplyRepeatDelay(*keyRepeat_, value, persist);
}

void TClassDevice4172::SetWindowsRepeatSpeed(std::int32_t value, bool persist, bool force) {
    if (!force && (!IsUsable() || !FirmwareOk)) return;
    if (keyRepeat_) (void)ApplyRepeatSpeed(*keyRepeat_, value, persist);
}

void TClassDevice4172::ApplyRepeatSettings(int profile) {
    const ProfileRecord* record = store_.Profile(profile);
    if (!record) return;
    store_.SetSavedRepeat(record->repeatDelay(), store_.SavedRepeatSpeed());
    SetWindowsRepeatDelay(record->repeatDelay(), true, false);
    store_.SetSavedRepeat(record->repeatDelay(), record->repeatSpeed());
    SetWindowsRepeatSpeed(record->repeatSpeed(), true, false);
}

// ---------------------------------------------------------------------------------------
// Profiles, files and pages

bool TClassDevice4172::IsFreeProfilePath(const std::string& path) const {
    return store_.IsFreeProfilePath(path);
}

bool TClassDevice4172::TransferProfileFile(bool import, int profile, const std::string& path) {
    SyncStoreIndices();
    std::string why;
    if (import) {
        if (!store_.ImportProfile(profile, path, &why)) {
            SetLastError(why);
            return false;
        }
        RefreshPages();
        return true;
    }
    // A failed export is reported: the user must not believe the profile was saved.
    if (!store_.ExportProfile(profile, path, &why)) {
        SetLastError(why);
        return false;
    }
    return true;
}

std::optional<MacroRecord> TClassDevice4172::GetKeyAssignment(int key, int profile) const {
    return store_.GetKeyAssignment(key, profile == -1 ? ShownProfile : profile);
}

std::optional<std::u16string> TClassDevice4172::GetLaunchProgram(int slot, std::uint8_t* slotOut,
                                                                 int profile) const {
    return store_.GetLaunchProgram(slot, slotOut, profile == -1 ? ShownProfile : profile);
}

std::optional<std::u16string> TClassDevice4172::GetSendString(int slot, std::uint8_t* slotOut,
                                                              int profile) const {
    return store_.GetSendString(slot, slotOut, profile == -1 ? ShownProfile : profile);
}

std::optional<std::u16string> TClassDevice4172::GetProfileName(
    int profile, std::optional<std::u16string>* programPathOut) const {
    std::u16string program;
    const int index = profile == -1 ? ShownProfile : profile;
    std::optional<std::u16string> name = store_.GetProfileName(index, &program);
    if (programPathOut) {
        if (name)
            *programPathOut = program;
        else
            programPathOut->reset();
    }
    return name;
}

bool TClassDevice4172::CreatePages(const std::string& skinFolder, PageHost* form, int left,
                                   int top) {
    SyncStoreIndices();
    store_.LoadProfiles(-1);
    for (auto& page : PageSkins) page.reset();
    return Pages().CreatePages(skinFolder, form, left, top, PageSkins);
}

void TClassDevice4172::ApplyLanguage() {
    Pages().ApplyLanguage();
}

void TClassDevice4172::RestartPolling() {
    if (pollTimer_.isActive()) pollTimer_.start(Timings().livePollMs);
}

void TClassDevice4172::DeleteSettingsFiles() {
    store_.DeleteSettingsFiles();
}

}  // namespace z472::device
