// TForm1: process start, the device-change reactions of the window and the tray, and
// showing the window. The end of the program is in main_form_end.cpp.
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "core/config_folder.h"
#include "core/desktop_options.h"
#include "core/file_io.h"
#include "core/installed_files.h"
#include "emulator/emulator_plug.h"
#include "emulator/keyboard_emulator.h"
#include "emulator/keyboard_memory.h"
#include "hid/bridge_backend.h"
#include "hid/hidraw_backend.h"
#include "hid/inprocess_backend.h"
#include "platform/desktop_backend_choices.h"
#include "platform/desktop_repeat_settings.h"
#include "platform/fallback_program_watch.h"
#include "platform/keyboard_capture.h"
#include "platform/program_launcher.h"
#include "platform/portal_text_typer.h"
#include "platform/program_watch.h"
#include "platform/single_instance.h"
#include "platform/system_key_repeat.h"
#include "platform/text_typer.h"
#include "platform/uinput_text_typer.h"
#include "ui/key_action_menu.h"
#include "ui/language_menu.h"
#include "shell/main_form.h"

#include "editors/text_entry_dialog.h"
#include "macro/form_setup.h"
#include "pages/keyboard_pages.h"
#include "ui/main_form_services.h"
#include "ui/message_box.h"
#include "ui/ui_font.h"
#include "update/update_form.h"
#include "shell/tray_icon.h"
#include "skin/names/main_names.h"
#include "skin/skin_image.h"
#include "skin/skin_mouse.h"
#include "skin/skin_popup_menu.h"
#include "skin/skin_scroll_bar.h"
#include "skin/skin_setters.h"
#include "skin/ui_helpers.h"

namespace z472::shell {

using namespace z472::ui;

namespace {

constexpr int kKeepAliveMs = 10000;
// ShowMainWindow waits this many steps of 10 ms for the window to come to the front.
constexpr int kForegroundSteps = 100;
constexpr int kForegroundStepMs = 10;

// The configuration folder; with --emulate its emulated/ subfolder: the emulated keyboard
// keeps its memory and the program its files there, so trying the emulator never touches a
// real keyboard's profiles.
std::string ConfigFolderFor(const ShellOptions& options) {
    std::string folder = ResolveConfigFolder(options.configDir);
    if (options.emulate) folder += "emulated/";
    return folder;
}

// With $Z472_TIMING set, the program says on stderr when the tray is ready and when the main
// window was first painted, so the start-up benchmark can time both from outside.
bool TimingMarksWanted() { return !qEnvironmentVariableIsEmpty("Z472_TIMING"); }

void TimingMark(const char* what) {
    std::fprintf(stderr, "z472-timing %s\n", what);
    std::fflush(stderr);
}

class FirstPaintMark : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // Reported once the paint has been handled.
            QMetaObject::invokeMethod(this, [] { TimingMark("first-paint"); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done_ = false;
};

// A second start's show request. One that comes while the window is still being brought up
// (ShowMainWindow waits for it to come to the front, and the user may close it meanwhile)
// is carried out once that is done instead of being dropped by ShowMainWindow's guard.
void ShowOnInstanceRequest(QPointer<TForm1> form) {
    if (!form) return;
    if (form->ShowingWindow) {
        QTimer::singleShot(kForegroundStepMs, form, [form] { ShowOnInstanceRequest(form); });
        return;
    }
    if (form->Registry() && form->Registry()->EventsEnabled && form->InitDone)
        form->ShowMainWindow(true, false);
}

}  // namespace

// ---- The program watch link -------------------------------------------------------------

void WatchLink::SuspendWatch() {
    if (depth_++ == 0 && watch_) {
        resumeActive_ = watch_->isActive();
        if (resumeActive_) watch_->setProgramWatch(false, false);
    }
}

void WatchLink::ResumeWatch() {
    if (depth_ > 0 && --depth_ == 0 && watch_ && resumeActive_) watch_->setProgramWatch(true, false);
}

// ---- Construction -----------------------------------------------------------------------

TForm1::TForm1(ShellOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      options_(std::move(options)),
      configFolder_(ConfigFolderFor(options_)),
      lightSync_(configFolder_),
      macroStore_(configFolder_) {
    Construct();
}

void TForm1::Construct() {
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!options_.error.empty()) {
        startFailure_ = options_.error;
        startResult_ = StartResult::BadArguments;
        return;
    }
    // Step 1: the flags, the tray icon disabled, no edit controls shown.
    formState_.flashInProgress = false;
    formState_.flashDevice = nullptr;
    tray_ = std::make_unique<ShellTray>();
    tray_->SetEnabled(false);
    tray_->SetCheckUpdateEnabled(false);
    texts_ = std::make_unique<UiTexts>(configFolder_);

    // Step 3: the folders.
    skinFolder_ = options_.skinFolder.empty() ? z472::SkinFolder() : options_.skinFolder;

    // The services every window uses (control placement, popups, disabling the window), and
    // the message box.
    MainFormHooks serviceHooks;
    serviceHooks.programWatch = [this](bool active) { SetProgramWatch(active, false); };
    serviceHooks.trayIconEnabled = [this](bool enabled) { tray_->SetEnabled(enabled); };
    serviceHooks.resetAllHover = [this] { ResetAllHover(); };
    serviceHooks.text = [this](int id) { return texts_->GetText(id); };
    // The main window's message line at its foot; the next caption refresh replaces it.
    serviceHooks.showMainStatus = [this](const std::u16string& text) {
        if (mainSkin_)
            SetButtonText(mainSkin_.get(), names::main_window::kNotSupportCaption,
                          QString::fromStdU16String(text));
    };
    services_ = std::make_unique<MainFormServices>(this, formState_, std::move(serviceHooks));
    HideEditControls(this);
    MessageBoxContext boxContext;
    boxContext.skinFolder = skinFolder_;
    boxContext.text = [this](int id) { return texts_->GetText(id); };
    boxContext.mainWindowRect = [this] { return geometry(); };
    boxContext.uiFontFace = [this] { return uiFont_ ? uiFont_->UiFontName() : QString(); };
    formHint_ = std::make_unique<TFormHint>(std::move(boxContext));

    // Step 4: the skinned scroll bars and popup menus, in the main window's theme.
    SetScrollBarPicture(skinFolder_ + "ScrollBar.bmp");
    SetPopupNotify([](bool open) { SetPopupMenuOpen(open); });
    SetupSkinPopupMenus(0x808080, 0x323232, 0xC0C0C0, 0x646464, 0x808080, 0x0000FF, 0xFFFFFF,
                        0x808080, 100, "", "", 100, "");

    // Step 5: the language menu (its items are the three lists' own names), with the font
    // choice it runs on every change; the key action menu.
    uiFont_ = std::make_unique<UiFont>(options_.programFolder, TextsOf(*texts_));
    uiFont_->SetApplyFont([this](const QString& face, int charset) {
        QFont font = this->font();
        font.setFamily(face);
        setFont(font);
        if (mainSkin_) SetFontFace(mainSkin_.get(), face, charset, true);
        if (!registry_) return;
        for (int i = 0; i < registry_->GetDeviceCount(); ++i)
            if (auto* d = registry_->GetDevice(i)) d->ApplyFontToPages(face.toStdU16String(), charset);
    });
    LanguageChangeHooks languageHooks;
    languageHooks.applyTexts = [this] { ApplyTexts(); };
    languageHooks.showDevicePage = [this](int page) { ShowDevicePage(page); };
    languageHooks.reportFailure = [this](const QString& message) {
        std::fprintf(stderr, "brimvale-z472: %s\n", qPrintable(message));
        services_->ShowStatus(message.toStdU16String());
    };
    languageMenu_ = std::make_unique<LanguageMenu>(*texts_, *uiFont_, std::move(languageHooks));
    keyActionMenu_ = std::make_unique<KeyActionPopupMenu>();

    // Step 6: the icons.
    QString iconFolder = QString::fromStdString(options_.programFolder);
    if (!QFileInfo::exists(iconFolder + QString::fromLatin1(ShellTray::kNormalIconFile)))
        iconFolder = QString::fromStdString(InstalledDataFolder(options_.programFolder));
    tray_->LoadIcons(iconFolder);

    // Step 7.
    if (!InitApplication()) return;
    CreateUpdateForm();
    InitDone = true;
}

bool TForm1::InitApplication() {
    // The switches; the single-instance guard decides whether this process is the program.
    formState_.windowVisible = false;
    const StartSwitches& switches = options_.switches;
    // One place per user, whatever --emulate or --config-dir say: a "Destroy" or a second
    // start must find the running copy however that was started.
    instance_ = std::make_unique<SingleInstance>(DefaultInstanceFolder());
    const SingleInstance::StartResult start = instance_->handleStart(switches);
    if (start.plan != StartPlan::RunProgram) {
        if (!start.why.empty()) std::fprintf(stderr, "brimvale-z472: %s\n", start.why.c_str());
        startResult_ = StartResult::EndQuietly;
        return false;
    }
    if (start.role == SingleInstance::Role::Unknown && !start.why.empty())
        std::fprintf(stderr, "brimvale-z472: warning: no single-instance guard: %s\n",
                     start.why.c_str());
    // Queued: the requests are signalled from inside the request connection's socket, which
    // must not be deleted (FormDestroy frees the instance guard) nor see its deferred delete
    // run in ShowMainWindow's event pumping before its own call has returned.
    connect(
        instance_.get(), &SingleInstance::showRequested, this,
        [this] { ShowOnInstanceRequest(this); }, Qt::QueuedConnection);
    connect(
        instance_.get(), &SingleInstance::closeRequested, this,
        [this](bool deleteUserData) { CloseFromInstance(deleteUserData); }, Qt::QueuedConnection);
    DeleteUserDataOnExit = false;

    QApplication::setApplicationName(QStringLiteral("Brimvale Z472-PLT"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brimvale Z472-PLT"));

    if (!InitUserData()) return false;

    tray_->Show();
    SetTrayState(0);

    if (!BuildMainWindow()) {
        ShowPlainMessage(QStringLiteral("Application Init Fail!!"));
        startResult_ = StartResult::Failed;
        startFailure_ = "the main window's skin " + skinFolder_ + "skin_main.ini cannot be built";
        return false;
    }
    // The title a window list shows (the window has no caption bar of its own).
    setWindowTitle(QStringLiteral("Brimvale Z472-PLT"));
    return true;
}

namespace {
// Far longer than any save takes (a few milliseconds, seconds on a stalled disk).
constexpr int kSaveLeftoverAgeSeconds = 600;
}  // namespace

bool TForm1::InitUserData() {
    std::string why;
    // With --emulate the parent folder first (the emulated/ folder lives in it).
    if (options_.emulate) (void)EnsureConfigFolder(ResolveConfigFolder(options_.configDir), &why);
    if (!EnsureConfigFolder(configFolder_, &why)) {
        // Without the folder nothing the user changes could be kept.
        startFailure_ = why;
        ShowPlainMessage(QString::fromStdString("The configuration folder cannot be used: " + why));
        startResult_ = StartResult::Failed;
        return false;
    }
    // A save killed half-way (a crash, a power cut) leaves its temporary file beside the
    // file it was replacing; nothing reads them, so they would only pile up. This is the
    // only instance, but z472ctl may be saving right now: only old ones go.
    (void)RemoveSaveLeftovers(configFolder_, kSaveLeftoverAgeSeconds);
    lightSync_.LoadLightSyncData();
    texts_->LoadLanguageSetting();
    texts_->ChooseTextLists(SystemLocaleName());

    if (!CreateBackends(&why)) {
        startFailure_ = why;
        ShowPlainMessage(QString::fromStdString(why));
        startResult_ = StartResult::Failed;
        return false;
    }

    // The program watch, the key repeat and the host actions of this session.
    // Each capability takes the first backend of its list that works in this session; the
    // status line names them (desktopBackends_).
    const DesktopSession session = DescribeDesktopSessionFromEnvironment();
    desktopBackends_ = DesktopBackends(session);
    std::string notes;
    programWatch_ = CreateProgramWatch(session, DefaultProgramWatchFactories(),
                                       ProgramWatchOptions{}, &notes);
    desktopBackends_.Set(DesktopCapability::ProfileSwitch, ProgramWatchChoice(*programWatch_));
    // The KWin script and the GNOME Shell extension may fail after the start (no answer):
    // the watch then runs the next way and the status line says why.
    if (auto* fallback = qobject_cast<FallbackProgramWatch*>(programWatch_.get()))
        connect(fallback, &FallbackProgramWatch::backendChanged, this, [this](const QString& why) {
            BackendChoice choice = ProgramWatchChoice(*programWatch_);
            choice.note = why.toStdString() + (choice.note.empty() ? "" : "; " + choice.note);
            choice.limited = true;
            desktopBackends_.Set(DesktopCapability::ProfileSwitch, choice);
            ShowChangedBackends();
        });
    watchLink_.SetWatch(programWatch_.get());
    connect(programWatch_.get(), &ProgramWatch::programStarted, this,
            &TForm1::ProgramStarted, Qt::QueuedConnection);
    desktopRepeat_ = std::make_unique<DesktopRepeatSettings>(
        DesktopRepeatSettings::OptionsFromEnvironment());
    BackendChoice choice;
    keyRepeat_ = CreateSystemKeyRepeat(session, DefaultKeyRepeatFactories(), desktopRepeat_.get(),
                                       &choice);
    desktopBackends_.Set(DesktopCapability::KeyRepeat, choice);
    launcher_ = CreateProgramLauncher();
    std::vector<TextTyperFactory> typers = DefaultTextTyperFactories();
    typers.insert(typers.begin(), PortalTextTyperFactory(
                                      configFolder_ + PortalTextTyper::TokenFileName(), true));
    // The kernel's virtual keyboard, when the user turned it on, before XTest, which in a
    // Wayland session reaches X11 programs only.
    typers.insert(std::find_if(typers.begin(), typers.end(),
                               [](const TextTyperFactory& f) { return f.name == "XTest"; }),
                  UinputTextTyperFactory(session.wayland() && UinputTypingEnabled(configFolder_)));
    typer_ = CreateTextTyper(session, typers, &choice);
    desktopBackends_.Set(DesktopCapability::Typing, choice);
    // The portal asks the user once: the window says first what the desktop's dialog is
    // about and asks it only after OK; a refusal turns the typing entry to "none" with the
    // reason.
    if (auto* portal = dynamic_cast<PortalTextTyper*>(typer_.get())) {
        connect(portal, &PortalTextTyper::consentExplanation, this,
                &TForm1::ExplainTypingConsent, Qt::QueuedConnection);
        connect(portal, &PortalTextTyper::failed, this, [this](const QString& why) {
            std::fprintf(stderr, "brimvale-z472: %s\n", qPrintable(why));
            desktopBackends_.Set(DesktopCapability::Typing, {"none", why.toStdString(), true});
            ShowChangedBackends();
        });
    }
    desktopBackends_.Set(DesktopCapability::Tray, TrayChoice(SystemTrayAvailable()));
    desktopBackends_.Set(DesktopCapability::Recording, RecordingChoice(session));
    // Where services work only in part, the start says which backend serves what and why.
    if (session.wayland())
        std::fprintf(stderr, "brimvale-z472: %s", desktopBackends_.Report().c_str());

    device::RegistryEnvironment env;
    env.controller = &controller_;
    env.form = &formState_;
    env.configFolder = configFolder_;
    env.macroStore = &macroStore_;
    env.keyRepeat = keyRepeat_.get();
    env.programWatch = &watchLink_;
    // A save of the macros that fails is said in the window and on stderr: the macros stay
    // in memory, and the next save that succeeds writes them all.
    macroStore_.setSaveFailureHandler([this](const std::string& why) {
        if (services_ && !formState_.IsTerminating())
            services_->ShowFailedSave("macros not saved", why);
        else
            std::fprintf(stderr, "brimvale-z472: macros not saved: %s\n", why.c_str());
    });
    macroStore_.LoadStore(false);
    registry_ = std::make_unique<device::DeviceRegistry>(env);
    registry_->DemoMode = options_.switches.demo;
    registry_->ShowOnFirstArrival = !options_.switches.hide;
    if (!registry_->CreateClassDevices()) {
        // The registry's own message (the limit of 32 objects) first, then the common one.
        const std::string limit = registry_->LastError();
        if (!limit.empty() && limit != "CreateClassDevice...Fail!!")
            ShowPlainMessage(QString::fromStdString(limit));
        ShowPlainMessage(QStringLiteral("CreateClassDevice...Fail!!"));
        startResult_ = StartResult::Failed;
        startFailure_ = registry_->LastError();
        return false;
    }
    HookRegistry();
    if (emulator_) {
        QString qwhy;
        if (!emulator::PlugEmulator(*inProcessBackend_, *emulator_, &qwhy))
            std::fprintf(stderr, "brimvale-z472: the emulated keyboard cannot be plugged in: %s\n",
                         qPrintable(qwhy));
    }
    return true;
}

bool TForm1::CreateBackends(std::string* why) {
    QString qwhy;
    if (options_.emulate) {
        emulator::EmulatorOptions emulatorOptions;
        emulatorOptions.memoryFolder = configFolder_;
        emulatorOptions.timing = emulator::UsbTiming::FullSpeed();
        emulator_ = std::make_unique<emulator::KeyboardEmulator>(emulatorOptions);
        auto backend = std::make_unique<hid::InProcessBackend>();
        inProcessBackend_ = backend.get();
        if (!controller_.addBackend(std::move(backend), &qwhy)) {
            *why = "the emulated keyboard cannot be attached: " + qwhy.toStdString();
            return false;
        }
        return true;
    }
    if (!options_.hidBridge.empty()) {
        auto backend = std::make_unique<hid::BridgeBackend>(QString::fromStdString(options_.hidBridge));
        if (!controller_.addBackend(std::move(backend), &qwhy)) {
            *why = "the HID bridge " + options_.hidBridge + " cannot be opened: " + qwhy.toStdString();
            return false;
        }
        return true;
    }
    std::unique_ptr<hid::HidBackend> backend =
        options_.hidBackend ? options_.hidBackend() : std::make_unique<hid::HidrawBackend>();
    if (!controller_.addBackend(std::move(backend), &qwhy)) {
        // No udev or no hidraw: the program still runs (demo mode, the tray); the keyboard
        // simply never arrives. Say why once.
        std::fprintf(stderr, "brimvale-z472: warning: keyboards cannot be found: %s\n",
                     qPrintable(qwhy));
    }
    return true;
}

void TForm1::HookRegistry() {
    device::RegistryShellHooks hooks;
    hooks.setTrayState = [this](int state) { SetTrayState(state); };
    hooks.showMainWindow = [this](bool show, bool refresh) { ShowMainWindow(show, refresh); };
    hooks.refreshDeviceCaptions = [this] { RefreshDeviceCaptions(); };
    hooks.setProgramWatch = [this](bool active, bool remember) {
        SetProgramWatch(active, remember);
    };
    hooks.closeMainForm = [this] {
        closingForDevice_ = true;
        close();
        closingForDevice_ = false;
    };
    // CheckForUpdates: the update window counts the pending updates.
    hooks.checkForUpdates = [this] { CheckForUpdates(); };
    hooks.lightSyncMaskChanged = [this](int mask) { LightSyncMaskChanged(mask); };
    hooks.deviceSelected = [this](int, bool rebuilt) {
        if (rebuilt) RebuildPageTabs();
        RefreshProfileSelector();
        RefreshDeviceCaptions();
        if (rebuilt) ShowDevicePage(-1);
    };
    hooks.isInClickHandler = [] { return IsInClickHandler(); };
    registry_->SetHooks(std::move(hooks));
    // After the registry has handled a change (and tried to claim the keyboard): a keyboard
    // this user may not open is said, not taken for no keyboard.
    connect(&controller_, &hid::HidController::deviceChange, this, &TForm1::RefreshAccessHint,
            Qt::QueuedConnection);
    connect(registry_.get(), &device::DeviceRegistry::hostActionRequested, this,
            &TForm1::HostAction, Qt::QueuedConnection);
}

void TForm1::PostCreateInit() {
    if (formState_.IsTerminating() || !InitDone) return;
    ApplyTexts();
    ChooseUiFont();
    tray_->AttachMenu();
    connect(tray_.get(), &ShellTray::configClicked, this, [this] { ShowMainWindow(true, false); });
    connect(tray_.get(), &ShellTray::iconDoubleClicked, this, [this] {
        if (tray_->ConfigEnabled()) ShowMainWindow(true, false);
    });
    connect(tray_.get(), &ShellTray::exitClicked, this, &TForm1::ExitClick);
    connect(tray_.get(), &ShellTray::checkUpdateClicked, this, &TForm1::CheckUpdateClick);
    if (TimingMarksWanted()) {
        if (image_) image_->installEventFilter(new FirstPaintMark(image_));
        TimingMark("tray-ready");
    }
    if (!SystemTrayAvailable())
        std::fprintf(stderr,
                     "brimvale-z472: the desktop has no system tray: the window opens when the "
                     "keyboard is found, and closing it ends the program\n");
    registry_->EventsEnabled = true;
    registry_->HidCtrlDeviceChange();
    RefreshAccessHint();
    // The tray's update check is usable only when this build can check online.
    tray_->SetCheckUpdateEnabled(updateForm_ && updateForm_->Online().Enabled());
    tray_->SetEnabled(true);
    registry_->StartKeepAliveTimer();
    CheckForUpdates();
    if (updateForm_) updateForm_->CheckNewVersion();
}

// ---- Window and tray ---------------------------------------------------------------------

void TForm1::SetTrayState(int state) {
    const bool plugged = state < 0 ? registry_ && registry_->AnyDeviceAvailable(true) : state > 0;
    tray_->SetPlugged(plugged);
    if (plugged) return;
    // Without a tray nothing would bring the window back when the keyboard returns: it opens
    // again then, as at the first arrival.
    if (isVisible() && registry_ && !SystemTrayAvailable()) registry_->ShowOnFirstArrival = true;
    hide();
}

void TForm1::ResetAllHover() {
    if (mainSkin_) ResetHover(mainSkin_.get());
    if (!registry_) return;
    for (int i = 0; i < registry_->GetDeviceCount(); ++i)
        if (auto* d = registry_->GetDevice(i)) d->ResetPageHover();
}

void TForm1::ShowMainWindow(bool show, bool refresh) {
    // A program about to end shows nothing more (an attach that ends meanwhile, a request).
    if (!registry_ || !registry_->EventsEnabled || ShowingWindow || !tray_->ConfigEnabled() ||
        endRequested_)
        return;
    ShowingWindow = true;
    if (!show) show = isVisible();
    ResetAllHover();
    if (registry_->AnyDeviceAvailable(false)) {
        bool shownBefore = false;
        if (refresh || !isVisible()) {
            if (!show && isVisible()) hide();
            for (int i = 0; i < registry_->GetDeviceCount(); ++i)
                if (auto* d = registry_->GetDevice(i)) d->OnWindowShown(show);
            if (registry_->SelectDevice(registry_->CurrentDevice, true)) {
                shownBefore = isVisible();
            } else {
                registry_->SelectNextDevice();
                shownBefore = false;
            }
        }
        if (show) {
            if (!isVisible()) {
                if (isMinimized()) showNormal();
                else QWidget::show();
            } else if (isMinimized()) {
                showNormal();
            }
            update();
            raise();
            activateWindow();
            if (!shownBefore) {
                for (int step = 0; step < kForegroundSteps && !isActiveWindow(); ++step) {
                    WaitWithMessages(kForegroundStepMs);
                    if (formState_.IsTerminating()) break;
                    if (!registry_->AnyDeviceAvailable(false)) {
                        ShowingWindow = false;
                        return;
                    }
                }
                registry_->SelectDevice(registry_->CurrentDevice, false);
            }
            emit mainWindowShown(true);
        }
        registry_->KeepAliveDevices(-1);
    }
    ShowingWindow = false;
}

void TForm1::SetProgramWatch(bool active, bool remember) {
    if (programWatch_) programWatch_->setProgramWatch(active, remember);
}

KeyboardCapture* TForm1::Capture() {
    if (!capture_ && captureFailure_.empty()) {
        auto capture = X11KeyboardCapture::Open(std::string(), &captureFailure_);
        if (capture) capture->setAskXWaylandGrab(desktopBackends_.session().wayland());
        if (capture) capture_ = std::move(capture);
    }
    return capture_.get();
}

bool TForm1::SetKeyboardHook(bool install, std::string* why) {
    if (!install && !capture_) return true;  // removing when none is installed does nothing
    KeyboardCapture* capture = Capture();
    if (!capture) {
        if (why) *why = captureFailure_;
        return false;
    }
    return capture->SetKeyboardHook(install, why);
}

void TForm1::showEvent(QShowEvent* event) {
    formState_.windowVisible = true;
    QWidget::showEvent(event);
}

void TForm1::hideEvent(QHideEvent* event) {
    // A minimised window stays "visible" for the devices, as on Windows.
    if (!isMinimized()) formState_.windowVisible = false;
    QWidget::hideEvent(event);
    emit mainWindowShown(false);
}

TForm1::~TForm1() {
    FormDestroy();
    // The registry claims devices from the controller: it goes first.
    registry_.reset();
}

void TForm1::ShowPlainMessage(const QString& text) {
    std::fprintf(stderr, "brimvale-z472: %s\n", qPrintable(text));
    // The earliest failures use the platform's plain box; without a display only stderr.
    if (QGuiApplication::platformName() != QLatin1String("offscreen") &&
        qEnvironmentVariableIsEmpty("Z472_NO_PLAIN_MESSAGES"))
        QMessageBox::critical(nullptr, QStringLiteral("Brimvale Z472-PLT"), text);
}

}  // namespace z472::shell
