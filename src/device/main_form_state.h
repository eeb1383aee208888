// What the device layer reads of the main window, and the busy state it puts the window in
// around long operations. The shell owns one and keeps it up to date; tests and z472ctl fill
// it directly.
#pragma once

#include <functional>

namespace z472::device {

class TClassDevice;

class MainFormState {
public:
    // A firmware update is running on `flashDevice`: the three transfer primitives refuse
    // that device, and the window counts as busy.
    bool flashInProgress = false;
    const TClassDevice* flashDevice = nullptr;
    // The user asked the program to end and it waits for running work: a flash that only
    // waits for the keyboard's return after its restart stops waiting (the keyboard is
    // flashed and verified by then).
    bool EndRequested() const { return endRequested_; }
    void RequestEnd();
    // The main window is shown (settings reports are then taken over for any profile).
    bool windowVisible = false;

    // The window is busy with a firmware update: previews and re-reads wait for it.
    bool WindowBusy() const { return flashInProgress; }

    // The window's controls are enabled (no long operation running). Disable requests nest:
    // a disable acts only when no other is outstanding, an enable only when it ends the last
    // one. `onUiEnabledChanged` is called on each acting change (the shell disables its
    // controls and the program watch there).
    bool UiEnabled() const { return disableDepth_ == 0; }
    void SetUiEnabled(bool enable);
    std::function<void(bool enabled)> onUiEnabledChanged;

    // The program is ending (also when the Qt application quits): every wait ends at once,
    // no new HID event is handled.
    bool IsTerminating() const;
    void RequestTerminate();

private:
    int disableDepth_ = 0;
    bool terminating_ = false;
    bool endRequested_ = false;
};

}  // namespace z472::device
