// The long run: the configurator on the emulated keyboard, its window shown on the backlight
// page with the keyboard's default effect animating (the live colours are read and painted
// every 50 ms), on a private X server with a window manager, while two small X programs take
// turns: each is linked to a profile, so each start makes the program watch switch the shown
// profile and write it to the keyboard. After every switch the configurator's resident memory
// and open file descriptors are read from /proc.
//
//   long_run CONFIGURATOR WINDOW_TOOL WINDOW_TOOL_B [--seconds N] [--switch-ms N]
//            [--csv FILE] [--check]
//
// It prints one line per sample (or writes them to the CSV file), then the start and end
// figures, the extremes and the trend of each. With --check it fails when a switch did not
// happen, the configurator ended, or the descriptors after the last switch differ from those
// after the warm-up switches (a leak of one descriptor per switch shows as many).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../bench/process_figures.h"
#include "core/profile_store.h"
#include "e2e/e2e_x11.h"
#include "support/child_process.h"
#include "support/window_manager.h"
#include "support/xvfb_server.h"

using z472::bench::CpuTicks;
using z472::bench::StatusField;
using z472::test::ChildProcess;
using z472::test::MonotonicMs;
using z472::test::ScratchFolder;

namespace {

// Switches before the figures count as the start: the first ones load code and fill caches.
constexpr int kWarmUpSwitches = 4;
// A switch (the window mapped, the watch's report, the write to the keyboard) that has not
// happened after this long did not happen.
constexpr int kSwitchTimeoutMs = 15000;

struct Sample {
    double seconds = 0;
    int switchNumber = 0;
    long rssKb = -1;
    int fds = -1;
    int threads = -1;
};

int CountEntries(const std::string& folder) {
    std::error_code ec;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return ec ? -1 : n;
}

// The lowest descriptor count of a few reads 20 ms apart: a descriptor open for a moment
// (a file being saved, a /proc read of the watch) is not counted, one that stays open is.
int SteadyFdCount(pid_t pid) {
    int lowest = -1;
    for (int i = 0; i < 5; ++i) {
        const int n = CountEntries("/proc/" + std::to_string(pid) + "/fd");
        if (n >= 0 && (lowest < 0 || n < lowest)) lowest = n;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lowest;
}

// ActiveProfile of config_Z472.ini, or -1.
int ActiveProfileInIni(const std::string& ini) {
    std::ifstream in(ini);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("ActiveProfile=", 0) == 0) return std::atoi(line.c_str() + 14);
    return -1;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const long long end = MonotonicMs() + timeoutMs;
    while (!done()) {
        if (MonotonicMs() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool LogHas(const std::string& log, const std::string& text) {
    std::ifstream in(log);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

// Least-squares slope of y over x.
double Slope(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    if (n < 2) return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// Two profiles linked to the two programs, the backlight page in front, profile 1 active.
void PrepareConfiguration(const std::string& folder, const std::string& toolA,
                          const std::string& toolB) {
    std::filesystem::create_directories(folder);
    {
        z472::ProfileStore store(folder);
        store.LoadProfiles(-1);
        store.Profile(1)->setProgram(std::filesystem::path(toolA).u16string());
        store.Profile(2)->setProgram(std::filesystem::path(toolB).u16string());
        std::string why;
        if (!store.SaveProfiles(-1, &why)) {
            std::fprintf(stderr, "long_run: cannot write the profiles: %s\n", why.c_str());
            std::exit(1);
        }
    }
    std::ofstream(folder + "config_Z472.ini") << "[Setting]\r\nActiveProfile=0\r\nActivePage=1\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: long_run CONFIGURATOR WINDOW_TOOL WINDOW_TOOL_B [--seconds N] "
                     "[--switch-ms N] [--csv FILE] [--check]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string app = argv[1];
    const std::string toolA = std::filesystem::canonical(argv[2]).string();
    const std::string toolB = std::filesystem::canonical(argv[3]).string();
    int seconds = 1800, switchMs = 3000;
    bool check = false;
    std::string csvPath;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (a == "--switch-ms" && i + 1 < argc)
            switchMs = std::atoi(argv[++i]);
        else if (a == "--csv" && i + 1 < argc)
            csvPath = argv[++i];
        else if (a == "--check")
            check = true;
        else {
            std::fprintf(stderr, "long_run: unknown argument %s\n", a.c_str());
            return 2;
        }
    }

    z472::test::XvfbServer server;
    std::string why;
    if (!server.start(&why)) {
        std::fprintf(stderr, "long_run: Xvfb: %s\n", why.c_str());
        return 1;
    }
    z472::test::WindowManager wm(server);
    if (!wm.start(&why)) {
        std::fprintf(stderr, "long_run: jwm: %s\n", why.c_str());
        return 1;
    }

    ScratchFolder scratch;
    const std::string config = scratch.path() + "/config/";
    // With --emulate the configurator keeps its files in the emulated/ subfolder.
    const std::string files = config + "emulated/";
    PrepareConfiguration(files, toolA, toolB);
    const std::string ini = files + "config_Z472.ini";
    const std::vector<std::pair<std::string, std::string>> env = {
        {"DISPLAY", server.display()},       {"Z472_TIMING", "1"},
        {"XDG_CURRENT_DESKTOP", "X-Test"},   {"QT_QPA_PLATFORM", "xcb"},
        {"XDG_RUNTIME_DIR", scratch.path()}, {"XDG_CONFIG_HOME", scratch.path()}};
    ChildProcess configurator;
    const std::string log = scratch.file("configurator.log");
    if (!configurator.start({app, "--emulate", "--config-dir", config}, env, -1, log, &why)) {
        std::fprintf(stderr, "long_run: cannot start %s: %s\n", app.c_str(), why.c_str());
        return 1;
    }
    const pid_t pid = configurator.pid();
    if (!WaitFor([&] { return LogHas(log, "z472-timing first-paint"); }, 30000)) {
        std::fprintf(stderr, "long_run: the window was never painted%s\n",
                     z472::test::TailOfFile(log).c_str());
        return 1;
    }
    // The configurator's window, given the focus back after each program opened its own:
    // the keyboard picture animates only while the window is in front.
    ::setenv("DISPLAY", server.display().c_str(), 1);
    z472::e2e::XSession x;
    unsigned long window = 0;
    auto bringToFront = [&] {
        if (!window)
            for (unsigned long w : x.clientWindows())
                if (x.windowPid(w) == pid) window = w;
        if (window) x.setFocus(window);
    };
    bringToFront();

    FILE* csv = csvPath.empty() ? nullptr : std::fopen(csvPath.c_str(), "w");
    if (csv) std::fprintf(csv, "seconds,switch,rss_kb,fds,threads\n");
    std::vector<Sample> samples;
    const long long start = MonotonicMs();
    auto take = [&](int switchNumber) {
        Sample s;
        s.seconds = (MonotonicMs() - start) / 1000.0;
        s.switchNumber = switchNumber;
        s.rssKb = StatusField(pid, "VmRSS");
        s.fds = SteadyFdCount(pid);
        s.threads = static_cast<int>(StatusField(pid, "Threads"));
        samples.push_back(s);
        if (csv) {
            std::fprintf(csv, "%.1f,%d,%ld,%d,%d\n", s.seconds, s.switchNumber, s.rssKb, s.fds,
                         s.threads);
            std::fflush(csv);
        }
        return s;
    };
    const Sample first = take(0);
    const long long cpuStart = CpuTicks(pid);
    std::printf("start: resident %ld kB, %d descriptors, %d threads\n", first.rssKb, first.fds,
                first.threads);

    int switches = 0, missed = 0;
    bool died = false;
    while (MonotonicMs() - start < static_cast<long long>(seconds) * 1000) {
        // Profile 2 (index 1) for the first program, profile 3 (index 2) for the second.
        const bool useA = switches % 2 == 0;
        const int expected = useA ? 1 : 2;
        const long long switchStart = MonotonicMs();
        ChildProcess tool;
        if (!tool.start({useA ? toolA : toolB}, {{"DISPLAY", server.display()}}, -1,
                        scratch.file("tool.log"), &why)) {
            std::fprintf(stderr, "long_run: cannot start the X program: %s\n", why.c_str());
            return 1;
        }
        const bool switched =
            WaitFor([&] { return ActiveProfileInIni(ini) == expected || configurator.hasExited(); },
                    kSwitchTimeoutMs) &&
            ActiveProfileInIni(ini) == expected;
        if (configurator.hasExited()) {
            died = true;
            break;
        }
        ++switches;
        bringToFront();
        if (!switched) {
            ++missed;
            std::fprintf(stderr, "long_run: switch %d to profile %d did not happen\n", switches,
                         expected + 1);
        }
        // Let the effect animate with the new profile for the rest of the period.
        const long long rest = switchMs - (MonotonicMs() - switchStart);
        if (rest > 0) std::this_thread::sleep_for(std::chrono::milliseconds(rest));
        tool.stop();
        const Sample s = take(switches);
        if (!csv && (switches <= kWarmUpSwitches || switches % 50 == 0))
            std::printf("%7.1f s  switch %5d  resident %6ld kB  %3d descriptors  %2d threads\n",
                        s.seconds, s.switchNumber, s.rssKb, s.fds, s.threads);
    }
    if (csv) std::fclose(csv);

    const long long cpuEnd = CpuTicks(pid);
    if (died || configurator.hasExited()) {
        std::fprintf(stderr, "long_run: the configurator ended during the run%s\n",
                     z472::test::TailOfFile(log).c_str());
        return 1;
    }
    configurator.stop();

    // The figures from the end of the warm-up on.
    const std::size_t from = std::min<std::size_t>(kWarmUpSwitches, samples.size() - 1);
    const Sample& base = samples[from];
    const Sample& last = samples.back();
    std::vector<double> t, rss, fds;
    long rssMin = base.rssKb, rssMax = base.rssKb;
    int fdsMin = base.fds, fdsMax = base.fds;
    for (std::size_t i = from; i < samples.size(); ++i) {
        t.push_back(samples[i].seconds / 3600.0);
        rss.push_back(static_cast<double>(samples[i].rssKb));
        fds.push_back(samples[i].fds);
        rssMin = std::min(rssMin, samples[i].rssKb);
        rssMax = std::max(rssMax, samples[i].rssKb);
        fdsMin = std::min(fdsMin, samples[i].fds);
        fdsMax = std::max(fdsMax, samples[i].fds);
    }
    const double hours = (last.seconds - base.seconds) / 3600.0;
    std::printf("%d switches in %.0f s (%d missed), one every %d ms\n", switches, last.seconds,
                missed, switchMs);
    // The animating effect keeps the program busy painting: its CPU share shows it ran.
    std::printf("CPU of the configurator over the run: %.1f %%\n",
                100.0 * static_cast<double>(cpuEnd - cpuStart) / sysconf(_SC_CLK_TCK) /
                    std::max(1.0, samples.back().seconds));
    std::printf("after %d switches (%.0f s): resident %ld kB, %d descriptors, %d threads\n",
                base.switchNumber, base.seconds, base.rssKb, base.fds, base.threads);
    std::printf("after %d switches (%.0f s): resident %ld kB, %d descriptors, %d threads\n",
                last.switchNumber, last.seconds, last.rssKb, last.fds, last.threads);
    std::printf("resident: min %ld kB, max %ld kB, trend %+.0f kB per hour over %.2f h\n", rssMin,
                rssMax, Slope(t, rss), hours);
    std::printf("descriptors: min %d, max %d, trend %+.2f per hour\n", fdsMin, fdsMax,
                Slope(t, fds));

    if (!check) return missed == 0 ? 0 : 1;
    bool ok = true;
    if (missed != 0) ok = false;
    if (switches < kWarmUpSwitches + 4) {
        std::fprintf(stderr, "long_run: only %d switches: too few to compare\n", switches);
        ok = false;
    }
    if (last.fds != base.fds) {
        std::fprintf(stderr, "long_run: %d descriptors after %d switches, %d after %d\n", last.fds,
                     last.switchNumber, base.fds, base.switchNumber);
        ok = false;
    }
    std::printf("%s\n", ok ? "descriptors flat: passed" : "FAILED");
    return ok ? 0 : 1;
}
