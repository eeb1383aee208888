// TForm1: the configurator's main form. Its construction runs the whole start of the
// program: the command line, the single-instance guard, the configuration folder and the
// light-sync record, the language, the device registry with the keyboard object, the tray
// icon and the skinned main window; PostCreateInit then applies texts and fonts, turns the
// HID events on and looks for the keyboard. Until a keyboard is found only the tray icon
// shows; the window opens on the first arrival and closing it only hides it. Only the tray
// menu's "Exit" or a second start with "Destroy" ends the program.
//
// The main window controller (the skin "skin_main.ini": captions, page tabs, profile and
// device menus, the commands of the window) is part of this class, in main_window.cpp; the
// messages of the program (host actions, profile switches, restart polling) are in
// main_form_messages.cpp; start-up and the device-change reactions in main_form_startup.cpp.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop_backends.h"
#include "core/light_sync.h"
#include "core/macro_store.h"
#include "core/profile_store.h"
#include "core/ui_texts.h"
#include "device/device_pages.h"
#include "device/device_registry.h"
#include "device/main_form_state.h"
#include "hid/hid_controller.h"
#include "shell/shell_options.h"
#include "skin/skin.h"
#include "skin/skin_form.h"

class QLabel;
class QMenu;
class QAction;
class QTimer;

namespace z472 {
class SingleInstance;
class ProgramWatch;
class ProgramLauncher;
class TextTyper;
class KeyboardCapture;
class SystemKeyRepeat;
class DesktopRepeatSettings;
namespace emulator {
class KeyboardEmulator;
}
namespace hid {
class InProcessBackend;
}
namespace macro {
class TFormSetup;
}
namespace editors {
class TFormEdit;
class ProfileManagerDialog;
class LightSyncEditor;
struct ProfileManagerBlock;
}
namespace pages {
class KeyboardPages;
}
namespace update {
class TFormUpdate;
}
namespace ui {
class MainFormServices;
class TFormHint;
class KeyActionPopupMenu;
class LanguageMenu;
class UiFont;
}  // namespace ui
}  // namespace z472

namespace z472::shell {

class ShellTray;
// The services every window uses, which the main form owns.
using ui::KeyActionPopupMenu;
using ui::LanguageMenu;
using ui::MainFormServices;
using ui::TFormHint;
using ui::UiFont;

// The program-watch link the profile store pauses while it updates its path list.
class WatchLink : public ProgramWatchLink {
public:
    void SetWatch(ProgramWatch* watch) { watch_ = watch; }
    void SuspendWatch() override;
    void ResumeWatch() override;

private:
    ProgramWatch* watch_ = nullptr;
    bool resumeActive_ = false;
    int depth_ = 0;
};

class TForm1 : public QWidget, public TSkinFormEvents, public device::PageHost {
    Q_OBJECT
public:
    // What the construction ended with.
    enum class StartResult {
        Running,      // the program runs: PostCreateInit, then the event loop
        EndQuietly,   // another instance was asked to show or close, or "Destroy" found none
        Failed,       // a start-up failure was shown (plain message box); exit code 1
        BadArguments  // the command line could not be used; exit code 2
    };

    explicit TForm1(ShellOptions options, QWidget* parent = nullptr);
    ~TForm1() override;

    StartResult StartResultCode() const { return startResult_; }
    const std::string& StartFailure() const { return startFailure_; }

    // ---- Part of the shell state other windows read ---------------------------------------
    bool InitDone = false;
    bool DeleteUserDataOnExit = false;
    bool ShowingWindow = false;
    // 0: closing the window hides it; 1: closing it ends the program.
    int CloseKind = 0;

    // ---- Start-up ---------------------------------------------------------------------
    void PostCreateInit();

    // ---- Registry and shell services --------------------------------------------------
    device::DeviceRegistry* Registry() const { return registry_.get(); }
    device::MainFormState& FormState() { return formState_; }
    const std::string& SkinFolder() const { return skinFolder_; }
    const std::string& ConfigFolder() const { return configFolder_; }
    bool IsDemoMode() const { return options_.switches.demo; }
    bool IsBetaMode() const { return options_.switches.beta; }
    std::u16string GetText(int id) const { return texts_->GetText(id); }
    QString Text(int id) const;
    UiTexts& Texts() { return *texts_; }
    LightSyncState& LightSync() { return lightSync_; }
    MacroStore& Macros() { return macroStore_; }
    ShellTray& Tray() { return *tray_; }
    MainFormServices& Services() { return *services_; }
    TFormHint& MessageBoxForm() { return *formHint_; }
    TSkin* MainSkin() const { return mainSkin_.get(); }
    hid::HidController& Controller() { return controller_; }
    emulator::KeyboardEmulator* Emulator() const { return emulator_.get(); }
    // The in-process backend the emulated keyboard is plugged into (none without --emulate).
    hid::InProcessBackend* EmulatorBackend() const { return inProcessBackend_; }
    ProgramWatch* Watch() const { return programWatch_.get(); }

    void ShowMainWindow(bool show, bool refresh);
    void SetTrayState(int state);
    void KeepAliveDevices(int index) { registry_->KeepAliveDevices(index); }
    void SetProgramWatch(bool active, bool remember);
    // SetKeyboardHook: the keyboard capture the macro recorder records from.
    bool SetKeyboardHook(bool install, std::string* why = nullptr);
    KeyboardCapture* Capture();
    // Ends the program as the tray's "Exit" does.
    void ExitClick();
    // A close request of a second instance.
    void CloseFromInstance(bool deleteUserData);
    // SIGTERM (a logout) or SIGINT: the end the tray's "Exit" makes.
    void EndFromSignal();
    // A request to end the program was made and waits for the devices to become idle (or
    // the end is under way).
    bool EndRequested() const { return endRequested_; }

    // ---- Main window controller (main_window.cpp) ----------------------------------------
    bool BuildMainWindow();
    void MainSkinClick(TSkin* skin, TSkinButton* item);
    void RefreshDeviceCaptions();
    void RebuildPageTabs();
    void ShowDevicePage(int index);
    void RefreshProfileSelector();
    void RefreshUpdateTool();
    void SetPendingUpdateCount(int count);
    int PendingUpdateCount() const { return pendingUpdateCount_; }
    // The update window (main_form_update.cpp): CheckForUpdates counts the pending updates
    // and reports them here; OpenUpdateDialog shows it (autoInternal: flash the built-in
    // firmware at once); CheckUpdateClick is the tray's "Check for online updates".
    update::TFormUpdate* UpdateForm() const;
    void CheckForUpdates();
    int OpenUpdateDialog(bool autoInternal);
    void CheckUpdateClick();
    void ExportProfileDialog(int profile);
    void ImportProfileDialog(int profile);
    int OpenProfileManager(QRect rect);
    // The texts of the window's items in the current language.
    void ApplyMainWindowTexts();
    // The profile label of index 0..4 ("PROFILE1"), empty for any other.
    QString ProfileLabel(int index) const;
    // Runs the click handler of an item as a click on it does (tests and the keyboard use).
    void ClickItem(std::string_view name);
    QMenu* ProfileMenu() const { return profileMenu_.get(); }
    QMenu* DeviceMenu() const { return deviceMenu_.get(); }
    int ShowMessageBox(const std::string& skinIni, const QString& message, const QString& title,
                       const QString& line2);

    // ---- Languages ------------------------------------------------------------------------
    void ApplyTexts();
    void ChangeLanguage(int index);
    void ChooseUiFont();
    LanguageMenu* LanguagePopup() const { return languageMenu_.get(); }
    KeyActionPopupMenu* KeyActionMenu() const { return keyActionMenu_.get(); }
    // The keyboard's pages (none before the window is built or without a keyboard) and the
    // launch/text editor.
    pages::KeyboardPages* KeyboardPages() const { return keyboardPages_.get(); }
    editors::TFormEdit* TextEditor() const { return textEditor_.get(); }
    macro::TFormSetup* MacroWindow() const { return macroWindow_.get(); }
    // The profile manager (created at its first opening).
    editors::ProfileManagerDialog* ProfileManager() const;
    // EditLightSync: the light sync editor on the confirmed copy; OK stores the record and
    // applies it to the devices. The editor is created at its first opening.
    void EditLightSync();
    editors::LightSyncEditor* LightSyncEditor() const;
    // A device came or went: an open light sync editor shows the device types now present.
    void LightSyncMaskChanged(int mask);
    QString UiFontName() const;
    int UiCharset() const;

    // ---- Messages (main_form_messages.cpp) --------------------------------------------------
    // MSG_PROFILE_SWITCH: bits 0..7 profile, bits 8..15 device.
    void ProfileSwitch(quint32 wParam);
    // MSG_HOST_ACTION: bits 0..7 action code, bits 8..15 device.
    void HostAction(quint32 wParam);
    // The program watch saw `path` open a window.
    void ProgramStarted(const QString& path);
    void SkinRestartPolling() override;
    // The last host action's outcome, for the status and for tests.
    const std::string& LastHostActionResult() const { return lastHostAction_; }

    // ---- Notes on the status line (main_form_access.cpp) ------------------------------------
    // A keyboard is plugged in that this user may not open: the hint with the command that
    // fixes it (empty when there is none, or when some keyboard works).
    const QString& AccessHint() const { return accessHint_; }
    // Looks at the devices again after a change: shows the hint (window, status line, tray
    // tooltip, stderr) or takes it away.
    void RefreshAccessHint();
    // The desktop shows a system tray (StatusNotifier host or XEmbed tray). Without one the
    // window is the program's only surface, and closing it ends the program.
    static bool SystemTrayAvailable();
    // The short note of the status line when nothing else is said there: no access, or no
    // tray.
    QString StatusNote() const;
    // Which backend serves each desktop capability in this session (set at start).
    const DesktopBackends& Backends() const { return desktopBackends_; }

signals:
    // A host action was carried out or refused (the reason, empty when carried out).
    void hostActionDone(QString what, QString why);
    // The main window was shown (by ShowMainWindow) or hidden.
    void mainWindowShown(bool shown);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Activation and minimising tell the devices (their live poll runs only while the
    // window shows it).
    void changeEvent(QEvent* event) override;

private:
    // Start-up (main_form_startup.cpp).
    void Construct();
    bool InitApplication();
    bool InitUserData();
    bool CreateBackends(std::string* why);
    void HookRegistry();
    void CreateUpdateForm();
    // The end (main_form_end.cpp): carried out at once when nothing runs a loop of its own
    // above the program's and every device is idle, else as soon as that holds.
    void EndProgram();
    bool CanEndNow() const;
    void FormDestroy();
    void DeleteUserData();
    void ShowPlainMessage(const QString& text);
    // The desktop's services after the start (main_form_desktop.cpp): the status line shown
    // again when a backend changed, and the typing portal's consent explained before the
    // desktop asks.
    void ShowChangedBackends();
    void ExplainTypingConsent(const QString& text);
    void ResetAllHover();
    bool ProgramFolderFile(const char* name, QString* pathOut) const;

    // Main window helpers (main_window.cpp).
    void StyleMainItems();
    // The keyboard's pages and the editor they open, before the devices build their pages.
    void CreateKeyboardPages();
    void ChooseProfileFromMenu(QAction* action);
    void ChooseDeviceFromMenu(QAction* action);
    std::optional<QString> AskFilePath(bool save, const QString& filter, const QString& suffix,
                                       const QString& proposed);
    bool AnyDeviceRefusesPath(const std::string& path) const;
    // The page tab after the current device's pages opens the light sync editor when the
    // device supports light sync.
    bool IsLightSyncTab(int tab) const;
    QString PageTabText(int tab) const;
    // The profile manager's copy of the current device's names and program links, and the
    // way back into the device's profile records.
    editors::ProfileManagerBlock ReadProfileManagerBlock() const;
    void ApplyProfileManagerBlock(const editors::ProfileManagerBlock& block);

    ShellOptions options_;
    StartResult startResult_ = StartResult::Running;
    std::string startFailure_;
    std::string configFolder_;
    std::string skinFolder_;

    // Owned in the order of their dependencies: the controller outlives the registry that
    // claims devices from it; the emulator outlives the controller that drives it.
    std::unique_ptr<emulator::KeyboardEmulator> emulator_;
    hid::InProcessBackend* inProcessBackend_ = nullptr;
    hid::HidController controller_;
    device::MainFormState formState_;
    std::unique_ptr<UiTexts> texts_;
    LightSyncState lightSync_;
    MacroStore macroStore_;
    WatchLink watchLink_;
    std::unique_ptr<ProgramWatch> programWatch_;
    std::unique_ptr<DesktopRepeatSettings> desktopRepeat_;
    std::unique_ptr<SystemKeyRepeat> keyRepeat_;
    std::unique_ptr<device::DeviceRegistry> registry_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<ShellTray> tray_;
    std::unique_ptr<ProgramLauncher> launcher_;
    std::unique_ptr<TextTyper> typer_;
    std::unique_ptr<KeyboardCapture> capture_;
    std::string captureFailure_;

    // The main window.
    TSkinImage* image_ = nullptr;
    SkinPtr mainSkin_;
    int pagePosLeft_ = 0;
    int pagePosTop_ = 0;
    std::array<TSkinButton*, 4> pageTabs_{};
    int pendingUpdateCount_ = 0;
    std::unique_ptr<QMenu> deviceMenu_;
    std::unique_ptr<QMenu> profileMenu_;
    std::unique_ptr<MainFormServices> services_;
    std::unique_ptr<TFormHint> formHint_;
    std::unique_ptr<UiFont> uiFont_;
    std::unique_ptr<LanguageMenu> languageMenu_;
    std::unique_ptr<KeyActionPopupMenu> keyActionMenu_;
    std::unique_ptr<editors::TFormEdit> textEditor_;
    // The macro window; goes before the macro store and the keyboard capture it uses.
    std::unique_ptr<macro::TFormSetup> macroWindow_;
    // Children of the form: Qt frees them with it.
    QPointer<editors::ProfileManagerDialog> profileManager_;
    QPointer<editors::LightSyncEditor> lightSyncEditor_;
    QPointer<update::TFormUpdate> updateForm_;
    // Declared after the registry: the pages go before the devices they serve.
    std::unique_ptr<pages::KeyboardPages> keyboardPages_;
    std::string lastHostAction_;
    QString accessHint_;
    DesktopBackends desktopBackends_;
    QLabel* accessHintLabel_ = nullptr;  // a child of the form, over the page area
    // The registry closes the window because the keyboard went: that only hides it, with or
    // without a tray.
    bool closingForDevice_ = false;
    bool endRequested_ = false;
    bool endingNow_ = false;
    std::unique_ptr<QTimer> endRetry_;
    bool destroyed_ = false;
};

// The web site "Help" and "Web" open and "Web" shows (a setting of the build).
QString MakerWebSite();

// The program's own version ("1.0.0"), compiled in.
QString ProgramVersion();

// The firmware version text: hexadecimal digits with a point before the last two, without a
// leading zero digit (0x0102 -> "1.02", 0x1234 -> "12.34", 0x0005 -> "0.05").
QString FirmwareVersionText(int version);

// A menu caption shown literally: every '&' doubled, a caption that is exactly "-" made "-&".
QString EscapeMenuCaption(const QString& caption);

}  // namespace z472::shell
