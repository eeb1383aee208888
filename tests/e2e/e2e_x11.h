// What the tests see and do on the X server from outside the program: the window manager's
// client list, a window's process, title, map state and place on the screen, the window
// manager's close request and the client's WM_DELETE_WINDOW, and the pointer moved and
// clicked through XTest as a user's mouse would. Its own connection, independent of Qt's;
// Xlib stays inside the .cpp so its macros never meet Qt or gtest headers.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

struct _XDisplay;

namespace z472::e2e {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

class XSession {
public:
    // Connects to $DISPLAY (the private desktop). While the session lives, X errors about
    // windows that are gone are ignored instead of ending the test program.
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool connected() const { return display_ != nullptr; }

    // The windows the window manager manages (_NET_CLIENT_LIST), oldest first.
    std::vector<unsigned long> clientWindows();
    // The managed window of process `pid` whose title is `title`, or 0.
    unsigned long findClientWindow(pid_t pid, const std::string& title);
    // _NET_WM_PID of a window, or -1.
    long windowPid(unsigned long window);
    // _NET_WM_NAME (UTF-8), else WM_NAME.
    std::string windowTitle(unsigned long window);
    // Mapped, with every ancestor mapped: on the screen.
    bool isViewable(unsigned long window);
    // The window's rectangle in root coordinates (zero size when it is gone).
    ScreenRect rootGeometry(unsigned long window);
    ScreenRect screen();
    // The window the window manager calls active (_NET_ACTIVE_WINDOW), or 0.
    unsigned long activeWindow();
    // The window that has the keyboard focus.
    unsigned long focusWindow();
    // Gives the window the keyboard focus (XSetInputFocus), as a click on it does.
    void setFocus(unsigned long window);

    // Asks the window manager to close the window, as its close button does
    // (_NET_CLOSE_WINDOW to the root window).
    void requestClose(unsigned long window);
    // Sends the window the WM_DELETE_WINDOW message directly, as a window manager without
    // EWMH does.
    void sendDeleteWindow(unsigned long window);

    // The pointer, through XTest: moves, presses and releases the left button.
    void movePointer(int x, int y);
    void leftButton(bool press);
    void click(int x, int y);
    // A click of the right button at (x, y), through XTest.
    void rightClick(int x, int y);
    // The left Ctrl key, through XTest.
    void controlKey(bool press);
    // Presses and releases the key of a keysym name ("Up", "Return"), through XTest.
    void tapKey(const char* keysymName);
    // Whether this client could grab the keyboard now (nobody else holds it); the grab is
    // released at once.
    bool keyboardGrabbable();
    // Takes (true) or releases (false) the keyboard grab for this client, as another program
    // holding the keyboard does. True when the grab is held afterwards (for true) or released.
    bool holdKeyboard(bool hold);
    // Every viewable window on the screen whose _NET_WM_PID is `pid`, managed or not (tray
    // icons, popup menus), in no particular order.
    std::vector<unsigned long> viewableWindowsOf(pid_t pid);
    // The X server's key repeat (XKB): delay and interval in milliseconds.
    bool autoRepeat(unsigned* delayMs, unsigned* intervalMs);
    // A press or release of the key of a keysym name through XTest; returns once the X
    // server has handled it (so the time of the call is the time of the event).
    void keyEvent(const char* keysymName, bool press);

private:
    _XDisplay* display_ = nullptr;
    void* previousHandler_ = nullptr;  // restored when the session ends
};

}  // namespace z472::e2e
