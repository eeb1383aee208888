// The light sync editor's previews during a drag in the colour field: the configurator's main
// form on the emulated keyboard (offscreen), the editor open over it, and DRAGS drags of
// MOVES pointer moves each, one move every INTERVAL ms (a 60 Hz mouse by default). Printed:
// the previews the editor asked the devices for during the drags and after them (per drag
// and per second of dragging), and the latency from the last move of a drag to its preview,
// p50 and p95, against the floor of the editor's own 100 ms pause and the modelled bus time
// of the previews (none: this keyboard's device object takes no light sync record, so a
// preview costs no transfer).
//   editors_bench [DRAGS] [MOVES] [INTERVAL]
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "editors/light_sync_editor.h"
#include "shell/main_form.h"
#include "shell/shell_options.h"
#include "skin/colour_field.h"
#include "skin/names/light_sync_names.h"
#include "support/child_process.h"
#include "ui/main_form_services.h"

using z472::test::ScratchFolder;

namespace {

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int drags = argc > 1 ? std::atoi(argv[1]) : 20;
    const int moves = argc > 2 ? std::atoi(argv[2]) : 60;
    const int interval = argc > 3 ? std::atoi(argv[3]) : 16;

    ScratchFolder config;
    ScratchFolder runtime;
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
    qputenv("XDG_CURRENT_DESKTOP", "X-Test");
    z472::shell::ShellOptions options = z472::shell::ParseShellOptions({"--emulate"});
    options.configDir = config.file("");
    options.skinFolder = Z472_BUILT_SKINS;
    auto form = std::make_unique<z472::shell::TForm1>(options);
    if (form->StartResultCode() != z472::shell::TForm1::StartResult::Running) return 1;
    form->PostCreateInit();
    if (!WaitFor([&] { return form->isVisible() && form->Registry()->GetKeyboard()->DataLoaded; },
                 20000))
        return 1;

    auto* editor = new z472::editors::LightSyncEditor(
        form.get(), form->Services(), Z472_BUILT_SKINS, [&](int id) { return form->GetText(id); });
    QElapsedTimer clock;
    clock.start();
    std::vector<double> previewAt;  // ms on `clock`
    z472::LightSyncCopy copy;
    copy.record = z472::DefaultLightSyncData();
    copy.record.setEffect(1);
    copy.record.setRgbMode(0);

    int duringDrags = 0;
    std::vector<double> latencies;
    double draggingMs = 0;
    QTimer::singleShot(0, [&] {
        if (!WaitFor([&] { return editor->IsRunning(); }, 10000)) return;
        z472::ColourField* field = editor->Picker().Widgets()->field;
        for (int d = 0; d < drags; ++d) {
            const std::size_t before = previewAt.size();
            const QPoint start(10 + d % 20, field->height() / 2);
            QTest::mousePress(field, Qt::LeftButton, {}, start);
            const double began = static_cast<double>(clock.elapsed());
            double last = began;
            for (int m = 1; m <= moves; ++m) {
                const QPointF at(start.x() + (m * 3) % (field->width() - 20),
                                 start.y() + m % 40 - 20);
                QMouseEvent move(QEvent::MouseMove, at, field->mapToGlobal(at), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(field, &move);
                last = static_cast<double>(clock.elapsed());
                QTest::qWait(interval);
            }
            draggingMs += last - began;
            duringDrags += static_cast<int>(previewAt.size() - before);
            QTest::mouseRelease(field, Qt::LeftButton, {}, start);
            const std::size_t atRelease = previewAt.size();
            WaitFor([&] { return previewAt.size() > atRelease; }, 2000);
            if (previewAt.size() > atRelease) latencies.push_back(previewAt[atRelease] - last);
            QTest::qWait(200);  // anything late would show up here
        }
        editor->done(z472::editors::LightSyncEditor::kResultCancel);
    });
    z472::editors::LightSyncHooks hooks;
    hooks.presentMask = [] { return 1; };
    hooks.preview = [&](const z472::LightSyncData* record, int) {
        if (record) previewAt.push_back(static_cast<double>(clock.elapsed()));
        // The main window's path, as the "Light Sync" item runs it.
        form->Registry()->ApplyLightSyncToDevices(record, 0, 0, -1);
    };
    const std::size_t opening = 1;  // the editor previews the record once when it opens
    editor->RunLightSyncEditor(std::string(z472::names::light_sync::kSkinFile), copy, hooks);

    const int total = static_cast<int>(previewAt.size() - opening);
    std::printf("light sync editor, %d drags of %d moves every %d ms (%.0f ms of dragging)\n",
                drags, moves, interval, draggingMs);
    std::printf("  previews during the drags: %d (%.2f per second of dragging)\n", duringDrags,
                draggingMs > 0 ? duringDrags * 1000.0 / draggingMs : 0.0);
    std::printf("  previews in all: %d (%.2f per drag; the floor is 1)\n", total,
                drags > 0 ? static_cast<double>(total) / drags : 0.0);
    std::printf("  last move -> preview: p50 %.1f ms, p95 %.1f ms (floor: the 100 ms pause)\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.95));
    std::printf("  bus time of a preview: 0 ms (the keyboard takes no light sync record)\n");
    return 0;
}
