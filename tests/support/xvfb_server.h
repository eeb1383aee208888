// A private X server for tests: Xvfb on a free display number (the server picks it and
// reports it through -displayfd, so tests running side by side never collide), local
// connections only, a small screen. start() returns once the server accepts connections;
// the destructor ends it. Plain C++ and Xlib, so a test can start it before it creates a
// QGuiApplication (which connects to $DISPLAY when it is constructed).
#pragma once

#include <string>

#include "support/child_process.h"

namespace z472::test {

class XvfbServer {
public:
    struct Options {
        std::string screen = "1280x800x24";
        int startTimeoutMs = 30000;  // bounds a failure only; the wait ends when ready
    };

    XvfbServer() = default;
    explicit XvfbServer(Options options) : options_(std::move(options)) {}
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server and waits until a client can connect. False with the reason (and the
    // end of the server's log) when Xvfb is missing, fails or does not get ready in time.
    [[nodiscard]] bool start(std::string* why);
    void stop();

    bool running() { return process_.running() && !process_.hasExited(); }
    // ":N", the value for $DISPLAY.
    const std::string& display() const { return display_; }
    int displayNumber() const { return number_; }
    pid_t pid() const { return process_.pid(); }
    // What the server printed (warnings, errors).
    std::string log() const { return TailOfFile(folder_.file("xvfb.log")); }

private:
    Options options_;
    ScratchFolder folder_;
    ChildProcess process_;
    std::string display_;
    int number_ = -1;
};

// True when a program of that name is found in $PATH (to skip tests that need it).
bool ProgramInPath(const std::string& name);

}  // namespace z472::test
