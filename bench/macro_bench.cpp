// The macro recorder's costs on a private X server (Xvfb), each against a floor measured in
// the same run:
//   1. one captured key event in the capture handler, as it runs while the user types
//      everywhere: the macro window's focus (followed from focus notices), naming the key from
//      the layout (xkbcommon) and recording it into the event list. p50, p99 and max over
//      EVENTS events, against the same work with the fixed key names; beside it what asking
//      the X input focus for every key would cost (a round trip, which the handler avoids);
//   2. the recorded delay's error: keys injected with XTest at gaps the bench times with the
//      host's monotonic clock, recorded through the real keyboard grab; p50 and p95 of
//      recorded gap minus injected gap over GAPS gaps.
//   macro_bench [EVENTS] [GAPS]
#include <linux/input-event-codes.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/key_names.h"
#include "core/macro_editor.h"
#include "core/macro_store.h"
#include "macro/macro_capture.h"
#include "platform/keyboard_capture.h"
#include "platform/xkb_key_names.h"
#include "support/child_process.h"
#include "support/xvfb_server.h"

// Xlib last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using Clock = std::chrono::steady_clock;

namespace {

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(
        v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

void Print(const char* what, const std::vector<double>& v, const char* unit) {
    std::printf("%-44s p50 %8.2f  p95 %8.2f  p99 %8.2f  max %8.2f %s (n=%zu)\n", what,
                Percentile(v, 0.5), Percentile(v, 0.95), Percentile(v, 0.99),
                v.empty() ? -1.0 : *std::max_element(v.begin(), v.end()), unit, v.size());
}

// The keys typed: letters and digits, press then release, so the repeat filter lets each in.
constexpr int kScans[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x02, 0x03};

std::vector<double> HandlerCosts(z472::MacroEditor& editor, z472::KeyboardCapture* capture,
                                 int events) {
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(events));
    std::uint32_t time = 1000;
    for (int i = 0; i < events; ++i) {
        if (editor.list().size() >= 120) {  // keep recording: start again below the limit
            editor.StopRecording();
            editor.StartRecording(-1);
        }
        const int scan = kScans[(i / 2) % std::size(kScans)];
        const std::uint32_t flags = (i % 2) ? 0x80 : 0;
        time += 37;
        const auto start = Clock::now();
        const bool active = capture ? capture->watchedWindowFocused() : true;
        editor.CaptureKeyEvent(0, scan, flags, time, active, false);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int events = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int gaps = argc > 2 ? std::atoi(argv[2]) : 60;

    z472::test::XvfbServer server;
    std::string why;
    if (!server.start(&why)) {
        std::fprintf(stderr, "Xvfb: %s\n", why.c_str());
        return 1;
    }
    z472::test::ScratchFolder folder;
    z472::MacroStore store(folder.path() + "/");
    store.LoadStore(true);
    store.AddMacro(u"Bench");

    auto layout = z472::XkbKeyNameSource::Open(server.display(), &why);
    auto capture = z472::X11KeyboardCapture::Open(server.display(), &why);
    if (!layout || !capture) {
        std::fprintf(stderr, "X: %s\n", why.c_str());
        return 1;
    }
    z472::PlatformKeyNameSource fixed;

    // 1. The handler.
    {
        z472::MacroEditor floorEditor(
            store, [&](int u) { return z472::KeyFromUsage(u, fixed).name; },
            [&](int vk, int scan, std::uint32_t f) {
                return z472::KeyFromHookEvent(vk, scan, f, fixed);
            });
        floorEditor.SelectMacro(0);
        floorEditor.StartRecording(-1);
        const auto floor = HandlerCosts(floorEditor, nullptr, events);
        floorEditor.StopRecording();

        z472::MacroEditor editor(
            store, [&](int u) { return z472::KeyFromUsage(u, *layout).name; },
            [&](int vk, int scan, std::uint32_t f) {
                return z472::KeyFromHookEvent(vk, scan, f, *layout);
            });
        editor.SelectMacro(0);
        editor.StartRecording(-1);
        const auto real = HandlerCosts(editor, capture.get(), events);
        editor.StopRecording();
        Print("handler: focus state + layout name + record", real, "us");
        std::vector<double> focusOnly, nameOnly;
        for (int i = 0; i < events; ++i) {
            auto start = Clock::now();
            capture->inputFocusWindow();
            focusOnly.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            start = Clock::now();
            z472::KeyFromHookEvent(0, kScans[i % std::size(kScans)], 0, *layout);
            nameOnly.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        Print("  not done: asking the X input focus per key", focusOnly, "us");
        Print("  of which: the layout name", nameOnly, "us");
        Print("floor: fixed names, no focus question", floor, "us");
    }

    // 2. The recorded delay against host-timed injections through the real grab.
    {
        z472::MacroEditor editor(
            store, [&](int u) { return z472::KeyFromUsage(u, *layout).name; },
            [&](int vk, int scan, std::uint32_t f) {
                return z472::KeyFromHookEvent(vk, scan, f, *layout);
            });
        z472::macro::MacroCapture macroCapture(*capture, editor);
        editor.SelectMacro(0);
        Display* injector = XOpenDisplay(server.display().c_str());
        std::mt19937 random(472);
        std::uniform_int_distribution<int> gapMs(10, 300);
        std::vector<double> errors;
        while (static_cast<int>(errors.size()) < gaps) {
            editor.StartRecording(-1);
            std::vector<double> injected;
            auto last = Clock::now();
            const int keys = 30;  // 60 events and their delays stay below 125 entries
            for (int k = 0; k < 2 * keys; ++k) {
                if (k > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
                    QCoreApplication::processEvents();
                }
                const auto now = Clock::now();
                if (k > 0)
                    injected.push_back(
                        std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
                XTestFakeKeyEvent(injector, static_cast<unsigned>(KEY_A + 8), (k % 2) == 0, 0);
                XFlush(injector);
            }
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (editor.list().size() < 4 * keys - 1 && Clock::now() < deadline)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::vector<double> recorded;
            for (const auto& e : editor.list().entries())
                if (e.kind == z472::MacroEntryKind::kDelay) recorded.push_back(e.word & 0x3FFF);
            editor.StopRecording();
            if (recorded.size() != injected.size()) {
                std::fprintf(stderr, "recorded %zu gaps, injected %zu\n", recorded.size(),
                             injected.size());
                return 1;
            }
            for (std::size_t i = 0; i < recorded.size(); ++i)
                errors.push_back(recorded[i] - injected[i]);
        }
        XCloseDisplay(injector);
        std::vector<double> absolute;
        for (double e : errors) absolute.push_back(std::abs(e));
        Print("recorded - injected gap", errors, "ms");
        Print("|recorded - injected gap|", absolute, "ms");
    }
    return 0;
}
