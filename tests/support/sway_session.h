// A private headless sway for tests: software rendering, no input devices, one headless
// output, XWayland on or off. sway refuses to run as root, so it runs as an unprivileged
// user made for the tests ("z472-sway", created when missing); the test itself stays root
// and reaches sway's sockets as root may. start() returns once sway answers on its IPC socket;
// the destructor ends it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace z472::test {

class SwaySession {
public:
    struct Options {
        bool xwayland = false;
        int startTimeoutMs = 30000;  // bounds a failure only; the wait ends when ready
    };

    SwaySession() = default;
    explicit SwaySession(Options options) : options_(options) {}
    ~SwaySession() { stop(); }
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // Why sway cannot run here ("" when it can be tried): not root, sway or setpriv
    // missing. Tests skip with this reason.
    static std::string CannotRunReason();

    [[nodiscard]] bool start(std::string* why);
    void stop();

    const std::string& runtimeDir() const { return runtimeDir_; }
    const std::string& ipcSocket() const { return ipcSocket_; }
    const std::string& waylandDisplay() const { return waylandDisplay_; }
    // ":N" once XWayland is up (Options::xwayland), else "".
    std::string xDisplay() const;
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    std::string log() const { return TailOfFile(folder_.file("sway.log"), 4000); }

    // The environment a client of this session gets: WAYLAND_DISPLAY, XDG_RUNTIME_DIR,
    // SWAYSOCK, XDG_SESSION_TYPE=wayland (and DISPLAY when XWayland is on).
    std::vector<std::pair<std::string, std::string>> clientEnvironment() const;
    // The command line that runs `argv` as the session's user with only that environment
    // (plus PATH, HOME and `extraEnv`), for ChildProcess::start or QProcess.
    std::vector<std::string> asSessionUser(
        const std::vector<std::string>& argv,
        const std::vector<std::pair<std::string, std::string>>& extraEnv = {}) const;

private:
    Options options_;
    ScratchFolder folder_;
    ChildProcess process_;
    std::string runtimeDir_;
    std::string ipcSocket_;
    std::string waylandDisplay_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace z472::test
