// The private desktop the end-to-end tests run on: one Xvfb with jwm (an EWMH window
// manager with a system tray), started by main before the QApplication exists so that Qt
// uses the xcb platform on it, and a session environment of scratch folders so that no
// setting, lock or file of the machine's own session is touched. Plus what every test needs
// on top of it: waiting on the event loop for a condition, environment variables for one
// scope, and the environment a started configurator gets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace z472::e2e {

// Starts the X server and the window manager and sets the session environment (DISPLAY,
// XDG_RUNTIME_DIR, HOME, XDG_CONFIG_HOME, XDG_CURRENT_DESKTOP=X-Test, no session bus, the C
// locale). False with the reason when Xvfb or jwm is missing or does not start; the tests
// then skip. Called once by main.
bool StartDesktop(std::string* why);
// Ends the window manager and the X server (after the QApplication is gone).
void StopDesktop();

// Whether the desktop runs, and why not.
bool DesktopReady();
const std::string& DesktopUnavailableReason();
const std::string& DisplayName();

// Skips the current test when there is no desktop.
#define Z472_REQUIRE_DESKTOP()                                            \
    do {                                                                  \
        if (!::z472::e2e::DesktopReady())                                 \
            GTEST_SKIP() << "no private X desktop for end-to-end tests: " \
                         << ::z472::e2e::DesktopUnavailableReason();      \
    } while (0)

// Runs the event loop until `done` holds or `timeoutMs` passed; true when it holds. The
// time-out only bounds a failure: a passing wait ends as soon as the condition holds.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Handles everything already posted (queued calls that post further queued calls too).
void FlushEvents();

// Sets (or, with nullptr, removes) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The names in a folder (not recursive), sorted; empty when the folder does not exist.
std::vector<std::string> FolderEntries(const std::string& folder);
bool PathExists(const std::string& path);

}  // namespace z472::e2e
