// A small EWMH window manager with a system tray on a test X server: jwm with a minimal
// configuration (a bottom tray with a task list and a dock for tray icons). start() returns
// once the manager has announced itself (_NET_SUPPORTING_WM_CHECK on the root window) and
// the tray owns the system-tray selection (_NET_SYSTEM_TRAY_S<screen>), so a test can show
// windows and tray icons at once.
#pragma once

#include <string>

#include "support/child_process.h"

namespace z472::test {

class XvfbServer;

class WindowManager {
public:
    struct Options {
        bool tray = true;            // wait for the tray selection too
        int startTimeoutMs = 30000;  // bounds a failure only
    };

    explicit WindowManager(const XvfbServer& server) : server_(server) {}
    WindowManager(const XvfbServer& server, Options options) : server_(server), options_(options) {}
    ~WindowManager() { stop(); }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    [[nodiscard]] bool start(std::string* why);
    void stop();

    pid_t pid() const { return process_.pid(); }
    // The configuration file written for jwm, and what jwm printed.
    std::string configPath() const { return folder_.file("jwmrc"); }
    std::string log() const { return TailOfFile(folder_.file("jwm.log")); }

private:
    const XvfbServer& server_;
    Options options_;
    ScratchFolder folder_;
    ChildProcess process_;
};

// Whether the display shows a running EWMH window manager and a system tray right now.
bool HasEwmhWindowManager(const std::string& display);
bool HasSystemTray(const std::string& display);

}  // namespace z472::test
