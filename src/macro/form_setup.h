// TFormSetup: the macro window, a modal skinned dialog opened for one key from the key action
// menu. It has five modes, each with its own skin: 0 key combination, 1 mouse-button fire,
// 2 key fire, 3 macro manager, 4 macro selection. The window is created once by the main
// window and reused; the skin is created at each opening and freed when the window closes.
//
// How a mode plugs in
// -------------------
// A mode is a class derived from MacroWindowMode (macro_window_mode.h) in files of its own.
// It gets the window in its constructor and uses, while the window is open:
//   Skin(), Services(), Text(id), Working() (the working record, the macro store's),
//   Store(), Editor() (the macro editor over the store), Capture() (the keyboard hook),
//   PlaceOnElement(element, control, focus), FontFace(), End(result).
// Its controls are children of the window (created once, through Services(), in its
// constructor); the window hides every edit and list before each Layout(). The window
// calls, in this order: Prepare() before the skin exists, Layout(skin) once it is placed,
// Show(), then Click(button) for every click on an element other than Ok / Cancel / Exit,
// Commit() on Ok, and Closing() and SkinFreed() on every way out.
// The mode is registered in InstallMacroWindowModes (macro_window_modes.cpp), one line per
// mode: `window.SetMode(kMacroWindowManager, std::make_unique<MacroManagerMode>(window));`.
// A mode number without a registered mode opens nothing: RunMacroWindow returns 2.
//
// The keyboard hook (the X keyboard grab of MacroCapture) runs while a mode that wants it
// (WantsKeyboardHook) is open, or while a mode asks for it through Editor() (a recording),
// and goes on every way out: Ok, Cancel, Exit, the window
// manager's close, the program ending (which rejects every open dialog), the window being
// destroyed while open, and an exception unwinding through RunMacroWindow. While the program
// is in the back (the X input focus on no window of this program) the grab is removed and
// comes back when the program is in front again.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "core/macro_editor.h"
#include "core/macro_record.h"
#include "macro/macro_window_mode.h"
#include "skin/skin.h"

class QAbstractNativeEventFilter;
class QLineEdit;

namespace z472 {
class KeyboardCapture;
class MacroStore;
class TSkinImage;
}  // namespace z472

namespace z472::ui {
class MainFormServices;
}

namespace z472::macro {

class MacroCapture;

class TFormSetup : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;
    static constexpr int kModeCount = 5;

    // The keyboard capture of the session (null: there is none); asked at the first opening.
    using CaptureSource = std::function<KeyboardCapture*()>;

    // `skinFolder` ends with '/'; `text` gives UI texts by id; `store` (the macro store of
    // the program) outlives the window.
    TFormSetup(QWidget* mainForm, ui::MainFormServices& services, MacroStore& store,
               std::string skinFolder, std::function<std::u16string(int id)> text,
               CaptureSource captureSource);
    ~TFormSetup() override;
    TFormSetup(const TFormSetup&) = delete;
    TFormSetup& operator=(const TFormSetup&) = delete;

    // Opens the window in `mode` with `skinFile` on a copy of `record`. Returns 1 when the
    // window ended with Ok and the mode's commit succeeded: `record` then holds the working
    // record; 2 otherwise (Cancel, Exit, a failed commit, a skin that cannot be loaded, a
    // mode that cannot open, a second opening while the window is open), `record` unchanged.
    int RunMacroWindow(const std::string& skinFile, int mode, MacroRecord& record);

    // Registers the mode's implementation (InstallMacroWindowModes does it for every mode).
    void SetMode(int mode, std::unique_ptr<MacroWindowMode> implementation);

    // ---- For the modes -----------------------------------------------------------------

    TSkin* Skin() const { return skin_.get(); }
    ui::MainFormServices& Services() const { return services_; }
    QString Text(int id) const;
    std::u16string Text16(int id) const { return text_ ? text_(id) : std::u16string(); }
    QString FontFace() const;
    // The skins folder (with a trailing '/'), for the skins a mode creates itself.
    const std::string& SkinFolderPath() const { return skinFolder_; }
    // Whether the window counts as the active one for its skins' mouse handling: while the
    // window holds the keyboard grab it keeps the X input focus (the grab is released as soon
    // as the focus goes elsewhere), but Qt calls it inactive, and a skin ignores clicks on an
    // inactive window, so STOP after a recording would be lost.
    bool CountsAsActive() const;
    MacroRecord& Working();
    MacroStore& Store() const { return store_; }
    MacroEditor& Editor() { return editor_; }
    // The keyboard hook (MacroCapture over the session's capture); exists from the first
    // opening on. A mode installs it through Editor() (SetHookWanted, a recording).
    MacroCapture* Capture() const { return capture_.get(); }
    // Lays `control` over the element's text rectangle with the element's font (the control
    // is shown instead of the element). False, the control hidden, when the skin lacks it.
    bool PlaceOnElement(std::string_view element, QWidget* control, bool focus);
    // Ends the open window with `result` (as Ok or Cancel would).
    void End(int result);

    // ---- State -------------------------------------------------------------------------

    int mode() const { return mode_; }
    // Between the start and the end of RunMacroWindow.
    bool IsOpen() const { return open_; }
    // While the window runs modally.
    bool IsRunning() const { return running_; }
    MacroWindowMode* ModeImplementation(int mode) const;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class FocusWatch;
    class OpenScope;

    void SkinClick(TSkin* skin, TSkinButton* button);
    void EnsureCapture();
    void ShowCaptureState();
    void CheckProgramActive();
    void EndOpening();

    QWidget* mainForm_;
    ui::MainFormServices& services_;
    MacroStore& store_;
    std::string skinFolder_;
    std::function<std::u16string(int)> text_;
    CaptureSource captureSource_;
    MacroEditor editor_;
    std::unique_ptr<KeyboardCapture> noCapture_;
    std::unique_ptr<MacroCapture> capture_;
    std::unique_ptr<FocusWatch> focusWatch_;
    std::array<std::unique_ptr<MacroWindowMode>, kModeCount> modes_;
    SkinPtr skin_;
    TSkinImage* image_ = nullptr;
    // The control a mode placed with the focus at this opening.
    QPointer<QWidget> initialFocus_;
    int mode_ = -1;
    bool open_ = false;
    bool running_ = false;
    bool focusCheckQueued_ = false;
};

}  // namespace z472::macro
