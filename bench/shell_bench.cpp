// The configurator's start-up and idle costs, against a bare Qt 6 widget program in the
// same run, on a private X server with a window manager and a tray:
//   - cold start to the tray icon, and to the first paint of the main window (--emulate);
//   - resident memory with the window shown;
//   - wakeups per second (context switches of the process) and CPU with the window shown,
//     hidden, and with the backlight page in front while the keyboard's default effect
//     animates (every live colour read then changes the picture).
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
    double cpuPercent = -1;
};

// `page` >= 0: the configurator opens on that page (its emulated keyboard's config file).
IdleFigures Idle(const std::vector<std::string>& argv, const Env& env, int seconds, bool shown,
                 int page = -1) {
    ScratchFolder scratch;
    Env e = env;
    e.vars.push_back({"XDG_RUNTIME_DIR", scratch.path()});
    e.vars.push_back({"XDG_CONFIG_HOME", scratch.path()});
    std::vector<std::string> args = argv;
    if (page >= 0) {
        std::filesystem::create_directories(scratch.path() + "/config/emulated");
        std::ofstream ini(scratch.path() + "/config/emulated/config_Z472.ini");
        ini << "[Setting]\r\nActivePage=" << page << "\r\n";
        args.push_back("--config-dir");
        args.push_back(scratch.path() + "/config");
    }
    ChildProcess p;
    std::string why;
    const long long start = MonotonicMs();
    if (!p.start(args, e.vars, -1, scratch.file("log"), &why)) std::exit(1);
    WaitForMark(scratch.file("log"), shown ? "first-paint" : "tray-ready", start, 30000);
    // Let the start settle (the keyboard attach, the first live reads), then count.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    IdleFigures f;
    f.rssKb = StatusField(p.pid(), "VmRSS");
    const long before = Switches(p.pid());
    const long long cpuBefore = z472::bench::CpuTicks(p.pid());
    const long long from = MonotonicMs();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long after = Switches(p.pid());
    const long long cpuAfter = z472::bench::CpuTicks(p.pid());
    const double elapsed = (MonotonicMs() - from) / 1000.0;
    f.wakeupsPerSecond = static_cast<double>(after - before) / elapsed;
    f.cpuPercent =
        100.0 * static_cast<double>(cpuAfter - cpuBefore) / sysconf(_SC_CLK_TCK) / elapsed;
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
    const IdleFigures appAnimating = Idle({app, "--emulate"}, env, idleSeconds, true, 1);
    std::printf("resident memory, window shown  %8ld kB %7ld kB  %5.2fx\n", appShown.rssKb,
                bareShown.rssKb, static_cast<double>(appShown.rssKb) / bareShown.rssKb);
    std::printf("wakeups per second, CPU (%d s)  configurator          bare Qt\n", idleSeconds);
    auto row = [](const char* what, const IdleFigures& a, const IdleFigures& b) {
        std::printf("  %-28s %7.1f /s %6.2f %%   %5.1f /s %5.2f %%\n", what, a.wakeupsPerSecond,
                    a.cpuPercent, b.wakeupsPerSecond, b.cpuPercent);
    };
    row("window shown (start page)", appShown, bareShown);
    row("window hidden", appHidden, bareHidden);
    row("backlight page, animating", appAnimating, bareShown);
    return 0;
}
