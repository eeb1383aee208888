// TFormUpdate: the update window. It decides which keyboards run older firmware than the
// image built into the program and offers them (with the program itself when the online
// update found a newer signed release), lists them for the user to tick ("skin_update_hint.ini"),
// and runs the ticked updates on a progress page ("skin_update_exe.ini"): the installer's
// download and start, each keyboard's flash with the built-in image. Shown on its own, the
// progress page flashes a firmware file the user picks ("Borwse"); opened for the automatic
// built-in flash it asks and flashes 100 ms after it appears.
//
// Created once with the main form and shown on demand; its skins live only while it is shown.
// Everything runs on the GUI thread; the flash and the transfers wait on the event loop, so
// every click handler re-checks that the window still exists after a wait. A close asked for
// while something runs (Escape, the end of the program) closes the window as soon as that is
// done; a flash is never cut off.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "device/firmware_update.h"
#include "skin/skin.h"
#include "update/online_update.h"

class QLineEdit;
class QTimer;

namespace z472::device {
class DeviceRegistry;
class MainFormState;
class TClassDevice;
}  // namespace z472::device

namespace z472::ui {
class MainFormServices;
}

namespace z472::update {

// What the window needs of the main form; hooks may be empty unless said otherwise.
struct UpdateFormContext {
    QWidget* mainForm = nullptr;                 // required: owner and where the window appears
    ui::MainFormServices* services = nullptr;    // required: the path edit
    device::DeviceRegistry* registry = nullptr;  // required
    device::MainFormState* formState = nullptr;  // required: termination
    std::string skinFolder;                      // ends with '/'
    // The program's writable folder; download-only saves into its "download/" subfolder.
    std::string dataFolder;
    std::function<std::u16string(int id)> text;
    std::function<std::string()> languageCode;  // "EN", "ZH-CN", "ZH-TW"
    std::function<void(int count)> setPendingUpdateCount;
    std::function<void(bool active)> programWatch;  // false: suspend, true: resume
    std::function<QString()> uiFontFace;
    // The skinned message box (returns 1 for OK).
    std::function<int(const std::string& skin, const std::u16string& message,
                      const std::u16string& title, const std::u16string& line2)>
        messageBox;
    // The file and folder dialogs; empty: Qt's own (tests put their answer here).
    std::function<std::string(const std::string& filter)> chooseFirmwareFile;
    std::function<QString()> chooseFolder;
    OnlineUpdateConfig online;
};

class TFormUpdate : public QDialog, private device::FlashPresenter {
    Q_OBJECT
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;
    static constexpr int kRowCount = 10;
    static constexpr int kInternalStartMs = 100;
    static constexpr int kRetryMs = 10000;
    static constexpr int kRetryAttempts = 3;
    static constexpr int kInstallerDelayMs = 500;

    explicit TFormUpdate(UpdateFormContext context);
    ~TFormUpdate() override;

    // Offers every usable keyboard whose firmware is older than the built-in image (or not
    // supported) and reports the count of pending updates to the main window. False, doing
    // nothing, while a download, a version check or an update runs.
    bool CheckForUpdates();
    // Opens the window modally; returns kResultOk or kResultCancel.
    int ShowUpdateDialog(bool listAll, bool autoInternal);
    // The titles of the program row and of every offered keyboard, one a line.
    QString UpdateSummary() const;
    bool NewVersionAvailable() const { return online_->NewVersionAvailable(); }
    // The row title of a keyboard: "Z472(Z472 F/W file, V: 0.05)".
    QString DeviceTitle(const device::TClassDevice& device) const;
    // The release notes of a file in the UI language (English when it has none).
    QString ReleaseNotes(const std::string& fileName) const;

    // The update run of the ticked rows ("Update": install; "Download": downloadOnly).
    bool RunUpdate(const QString& folder, bool downloadOnly);

    // Starts the check for a newer program version (when the online update is on); the
    // result arrives later and counts the pending updates again.
    bool CheckNewVersion();
    OnlineUpdate& Online() { return *online_; }

    // For tests and the program's state: what the window shows while it runs.
    bool IsRunning() const { return running_; }
    bool IsBusy() const { return busy_ > 0; }
    bool ProgressPageShown() const { return progressPageShown_; }
    bool LocalMode() const { return localMode_; }
    TSkin* ListSkin() const { return listSkin_.get(); }
    TSkin* ProgressSkin() const { return progressSkin_.get(); }
    QLineEdit* LocalFirmwareEdit() const { return pathEdit_; }
    int RowMap(int row) const { return rowMap_[static_cast<std::size_t>(row)]; }
    bool AppRowDeselected() const { return appRowDeselected_; }
    int LastStatusText() const { return lastStatusText_; }
    QString LastStatusDetail() const { return lastStatusDetail_; }
    int RetryAttempts() const { return retryAttempts_; }
    QTimer* RetryTimer() const { return retryTimer_; }
    // The folder the last download-only run saved into.
    QString DownloadFolder() const { return downloadFolder_; }
    int LastInstallerResult() const { return lastInstallerResult_; }

    // Runs the click handler of an item as a click does (tests).
    void ClickItem(std::string_view name);

public slots:
    void reject() override;

private:
    // FlashPresenter.
    std::string ChooseFirmwareFile(const std::string& filter) override;
    bool ConfirmFlash(const std::string& modelName, const std::string& versionText) override;
    void ShowFileError(int textId, const std::string& reason) override;
    void ShowPathText(const std::string& text) override;
    void SetPathEnabled(bool enabled) override;
    void ShowStatus(int textId, const std::string& detail) override;
    void SetProgressRange(int min, int max, int value) override;
    void SetProgress(int value) override;
    void FillProgress() override;

    QString Text(int id) const;
    void SkinClick(TSkin* skin, TSkinButton* button);
    void StyleListPage();
    void StyleProgressPage();
    void FillRows();
    void RefreshCommandButtons();
    void ShowPage(bool progressPage);
    void RowToggled(int row);
    void UpdateClicked();
    void DownloadClicked();
    void BrowseClicked();
    void InternalFlashStart();
    void RetryTick();
    void VersionCheckFinished();
    // Runs UpdateFirmware with the window in its flashing state; null after a wait that
    // destroyed the window.
    int Flash(device::TClassDevice& device, bool confirmInternal, bool internal);
    // Waits on the event loop while a transfer runs; false when the program ends meanwhile.
    bool WaitForTransfers();
    void SetStatus(int textId, const QString& detail = {});
    void CloseWhenIdle();
    device::TClassDevice* ShownDevice() const;
    std::string ModelName(const device::TClassDevice& device) const;

    UpdateFormContext context_;
    std::unique_ptr<OnlineUpdate> online_;
    TSkinImage* listImage_ = nullptr;
    TSkinImage* progressImage_ = nullptr;
    SkinPtr listSkin_;
    SkinPtr progressSkin_;
    QLineEdit* pathEdit_ = nullptr;
    QTimer* internalStartTimer_ = nullptr;  // TimerInternalFwUpdateStart
    QTimer* retryTimer_ = nullptr;          // TimerCheckNewVersionRetry
    int retryAttempts_ = kRetryAttempts;
    std::array<int, kRowCount> rowMap_{};
    bool appRowDeselected_ = true;
    bool localMode_ = false;
    bool progressPageShown_ = false;
    bool autoInternal_ = false;
    bool updating_ = false;
    bool running_ = false;
    bool downloadOnlyTitle_ = false;
    int busy_ = 0;
    bool closeWhenIdle_ = false;
    int lastStatusText_ = 0;
    QString lastStatusDetail_;
    QString downloadFolder_;
    int lastInstallerResult_ = 0;
    std::unique_ptr<QTemporaryDir> installerFolder_;
};

}  // namespace z472::update
