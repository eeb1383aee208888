// The configurator's start-up and idle costs, against a bare Qt 6 widget program in the
// same run, on a private X server with a window manager and a tray:
//   - cold start to the tray icon, and to the first paint of the main window (--emulate);
//   - resident memory with the window shown;
//   - wakeups per second (context switches of the process) with the window shown and hidden.
// Each start runs RUNS times (median reported). The programs print "z472-timing tray-ready"
// and "z472-timing first-paint" on stderr (the configurator with $Z472_TIMING set).
//   shell_bench CONFIGURATOR BARE_WINDOW [RUNS] [IDLE_SECONDS]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_figures.h"
#include "support/child_process.h"
#include "support/window_manager.h"
#include "support/xvfb_server.h"

using z472::test::ChildProcess;
using z472::test::MonotonicMs;
using z472::test::ScratchFolder;

using z472::bench::StatusField;
using z472::bench::Switches;
using z472::bench::WaitForMark;

namespace {

struct Env {
    std::vector<std::pair<std::string, std::string>> vars;
};

double Median(std::vector<long long> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

struct StartFigures {
    double trayMs = -1, paintMs = -1;
};

StartFigures TimeStarts(const std::vector<std::string>& argv, const Env& env, int runs,
                        bool expectPaint) {
    std::vector<long long> tray, paint;
    for (int i = 0; i < runs; ++i) {
        ScratchFolder scratch;
        Env e = env;
        e.vars.push_back({"XDG_RUNTIME_DIR", scratch.path()});
        e.vars.push_back({"XDG_CONFIG_HOME", scratch.path()});
        std::vector<std::string> a = argv;
        ChildProcess p;
        std::string why;
        const long long start = MonotonicMs();
        if (!p.start(a, e.vars, -1, scratch.file("log"), &why)) {
            std::fprintf(stderr, "cannot start %s: %s\n", argv[0].c_str(), why.c_str());
            std::exit(1);
        }
        tray.push_back(WaitForMark(scratch.file("log"), "tray-ready", start, 30000));
        if (expectPaint) paint.push_back(WaitForMark(scratch.file("log"), "first-paint", start, 30000));
        p.stop();
    }
    return {Median(tray), expectPaint ? Median(paint) : -1};
}

struct IdleFigures {
    long rssKb = -1;
    double wakeupsPerSecond = -1;
};

IdleFigures Idle(const std::vector<std::string>& argv, const Env& env, int seconds, bool shown) {
    ScratchFolder scratch;
    Env e = env;
    e.vars.push_back({"XDG_RUNTIME_DIR", scratch.path()});
    e.vars.push_back({"XDG_CONFIG_HOME", scratch.path()});
    ChildProcess p;
    std::string why;
    const long long start = MonotonicMs();
    if (!p.start(argv, e.vars, -1, scratch.file("log"), &why)) std::exit(1);
    WaitForMark(scratch.file("log"), shown ? "first-paint" : "tray-ready", start, 30000);
    // Let the start settle (the keyboard attach, the first live reads), then count.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    IdleFigures f;
    f.rssKb = StatusField(p.pid(), "VmRSS");
    const long before = Switches(p.pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long after = Switches(p.pid());
    f.wakeupsPerSecond = static_cast<double>(after - before) / seconds;
    p.stop();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: shell_bench CONFIGURATOR BARE_WINDOW [RUNS] [IDLE_SECONDS]\n");
        return 2;
    }
    const std::string app = argv[1], bare = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 10;
    const int idleSeconds = argc > 4 ? std::atoi(argv[4]) : 10;

    z472::test::XvfbServer server;
    std::string why;
    if (!server.start(&why)) {
        std::fprintf(stderr, "Xvfb: %s\n", why.c_str());
        return 1;
    }
    z472::test::WindowManager wm(server);
    if (!wm.start(&why)) {
        std::fprintf(stderr, "jwm: %s\n", why.c_str());
        return 1;
    }
    Env env;
    env.vars = {{"DISPLAY", server.display()}, {"Z472_TIMING", "1"},
                {"XDG_CURRENT_DESKTOP", "X-Test"}, {"QT_QPA_PLATFORM", "xcb"}};

    const StartFigures bareStart = TimeStarts({bare}, env, runs, true);
    const StartFigures appStart = TimeStarts({app, "--emulate"}, env, runs, true);
    std::printf("cold start (median of %d)      configurator   bare Qt   ratio\n", runs);
    std::printf("  to the tray icon           %8.0f ms %7.0f ms  %5.2fx\n", appStart.trayMs,
                bareStart.trayMs, appStart.trayMs / bareStart.trayMs);
    std::printf("  to the first paint         %8.0f ms %7.0f ms  %5.2fx\n", appStart.paintMs,
                bareStart.paintMs, appStart.paintMs / bareStart.paintMs);

    const IdleFigures bareShown = Idle({bare}, env, idleSeconds, true);
    const IdleFigures appShown = Idle({app, "--emulate"}, env, idleSeconds, true);
    const IdleFigures bareHidden = Idle({bare, "--hidden"}, env, idleSeconds, false);
    const IdleFigures appHidden = Idle({app, "--emulate", "Hide"}, env, idleSeconds, false);
    std::printf("resident memory, window shown  %8ld kB %7ld kB  %5.2fx\n", appShown.rssKb,
                bareShown.rssKb, static_cast<double>(appShown.rssKb) / bareShown.rssKb);
    std::printf("wakeups per second (%d s)\n", idleSeconds);
    std::printf("  window shown               %8.1f    %7.1f     %5.2fx\n",
                appShown.wakeupsPerSecond, bareShown.wakeupsPerSecond,
                appShown.wakeupsPerSecond / std::max(0.1, bareShown.wakeupsPerSecond));
    std::printf("  window hidden              %8.1f    %7.1f     %5.2fx\n",
                appHidden.wakeupsPerSecond, bareHidden.wakeupsPerSecond,
                appHidden.wakeupsPerSecond / std::max(0.1, bareHidden.wakeupsPerSecond));
    return 0;
}
