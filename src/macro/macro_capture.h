// The macro editor's keyboard hook: installs the keyboard capture while the editor records
// (or while a single-key edit waits for a key), feeds every captured key to the editor, and
// answers for the editor whether the macro window is the active window, from the X input
// focus (a keyboard grab makes Qt report every window of the program inactive).
//
// The capture is released on every way out: when the editor stops recording, when this
// object goes (the window closing, the main window closing, an exception unwinding through
// the window's code) and when the application quits. A crash of the whole program closes
// the capture's X connection, and the X server drops a grab with its connection.
//
// Where the capture cannot be installed (another program holds the keyboard, or there is no
// X11), `captureFailure()` says why and the window feeds the key events it gets itself
// through FeedWindowKey, so recording still works while the window has the focus.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QObject>

#include "core/macro_editor.h"
#include "platform/keyboard_capture.h"

namespace z472::macro {

// A key event of the window itself (an X key code as Qt's nativeScanCode gives it, and the X
// server's time stamp), in the form the capture reports.
HookKeyEvent HookEventFromXKeycode(int xKeycode, bool release, std::uint32_t timeMs);

class MacroCapture : public QObject {
    Q_OBJECT
public:
    // Both outlive this object. Takes the capture's handler and the editor's hook setter.
    MacroCapture(KeyboardCapture& capture, MacroEditor& editor, QObject* parent = nullptr);
    ~MacroCapture() override;
    MacroCapture(const MacroCapture&) = delete;
    MacroCapture& operator=(const MacroCapture&) = delete;

    // The macro window's X window: the capture follows its focus; keys are swallowed only
    // while it has it.
    void setMacroWindow(unsigned long xWindow) { capture_.setWatchedWindow(xWindow); }
    // Whether the single-key edit is shown and has the keyboard focus; its keys go to
    // `editKey` (name and event word).
    void setEditCapture(std::function<bool()> editCapture,
                        std::function<void(const std::u16string&, std::uint16_t)> editKey) {
        editCapture_ = std::move(editCapture);
        editKey_ = std::move(editKey);
    }

    bool installed() const { return capture_.installed(); }
    // Why the last install failed; empty while the capture works.
    const std::string& captureFailure() const { return failure_; }
    // True while the editor wants the hook but the capture could not be installed: the window
    // then feeds its own key events.
    bool feedingFromWindow() const { return wanted_ && !capture_.installed(); }
    // A key event the window received itself; handled only while feedingFromWindow().
    // Returns whether the window should swallow it.
    bool FeedWindowKey(const HookKeyEvent& event);

    // The program went to the back (false) or came to the front (true): the capture is
    // removed meanwhile and comes back if the editor still wants it, with a fresh capture
    // state (the first key after coming back gets no delay).
    void SetProgramActive(bool active);

signals:
    // The capture went on or off, or failed (the window updates its status line).
    void captureChanged();
    // A key event reached the editor (it may have added to the event list, or stopped the
    // recording at 125 entries). Emitted after the editor handled it.
    void keyHandled();

private:
    void apply(bool install);
    bool handle(const HookKeyEvent& event, bool windowActive);

    KeyboardCapture& capture_;
    MacroEditor& editor_;
    std::function<bool()> editCapture_;
    std::function<void(const std::u16string&, std::uint16_t)> editKey_;
    std::string failure_;
    bool wanted_ = false;
    bool programActive_ = true;
};

}  // namespace z472::macro
