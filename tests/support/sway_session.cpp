/*
 * Starts a headless sway as a dedicated unprivileged user and hands tests its socket paths. start
 * checks CannotRunReason, ensures the user exists, creates a private runtime folder owned by that
 * user and writes a config. It then launches sway through asSessionUser and polls the runtime
 * folder and the log until the IPC socket, the Wayland display and, when asked for, the XWayland
 * display appear. xDisplay rereads the log on each call, and clientEnvironment depends on it.
 */
#include "support/sway_session.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/xvfb_server.h"

namespace z472::test {

namespace {

constexpr const char* kUser = "z472-sway";

bool FindUser(uid_t* uid, gid_t* gid) {
    const passwd* entry = ::getpwnam(kUser);
    if (entry == nullptr) return false;
    *uid = entry->pw_uid;
    *gid = entry->pw_gid;
    return true;
}

// Creates the test user once (no home, no login shell), with the system's own tool.
bool EnsureUser(uid_t* uid, gid_t* gid, std::string* why) {
    if (FindUser(uid, gid)) return true;
    ScratchFolder folder;
    ChildProcess useradd;
    if (!useradd.start(
            {"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kUser}, {},
            -1, folder.file("useradd.log"), why))
        return false;
    // useradd gets up to 30 s. Its exit status is never read: success is judged by looking the
    // user up again.
    const long long deadline = MonotonicMs() + 30000;
    while (!useradd.hasExited() && MonotonicMs() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (FindUser(uid, gid)) return true;
    *why = "cannot create the test user " + std::string(kUser) + ": " +
           TailOfFile(folder.file("useradd.log"));
    return false;
}

}  // namespace

// The root check comes first, then each program in turn. An empty string means sway can be tried.
std::string SwaySession::CannotRunReason() {
    if (::geteuid() != 0)
        return "sway refuses root and the tests need root to run it as another user; not root";
    for (const char* program : {"sway", "setpriv", "useradd"})
        if (!ProgramInPath(program)) return std::string(program) + " is not installed";
    return {};
}

std::vector<std::pair<std::string, std::string>> SwaySession::clientEnvironment() const {
    std::vector<std::pair<std::string, std::string>> env{
        {"XDG_RUNTIME_DIR", runtimeDir_},
        {"WAYLAND_DISPLAY", waylandDisplay_},
        {"SWAYSOCK", ipcSocket_},
        {"XDG_SESSION_TYPE", "wayland"},
    };
    const std::string x = xDisplay();
    // DISPLAY is added only once the log names an XWayland display.
    if (!x.empty()) env.emplace_back("DISPLAY", x);
    return env;
}

std::vector<std::string> SwaySession::asSessionUser(
    const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& extraEnv) const {
    // setpriv switches uid and gid and drops supplementary groups. env -i then starts from an
    // empty environment, so none of root's variables reach the program, and HOME points at the
    // runtime folder.
    std::vector<std::string> command{"setpriv", "--reuid=" + std::to_string(uid_),
                                     "--regid=" + std::to_string(gid_), "--clear-groups",
                                     // The kernel's parent-death signal survives the change of
                                     // user, so nothing outlives a crashed test.
                                     "--pdeathsig=keep", "env", "-i",
                                     "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + runtimeDir_};
    for (const auto& [name, value] : clientEnvironment()) command.push_back(name + "=" + value);
    for (const auto& [name, value] : extraEnv) command.push_back(name + "=" + value);
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

std::string SwaySession::xDisplay() const {
    if (!options_.xwayland) return {};
    // sway starts XWayland on the first free display and names it in its log.
    std::ifstream log(folder_.file("sway.log"));
    std::string line;
    std::string display;
    // Every line is scanned and the last match wins. A line "Starting Xwayland on :1 ..." gives
    // ":1", because the substring starts at the colon.
    while (std::getline(log, line)) {
        const std::size_t at = line.find("Starting Xwayland on :");
        if (at != std::string::npos)
            display = line.substr(at + std::strlen("Starting Xwayland on "));
        // The display ends at the first space or line end.
        const std::size_t end = display.find_first_of(" \r\n");
        if (end != std::string::npos) display.resize(end);
    }
    return display;
}

bool SwaySession::start(std::string* why) {
    if (std::string reason = CannotRunReason(); !reason.empty()) {
        *why = reason;
        return false;
    }
    if (!EnsureUser(&uid_, &gid_, why)) return false;
    // The runtime folder: the user's own, private, as XDG asks (sway checks it).
    runtimeDir_ = folder_.file("runtime");
    // mkdir fails when the folder already exists, so start succeeds at most once per object.
    if (::mkdir(runtimeDir_.c_str(), 0700) != 0 || ::chown(runtimeDir_.c_str(), uid_, gid_) != 0) {
        *why = "cannot make the runtime folder: " + std::string(std::strerror(errno));
        return false;
    }
    // The scratch folder itself must be reachable for the user (sway reads its config there).
    ::chmod(folder_.path().c_str(), 0755);
    const std::string config = folder_.file("sway.config");
    {
        std::ofstream out(config);
        // "force" starts XWayland at once ("enable" would wait for the first X client).
        out << "xwayland " << (options_.xwayland ? "force" : "disable") << "\n"
            << "output * bg #202020 solid_color\n";
    }
    ::chmod(config.c_str(), 0644);
    // The WLR_ variables choose the headless backend, the pixman renderer, one output and no
    // libinput devices.
    std::vector<std::string> argv = asSessionUser(
        // --verbose: the log names XWayland's display.
        {"sway", "--verbose", "--config", config}, {{"WLR_BACKENDS", "headless"},
                                                    {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                                    {"WLR_RENDERER", "pixman"},
                                                    {"WLR_HEADLESS_OUTPUTS", "1"}});
    // The client variables make no sense for sway itself: drop them from its command line.
    std::vector<std::string> clean;
    // At this point asSessionUser has added the client variables with values not yet found. The
    // prefix tests drop them but keep XDG_RUNTIME_DIR and XDG_SESSION_TYPE, and "DISPLAY=" does
    // not match "WAYLAND_DISPLAY=".
    for (const std::string& a : argv)
        if (a.rfind("WAYLAND_DISPLAY=", 0) != 0 && a.rfind("SWAYSOCK=", 0) != 0 &&
            a.rfind("DISPLAY=", 0) != 0)
            clean.push_back(a);
    // Both standard output and standard error go to sway.log, which xDisplay and log() read.
    if (!process_.start(clean, {}, -1, folder_.file("sway.log"), why)) return false;

    const long long deadline = MonotonicMs() + options_.startTimeoutMs;
    while (MonotonicMs() < deadline) {
        if (process_.hasExited()) {
            *why = "sway ended at its start: " + log();
            return false;
        }
        std::error_code error;
        // With an error_code, an unreadable folder yields no entries and the loop just waits
        // again. A wayland- name containing .lock is a lock file, not the socket.
        for (const auto& entry : std::filesystem::directory_iterator(runtimeDir_, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("sway-ipc.", 0) == 0) ipcSocket_ = entry.path().string();
            if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                waylandDisplay_ = name;
        }
        // When XWayland is off, readiness needs only the two sockets.
        const bool xReady = !options_.xwayland || !xDisplay().empty();
        if (!ipcSocket_.empty() && !waylandDisplay_.empty() && xReady) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *why = "sway did not get ready in time: " + log();
    return false;
}

void SwaySession::stop() {
    // setpriv and env replace themselves with the next program, so the pid that receives the
    // signal is sway's.
    process_.stop();
}

}  // namespace z472::test
