// The device pages' costs, each against a floor measured in the same run:
//   1. a click on an effect in the backlight page's menu until the emulated keyboard holds
//      the new settings, with the emulator's USB timing model on (as --emulate runs it):
//      p50 and p95 over CLICKS clicks, against the modelled bus time of the same preview
//      and against the least any host could take for its transfers (their bus time plus the
//      keyboard's quiet gap before each but the first);
//   2. the configurator on its private X server with the backlight page in front and the
//      keyboard's default effect animating (the live colours are read and painted every
//      50 ms): CPU over SECONDS, against a bare Qt widget program in front for as long;
//   3. wakeups per second of the configurator with the backlight page in front and hidden,
//      against the bare program;
//   4. before the clicks, in the same process: the first switch to each page (from the
//      request until the page's picture has been painted; one frame, 16 ms, is the goal) and
//      the resident memory after each page has been shown once, against the memory after
//      the window's first paint.
//   pages_bench CONFIGURATOR BARE_WINDOW [CLICKS] [SECONDS]
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/backlight_tables.h"
#include "device/class_device_4172.h"
#include "emulator/keyboard_emulator.h"
#include "pages/assignment_page.h"
#include "pages/backlight_page.h"
#include "pages/keyboard_pages.h"
#include "pages/performance_page.h"
#include "process_figures.h"
#include "shell/main_form.h"
#include "shell/shell_options.h"
#include "skin/skin.h"
#include "skin/skin_image.h"
#include "support/child_process.h"
#include "support/window_manager.h"
#include "support/xvfb_server.h"

// Exported by QtGui for Qt's own test library: input as the window system delivers it.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

using z472::test::ChildProcess;
using z472::test::MonotonicMs;
using z472::test::ScratchFolder;

namespace {

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

template <typename Condition>
bool WaitFor(Condition condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void Click(QWidget* window, z472::TSkinImage* image, const z472::TSkinButton& b) {
    static int timestamp = 1000;
    const QPoint at((b.Main.Rect.left + b.Main.Rect.right) / 2,
                    (b.Main.Rect.top + b.Main.Rect.bottom) / 2);
    const QPoint local = image->mapTo(window, at);
    const QPoint global = window->mapToGlobal(local);
    QWindow* handle = window->windowHandle();
    qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                        Qt::NoModifier, ++timestamp);
    qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, ++timestamp);
    qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, ++timestamp);
}

// ---- 1. Effect click to the keyboard --------------------------------------------------------

struct PageFigures {
    double firstSwitchMs[3] = {-1, -1, -1};
    int startPage = -1;
    long rssAfterStartKb = -1;
    long rssEachPageShownKb = -1;
};

struct ClickFigures {
    // busMs: the modelled bus time of every transfer of the click; gapFloorMs: the least any
    // host could take for the same transfers, the bus time of the host's own transfers plus
    // the keyboard's quiet gap before each of them but the first (the keyboard's input
    // reports arrive inside those gaps).
    std::vector<double> latencyMs, busMs, gapFloorMs;
    std::vector<int> hostTransfers;
    int gapMs = 0;
    int failed = 0;
    PageFigures pages;
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    using QObject::QObject;
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Switches to every page, the backlight page last (the clicks need it), the page the window
// opened on after another one, and times each switch until the page's picture was painted.
PageFigures FirstPageSwitches(z472::shell::TForm1& form) {
    PageFigures f;
    QApplication::processEvents();
    f.rssAfterStartKb = z472::bench::StatusField(getpid(), "VmRSS");
    z472::pages::KeyboardPages& pages = *form.KeyboardPages();
    f.startPage = form.Registry()->GetKeyboard()->ActivePage;
    const std::vector<int> order =
        f.startPage == 2 ? std::vector<int>{0, 2, 1} : std::vector<int>{2, 0, 1};
    for (int index : order) {
        z472::TSkin* skin = index == 0   ? pages.Performance().Skin()
                            : index == 1 ? pages.Backlight().Skin()
                                         : pages.Assignment().Skin();
        QWidget* picture = skin ? skin->ImageControl.data() : nullptr;
        PaintCounter counter;
        if (picture) picture->installEventFilter(&counter);
        QElapsedTimer clock;
        clock.start();
        form.ShowDevicePage(index);
        if (picture && WaitFor([&] { return counter.paints > 0; }, 5000))
            f.firstSwitchMs[index] = clock.nsecsElapsed() / 1e6;
        if (picture) picture->removeEventFilter(&counter);
    }
    QApplication::processEvents();
    f.rssEachPageShownKb = z472::bench::StatusField(getpid(), "VmRSS");
    return f;
}

ClickFigures EffectClicks(int argc, char** argv, int clicks) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScratchFolder config, runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().c_str());
    qputenv("XDG_CURRENT_DESKTOP", "X-Test");
    z472::shell::ShellOptions options = z472::shell::ParseShellOptions({"--emulate"});
    options.configDir = config.path() + "/";
    options.skinFolder = Z472_BUILT_SKINS;
    z472::shell::TForm1 form(options);
    ClickFigures f;
    if (form.StartResultCode() != z472::shell::TForm1::StartResult::Running) {
        std::fprintf(stderr, "the configurator did not start: %s\n", form.StartFailure().c_str());
        std::exit(1);
    }
    form.PostCreateInit();
    auto& keyboard = *form.Registry()->GetKeyboard();
    z472::emulator::KeyboardEmulator& emulator = *form.Emulator();
    if (!WaitFor([&] { return form.isVisible() && keyboard.DataLoaded; }, 20000)) {
        std::fprintf(stderr, "the emulated keyboard was not read\n");
        std::exit(1);
    }
    f.pages = FirstPageSwitches(form);
    form.ShowDevicePage(1);
    z472::pages::BacklightPage& page = form.KeyboardPages()->Backlight();
    const z472::TSkinButton* effectButton = z472::FindButton(page.Skin(), "Backlight Effect");
    if (!effectButton) std::exit(1);

    const int gapMs = keyboard.Timings().transferGapMs;
    f.gapMs = gapMs;
    // Alternates between two effects of different groups, so every click changes the
    // settings.
    const int effects[2] = {z472::kEffectBreathe, z472::kEffectMeteor};
    for (int i = 0; i < clicks; ++i) {
        const int id = effects[i % 2];
        const z472::EffectPlace place = z472::PlaceOfEffect(id);
        QElapsedTimer clock;
        std::int64_t busStart = 0;
        std::size_t logStart = 0;
        bool clicked = false;
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || clicked) return;
            for (QAction* a : menu->actions())
                if (a->data().toInt() == id) {
                    clicked = true;
                    chooser.stop();
                    busStart = emulator.busTimeUs();
                    logStart = emulator.log().size() + emulator.log().droppedCount();
                    clock.start();
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    return;
                }
        });
        chooser.start(1);

        // The condition is checked at every turn of the event loop, also inside the waits of
        // the preview.
        double latency = -1, bus = -1, gapFloor = -1;
        int transfers = 0;
        QTimer watcher;
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (!clicked || latency >= 0) return;
            const auto& shown = emulator.displayed();
            if (shown.setting(8) == place.group && shown.setting(9 + place.group) == place.variant &&
                !emulator.writeBracketOpen()) {
                latency = clock.nsecsElapsed() / 1e6;
                bus = (emulator.busTimeUs() - busStart) / 1e3;
                const auto& log = emulator.log();
                const std::size_t seen = log.size() + log.droppedCount();
                const std::size_t first = log.size() - std::min(log.size(), seen - logStart);
                std::int64_t previousBus = busStart, hostBus = 0;
                for (std::size_t e = first; e < log.size(); ++e) {
                    const z472::emulator::Exchange& x = log.entries()[e];
                    if (x.transfer != z472::emulator::Transfer::Input) {
                        hostBus += x.busUs - previousBus;
                        ++transfers;
                    }
                    previousBus = x.busUs;
                }
                gapFloor = hostBus / 1e3 + gapMs * std::max(0, transfers - 1);
            }
        });
        watcher.start();
        // The window is in front again after the last menu closed, as for a user's next click.
        form.activateWindow();
        WaitFor([&] { return form.isActiveWindow(); }, 2000);
        Click(&form, page.Skin()->ImageControl.data(), *effectButton);
        if (!WaitFor([&] { return latency >= 0 && !QApplication::activePopupWidget(); }, 10000)) {
            ++f.failed;
            std::fprintf(stderr, "click %d: menu %s, chosen %s, keyboard group %d variant %d\n", i,
                         QApplication::activePopupWidget() ? "open" : "closed", clicked ? "yes" : "no",
                         emulator.displayed().setting(8),
                         emulator.displayed().setting(9 + place.group));
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            continue;
        }
        f.latencyMs.push_back(latency);
        f.busMs.push_back(bus);
        f.gapFloorMs.push_back(gapFloor);
        f.hostTransfers.push_back(transfers);
    }
    return f;
}

// ---- 2 and 3. The configurator as a process ---------------------------------------------------

struct RunFigures {
    double cpuPercent = -1;
    double wakeupsPerSecond = -1;
};

RunFigures Run(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
               int seconds, bool shown) {
    ScratchFolder scratch;
    auto vars = env;
    vars.push_back({"XDG_RUNTIME_DIR", scratch.path()});
    vars.push_back({"XDG_CONFIG_HOME", scratch.path()});
    std::vector<std::string> args = argv;
    if (args.size() > 1 && args[1] == "--emulate") {
        // The backlight page is the page the window opens on.
        std::filesystem::create_directories(scratch.path() + "/config/emulated");
        std::ofstream ini(scratch.path() + "/config/emulated/config_Z472.ini");
        ini << "[Setting]\r\nActivePage=1\r\n";
        args.push_back("--config-dir");
        args.push_back(scratch.path() + "/config");
    }
    ChildProcess p;
    std::string why;
    if (!p.start(args, vars, -1, scratch.file("log"), &why)) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0].c_str(), why.c_str());
        std::exit(1);
    }
    z472::bench::WaitForMark(scratch.file("log"), shown ? "first-paint" : "tray-ready",
                             MonotonicMs(), 30000);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the attach and first reads settle
    RunFigures f;
    const long long cpuBefore = z472::bench::CpuTicks(p.pid());
    const long switchesBefore = z472::bench::Switches(p.pid());
    const long long start = MonotonicMs();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double elapsedS = (MonotonicMs() - start) / 1000.0;
    const long long cpuAfter = z472::bench::CpuTicks(p.pid());
    f.wakeupsPerSecond = (z472::bench::Switches(p.pid()) - switchesBefore) / elapsedS;
    f.cpuPercent = 100.0 * (cpuAfter - cpuBefore) / sysconf(_SC_CLK_TCK) / elapsedS;
    p.stop();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pages_bench CONFIGURATOR BARE_WINDOW [CLICKS] [SECONDS]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string app = argv[1], bare = argv[2];
    const int clicks = argc > 3 ? std::atoi(argv[3]) : 200;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 30;

    // The X server for the processes is started first: the in-process part uses the
    // offscreen platform and needs none.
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

    const ClickFigures c = EffectClicks(argc, argv, clicks);
    std::printf(
        "first switch to each page (in process, until painted; goal 16 ms; the window "
        "opened on page %d)\n",
        c.pages.startPage);
    std::printf("  performance %6.1f ms   backlight %6.1f ms   assignment %6.1f ms\n",
                c.pages.firstSwitchMs[0], c.pages.firstSwitchMs[1], c.pages.firstSwitchMs[2]);
    std::printf(
        "resident memory of this process: after the first paint %ld kB, each page "
        "shown once %ld kB (+%ld kB)\n",
        c.pages.rssAfterStartKb, c.pages.rssEachPageShownKb,
        c.pages.rssEachPageShownKb - c.pages.rssAfterStartKb);
    std::printf("effect click until the keyboard holds it (%zu clicks, %d failed, USB timing on)\n",
                c.latencyMs.size(), c.failed);
    const double p50 = Percentile(c.latencyMs, 0.5), p95 = Percentile(c.latencyMs, 0.95);
    const double bus50 = Percentile(c.busMs, 0.5), bus95 = Percentile(c.busMs, 0.95);
    std::printf("  p50 %7.1f ms   bus floor p50 %6.1f ms   ratio %5.2fx\n", p50, bus50, p50 / bus50);
    std::printf("  p95 %7.1f ms   bus floor p95 %6.1f ms   ratio %5.2fx\n", p95, bus95, p95 / bus95);
    const double gap50 = Percentile(c.gapFloorMs, 0.5), gap95 = Percentile(c.gapFloorMs, 0.95);
    const std::vector<double> transfers(c.hostTransfers.begin(), c.hostTransfers.end());
    std::printf("  host transfers per click p50 %.0f (min %.0f, max %.0f), each after the "
                "keyboard's %d ms quiet gap but the first\n",
                Percentile(transfers, 0.5), Percentile(transfers, 0), Percentile(transfers, 1),
                c.gapMs);
    std::printf("  p50 %7.1f ms   floor with gaps p50 %6.1f ms   ratio %5.2fx\n", p50, gap50,
                p50 / gap50);
    std::printf("  p95 %7.1f ms   floor with gaps p95 %6.1f ms   ratio %5.2fx\n", p95, gap95,
                p95 / gap95);

    const std::vector<std::pair<std::string, std::string>> env = {
        {"DISPLAY", server.display()}, {"Z472_TIMING", "1"}, {"XDG_CURRENT_DESKTOP", "X-Test"},
        {"QT_QPA_PLATFORM", "xcb"}};
    const RunFigures bareFront = Run({bare}, env, seconds, true);
    const RunFigures appFront = Run({app, "--emulate"}, env, seconds, true);
    const RunFigures bareHidden = Run({bare, "--hidden"}, env, seconds, false);
    const RunFigures appHidden = Run({app, "--emulate", "Hide"}, env, seconds, false);
    std::printf("backlight page in front, animating effect (%d s)   configurator   bare Qt\n",
                seconds);
    std::printf("  CPU                     %8.2f %%   %7.2f %%   (+%.2f points)\n",
                appFront.cpuPercent, bareFront.cpuPercent,
                appFront.cpuPercent - bareFront.cpuPercent);
    std::printf("  wakeups per second      %8.1f     %7.1f\n", appFront.wakeupsPerSecond,
                bareFront.wakeupsPerSecond);
    std::printf("hidden (%d s)\n", seconds);
    std::printf("  CPU                     %8.2f %%   %7.2f %%\n", appHidden.cpuPercent,
                bareHidden.cpuPercent);
    std::printf("  wakeups per second      %8.1f     %7.1f\n", appHidden.wakeupsPerSecond,
                bareHidden.wakeupsPerSecond);
    return 0;
}
