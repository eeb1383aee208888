#include "update/update_form.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "core/release_notes.h"
#include "device/class_device.h"
#include "device/device_registry.h"
#include "device/main_form_state.h"
#include "skin/names/update_names.h"
#include "skin/skin_button.h"
#include "skin/skin_image.h"
#include "skin/skin_setters.h"
#include "skin/skin_value.h"
#include "skin/ui_helpers.h"
#include "ui/main_form_services.h"
#include "ui/skinned_dialog.h"
#include "update/installer_run.h"

namespace z472::update {
namespace {

namespace items = names::update;

constexpr int kTextCancel = 82;
constexpr int kTextUpdateTitle = 209;
constexpr int kTextDataDownloadTitle = 210;
constexpr int kTextBrowse = 211;
constexpr int kTextPath = 212;
constexpr int kTextClose = 213;
constexpr int kTextUpdate = 216;
constexpr int kTextDownload = 217;
constexpr int kTextInstallConfirm = 219;
constexpr int kTextConnectionFailed = 232;
constexpr int kTextDownloading = 233;
constexpr int kTextDownloadFailed = 234;
constexpr int kTextDownloadDone = 235;
constexpr int kTextStartInstaller = 236;
constexpr int kTextSetupStarts = 237;
constexpr int kTextSetupFailed = 238;
constexpr int kTextUpdateHint = 264;

constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kLightGrey = 0xC0C0C0;
constexpr SkinColour kRed = 0x0000FF;
constexpr int kAlignLeft = -1;
constexpr int kAlignCentre = 0;
constexpr int kIndependent = -1;

const char* const kMessageSkin = "skin_message.ini";
const char* const kHintSkin = "skin_message_hint.ini";

QString Wide(const std::u16string& text) {
    return QString::fromStdU16String(text);
}
QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TFormUpdate::TFormUpdate(UpdateFormContext context)
    : QDialog(context.mainForm, Qt::Dialog | Qt::FramelessWindowHint),
      context_(std::move(context)) {
    rowMap_.fill(-1);
    OnlineUpdateConfig online = context_.online;
    if (!online.terminating && context_.formState) {
        device::MainFormState* state = context_.formState;
        online.terminating = [state] { return state->IsTerminating(); };
    }
    online_ = std::make_unique<OnlineUpdate>(std::move(online), this);
    connect(online_.get(), &OnlineUpdate::checkFinished, this, [this] { VersionCheckFinished(); });
    connect(online_.get(), &OnlineUpdate::progress, this, [this](int percent) {
        // Only while the progress page shows the download.
        if (online_->Downloading && progressPageShown_ && !online_->Checking) SetProgress(percent);
    });

    listImage_ = ui::PrepareSkinnedDialog(this);
    progressImage_ = new TSkinImage(this);
    progressImage_->move(0, 0);
    context_.services->CreateTextEdit(pathEdit_, true, this, {}, {}, 0);
    ui::HideEditControls(this);
    SetDoubleBuffered(this, true);

    internalStartTimer_ = new QTimer(this);
    internalStartTimer_->setSingleShot(true);
    internalStartTimer_->setInterval(kInternalStartMs);
    connect(internalStartTimer_, &QTimer::timeout, this, [this] { InternalFlashStart(); });
    retryTimer_ = new QTimer(this);
    retryTimer_->setInterval(kRetryMs);
    connect(retryTimer_, &QTimer::timeout, this, [this] { RetryTick(); });
}

TFormUpdate::~TFormUpdate() {
    FreeSkin(listSkin_);
    FreeSkin(progressSkin_);
}

QString TFormUpdate::Text(int id) const {
    return context_.text ? Wide(context_.text(id)) : QString();
}

std::string TFormUpdate::ModelName(const device::TClassDevice& device) const {
    std::string name;
    device.GetModelName(name);
    return name;
}

device::TClassDevice* TFormUpdate::ShownDevice() const {
    return context_.registry ? context_.registry->GetCurrentDevice() : nullptr;
}

// ---- Offers and texts -------------------------------------------------------------------

bool TFormUpdate::CheckForUpdates() {
    if (online_->Downloading || online_->Checking || updating_) return false;
    device::DeviceRegistry* registry = context_.registry;
    int offered = 0;
    for (int i = 0; registry && i < registry->GetDeviceCount(); ++i) {
        device::TClassDevice* d = registry->GetDevice(i);
        if (!d) continue;
        // Only with an image built into the program: without one there is nothing to offer
        // (the window still flashes a file the user picks).
        if (!d->UpdateOffered && d->IsUsable() && d->SupportsFirmwareUpdate() &&
            !d->FirmwareFileName.empty() && d->FirmwareFileVersion > 0 &&
            (!d->FirmwareOk || d->FirmwareVersion < d->FirmwareFileVersion))
            d->UpdateOffered = true;
        if (d->UpdateOffered) ++offered;
    }
    if (context_.setPendingUpdateCount)
        context_.setPendingUpdateCount((NewVersionAvailable() ? 1 : 0) + offered);
    return true;
}

QString TFormUpdate::DeviceTitle(const device::TClassDevice& device) const {
    return Utf8(ModelName(device)) +
           QStringLiteral("(%1, V: %2)")
               .arg(Utf8(device.FirmwareFileTypeName()),
                    Utf8(device::FirmwareVersionText(device.FirmwareFileVersion)));
}

QString TFormUpdate::UpdateSummary() const {
    QStringList titles;
    if (NewVersionAvailable()) titles << Utf8(online_->InstallerFileName());
    device::DeviceRegistry* registry = context_.registry;
    for (int i = 0; registry && i < registry->GetDeviceCount(); ++i)
        if (device::TClassDevice* d = registry->GetDevice(i); d && d->UpdateOffered)
            titles << DeviceTitle(*d);
    return titles.join(QLatin1Char('\n'));
}

QString TFormUpdate::ReleaseNotes(const std::string& fileName) const {
    const std::string code = context_.languageCode ? context_.languageCode() : "EN";
    return Utf8(z472::ReleaseNotes(online_->VersionInformation(), fileName, code));
}

// ---- The window -------------------------------------------------------------------------

int TFormUpdate::ShowUpdateDialog(bool listAll, bool autoInternal) {
    if (running_) return kResultCancel;  // one window at a time
    autoInternal_ = autoInternal;
    internalStartTimer_->stop();
    const ui::DialogScope dialog;
    setProperty("listAll", listAll);
    if (context_.programWatch) context_.programWatch(false);
    struct Resume {
        std::function<void(bool)> watch;
        ~Resume() {
            if (watch) watch(true);
        }
    } resume{context_.programWatch};

    const auto click = [this](TSkin* skin, TSkinButton* button) { SkinClick(skin, button); };
    FreeSkin(listSkin_);
    FreeSkin(progressSkin_);
    listSkin_ = CreateSkin(context_.skinFolder, std::string(items::kListSkinFile), this, listImage_,
                           click, 0, 0);
    progressSkin_ = CreateSkin(context_.skinFolder, std::string(items::kProgressSkinFile), this,
                               progressImage_, click, 0, 0);
    if (!listSkin_ || !progressSkin_) {
        FreeSkin(listSkin_);
        FreeSkin(progressSkin_);
        return kResultCancel;
    }
    const QString face = context_.uiFontFace ? context_.uiFontFace() : QString();
    for (TSkin* s : {listSkin_.get(), progressSkin_.get()})
        if (!face.isEmpty()) SetFontFace(s, face, s->FontCharset, false);

    bool anyOffered = false;
    for (int i = 0; context_.registry && i < context_.registry->GetDeviceCount(); ++i)
        if (device::TClassDevice* d = context_.registry->GetDevice(i); d && d->UpdateOffered)
            anyOffered = true;
    if (listAll || !autoInternal)
        localMode_ = !(NewVersionAvailable() || anyOffered);
    else
        localMode_ = true;
    downloadOnlyTitle_ = false;

    StyleListPage();
    StyleProgressPage();
    if (!localMode_) FillRows();
    ShowPage(localMode_);
    if (autoInternal_) internalStartTimer_->start();

    running_ = true;
    closeWhenIdle_ = false;
    const QPointer<TFormUpdate> self(this);
    const int result = exec();
    if (!self) return kResultCancel;
    running_ = false;
    internalStartTimer_->stop();
    context_.services->ClearStatusTarget();
    ui::HideEditControls(this);
    FreeSkin(listSkin_);
    FreeSkin(progressSkin_);
    return result == kResultOk ? kResultOk : kResultCancel;
}

void TFormUpdate::StyleListPage() {
    TSkin* s = listSkin_.get();
    SetLabel(s, items::kCaptionTitle, Text(kTextUpdateTitle), kAlignCentre, 16, kWhite, fsBold,
             true, false, true);
    const std::pair<std::string_view, int> buttons[] = {{items::kUpdate, kTextUpdate},
                                                        {items::kDownload, kTextDownload},
                                                        {items::kCancel, kTextCancel}};
    for (const auto& [name, id] : buttons)
        SetLabel4Colours(s, name, Text(id), kAlignCentre, 10, ui::kDialogButtonColours, fsBold,
                         false, false, false);
    if (!online_->Enabled()) SetButtonHint(s, items::kDownload, online_->OffReason(), true, false);
    for (std::string_view row : items::kRows) {
        MakeToggle(s, row, kIndependent, false);
        SetLabel4Colours(s, row, QString(), kAlignLeft, 10, ui::kDialogButtonColours, fsBold, false,
                         false, false);
        SetButtonChecked(s, row, false);
        SetButtonVisible(s, row, false);
    }
}

void TFormUpdate::StyleProgressPage() {
    TSkin* s = progressSkin_.get();
    SetLabel(s, items::kCaptionTitle, Text(kTextUpdateTitle), kAlignCentre, 16, kWhite, fsBold,
             true, false, true);
    SetLabel(s, items::kCaptionPath, Text(kTextPath), kAlignLeft, 10, kLightGrey, fsBold, true,
             false, false);
    SetLabel(s, items::kCaptionDownloadFileName, QString(), kAlignLeft, 10, kLightGrey, fsBold,
             true, false, false);
    SetLabel(s, items::kCaptionState, QString(), kAlignLeft, 10, kWhite, fsBold, true, false,
             false);
    SetLabel4Colours(s, items::kClose, Text(kTextClose), kAlignCentre, 10, ui::kDialogButtonColours,
                     fsBold, false, false, false);
    SetButtonHint(s, items::kBrowse, Text(kTextBrowse), true, false);
    MakeProgress(s, items::kProgressBar, 0, 100, 0, 100, true, false);
    SetButtonEnabled(s, items::kProgressBar, false);
    SetLabel(s, items::kCaptionHint, Text(kTextUpdateHint), kAlignCentre, 14, kRed, fsBold, true,
             true, false);
}

void TFormUpdate::FillRows() {
    TSkin* s = listSkin_.get();
    rowMap_.fill(-1);
    int row = 0;
    if (NewVersionAvailable()) {
        const std::string& name = online_->InstallerFileName();
        SetButtonText(s, items::kRows[0], Utf8(name));
        SetButtonHint(s, items::kRows[0], ReleaseNotes(name), true, false);
        SetButtonVisible(s, items::kRows[0], true);
        SetButtonChecked(s, items::kRows[0], !appRowDeselected_);
        rowMap_[0] = 0;
        row = 1;
    } else {
        row = 1;  // row 0 belongs to the program
    }
    for (int i = 0; context_.registry && i < context_.registry->GetDeviceCount() && row < kRowCount;
         ++i) {
        device::TClassDevice* d = context_.registry->GetDevice(i);
        if (!d || !d->UpdateOffered) continue;
        const std::string_view name = items::kRows[static_cast<std::size_t>(row)];
        SetButtonText(s, name, DeviceTitle(*d));
        SetButtonHint(s, name, ReleaseNotes(d->FirmwareFileName), true, false);
        SetButtonVisible(s, name, true);
        SetButtonChecked(s, name, !d->UpdateDeselected);
        rowMap_[static_cast<std::size_t>(row)] = i + 1;
        ++row;
    }
    RefreshCommandButtons();
}

void TFormUpdate::RefreshCommandButtons() {
    TSkin* s = listSkin_.get();
    bool anyTicked = false;
    for (int row = 0; row < kRowCount; ++row)
        if (rowMap_[static_cast<std::size_t>(row)] >= 0 &&
            IsButtonChecked(s, items::kRows[static_cast<std::size_t>(row)]))
            anyTicked = true;
    SetButtonEnabled(s, items::kUpdate, anyTicked);
    SetButtonEnabled(s, items::kDownload,
                     rowMap_[0] == 0 && IsButtonChecked(s, items::kRows[0]) && online_->Enabled());
}

void TFormUpdate::ShowPage(bool progressPage) {
    progressPageShown_ = progressPage;
    TSkin* shown = progressPage ? progressSkin_.get() : listSkin_.get();
    (progressPage ? listImage_ : progressImage_)->hide();
    (progressPage ? progressImage_ : listImage_)->show();
    QWidget* main = context_.mainForm;
    ui::PlaceSkinnedDialog(shown, main && main->isVisible() ? main->geometry() : QRect());
    if (progressPage) {
        TSkin* s = progressSkin_.get();
        SetButtonText(
            s, items::kCaptionTitle,
            Text(!localMode_ && downloadOnlyTitle_ ? kTextDataDownloadTitle : kTextUpdateTitle));
        SetButtonText(s, items::kCaptionDownloadFileName, QString());
        SetButtonsEnabled(s, {items::kClose, items::kExit}, localMode_);
        SetButtonEnabled(s, items::kBrowse, localMode_ && !autoInternal_);
        BringImageToFront(s);
        SetTextColour(s, items::kCaptionHint, kRed, true);
        pathEdit_->clear();
        context_.services->PlaceControlOnItem(s, items::kLocalFileName, pathEdit_, false, kNoColour,
                                              kNoColour);
    } else {
        if (pathEdit_) pathEdit_->hide();
        BringImageToFront(listSkin_.get());
    }
    Repaint(shown, "", false);
}

// ---- Clicks -----------------------------------------------------------------------------

void TFormUpdate::ClickItem(std::string_view name) {
    TSkin* s = progressPageShown_ ? progressSkin_.get() : listSkin_.get();
    TSkinButton* b = FindButton(s, name);
    if (!b || !IsButtonEnabled(s, name)) return;
    // A toggle changes before its handler runs, as a click on it does.
    if (!progressPageShown_ && b->Kind == bkToggle) SetButtonChecked(s, b, !b->Checked);
    SkinClick(s, b);
}

void TFormUpdate::SkinClick(TSkin* skin, TSkinButton* button) {
    if (!button || !running_) return;
    const std::string_view name = button->Name;
    if (name == items::kCancel || name == items::kExit || name == items::kClose) {
        if (!busy_) done(kResultCancel);
        return;
    }
    if (busy_) return;
    if (skin == listSkin_.get()) {
        for (int row = 0; row < kRowCount; ++row)
            if (name == items::kRows[static_cast<std::size_t>(row)]) RowToggled(row);
        if (name == items::kUpdate) UpdateClicked();
        if (name == items::kDownload) DownloadClicked();
    } else if (name == items::kBrowse) {
        BrowseClicked();
    }
}

void TFormUpdate::RowToggled(int row) {
    const int map = rowMap_[static_cast<std::size_t>(row)];
    const bool ticked =
        IsButtonChecked(listSkin_.get(), items::kRows[static_cast<std::size_t>(row)]);
    if (map == 0) {
        appRowDeselected_ = !ticked;
    } else if (map > 0) {
        if (device::TClassDevice* d = context_.registry->GetDevice(map - 1))
            d->UpdateDeselected = !ticked;
    }
    RefreshCommandButtons();
}

void TFormUpdate::UpdateClicked() {
    if (!IsButtonEnabled(listSkin_.get(), items::kUpdate)) return;
    if (rowMap_[0] == 0 && !appRowDeselected_ && NewVersionAvailable()) {
        const QPointer<TFormUpdate> self(this);
        const int answer =
            context_.messageBox
                ? context_.messageBox(kMessageSkin, context_.text(kTextInstallConfirm),
                                      context_.text(kTextUpdateTitle), u"")
                : 2;
        if (!self || answer != 1 || !running_) return;
    }
    RunUpdate(QString(), false);
}

void TFormUpdate::DownloadClicked() {
    if (rowMap_[0] != 0 || appRowDeselected_) return;
    QString folder;
    const QPointer<TFormUpdate> self(this);
    ++busy_;
    if (context_.chooseFolder) {
        folder = context_.chooseFolder();
    } else {
        EnterDialog();
        folder = QFileDialog::getExistingDirectory(this, Text(kTextDownload), QDir::homePath(),
                                                   QFileDialog::DontUseNativeDialog);
        LeaveDialog();
    }
    if (!self) return;
    --busy_;
    if (closeWhenIdle_) {
        CloseWhenIdle();
        return;
    }
    RunUpdate(folder, true);
}

void TFormUpdate::BrowseClicked() {
    if (!localMode_) {
        const QString folder = pathEdit_->text();
        if (QFileInfo(folder).isDir()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        return;
    }
    device::TClassDevice* d = ShownDevice();
    if (!d || !d->SupportsFirmwareUpdate()) return;
    TSkin* s = progressSkin_.get();
    SetButtonsEnabled(s, {items::kClose, items::kExit, items::kBrowse}, false);
    const QPointer<TFormUpdate> self(this);
    Flash(*d, false, false);
    if (!self || !progressSkin_) return;
    SetButtonsEnabled(progressSkin_.get(), {items::kClose, items::kExit}, true);
    SetButtonEnabled(progressSkin_.get(), items::kBrowse, true);
    CloseWhenIdle();
}

void TFormUpdate::InternalFlashStart() {
    if (context_.formState->IsTerminating() || !progressSkin_ || !running_) return;
    TSkin* s = progressSkin_.get();
    const bool browse = IsButtonEnabled(s, items::kBrowse);
    SetButtonsEnabled(s, {items::kClose, items::kExit, items::kBrowse}, false);
    device::TClassDevice* d = ShownDevice();
    int result = device::kFlashRejected;
    const QPointer<TFormUpdate> self(this);
    if (d) {
        SetButtonText(
            s, items::kCaptionDownloadFileName,
            Utf8(ModelName(*d)) + QStringLiteral("(V: %1)").arg(
                                      Utf8(device::FirmwareVersionText(d->FirmwareFileVersion))));
        result = Flash(*d, true, true);
    }
    if (!self || !progressSkin_) return;
    SetButtonsEnabled(progressSkin_.get(), {items::kClose, items::kExit}, true);
    SetButtonEnabled(progressSkin_.get(), items::kBrowse, browse);
    if (result != device::kFlashDone) {
        done(kResultCancel);
        return;
    }
    CloseWhenIdle();
}

int TFormUpdate::Flash(device::TClassDevice& device, bool confirmInternal, bool internal) {
    ++busy_;
    context_.services->SetStatusTarget(progressSkin_.get(), std::string(items::kCaptionState),
                                       std::string(items::kProgressBar));
    const QPointer<TFormUpdate> self(this);
    const int result = device::UpdateFirmware(device, *this, confirmInternal, internal);
    if (!self) return result;
    --busy_;
    return result;
}

void TFormUpdate::CloseWhenIdle() {
    if (closeWhenIdle_ && !busy_ && running_) done(kResultCancel);
}

void TFormUpdate::reject() {
    // Escape, the window manager's close, or the end of the program.
    if (busy_) {
        closeWhenIdle_ = true;
        // A transfer stops (and counts as failed); a flash is never cut off.
        online_->Cancel();
        if (auto* modal = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            modal->reject();
        return;
    }
    if (running_) done(kResultCancel);
}

// ---- The update run ---------------------------------------------------------------------

bool TFormUpdate::WaitForTransfers() {
    const QPointer<TFormUpdate> self(this);
    while (self && (online_->Downloading || online_->Checking)) {
        if (context_.formState->IsTerminating()) {
            online_->Cancel();
            return false;
        }
        QEventLoop loop;
        connect(online_.get(), &OnlineUpdate::stateChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return self && !context_.formState->IsTerminating();
}

void TFormUpdate::SetStatus(int textId, const QString& detail) {
    lastStatusText_ = textId;
    lastStatusDetail_ = detail;
    if (!progressSkin_) return;
    SetButtonText(progressSkin_.get(), items::kCaptionState, Text(textId));
    SetButtonHint(progressSkin_.get(), items::kCaptionState, detail, !detail.isEmpty(), false);
    if (!detail.isEmpty()) std::fprintf(stderr, "brimvale-z472: update: %s\n", qPrintable(detail));
}

bool TFormUpdate::RunUpdate(const QString& folder, bool downloadOnly) {
    if (busy_ || !progressSkin_) return false;
    const QPointer<TFormUpdate> self(this);
    ++busy_;
    downloadOnlyTitle_ = downloadOnly;
    ShowPage(true);
    SetButtonsEnabled(progressSkin_.get(), {items::kClose, items::kExit, items::kBrowse}, false);
    context_.services->SetStatusTarget(progressSkin_.get(), std::string(items::kCaptionState),
                                       std::string(items::kProgressBar));
    CheckForUpdates();
    updating_ = true;
    bool runInstaller = false;
    QString installerPath;
    bool ok = true;

    // A version check still running is waited for; only a failure of that wait stops here.
    const bool waited = online_->Downloading || online_->Checking;
    if (!WaitForTransfers() || (waited && online_->LastRefusal() == UpdateRefusal::Network)) {
        if (!self) return false;
        SetStatus(kTextConnectionFailed, online_->LastReason());
        ok = false;
    }
    QString target;
    if (ok) {
        online_->DownloadFailed = false;
        online_->DownloadOk = false;
        if (downloadOnly) {
            target =
                folder.isEmpty() ? Utf8(context_.dataFolder) + QStringLiteral("download") : folder;
            QDir().mkpath(target);
            target = QDir(target).absolutePath() + QLatin1Char('/');
            downloadFolder_ = target;
            pathEdit_->setText(target);
        } else {
            // A folder only this user can write to: nothing can swap the verified installer
            // before it runs.
            installerFolder_ = std::make_unique<QTemporaryDir>(
                QDir::tempPath() + QStringLiteral("/z472-update-XXXXXX"));
            target = installerFolder_->isValid() ? installerFolder_->path() + QLatin1Char('/')
                                                 : QString();
        }
    }
    device::DeviceRegistry* registry = context_.registry;
    for (int j = 0; ok && self && registry && j <= registry->GetDeviceCount(); ++j) {
        online_->Cancel();
        if (j == 0) {
            if (!NewVersionAvailable() || appRowDeselected_) continue;
            const QString name = Utf8(online_->InstallerFileName());
            SetButtonText(progressSkin_.get(), items::kCaptionDownloadFileName, name);
            SetStatus(kTextDownloading);
            SetProgressRange(0, 100, 0);
            if (target.isEmpty() || !online_->StartDownload(target + name) || !WaitForTransfers() ||
                !online_->DownloadOk) {
                if (!self) return false;
                SetStatus(kTextDownloadFailed, online_->LastReason());
                break;
            }
            SetStatus(kTextDownloadDone);
            FillProgress();
            if (downloadOnly) continue;
            SetStatus(kTextStartInstaller);
            runInstaller = true;
            installerPath = target + name;
            break;
        }
        device::TClassDevice* d = registry->GetDevice(j - 1);
        if (!d || !d->UpdateOffered || d->UpdateDeselected || downloadOnly) continue;
        SetButtonText(progressSkin_.get(), items::kCaptionDownloadFileName, DeviceTitle(*d));
        Flash(*d, false, true);
        if (!self || !progressSkin_) return false;
        context_.services->SetStatusTarget(progressSkin_.get(), std::string(items::kCaptionState),
                                           std::string(items::kProgressBar));
    }
    if (!self) return false;
    updating_ = false;
    if (runInstaller) {
        QEventLoop pause;
        QTimer::singleShot(kInstallerDelayMs, &pause, &QEventLoop::quit);
        pause.exec();
        if (!self) return false;
        QString why;
        device::MainFormState* state = context_.formState;
        lastInstallerResult_ = update::RunInstaller(
            installerPath, [state] { return state->IsTerminating(); }, &why);
        if (!self) return false;
        if (lastInstallerResult_ == 0) installerFolder_->setAutoRemove(false);  // still running
        SetStatus(lastInstallerResult_ >= 0 ? kTextSetupStarts : kTextSetupFailed, why);
    } else if (!downloadOnly) {
        CheckForUpdates();
    }
    if (progressSkin_) {
        SetButtonsEnabled(progressSkin_.get(), {items::kClose, items::kExit}, true);
        // After a download the folder button opens the folder it went to.
        if (downloadOnly && online_->DownloadOk)
            SetButtonEnabled(progressSkin_.get(), items::kBrowse, true);
    }
    context_.services->ClearStatusTarget();
    --busy_;
    CloseWhenIdle();
    return true;
}

// ---- The version check ------------------------------------------------------------------

bool TFormUpdate::CheckNewVersion() {
    if (!online_->Enabled()) return false;
    return online_->StartVersionCheck();
}

void TFormUpdate::VersionCheckFinished() {
    // A check that could not reach the server is tried again (three times, 10 s apart).
    if (online_->LastRefusal() == UpdateRefusal::Network && retryAttempts_ > 0 &&
        !context_.formState->IsTerminating())
        retryTimer_->start();
    else if (online_->LastRefusal() != UpdateRefusal::Network)
        retryAttempts_ = 0;
    CheckForUpdates();
}

void TFormUpdate::RetryTick() {
    retryTimer_->stop();
    if (retryAttempts_ > 0 && CheckForUpdates()) {
        --retryAttempts_;
        if (!NewVersionAvailable()) CheckNewVersion();
    }
}

// ---- What the flash shows ---------------------------------------------------------------

std::string TFormUpdate::ChooseFirmwareFile(const std::string& filter) {
    if (context_.chooseFirmwareFile) return context_.chooseFirmwareFile(filter);
    // "Z472 F/W file|QV-4172-TR3391B-??????-*.??-????-????" with the extension ".hex".
    const std::size_t bar = filter.find('|');
    const QString label = Utf8(filter.substr(0, bar));
    const QString mask =
        bar == std::string::npos ? QStringLiteral("*") : Utf8(filter.substr(bar + 1));
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({label + QStringLiteral(" (") + mask + QStringLiteral(".hex ") + mask +
                               QStringLiteral(".HEX)"),
                           QStringLiteral("Hex file (*.hex *.HEX)")});
    dialog.setDirectory(QDir::homePath());
    const QPointer<TFormUpdate> self(this);
    EnterDialog();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    LeaveDialog();
    if (!self || !accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

bool TFormUpdate::ConfirmFlash(const std::string& modelName, const std::string& versionText) {
    if (!context_.messageBox || !context_.text) return false;
    const std::u16string message = context_.text(device::kTextConfirmFirmware) + u"\n\n(FW: " +
                                   Utf8(versionText).toStdU16String() + u")";
    return context_.messageBox(kMessageSkin, message, Utf8(modelName).toStdU16String(), u"") == 1;
}

void TFormUpdate::ShowFileError(int textId, const std::string& reason) {
    // The reason goes to the status line's tooltip and the log; the message box says the rest.
    lastStatusDetail_ = Utf8(reason);
    if (progressSkin_)
        SetButtonHint(progressSkin_.get(), items::kCaptionState, lastStatusDetail_, true, false);
    std::fprintf(stderr, "brimvale-z472: update: %s\n", reason.c_str());
    if (!context_.messageBox || !context_.text) return;
    std::string model;
    if (device::TClassDevice* d = ShownDevice()) model = ModelName(*d);
    context_.messageBox(kHintSkin, context_.text(textId), Utf8(model).toStdU16String(), u"");
}

void TFormUpdate::ShowPathText(const std::string& text) {
    if (!pathEdit_) return;
    pathEdit_->setText(Utf8(text));
    pathEdit_->setCursorPosition(pathEdit_->text().size());
}

void TFormUpdate::SetPathEnabled(bool enabled) {
    if (!pathEdit_) return;
    pathEdit_->setEnabled(enabled);
    if (enabled && pathEdit_->isVisible()) pathEdit_->setFocus(Qt::OtherFocusReason);
}

void TFormUpdate::ShowStatus(int textId, const std::string& detail) {
    SetStatus(textId, Utf8(detail));
}

void TFormUpdate::SetProgressRange(int min, int max, int value) {
    if (!progressSkin_) return;
    // The bar starts disabled and comes alive with the first transfer.
    SetButtonEnabled(progressSkin_.get(), items::kProgressBar, true);
    z472::SetProgressRange(progressSkin_.get(), items::kProgressBar, min, max, value);
}

void TFormUpdate::SetProgress(int value) {
    if (progressSkin_) SetProgressValue(progressSkin_.get(), items::kProgressBar, value);
}

void TFormUpdate::FillProgress() {
    if (!progressSkin_) return;
    const TSkinButton* b = FindButton(progressSkin_.get(), items::kProgressBar);
    if (b) SetProgressValue(progressSkin_.get(), items::kProgressBar, b->ProgressMax);
}

}  // namespace z472::update
