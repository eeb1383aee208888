// Skin engine costs against the floor of one full-window blit of the same picture, measured
// in the same run:
//   Blit              one 1000 x 700 RGB32 picture painted onto another (what showing the
//                     composed picture once costs at least)
//   RepaintPresent    Repaint of every one of 150 captioned buttons, then Present
//   HoverMove         one MouseUpdate that moves the hover from one key to the next on a
//                     keyboard picture of 150 tint zones (ColorMask, alpha 100)
//   ...Paint          the same, plus delivering the update the control asked for: painting
//                     the changed part of the image control into the window's backing store
//                     and flushing it (the whole path to the screen on Qt's offscreen
//                     platform); the counter "paints" is the control's paint events per
//                     iteration, so a path that painted nothing would show
//   HoverMoveNoControl the same hover update on a skin without image control: tracking and
//                     drawing only, without handing the picture over to a control
//   LoadPageSkin/N    CreateSkin of the built page skin N (0 performance, 1 backlight,
//                     2 assignment) on a shown form, with its image control, then FreeSkin:
//                     what the first switch to a page that was not loaded at start costs
//                     before it is set up and painted (goal: well within a 16 ms frame)
//   LoadPageSkinFirst/N the same, once: run it alone in a process (--benchmark_filter) to
//                     see the first load with its fresh memory faulted in, as a page loaded
//                     late would (the repeated form reuses the memory freed by the last one)
//   DecodePicture     LoadSkinPicture of the performance page's Normal picture (a 24-bit
//                     bitmap of 1076 x 508): the decoding alone, file read included
// The ratios to Blit are printed after the table; the goal for the hover update is at most
// 1.5 x the blit. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "skin/skin.h"
#include "skin/skin_mouse.h"
#include "skin/skin_picture.h"
#include "skin/skin_setters.h"
#include "skin/skin_value.h"

namespace {

using namespace z472;

constexpr int kWidth = 1000;
constexpr int kHeight = 700;
constexpr int kColumns = 15;
constexpr int kRows = 10;  // 150 buttons or keys

QRect KeyRect(int index) {
    const int column = index % kColumns;
    const int row = index / kColumns;
    return QRect(20 + column * 64, 20 + row * 66, 56, 50);
}

// A state picture: a shaded panel with keys in the given colours and a dark legend in each.
QImage Panel(QRgb background, QRgb key) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y < kHeight; ++y)
        painter.fillRect(0, y, kWidth, 1, QColor(background).darker(100 + y / 20));
    for (int i = 0; i < kColumns * kRows; ++i) {
        const QRect r = KeyRect(i);
        painter.fillRect(r, QColor(key));
        painter.fillRect(r.adjusted(14, 12, -14, -12), QColor(20, 20, 20));
    }
    return image;
}

// Counts the paint events of the widgets it watches, and the pixels they covered.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += static_cast<double>(r.width()) * r.height();
        }
        return false;
    }
    long paints = 0;
    double pixels = 0;
};

PaintCounter g_paints;

// Delivers what the widgets asked for, the update requests among it: they paint what
// changed, and the window's backing store is flushed. Every posted event goes out, so
// nothing piles up in the queue from one iteration to the next.
void DeliverUpdates() {
    QCoreApplication::sendPostedEvents();
}

struct Skins {
    QTemporaryDir dir;
    QWidget windowForm;
    QWidget keyboardForm;
    SkinPtr window;    // 150 captioned push buttons
    SkinPtr keyboard;  // 150 tint zones
    SkinPtr bare;      // the same keyboard without form and image control

    Skins() {
        const std::string folder = dir.path().toStdString() + "/";
        auto save = [&](const char* name, const QImage& image) {
            image.save(QString::fromStdString(folder + name), "BMP");
        };
        save("normal.bmp", Panel(qRgb(60, 60, 70), qRgb(90, 90, 100)));
        save("over.bmp", Panel(qRgb(60, 60, 70), qRgb(120, 120, 140)));
        save("down.bmp", Panel(qRgb(60, 60, 70), qRgb(200, 60, 60)));
        QImage mask(kWidth, kHeight, QImage::Format_RGB32);
        mask.fill(Qt::white);
        QPainter painter(&mask);
        for (int i = 0; i < kColumns * kRows; ++i)
            painter.fillRect(KeyRect(i).adjusted(14, 12, -14, -12), Qt::black);
        painter.end();
        save("mask.bmp", mask);

        std::string buttons = "[BUTTONPOS]\r\n";
        for (int i = 0; i < kColumns * kRows; ++i) {
            const QRect r = KeyRect(i);
            buttons += std::to_string(i) + "=KEY_" + std::to_string(i) + ",," +
                       std::to_string(r.x()) + "," + std::to_string(r.y()) + "," +
                       std::to_string(r.width()) + "," + std::to_string(r.height()) + "\r\n";
        }
        auto writeIni = [&](const char* name, const std::string& screen) {
            FILE* f = std::fopen((folder + name).c_str(), "wb");
            const std::string text = "[SCREEN]\r\n" + screen + buttons;
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        };
        writeIni("window.ini", "Normal=normal.bmp\r\nOver=over.bmp\r\nDown=down.bmp\r\n");
        writeIni("keyboard.ini",
                 "Normal=normal.bmp\r\nOver=over.bmp\r\nDown=down.bmp\r\nColorMask=mask.bmp\r\n");

        window = CreateSkin(folder, "window.ini", &windowForm, nullptr, nullptr, 0, 0);
        keyboard = CreateSkin(
            folder, "keyboard.ini", &keyboardForm, nullptr, [](TSkin*, TSkinButton*) {}, 0, 0);
        bare = CreateSkin(folder, "keyboard.ini", nullptr, nullptr, nullptr, 0, 0);
        for (int i = 0; i < kColumns * kRows; ++i) {
            const std::string name = "KEY_" + std::to_string(i);
            SetButtonText(window.get(), name, QStringLiteral("Button %1").arg(i));
            for (TSkin* skin : {keyboard.get(), bare.get()}) {
                MakeTintZone(skin, name, 100);
                SetButtonColour(skin, name,
                                MakeSkinColour((i * 37) & 0xFF, (i * 91) & 0xFF, (i * 53) & 0xFF),
                                100, false);
            }
        }
        Present(keyboard.get(), true);
        for (QWidget* form : {&windowForm, &keyboardForm}) {
            form->resize(kWidth, kHeight);
            form->show();
            form->activateWindow();
        }
        QApplication::processEvents();
        window->ImageControl->installEventFilter(&g_paints);
        keyboard->ImageControl->installEventFilter(&g_paints);
    }
};

// Made by the first benchmark that needs them; freed before the application ends.
std::unique_ptr<Skins> g_skins;

Skins& TheSkins() {
    if (!g_skins) g_skins = std::make_unique<Skins>();
    return *g_skins;
}

void Blit(benchmark::State& state) {
    const QImage& picture = TheSkins().keyboard->ComposedImage;
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(0, 0, picture);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The paint events and painted pixels per iteration, as counters.
void CountPaints(benchmark::State& state, long paints, double pixels) {
    const double n = static_cast<double>(state.iterations());
    if (n <= 0) return;
    state.counters["paints"] = static_cast<double>(g_paints.paints - paints) / n;
    state.counters["pixels"] = (g_paints.pixels - pixels) / n;
}

void HoverOver(benchmark::State& state, TSkin* skin, bool paint) {
    int key = 0;
    DeliverUpdates();
    const long paints = g_paints.paints;
    const double pixels = g_paints.pixels;
    for (auto _ : state) {
        key = (key + 1) % (kColumns * kRows);
        const QRect r = KeyRect(key);
        MouseUpdate(skin, r.center().x(), r.center().y(), false, true);
        if (paint) DeliverUpdates();
    }
    if (paint) CountPaints(state, paints, pixels);
    ResetHover(skin);
    DeliverUpdates();
}

void RepaintPresent(benchmark::State& state, bool paint) {
    TSkin* skin = TheSkins().window.get();
    DeliverUpdates();
    const long paints = g_paints.paints;
    const double pixels = g_paints.pixels;
    for (auto _ : state) {
        Repaint(skin, "", false);
        if (paint) DeliverUpdates();
    }
    if (paint) CountPaints(state, paints, pixels);
    DeliverUpdates();
}

void HoverMove(benchmark::State& state, bool paint) {
    HoverOver(state, TheSkins().keyboard.get(), paint);
}

void HoverMoveNoControl(benchmark::State& state) {
    HoverOver(state, TheSkins().bare.get(), false);
}

void LoadPageSkin(benchmark::State& state) {
    static const char* const kPages[] = {"Z472/skin_performance.ini", "Z472/skin_backlight.ini",
                                         "Z472/skin_assignment.ini"};
    const char* ini = kPages[state.range(0)];
    QWidget form;
    form.resize(kWidth, kHeight);
    form.show();
    QApplication::processEvents();
    for (auto _ : state) {
        SkinPtr skin = CreateSkin(Z472_BUILT_SKINS, ini, &form, nullptr, nullptr, 0, 0);
        if (!skin) {
            state.SkipWithError("the built page skin cannot be loaded");
            break;
        }
        FreeSkin(skin);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void DecodePicture(benchmark::State& state) {
    const std::string path = std::string(Z472_BUILT_SKINS) + "Z472/performance_normal.bmp";
    for (auto _ : state) {
        QImage picture = LoadSkinPicture(path);
        if (picture.isNull()) {
            state.SkipWithError("the built picture cannot be loaded");
            break;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
}

BENCHMARK(Blit)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodePicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadPageSkin)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadPageSkin)
    ->Name("LoadPageSkinFirst")
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RepaintPresent, , false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RepaintPresent, Paint, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HoverMove, , false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HoverMove, Paint, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(HoverMoveNoControl)->Unit(benchmark::kMicrosecond);

// The console table, then each benchmark's time as a multiple of Blit's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            // With repetitions, the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            // A median comes after the runs it sums up, and replaces them.
            times_[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
    }
    // Real time and CPU time: on a busy machine the CPU time is the steadier measure.
    void PrintRatios() const {
        const auto blit = times_.find("Blit");
        if (blit == times_.end() || blit->second.real <= 0 || blit->second.cpu <= 0) return;
        std::printf("\nratio to one full-window blit (%.1f us real, %.1f us CPU):\n",
                    blit->second.real, blit->second.cpu);
        for (const auto& [name, time] : times_)
            std::printf("  %-22s %6.2fx real  %6.2fx CPU\n", name.c_str(),
                        time.real / blit->second.real, time.cpu / blit->second.cpu);
    }

private:
    struct Times {
        double real, cpu;
    };
    std::map<std::string, Times> times_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::fflush(stdout);
    g_skins.reset();
    benchmark::Shutdown();
    return 0;
}
