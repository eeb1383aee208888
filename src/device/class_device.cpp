/*
 * Base behaviour of a device: a HID device checked out from the controller, default answers for
 * the virtual hooks, and the transfers built on them. Connect checks a device out, or back in once
 * it is unplugged, and counts each attach in AttachCount. Every transfer waits out the gap
 * measured from MarkTransferEnd. It then compares TransactionAttachCount with AttachCount to
 * notice a device that was replaced meanwhile. SendCommand puts a stack Transaction on
 * transactions_ and writes an output report. It then waits until HandleData, through
 * MarkAcknowledged, marks the transaction as acknowledged. Feature transfers reply at once and are
 * counted by FeatureTransferScope.
 */
#include "device/class_device.h"

#include <QFileInfo>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/bytes.h"
#include "core/utf16.h"
#include "device/event_wait.h"

namespace z472::device {

namespace {

// The pages every device shows unless it says otherwise: performance, backlight,
// assignment (UI texts 87, 88, 89).
constexpr std::array<std::pair<int, int>, 3> kDefaultPages = {{{87, 87}, {88, 88}, {89, 89}}};

}  // namespace

// Only the low byte is printed: HexByte(0x1234) gives "0x34". `text` holds "0x", two digits and
// the NUL.
std::string HexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// Steady-clock milliseconds truncated to 32 bits, so the value wraps. It is used as a timestamp
// and as the keep-alive payload.
std::uint32_t TClassDevice::TickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TClassDevice::TClassDevice(int vendorId, int productId, DeviceContext context, QObject* parent)
    : QObject(parent),
      VendorId(vendorId),
      ProductId(productId),
      controller_(context.controller),
      form_(context.form ? context.form : &ownForm_),
      timings_(context.timings) {
    // Both timers start here, so the first transfer's gap counts from construction.
    LastTransferTick = TickCount();
    sinceLastTransfer_.start();
    // An unplug makes every wait of this device look again at once (the registry's Connect
    // comes with the same signal).
    if (controller_)
        connect(controller_, &hid::HidController::deviceChange, this, [] { WakeWaits(); });
}

TClassDevice::~TClassDevice() {
    // Pages go first, then the HID device returns to the controller.
    for (auto& page : PageSkins) page.reset();
    if (HidDevice && controller_) controller_->checkIn(HidDevice);
}

// ---------------------------------------------------------------------------------------
// Base behaviour of the virtual operations

void TClassDevice::OnDisconnected() {}
void TClassDevice::OnConnected() {}

bool TClassDevice::OnInputReport(std::uint8_t, const std::uint8_t*, std::size_t) {
    // False tells HandleData the report is not this device's, so no acknowledgement is taken from
    // it.
    return false;
}

void TClassDevice::LoadFirmwareImageInfo() {
    FirmwareFileVersion = -1;
    FirmwareFileName.clear();
    EmbeddedImage = nullptr;
    EmbeddedImageLength = 0;
}

// Report id 0 stands for "none". SendKeepAlive sends nothing when it gets 0.
std::uint8_t TClassDevice::FlashCommandReportId() const {
    return 0;
}
std::uint8_t TClassDevice::FlashDataReportId() const {
    return 0;
}
std::uint8_t TClassDevice::KeepAliveReportId() const {
    return 0;
}

bool TClassDevice::MatchesHidDevice(const hid::HidDevice&) const {
    // With this default, Connect's checkout finds no device.
    return false;
}
int TClassDevice::FilterProfileIndex(int index) {
    return index;
}
void TClassDevice::OnProfileShown(int) {}
int TClassDevice::FilterPageIndex(int index) {
    return index;
}
void TClassDevice::OnPageShown(int) {}

void TClassDevice::OnWindowShown(bool) {
    // Nothing is shown while a real device is absent.
    if (IsDemo() || IsUsable()) ShowProfile(ActiveProfile);
}

void TClassDevice::OnWindowHidden(bool) {}

void TClassDevice::OnWindowStateChanged() {}

bool TClassDevice::WriteShownProfile(bool makeActive) {
    if (makeActive) SavedProfile = ShownProfile;
    return true;
}

bool TClassDevice::ResetShownProfile() {
    return true;
}
bool TClassDevice::IsFreeProfilePath(const std::string&) const {
    return true;
}
bool TClassDevice::TransferProfileFile(bool, int, const std::string&) {
    return false;
}

std::optional<MacroRecord> TClassDevice::GetKeyAssignment(int, int) const {
    return std::nullopt;
}

std::optional<std::u16string> TClassDevice::GetLaunchProgram(int, std::uint8_t*, int) const {
    return std::nullopt;
}

std::optional<std::u16string> TClassDevice::GetSendString(int, std::uint8_t*, int) const {
    return std::nullopt;
}

std::optional<std::u16string> TClassDevice::GetProfileName(
    int, std::optional<std::u16string>* programPathOut) const {
    // The out value is cleared even though no name is returned.
    if (programPathOut) programPathOut->reset();
    return std::nullopt;
}

int TClassDevice::GetPageList(std::vector<std::pair<int, int>>& pairsOut) const {
    pairsOut.assign(kDefaultPages.begin(), kDefaultPages.end());
    return static_cast<int>(pairsOut.size());
}

int TClassDevice::MatchProfileProgram(int profile, std::u16string_view exePath) const {
    // On a match the result is SavedProfile, not `profile`; -1 means no match.
    if (profile < 0 || profile >= kMaxProfiles) return -1;
    const ProgramField& field = ProfilePrograms[static_cast<std::size_t>(profile)];
    const std::u16string linked = ReadUtf16Field(field.data(), field.size());
    // An empty link matches nothing: an empty path is no program.
    if (linked.empty() || exePath.empty()) return -1;
    const QString a = QString::fromUtf16(linked.data(), static_cast<qsizetype>(linked.size()));
    const QString b = QString::fromUtf16(exePath.data(), static_cast<qsizetype>(exePath.size()));
    // The paths are compared case-insensitively.
    if (a.compare(b, Qt::CaseInsensitive) == 0) return SavedProfile;
    // The watches report the executable a process runs, with symbolic links resolved
    // (/proc/PID/exe), while the user may have linked the program's link (/usr/bin/foo,
    // leading to /usr/lib/foo/foo): that link matches the program it leads to.
    const QString target = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist. `target != a` skips a path that
    // is already canonical, since it was compared above. Example: a=/usr/bin/foo resolving to
    // /usr/lib/foo/foo matches b=/usr/lib/foo/foo.
    return !target.isEmpty() && target != a && target.compare(b, Qt::CaseInsensitive) == 0
               ? SavedProfile
               : -1;
}

bool TClassDevice::CreatePages(const std::string&, PageHost*, int, int) {
    // The base creates no pages, so every slot ends up empty and ActivePage returns to 0.
    for (auto& page : PageSkins) page.reset();
    ActivePage = 0;
    return true;
}

void TClassDevice::ApplyFontToPages(const std::u16string& fontName, int charset) {
    for (auto& page : PageSkins)
        if (page) page->SetFontFace(fontName, charset);
}

void TClassDevice::ApplyLanguage() {}
void TClassDevice::RestartPolling() {}
void TClassDevice::ApplyLightSync(const LightSyncData*, int, int) {}
void TClassDevice::ReservedOperation() {}
bool TClassDevice::SupportsLightSync() const {
    return true;
}
bool TClassDevice::SupportsMouseActions() const {
    return true;
}
bool TClassDevice::SupportsDpiActions() const {
    return true;
}
bool TClassDevice::SupportsReportRateActions() const {
    return true;
}
bool TClassDevice::SupportsShiftAction() const {
    return false;
}
std::string TClassDevice::FirmwareFileTypeName() const {
    return "Hex file";
}

// ---------------------------------------------------------------------------------------
// Attach and detach

int TClassDevice::Connect() {
    // Returns 1 when a device was attached or demo mode holds. It returns -1 when an unplugged
    // device was just detached and nothing replaced it, and 0 otherwise, including when a device
    // is already held.
    if (IsTerminating()) return 0;

    bool detached = false;
    // A device still checked out but no longer plugged in is detached. Its state returns to the
    // values a fresh, unattached object has.
    if (HidDevice && HidDevice->isCheckedOut() && !HidDevice->isPluggedIn()) {
        if (controller_) controller_->checkIn(HidDevice);
        HidDevice.reset();
        FirmwareVersion = -1;
        ProductName.clear();
        DataLoaded = false;
        Busy = false;
        UpdateDeselected = true;
        UpdateOffered = false;
        LoadFirmwareImageInfo();
        ProfilePrograms = {};
        OnDisconnected();
        MarkTransferEnd();
        detached = true;
        // Transactions in flight end now: their device is gone.
        WakeWaits();
    }
    // After a detach HidDevice is null, so this only returns for a device still held and plugged
    // in.
    if (HidDevice) return detached ? -1 : 0;

    if (controller_) {
        // The first device the controller offers that MatchesHidDevice accepts is checked out.
        HidDevice = controller_->checkOutByCallback(
            [this](const hid::HidDevice& candidate) { return MatchesHidDevice(candidate); });
        if (!HidDevice && !controller_->lastOpenError().isEmpty())
            SetLastError(controller_->lastOpenError().toStdString());
    }

    const int result = detached ? -1 : 0;
    const bool usable = IsUsable();
    if (!IsDemo() && !usable) return result;

    if (usable) {
        // A new attach count ends every transaction begun under the old one: MarkAcknowledged and
        // the wait conditions compare against it.
        ++AttachCount;
        MarkTransferEnd();
        Busy = false;
        const hid::HidAttributes attributes = HidDevice->attributes();
        FirmwareVersion = attributes.versionNumber;
        ProductName = HidDevice->productName();
        const std::uint16_t version = attributes.versionNumber;
        // Outside the range, transfers are refused by RefuseTransfer and HandleData. The message
        // puts the two bytes together: version 0x0123 gives "0x01" + "23" = "0x0123".
        FirmwareOk = MinFirmwareVersion() <= version && version <= MaxFirmwareVersion();
        if (!FirmwareOk)
            SetLastError("firmware version " + HexByte(version >> 8) + HexByte(version).substr(2) +
                         " is not supported by this program");
        LoadFirmwareImageInfo();
    } else {
        FirmwareOk = true;  // demo without a device
    }
    ProfilePrograms = {};
    OnConnected();
    // A keep-alive is sent only when a real device is present, not in demo mode.
    if (usable) SendKeepAlive();
    AttachedOnce = true;
    WakeWaits();
    return 1;
}

bool TClassDevice::IsUsable() const {
    return HidDevice && HidDevice->isPluggedIn() && HidDevice->isCheckedOut();
}

bool TClassDevice::IsDemo() const {
    // A negative vendor or product id means demo as well.
    return Demo || VendorId < 0 || ProductId < 0;
}

void TClassDevice::SetDemo(bool flag) {
    Demo = flag;
    LoadFirmwareImageInfo();
}

bool TClassDevice::IsAvailable(bool requireData) const {
    if (BeingFlashed() || IsDemo() || IsUsable())
        return form_->WindowBusy() || !requireData ? true : DataLoaded;
    return false;
}

// ---------------------------------------------------------------------------------------
// Transfers

void TClassDevice::MarkTransferEnd() {
    LastTransferTick = TickCount();
    sinceLastTransfer_.restart();
}

bool TClassDevice::WaitWhileAttached(const std::function<bool()>& done, int timeoutMs) {
    // The attach count is taken at call time. A replug, an unplug or the program's end stops the
    // wait early.
    const std::int32_t attach = TransactionAttachCount;
    return WaitUntil(done, timeoutMs, [this, attach] {
        return IsTerminating() || AttachCount != attach || !IsUsable();
    });
}

bool TClassDevice::TransferGap() {
    // For example, transferGapMs 10 gives 10,000,000 ns.
    const std::int64_t gapNs = static_cast<std::int64_t>(timings_.transferGapMs) * 1000000;
    // WakeWaits can end a wait early, so the remaining time is computed again on each pass until
    // the gap has fully passed.
    while (!IsTerminating() && IsUsable() && AttachCount == TransactionAttachCount) {
        const std::int64_t left = gapNs - sinceLastTransfer_.nsecsElapsed();
        if (left <= 0) break;
        WaitForNs(left, [this] {
            return IsTerminating() || !IsUsable() || AttachCount != TransactionAttachCount;
        });
    }
    // A pause cut short by the program's end must not be followed by the transfer: the
    // keyboard would get it without its quiet time.
    return !IsTerminating() && AttachCount == TransactionAttachCount && IsUsable();
}

// The checks run in a fixed order and the first failure is reported. For example, an unplugged
// device whose firmware is unsupported reports the firmware. Returns true when the transfer must
// not go out.
bool TClassDevice::RefuseTransfer(const char* what, std::size_t length, bool needData,
                                  bool dataGiven) {
    std::string why;
    if (!HidDevice) {
        why = "no device attached";
    } else if (!FirmwareOk) {
        why = "the device's firmware is not supported";
    } else if (BeingFlashed()) {
        why = "the device is being flashed";
    } else if (!IsUsable()) {
        why = "the device is unplugged";
    } else if (length == 0) {
        why = "nothing to transfer";
    } else if (needData && !dataGiven) {
        why = "no data";
    } else {
        return false;
    }
    SetLastError(std::string(what) + ": " + why);
    return true;
}

bool TClassDevice::SendCommand(std::uint8_t command, std::uint16_t parameter,
                               const std::uint8_t* data, std::size_t length) {
    Transaction transaction;
    transaction.command = command;
    transaction.attachCount = AttachCount;
    Busy = true;
    TransactionAttachCount = AttachCount;
    // The list holds a pointer to this stack object. The only return comes after it is erased
    // below, so MarkAcknowledged never sees an object that has gone.
    transactions_.push_back(&transaction);

    const std::string what = "command " + HexByte(command);
    bool ok = false;
    // Without a device the length is 0, and RefuseTransfer then refuses the command.
    const std::size_t outputLength = HidDevice ? HidDevice->caps().outputReportByteLength : 0;
    if (length > kMaxCommandLength) {
        SetLastError(what + ": " + std::to_string(length) + " bytes, at most 251");
    } else if (data && kCommandHeaderBytes + length > outputLength && HidDevice) {
        // The Part would cut such data off silently at the end of the report.
        SetLastError(what + ": " + std::to_string(length) + " data bytes do not fit in a " +
                     std::to_string(outputLength) + "-byte report");
    } else if (!RefuseTransfer(what.c_str(), 1, false, true)) {
        // The layout is: byte 0 the report id, byte 1 the command, bytes 2-3 the parameter, byte 4
        // the data length, then the data. Unused bytes stay 0.
        std::vector<std::uint8_t> buffer(std::max<std::size_t>(kCommandBufferBytes, outputLength),
                                         0);
        buffer[0] = CommandReportId();
        buffer[1] = command;
        PutU16(&buffer[2], parameter);
        buffer[4] = static_cast<std::uint8_t>(length);
        if (data) std::copy_n(data, length, &buffer[kCommandHeaderBytes]);
        // Cleared so that only a response to this command sets it again.
        LastResponse = -1;

        std::size_t written = 0;
        const bool gapOk = TransferGap();
        // A short write counts as a failure, just like a failed write.
        const bool wrote = gapOk && HidDevice &&
                           HidDevice->writeOutput(buffer.data(), outputLength, &written) &&
                           written == outputLength;
        // Marked even after a failure, so the next transfer's gap counts from this attempt.
        MarkTransferEnd();
        if (!wrote) {
            SetLastError(what + ": " +
                         (!gapOk      ? std::string("the device went away")
                          : HidDevice ? "write failed: " + HidDevice->lastError().toStdString()
                                      : std::string("the device went away")));
        } else {
            transaction.sent = true;
            WaitWhileAttached([&transaction] { return transaction.acknowledged; },
                              timings_.ackTimeoutMs);
            // An acknowledgement that arrived under an earlier attach does not count.
            ok = AttachCount == TransactionAttachCount && transaction.acknowledged;
            if (!ok) {
                if (AttachCount != TransactionAttachCount || !IsUsable())
                    SetLastError(what + ": the device went away");
                else if (IsTerminating())
                    SetLastError(what + ": the program is ending");
                else
                    SetLastError(what + ": no acknowledgement within " +
                                 std::to_string(timings_.ackTimeoutMs) + " ms");
            }
        }
    }

    transactions_.erase(std::find(transactions_.begin(), transactions_.end(), &transaction));
    // While other commands are still listed, Busy stays true.
    Busy = !transactions_.empty();
    TransactionAttachCount = AttachCount;
    WakeWaits();
    // The signal goes out on every path, success or not.
    emit transactionEnded();
    return ok;
}

// Counts a feature transfer as running for its whole length, gap included, and says when
// it ended, so work that came due meanwhile can go.
class TClassDevice::FeatureTransferScope {
public:
    // While this scope lives, featureTransfers_ is one higher, gap included.
    explicit FeatureTransferScope(TClassDevice& device) : device_(device) {
        ++device_.featureTransfers_;
    }
    ~FeatureTransferScope() {
        --device_.featureTransfers_;
        // The signal goes out on every exit path of the transfer.
        emit device_.transactionEnded();
    }
    FeatureTransferScope(const FeatureTransferScope&) = delete;
    FeatureTransferScope& operator=(const FeatureTransferScope&) = delete;

private:
    TClassDevice& device_;
};

bool TClassDevice::GetFeatureReport(std::uint8_t reportId, std::uint8_t* buffer,
                                    std::size_t length) {
    // Set before the checks, so TransferGap compares against the attach that is current now.
    TransactionAttachCount = AttachCount;
    const std::string what = "feature report " + std::to_string(reportId);
    if (RefuseTransfer(what.c_str(), length, false, true)) return false;
    const FeatureTransferScope running(*this);

    // One extra byte holds the report id. Reports longer than kStackFeatureBytes go to the heap.
    std::array<std::uint8_t, kStackFeatureBytes + 1> onStack;
    std::vector<std::uint8_t> onHeap;
    std::uint8_t* work = onStack.data();
    if (length > kStackFeatureBytes) {
        onHeap.resize(length + 1);
        work = onHeap.data();
    }
    // Zeroed, so any byte the device does not fill reads as 0.
    std::fill_n(work, length + 1, 0);
    work[0] = reportId;

    bool ok = false;
    std::size_t got = 0;
    if (!TransferGap()) {
        SetLastError(what + ": the device went away");
    } else if (!HidDevice->getFeature(work, length + 1, &got)) {
        SetLastError(what + ": " + HidDevice->lastError().toStdString());
    } else if (work[0] != reportId) {
        SetLastError(what + ": the reply is report " + std::to_string(work[0]));
    } else if (got < length + 1) {
        SetLastError(what + ": " + std::to_string(got ? got - 1 : 0) + " of " +
                     std::to_string(length) + " bytes");
    } else {
        if (buffer) std::copy_n(work + 1, length, buffer);
        ok = true;
    }
    MarkTransferEnd();
    TransactionAttachCount = AttachCount;
    return ok;
}

bool TClassDevice::SetFeatureReport(std::uint8_t reportId, const std::uint8_t* data,
                                    std::size_t length) {
    TransactionAttachCount = AttachCount;
    const std::string what = "feature report " + std::to_string(reportId);
    if (RefuseTransfer(what.c_str(), length, true, data != nullptr)) return false;
    const FeatureTransferScope running(*this);

    std::array<std::uint8_t, kStackFeatureBytes + 1> onStack;
    std::vector<std::uint8_t> onHeap;
    std::uint8_t* work = onStack.data();
    if (length > kStackFeatureBytes) {
        onHeap.resize(length + 1);
        work = onHeap.data();
    }
    work[0] = reportId;
    // RefuseTransfer has ruled out null data.
    std::copy_n(data, length, work + 1);

    bool ok = false;
    if (!TransferGap()) {
        SetLastError(what + ": the device went away");
    } else if (!HidDevice->setFeature(work, length + 1)) {
        SetLastError(what + ": " + HidDevice->lastError().toStdString());
    } else {
        ok = true;
    }
    MarkTransferEnd();
    TransactionAttachCount = AttachCount;
    return ok;
}

// The caller's report already starts with its id, and `length` counts that byte. Only an unplugged
// device is refused here, not unsupported firmware or flashing.
bool TClassDevice::FlashSetFeature(const std::uint8_t* report, std::size_t length) {
    TransactionAttachCount = AttachCount;
    if (!report || length == 0) return false;
    const std::string what = "feature report " + std::to_string(report[0]);
    if (!IsUsable()) {
        SetLastError(what + ": the device is unplugged");
        return false;
    }
    const FeatureTransferScope running(*this);
    bool ok = false;
    if (!TransferGap())
        SetLastError(what + ": the device went away");
    else if (!HidDevice->setFeature(report, length))
        SetLastError(what + ": " + HidDevice->lastError().toStdString());
    else
        ok = true;
    MarkTransferEnd();
    TransactionAttachCount = AttachCount;
    return ok;
}

bool TClassDevice::FlashGetFeature(std::uint8_t* report, std::size_t length) {
    TransactionAttachCount = AttachCount;
    if (!report || length == 0) return false;
    // The caller puts the wanted id in report[0]. The reply then overwrites the whole buffer, so
    // the id is kept here for the check below.
    const std::uint8_t reportId = report[0];
    const std::string what = "feature report " + std::to_string(reportId);
    if (!IsUsable()) {
        SetLastError(what + ": the device is unplugged");
        return false;
    }
    const FeatureTransferScope running(*this);
    bool ok = false;
    std::size_t got = 0;
    if (!TransferGap())
        SetLastError(what + ": the device went away");
    else if (!HidDevice->getFeature(report, length, &got))
        SetLastError(what + ": " + HidDevice->lastError().toStdString());
    else if (report[0] != reportId)
        SetLastError(what + ": the reply is report " + std::to_string(report[0]));
    else if (got < length)
        SetLastError(what + ": " + std::to_string(got) + " of " + std::to_string(length) +
                     " bytes");
    else
        ok = true;
    MarkTransferEnd();
    TransactionAttachCount = AttachCount;
    return ok;
}

bool TClassDevice::SendKeepAlive() {
    const std::uint8_t id = KeepAliveReportId();
    if (id == 0) return false;
    std::uint8_t tick[4];
    // The 4-byte payload is the current TickCount.
    PutU32(tick, TickCount());
    return SetFeatureReport(id, tick, sizeof tick);
}

// ---------------------------------------------------------------------------------------
// Input reports

void TClassDevice::MarkAcknowledged(std::uint8_t code) {
    // Acknowledgements come in the order the commands went out: the oldest command still
    // waiting for this code takes it.
    for (Transaction* t : transactions_) {
        // `sent` skips commands not yet written. The attach comparison skips commands begun under
        // an earlier attach.
        if (t->sent && !t->acknowledged && t->command == code && t->attachCount == AttachCount) {
            t->acknowledged = true;
            return;
        }
    }
}

bool TClassDevice::HandleData(const hid::HidDevice* hidDevice, std::uint8_t reportId,
                              const std::uint8_t* data, std::size_t size) {
    // Reports from another device object, from an unplugged device, or while the firmware is
    // unsupported are ignored.
    if (IsTerminating() || !FirmwareOk || !hidDevice || hidDevice != HidDevice.get() || !IsUsable())
        return false;
    if (!OnInputReport(reportId, data, size)) return false;
    if (size > 0 && data) {
        // The first data byte is read as the response code and as the acknowledged command code.
        LastResponse = data[0];
        MarkAcknowledged(data[0]);
    }
    WakeWaits();
    return true;
}

// ---------------------------------------------------------------------------------------
// Profiles and pages

void TClassDevice::ShowProfile(int index) {
    // The subclass may redirect the index first; only a result in 0..kMaxProfiles-1 is shown.
    index = FilterProfileIndex(index);
    if (index < 0 || index >= kMaxProfiles) return;
    ShownProfile = index;
    OnProfileShown(index);
}

void TClassDevice::ShowPage(int index) {
    index = FilterPageIndex(index);
    if (index < 0) return;
    // The request is recorded even when no page exists at that index. ActivePage changes only when
    // the page exists.
    RequestedPage = index;
    if (index < kPageSkinCount && PageSkins[static_cast<std::size_t>(index)]) {
        PageSkins[static_cast<std::size_t>(index)]->BringToFront();
        ActivePage = index;
        OnPageShown(index);
    }
}

void TClassDevice::ResetPageHover() {
    for (auto& page : PageSkins)
        if (page) page->ResetHover();
}

int TClassDevice::PageTextId(int i) const {
    std::vector<std::pair<int, int>> pages;
    const int n = GetPageList(pages);
    // -1 when `i` is outside the list.
    return i >= 0 && i < n && i < static_cast<int>(pages.size())
               ? pages[static_cast<std::size_t>(i)].first
               : -1;
}

int TClassDevice::PageSecondId(int i) const {
    std::vector<std::pair<int, int>> pages;
    const int n = GetPageList(pages);
    return i >= 0 && i < n && i < static_cast<int>(pages.size())
               ? pages[static_cast<std::size_t>(i)].second
               : -1;
}

}  // namespace z472::device
