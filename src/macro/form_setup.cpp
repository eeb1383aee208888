#include "macro/form_setup.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include "core/macro_store.h"
#include "macro/macro_capture.h"
#include "macro/macro_window_modes.h"
#include "platform/keyboard_capture.h"
#include "skin/names/macro_window_names.h"
#include "skin/skin_button.h"
#include "skin/skin_image.h"
#include "skin/skin_setters.h"
#include "skin/ui_helpers.h"
#include "ui/main_form_services.h"
#include "ui/skinned_dialog.h"

namespace z472::macro {

namespace items = names::macro_window;

namespace {

constexpr int kTextOk = 80;
constexpr int kTextCancel = 82;
constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kWarningYellow = 0x00FFFF;
constexpr int kTitleSize = 16;
constexpr int kButtonTextSize = 10;
constexpr int kStatusTextSize = 8;

}  // namespace

// Whether the program is in front: the X server's focus notices of the program's own windows
// (from Qt's connection) say when to look. A keyboard grab's own notices (modes Grab and
// Ungrab) are no focus change: Qt takes them for one, and would report the program
// inactive for as long as the grab is held.
class TFormSetup::FocusWatch : public QAbstractNativeEventFilter {
public:
    explicit FocusWatch(TFormSetup& window) : window_(window) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t type = event->response_type & 0x7F;
        if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) return false;
        // Focus in and focus out share their layout.
        const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
        if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB)
            return false;
        if (focus->detail == XCB_NOTIFY_DETAIL_POINTER) return false;
        window_.CheckProgramActive();
        return false;  // Qt handles the notice as ever
    }

private:
    TFormSetup& window_;
};

// The end of an opening on every way out of RunMacroWindow, an exception included: the
// keyboard hook goes, the mode stops what it runs, the skin is freed. Not when the window
// itself went away while it ran (its destructor removed the hook).
class TFormSetup::OpenScope {
public:
    explicit OpenScope(TFormSetup& window) : window_(&window) { window.open_ = true; }
    ~OpenScope() {
        if (window_) window_->EndOpening();
    }
    OpenScope(const OpenScope&) = delete;
    OpenScope& operator=(const OpenScope&) = delete;

private:
    QPointer<TFormSetup> window_;
};

TFormSetup::TFormSetup(QWidget* mainForm, ui::MainFormServices& services, MacroStore& store,
                       std::string skinFolder, std::function<std::u16string(int id)> text,
                       CaptureSource captureSource)
    : QDialog(mainForm, Qt::Dialog | Qt::FramelessWindowHint),
      mainForm_(mainForm),
      services_(services),
      store_(store),
      skinFolder_(std::move(skinFolder)),
      text_(std::move(text)),
      captureSource_(std::move(captureSource)),
      editor_(store) {
    image_ = ui::PrepareSkinnedDialog(this);
    image_->setActiveTest([this] { return CountsAsActive(); });
    SetDoubleBuffered(this, true);
    InstallMacroWindowModes(*this);
    ui::HideEditControls(this);
}

TFormSetup::~TFormSetup() {
    // The modes' controls are the window's children; the modes go first, the hook with the
    // capture object.
    for (auto& mode : modes_) mode.reset();
    focusWatch_.reset();
    capture_.reset();
    editor_.setHookSetter({});
    FreeSkin(skin_);
}

void TFormSetup::SetMode(int mode, std::unique_ptr<MacroWindowMode> implementation) {
    if (mode < 0 || mode >= kModeCount || open_) return;
    modes_[static_cast<std::size_t>(mode)] = std::move(implementation);
}

MacroWindowMode* TFormSetup::ModeImplementation(int mode) const {
    if (mode < 0 || mode >= kModeCount) return nullptr;
    return modes_[static_cast<std::size_t>(mode)].get();
}

QString TFormSetup::Text(int id) const {
    return QString::fromStdU16String(Text16(id));
}

QString TFormSetup::FontFace() const {
    return mainForm_ ? mainForm_->font().family() : font().family();
}

MacroRecord& TFormSetup::Working() {
    return store_.working();
}

bool TFormSetup::PlaceOnElement(std::string_view element, QWidget* control, bool focus) {
    const bool placed =
        services_.PlaceControlOnItem(skin_.get(), element, control, focus, kNoColour, kNoColour);
    if (placed && focus) initialFocus_ = control;
    return placed;
}

void TFormSetup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A hidden window cannot take the focus for a control, so the control the mode placed
    // with the focus gets it now; it is then the window's focus widget also while the window
    // is not active (another program holding the keyboard keeps it from being activated).
    if (initialFocus_ && initialFocus_->isVisible()) initialFocus_->setFocus(Qt::OtherFocusReason);
}

void TFormSetup::End(int result) {
    if (running_) done(result);
}

int TFormSetup::RunMacroWindow(const std::string& skinFile, int mode, MacroRecord& record) {
    // One opening at a time: a second call (from a timer or a device event handled while the
    // window waits) must not take the open window's record and skin away.
    MacroWindowMode* implementation = ModeImplementation(mode);
    if (open_ || !implementation) return kResultCancel;
    const QPointer<TFormSetup> self(this);
    const OpenScope scope(*this);
    mode_ = mode;
    initialFocus_ = nullptr;
    Working() = record;

    if (!implementation->Prepare()) return kResultCancel;
    FreeSkin(skin_);
    skin_ = CreateSkin(
        skinFolder_, skinFile, this, image_,
        [this](TSkin* skin, TSkinButton* button) { SkinClick(skin, button); }, 0, 0);
    if (!skin_) return kResultCancel;

    // Centred over the main window where it is now; over the screen when that is hidden.
    const QRect over = mainForm_ && mainForm_->isVisible() ? mainForm_->geometry() : QRect();
    ui::PlaceSkinnedDialog(skin_.get(), over);
    SetFontFace(skin_.get(), FontFace(), skin_->FontCharset, false);
    ui::HideEditControls(this);
    SetLabel4Colours(skin_.get(), items::kOk, Text(kTextOk), 0, kButtonTextSize,
                     ui::kDialogButtonColours, fsBold, false, false, false);
    SetLabel4Colours(skin_.get(), items::kCancel, Text(kTextCancel), 0, kButtonTextSize,
                     ui::kDialogButtonColours, fsBold, false, false, false);
    SetLabel(skin_.get(), items::kStatusCaption, QString(), -1, kStatusTextSize, kWarningYellow, 0,
             true, true, false);
    implementation->Layout(skin_.get());
    // The title after the mode's layout: a mode may name it, else the skin's preview stays.
    if (TSkinButton* title = FindButton(skin_.get(), items::kCaptionTitle))
        SetLabel(skin_.get(), items::kCaptionTitle, title->Caption, 0, kTitleSize, kWhite, fsBold,
                 true, false, true);
    if (!implementation->Show()) return kResultCancel;

    // Every mode may want the hook while the window is open (the manager while it records);
    // the modes with a single-key edit want it at once.
    EnsureCapture();
    capture_->setMacroWindow(winId());
    if (!focusWatch_) focusWatch_ = std::make_unique<FocusWatch>(*this);
    QAbstractEventDispatcher::instance()->installNativeEventFilter(focusWatch_.get());
    if (implementation->WantsKeyboardHook()) editor_.SetHookWanted(true, true);
    ShowCaptureState();
    Repaint(skin_.get(), "", false);

    const ui::DialogScope dialog;
    qApp->installEventFilter(this);
    running_ = true;
    const int result = exec();
    if (!self) return kResultCancel;  // the window went away with the main form
    running_ = false;
    if (result != kResultOk) return kResultCancel;
    record = Working();
    return kResultOk;
}

void TFormSetup::EndOpening() {
    running_ = false;
    qApp->removeEventFilter(this);
    if (focusWatch_)
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->removeNativeEventFilter(focusWatch_.get());
    editor_.SetHookWanted(false, true);
    if (capture_) capture_->setMacroWindow(0);
    if (MacroWindowMode* implementation = ModeImplementation(mode_)) {
        implementation->Closing();
        implementation->SkinFreed();
    }
    if (isVisible()) hide();
    ui::HideEditControls(this);
    FreeSkin(skin_);
    open_ = false;
}

void TFormSetup::EnsureCapture() {
    if (capture_) return;
    KeyboardCapture* capture = captureSource_ ? captureSource_() : nullptr;
    if (!capture) {
        noCapture_ = std::make_unique<NoKeyboardCapture>("there is no X11 display");
        capture = noCapture_.get();
    }
    capture_ = std::make_unique<MacroCapture>(*capture, editor_);
    // The single-key edit of whichever mode is open takes the keys while it has the focus.
    capture_->setEditCapture(
        [this] {
            const MacroWindowMode* mode = ModeImplementation(mode_);
            return running_ && mode && mode->TakesHookKey();
        },
        [this](const std::u16string& name, std::uint16_t word) {
            if (MacroWindowMode* mode = ModeImplementation(mode_); mode && running_)
                mode->HookKey(name, word);
        });
    connect(capture_.get(), &MacroCapture::captureChanged, this, [this] { ShowCaptureState(); });
}

void TFormSetup::ShowCaptureState() {
    if (!skin_) return;
    // Only a hook that was wanted and refused is worth a line: the keys then come from the
    // window's own key events, so only while it has the focus.
    // (While the program is in the back the hook rests on purpose: no line then.)
    const bool refused =
        capture_ && capture_->feedingFromWindow() && !capture_->captureFailure().empty();
    const QString line = refused
                             ? QStringLiteral(
                                   "Keyboard capture unavailable (%1): keys are taken only while "
                                   "this window has the focus.")
                                   .arg(QString::fromStdString(capture_->captureFailure()))
                             : QString();
    if (TSkinButton* status = FindButton(skin_.get(), items::kStatusCaption);
        status && status->Caption != line)
        SetButtonText(skin_.get(), items::kStatusCaption, line);
}

bool TFormSetup::CountsAsActive() const {
    return isActiveWindow() || (capture_ && capture_->installed());
}

void TFormSetup::CheckProgramActive() {
    // Asked once the notices of one focus change are all in (a change brings a focus out and
    // a focus in, and the server's focus is settled only after both).
    if (focusCheckQueued_ || !capture_) return;
    focusCheckQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            focusCheckQueued_ = false;
            KeyboardCapture* capture = captureSource_ ? captureSource_() : nullptr;
            if (!capture_ || !capture || !open_) return;
            const unsigned long focus = capture->inputFocusWindow();
            bool ours = false;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->internalWinId() != 0 &&
                    static_cast<unsigned long>(w->internalWinId()) == focus)
                    ours = true;
            capture_->SetProgramActive(ours);
        },
        Qt::QueuedConnection);
}

void TFormSetup::SkinClick(TSkin* /*skin*/, TSkinButton* button) {
    if (!button || !running_) return;
    MacroWindowMode* implementation = ModeImplementation(mode_);
    if (!implementation) return;
    if (button->Name == items::kOk) {
        done(implementation->Commit() ? kResultOk : kResultCancel);
    } else if (button->Name == items::kCancel || button->Name == items::kExit) {
        done(kResultCancel);
    } else {
        implementation->Click(button);
    }
}

void TFormSetup::reject() {
    // Escape (when no control takes it), the window manager's close, or a close from outside
    // (the program ending).
    if (running_) done(kResultCancel);
}

bool TFormSetup::eventFilter(QObject* watched, QEvent* event) {
    // Where the keyboard hook was refused, the window's own keys stand in for it while the
    // window has the focus.
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && running_ && capture_ &&
        capture_->feedingFromWindow()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const HookKeyEvent hook = HookEventFromXKeycode(
                static_cast<int>(key->nativeScanCode()), type == QEvent::KeyRelease,
                static_cast<std::uint32_t>(key->timestamp()));
            if (capture_->FeedWindowKey(hook)) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace z472::macro
