// z472-skinview: opens any skin, for skin authors and screenshots.
//
//   z472-skinview SKIN.ini                 shows the skin in a window with the preview of
//                                          its recipe; logs every click and value on
//                                          stdout, one line each ("click NAME checked=1",
//                                          "click NAME value=42", "menu NAME item=Wave",
//                                          "list NAME row=3"); Escape closes it
//   z472-skinview --dump SKIN.ini          prints one line per button (skin_dump.h) and
//                                          nothing else on stdout
//   z472-skinview [--play SCRIPT] [--screenshot FILE.png] [--delay MS] SKIN.ini
//                                          plays a script of mouse steps (viewer.h), and/or
//                                          after MS milliseconds (default 1000; counted from
//                                          the end of the script) saves what the screen
//                                          shows of the window; then exits
//
// Exit 0 when done, 1 when the skin cannot be opened (the reason on stderr), 2 for a wrong
// command line.
#include <cstdio>
#include <optional>
#include <string>

#include <QApplication>
#include <QTimer>

#include "core/ini_file.h"
#include "paint_recipe.h"
#include "skin_dump.h"
#include "skin_location.h"
#include "viewer.h"

namespace {

using namespace z472;
using namespace z472::skinview;

int Usage() {
    std::fprintf(
        stderr,
        "usage: z472-skinview SKIN.ini\n"
        "       z472-skinview --dump SKIN.ini\n"
        "       z472-skinview [--play SCRIPT] [--screenshot FILE.png] [--delay MS] SKIN.ini\n");
    return 2;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "z472-skinview: %s\n", why.c_str());
    return 1;
}

// Only Qt's serious messages reach stderr; stdout is the log.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "z472-skinview: %s\n", qPrintable(text));
}

}  // namespace

int main(int argc, char** argv) {
    bool dump = false;
    std::string screenshot;
    std::string script;
    int delay = 1000;
    std::string iniPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dump") {
            dump = true;
        } else if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (arg == "--play" && i + 1 < argc) {
            script = argv[++i];
        } else if (arg == "--delay" && i + 1 < argc) {
            const auto ms = ParseIniInteger(argv[++i]);
            if (!ms || *ms < 0 || *ms > 600000) return Usage();
            delay = *ms;
        } else if (!arg.empty() && arg[0] != '-' && iniPath.empty()) {
            iniPath = arg;
        } else {
            return Usage();
        }
    }
    if (iniPath.empty() || (dump && (!screenshot.empty() || !script.empty()))) return Usage();

    qInstallMessageHandler(QuietMessages);
    // Dumping needs no screen; a window does, and Qt would abort without one.
    if (dump) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
               qEnvironmentVariableIsEmpty("DISPLAY") &&
               qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return Fail(
            "no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen with --play or "
            "--screenshot)");
    }
    QApplication app(argc, argv);
    const SkinLocation where = LocateSkin(iniPath);

    if (dump) {
        std::string out;
        std::string why;
        if (!DumpSkin(where.folder, where.iniName, &out, &why)) return Fail(why);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // The recipe gives the preview; a skin without one still opens, plainly.
    std::optional<skinbuild::SkinSource> source;
    std::string why;
    if (const auto ini = IniFile::Load(where.folder + where.iniName, &why)) {
        source = skinbuild::ReadSkinSource(*ini, &why);
        if (!source) std::fprintf(stderr, "z472-skinview: no preview (%s)\n", why.c_str());
    }
    Viewer viewer(where, std::move(source));
    if (!viewer.open(&why)) return Fail(why);
    int status = 0;
    auto finish = [&] {
        if (screenshot.empty()) {
            QApplication::quit();
            return;
        }
        QTimer::singleShot(delay, &viewer, [&] {
            if (!viewer.saveScreenshot(QString::fromStdString(screenshot))) {
                std::fprintf(stderr, "z472-skinview: cannot write %s\n", screenshot.c_str());
                status = 1;
            }
            QApplication::quit();
        });
    };
    if (!script.empty()) {
        if (!viewer.play(QString::fromStdString(script), finish, &why)) return Fail(why);
    } else if (!screenshot.empty()) {
        finish();
    }
    QApplication::setQuitOnLastWindowClosed(true);
    const int loop = app.exec();
    return status != 0 ? status : loop;
}
