/*
 * Joins the session's KeyboardCapture and the MacroEditor. The constructor takes the capture's key
 * handler and the editor's hook setter, so the editor switching the hook goes through apply(), and
 * each captured key goes through handle() to the editor. handle() also passes keys to the
 * single-key edit when editCapture_ asks for them. Keys the window receives itself enter through
 * FeedWindowKey, and only while the hook is wanted but not installed. SetProgramActive asks the
 * editor again, so apply() drops or restores the grab.
 */
#include "macro/macro_capture.h"

#include <QCoreApplication>

#include "platform/evdev_scan_codes.h"

namespace z472::macro {

HookKeyEvent HookEventFromXKeycode(int xKeycode, bool release, std::uint32_t timeMs) {
    HookKeyEvent hook;
    hook.timeMs = timeMs;
    // X key codes are evdev codes plus kX11KeycodeOffset. An unknown code leaves the scan code
    // unset, and only the up flag can then be set.
    if (const auto scan = ScanCodeForEvdev(xKeycode - kX11KeycodeOffset)) {
        hook.scanCode = scan->scanCode;
        if (scan->extended) hook.flags |= kHookFlagExtended;
        if (scan->media) hook.flags |= kHookFlagInjected;
    }
    if (release) hook.flags |= kHookFlagUp;
    return hook;
}

MacroCapture::MacroCapture(KeyboardCapture& capture, MacroEditor& editor, QObject* parent)
    : QObject(parent), capture_(capture), editor_(editor) {
    capture_.setHandler([this](const HookKeyEvent& event) {
        return handle(event, capture_.watchedWindowFocused());
    });
    editor_.setHookSetter([this](bool install) { apply(install); });
    // Quitting runs no destructor of objects the event loop still holds; the grab goes now.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            wanted_ = false;
            capture_.SetKeyboardHook(false, nullptr);
        });
}

MacroCapture::~MacroCapture() {
    editor_.setHookSetter({});
    capture_.setHandler({});
    capture_.setWatchedWindow(0);
    capture_.SetKeyboardHook(false, nullptr);
}

void MacroCapture::apply(bool install) {
    wanted_ = install;
    std::string why;
    // While the program is in the back the grab is removed even when wanted. wanted_ stays set so
    // that SetProgramActive can bring it back, and failure_ keeps its last text.
    if (!install || !programActive_) {
        capture_.SetKeyboardHook(false, &why);
    } else if (capture_.SetKeyboardHook(true, &why)) {
        failure_.clear();
    } else {
        failure_ = why;
    }
    emit captureChanged();
}

void MacroCapture::SetProgramActive(bool active) {
    if (programActive_ == active) return;
    programActive_ = active;
    // Through the editor, so the capture state is reset too; apply() removes the capture
    // while the program is inactive and installs it again when it is active.
    if (wanted_) editor_.SetHookWanted(true, false);
}

bool MacroCapture::FeedWindowKey(const HookKeyEvent& event) {
    if (!feedingFromWindow()) return false;
    // The window counts as active here because it feeds only keys that reached one of its own
    // widgets.
    return handle(event, true);
}

bool MacroCapture::handle(const HookKeyEvent& event, bool windowActive) {
    const bool editCapture = editCapture_ && editCapture_();
    const CaptureOutcome out = editor_.CaptureKeyEvent(
        event.virtualKey, event.scanCode, event.flags, event.timeMs, windowActive, editCapture);
    // The edit gets the key only when the editor reports an edit key; the result tells the capture
    // or the window whether to swallow the key.
    if (out.editKey && editKey_) editKey_(out.editName, out.editWord);
    emit keyHandled();
    return out.swallow;
}

}  // namespace z472::macro
