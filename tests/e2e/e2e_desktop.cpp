#include "e2e_desktop.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/child_process.h"
#include "support/window_manager.h"
#include "support/xvfb_server.h"

namespace z472::e2e {

namespace {

struct Desktop {
    test::ScratchFolder session;  // HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR of the run
    std::unique_ptr<test::XvfbServer> server;
    std::unique_ptr<test::WindowManager> manager;
    std::string display;
    std::string unavailable = "the desktop was not started";
};

Desktop& TheDesktop() {
    static Desktop desktop;
    return desktop;
}

bool MakePrivateFolder(const std::string& path, std::string* why) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error || ::chmod(path.c_str(), 0700) != 0) {
        *why = "cannot create " + path;
        return false;
    }
    return true;
}

}  // namespace

bool StartDesktop(std::string* why) {
    Desktop& d = TheDesktop();
    if (d.session.path().empty()) {
        d.unavailable = *why = "cannot create a scratch folder";
        return false;
    }
    // The session: nothing of the machine's own session is read or written. The desktop
    // name is one no settings writer knows, so the key-repeat code writes no desktop setting;
    // without a session bus Qt's tray icon uses the XEmbed tray of the window manager.
    const std::string home = d.session.file("home");
    const std::string config = d.session.file("config");
    const std::string runtime = d.session.file("runtime");
    for (const std::string& folder : {home, config, runtime})
        if (!MakePrivateFolder(folder, why)) {
            d.unavailable = *why;
            return false;
        }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "X-Test", 1);
    ::setenv("XDG_SESSION_TYPE", "x11", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + d.session.file("no-bus")).c_str(), 1);
    ::setenv("LANG", "C.UTF-8", 1);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "WAYLAND_DISPLAY",
                             "Z472_CONFIG_DIR", "Z472_TIMING", "QT_QPA_PLATFORMTHEME"})
        ::unsetenv(name);
    // A start-up failure is reported on stderr only, never in a box that waits for a click.
    ::setenv("Z472_NO_PLAIN_MESSAGES", "1", 1);

    d.server = std::make_unique<test::XvfbServer>();
    if (!d.server->start(why)) {
        d.unavailable = *why;
        return false;
    }
    d.manager = std::make_unique<test::WindowManager>(*d.server);
    if (!d.manager->start(why)) {
        d.unavailable = *why;
        d.server->stop();
        return false;
    }
    d.display = d.server->display();
    ::setenv("DISPLAY", d.display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    d.unavailable.clear();
    return true;
}

void StopDesktop() {
    Desktop& d = TheDesktop();
    if (d.manager) d.manager->stop();
    if (d.server) d.server->stop();
    d.display.clear();
}

bool DesktopReady() {
    return !TheDesktop().display.empty();
}

const std::string& DesktopUnavailableReason() {
    return TheDesktop().unavailable;
}

const std::string& DisplayName() {
    return TheDesktop().display;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        // Wakes for every event; the slice bounds how late a condition outside this
        // process (an X window, a file, another process) is seen.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(std::min<qint64>(left, 20)));
    }
    return true;
}

void FlushEvents() {
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool PathExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace z472::e2e
