#include "support/window_manager.h"

#include <poll.h>

#include <cerrno>
#include <fstream>

#include "support/xvfb_server.h"

// Xlib last: its macros (None, Bool, Status) must not meet the other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace z472::test {

namespace {

// A tray along the bottom edge: the task list shows managed windows, the dock holds the
// tray icons (it owns the system-tray selection).
constexpr char kJwmConfig[] = R"(<?xml version="1.0"?>
<JWM>
  <Tray x="0" y="-1" height="32" autohide="off">
    <TaskList maxwidth="240"/>
    <Dock/>
  </Tray>
  <Desktops width="1" height="1"/>
  <FocusModel>click</FocusModel>
</JWM>
)";

bool WmCheckPresent(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data);
    bool present = false;
    if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
        present = *reinterpret_cast<unsigned long*>(data) != 0;
    if (data != nullptr) XFree(data);
    return present;
}

bool TrayPresent(Display* display) {
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != 0;
}

}  // namespace

bool HasEwmhWindowManager(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    const bool present = WmCheckPresent(d);
    XCloseDisplay(d);
    return present;
}

bool HasSystemTray(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    const bool present = TrayPresent(d);
    XCloseDisplay(d);
    return present;
}

bool WindowManager::start(std::string* why) {
    stop();
    const std::string& displayName = server_.display();
    if (displayName.empty()) {
        if (why) *why = "the X server is not running";
        return false;
    }
    if (!ProgramInPath("jwm")) {
        if (why) *why = "jwm is not installed (Debian package jwm)";
        return false;
    }
    {
        std::ofstream config(configPath(), std::ios::trunc);
        config << kJwmConfig;
        if (!config.flush()) {
            if (why) *why = "cannot write " + configPath();
            return false;
        }
    }

    // Watch the root window before jwm starts, so that no announcement is missed.
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        if (why) *why = "cannot connect to " + displayName;
        return false;
    }
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask | StructureNotifyMask);
    XSync(display, False);

    std::string reason;
    if (!process_.start({"jwm", "-display", displayName, "-f", configPath()},
                        {{"DISPLAY", displayName}}, -1, folder_.file("jwm.log"), &reason)) {
        XCloseDisplay(display);
        if (why) *why = "cannot start jwm: " + reason;
        return false;
    }

    // Wait for the two conditions; the manager's property changes and the tray's MANAGER
    // message (sent to the root window) wake the wait, and so does jwm ending.
    const long long deadline = MonotonicMs() + options_.startTimeoutMs;
    bool ready = false;
    bool ended = false;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        if (WmCheckPresent(display) && (!options_.tray || TrayPresent(display))) {
            ready = true;
            break;
        }
        if (process_.hasExited()) {
            ended = true;
            break;
        }
        // Events read while the conditions were checked: look again before sleeping.
        if (XEventsQueued(display, QueuedAlready) > 0) continue;
        const long long left = deadline - MonotonicMs();
        if (left <= 0) break;
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {process_.exitFd(), POLLIN, 0}};
        const int r = ::poll(fds, process_.exitFd() >= 0 ? 2 : 1, static_cast<int>(left));
        if (r < 0 && errno != EINTR) break;
    }
    XCloseDisplay(display);
    if (!ready) {
        if (!ended) process_.stop();
        if (why)
            *why = std::string(ended ? "jwm ended at start: " : "jwm did not get ready: ") + log();
        return false;
    }
    return true;
}

void WindowManager::stop() {
    process_.stop();
}

}  // namespace z472::test
