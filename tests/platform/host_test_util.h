// Helpers for the host-action and keyboard-capture tests: waiting on the event loop for a
// condition, a private desktop (Xvfb and jwm) with the typing client focused on it, and
// XTest key presses sent the way a keyboard would.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEventLoop>

#include "support/child_process.h"
#include "support/window_manager.h"
#include "support/xvfb_server.h"
#include "test_util.h"

// Xlib last: its macros must not meet the other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace z472::test {

// Runs the event loop until `done` holds or `timeoutMs` passes (a bound on a failure only);
// true when it holds.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
    const long long deadline = MonotonicMs() + timeoutMs;
    while (!done()) {
        if (MonotonicMs() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Xvfb with jwm, and the typing client (tests/platform/x_typing_client.cpp) showing a
// focused window that writes every character it gets to a file.
class TypingDesktop {
public:
    ~TypingDesktop() {
        client_.stop(1000);
        if (display_) XCloseDisplay(display_);
    }

    // Starts everything and waits until the client's window has the input focus.
    [[nodiscard]] bool start(std::string* why) {
        if (!server_.start(why)) return false;
        manager_ = std::make_unique<WindowManager>(server_);
        if (!manager_->start(why)) return false;
        display_ = XOpenDisplay(server_.display().c_str());
        if (!display_) {
            *why = "cannot connect to the test display";
            return false;
        }
        if (!client_.start({Z472_TYPING_CLIENT, output(), folder_.file("ready")},
                           {{"DISPLAY", server_.display()}}, -1, folder_.file("client.log"), why))
            return false;
        if (!WaitUntil([&] { return !ReadText(folder_.file("ready")).empty(); })) {
            *why = "the typing client did not start: " + TailOfFile(folder_.file("client.log"));
            return false;
        }
        window_ = std::stoul(ReadText(folder_.file("ready")));
        if (!WaitUntil([&] { return focusedWindow() == window_; })) {
            *why = "the typing client did not get the input focus";
            return false;
        }
        return true;
    }

    const std::string& displayName() const { return server_.display(); }
    // The test's own connection (for XTest and keyboard-mapping queries).
    Display* display() const { return display_; }
    unsigned long clientWindow() const { return window_; }
    // What the client has received so far.
    std::string received() const { return ReadText(output()); }

    Window focusedWindow() const {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus;
    }

    // A key press or release as the keyboard would send it (X keycode = evdev code + 8).
    void key(int evdevCode, bool press) {
        XTestFakeKeyEvent(display_, static_cast<unsigned>(evdevCode + 8), press ? True : False, 0);
        XFlush(display_);
    }
    void tap(int evdevCode) {
        key(evdevCode, true);
        key(evdevCode, false);
    }

    // The whole keyboard mapping, as every client reads it.
    std::vector<KeySym> keyboardMapping() const {
        int minCode = 0, maxCode = 0, perCode = 0;
        XDisplayKeycodes(display_, &minCode, &maxCode);
        KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(minCode),
                                          maxCode - minCode + 1, &perCode);
        std::vector<KeySym> all(map, map + (maxCode - minCode + 1) * perCode);
        XFree(map);
        return all;
    }

private:
    std::string output() const { return folder_.file("received.txt"); }

    XvfbServer server_;
    std::unique_ptr<WindowManager> manager_;
    ScratchFolder folder_;
    ChildProcess client_;
    Display* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace z472::test
