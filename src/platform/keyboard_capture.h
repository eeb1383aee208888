// The keyboard capture the macro recorder records from (SetKeyboardHook): while installed,
// every key press and release of the session comes to a handler as the event a Windows
// low-level keyboard hook delivers (virtual key, scan code set 1, hook flags, time in ms),
// and the handler answers whether the event is swallowed.
//
// On X11 the capture grabs the keyboard (XGrabKeyboard on the root window, or on a window
// the caller names), so other programs do not get the keys while it is installed. An event
// the handler does not swallow is passed on to the window that has the input focus as a
// sent event (XSendEvent): the grab has already taken it from the server, and re-injecting
// it through XTest would come back to the grab. Programs that ignore sent key events
// (xterm by default) do not see the keys passed on.
//
// Key repeats arrive as further presses without releases in between (XKB's detectable
// auto-repeat), as on Windows, so the recorder's repeat filter sees one press and one
// release for a held key.
//
// Installing twice does nothing; removing when none is installed does nothing. The handler
// may remove the capture; it must not destroy it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QObject>

class QSocketNotifier;
struct _XDisplay;  // Xlib's Display, kept out of this header with the rest of Xlib's names
union _XEvent;

namespace z472 {

// The hook's flag word (core/key_names.h reads it shifted left by 8).
inline constexpr std::uint32_t kHookFlagExtended = 0x01;  // the E0 prefix of set 1
inline constexpr std::uint32_t kHookFlagInjected = 0x10;  // only media keys carry it here
inline constexpr std::uint32_t kHookFlagAltDown = 0x20;
inline constexpr std::uint32_t kHookFlagUp = 0x80;

struct HookKeyEvent {
    int virtualKey = 0;  // Windows virtual key from the keysym (platform/virtual_keys.h), or 0
    int scanCode = 0;    // set 1 without the prefix (platform/evdev_scan_codes.h), or 0
    std::uint32_t flags = 0;
    std::uint32_t timeMs = 0;  // the X server's time stamp of the event

    bool operator==(const HookKeyEvent&) const = default;
};

// True: the event is swallowed (no other program gets it).
using KeyCaptureHandler = std::function<bool(const HookKeyEvent&)>;

class KeyboardCapture {
public:
    virtual ~KeyboardCapture() = default;
    virtual void setHandler(KeyCaptureHandler handler) = 0;
    // Installs (true) or removes (false) the capture. True when the capture is in the asked
    // state afterwards; false with the reason when it could not be installed (another
    // program holds the keyboard, or there is no X11 display).
    virtual bool SetKeyboardHook(bool install, std::string* why) = 0;
    virtual bool installed() const = 0;
    // The window that has the X input focus (0 when none is known). A keyboard grab does not
    // move the focus, but toolkits treat it as a focus loss: while the capture is installed
    // Qt reports the program's windows inactive (with a window manager running). Ask this,
    // not the toolkit, whether the recording window is the active one.
    virtual unsigned long inputFocusWindow() = 0;
    // The window whose keyboard focus the capture follows (0: none). Asking the X input
    // focus is a round trip, too slow for every key while the user types in other
    // programs; instead the capture reads the window's focus notices in order with the keys,
    // so watchedWindowFocused() answers for the moment of the key being handled.
    virtual void setWatchedWindow(unsigned long window) = 0;
    virtual bool watchedWindowFocused() const = 0;
};

class X11KeyboardCapture final : public QObject, public KeyboardCapture {
    Q_OBJECT
public:
    // A connection of its own to `displayName` ($DISPLAY when empty); nullptr with the reason
    // when it cannot be opened or the server lacks XKB.
    static std::unique_ptr<X11KeyboardCapture> Open(const std::string& displayName,
                                                    std::string* why);
    ~X11KeyboardCapture() override;
    X11KeyboardCapture(const X11KeyboardCapture&) = delete;
    X11KeyboardCapture& operator=(const X11KeyboardCapture&) = delete;

    // The window to grab on (a viewable window; 0 = the root window). Takes effect at the
    // next install.
    void setGrabWindow(unsigned long window) { grabWindow_ = window; }
    // On XWayland an X11 keyboard grab keeps the keys from other programs but not from the
    // compositor's own shortcuts, unless the compositor lets that window grab the keyboard:
    // mutter does so for a window that asked (the _XWAYLAND_MAY_GRAB_KEYBOARD message on the
    // root window) and the user allowed X11 grabs. When set, each install first asks that
    // for the watched window (else the grab window). Harmless elsewhere: a window manager
    // ignores a message it does not know.
    void setAskXWaylandGrab(bool ask) { askXWaylandGrab_ = ask; }

    void setHandler(KeyCaptureHandler handler) override { handler_ = std::move(handler); }
    bool SetKeyboardHook(bool install, std::string* why) override;
    bool installed() const override { return installed_; }
    unsigned long inputFocusWindow() override;
    void setWatchedWindow(unsigned long window) override;
    bool watchedWindowFocused() const override { return watchedFocused_; }

private:
    X11KeyboardCapture(_XDisplay* display, unsigned long root);
    void drain();
    void scheduleDrain();
    void handleKey(_XEvent& event);
    void passOn(_XEvent& event);
    void focusChange(_XEvent& event);
    void askXWaylandGrab(unsigned long window);

    _XDisplay* display_;
    unsigned long root_;
    unsigned long grabWindow_ = 0;
    bool askXWaylandGrab_ = false;
    QSocketNotifier* notifier_ = nullptr;
    KeyCaptureHandler handler_;
    bool installed_ = false;
    bool draining_ = false;
    unsigned long watched_ = 0;
    bool watchedFocused_ = false;
};

// Stands in where there is no X11 display: never installs, and says why once.
class NoKeyboardCapture final : public KeyboardCapture {
public:
    explicit NoKeyboardCapture(std::string reason) : reason_(std::move(reason)) {}
    void setHandler(KeyCaptureHandler) override {}
    bool SetKeyboardHook(bool install, std::string* why) override;
    bool installed() const override { return false; }
    unsigned long inputFocusWindow() override { return 0; }
    void setWatchedWindow(unsigned long) override {}
    bool watchedWindowFocused() const override { return false; }

private:
    std::string reason_;
    bool told_ = false;
};

// The capture of this session: X11KeyboardCapture on $DISPLAY, else NoKeyboardCapture.
std::unique_ptr<KeyboardCapture> CreateKeyboardCapture();

}  // namespace z472
