// Runs one of the desktops' D-Bus program watches on the real session bus and prints what it
// learns, one line each: "confirmed", "failed: WHY", "program: PATH". Used to try the KWin
// script and the GNOME Shell extension inside a real (virtual or headless) KWin or GNOME
// Shell session:
//   desktop_watch_probe kwin SCRIPT [SECONDS]   load SCRIPT into KWin
//   desktop_watch_probe gnome [SECONDS]         ask the GNOME Shell extension
// Ends with 0 at the first program reported, 1 on failure, 2 when SECONDS (default 10) pass.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "platform/gnome_shell_watch.h"
#include "platform/kwin_script_watch.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool kwin = args.value(0) == "kwin";
    if (args.isEmpty() || (kwin && args.size() < 2)) {
        std::fputs("usage: desktop_watch_probe kwin SCRIPT [SECONDS] | gnome [SECONDS]\n", stderr);
        return 2;
    }
    const int seconds = args.value(kwin ? 2 : 1, "10").toInt();
    std::unique_ptr<z472::ProbedProgramWatch> watch;
    if (kwin)
        watch = std::make_unique<z472::KWinScriptWatch>(
            z472::KWinScriptWatch::Options{QDBusConnection::sessionBus(), args.value(1), 5000});
    else
        watch = std::make_unique<z472::GnomeShellWatch>(
            z472::GnomeShellWatch::Options{QDBusConnection::sessionBus(), 5000});
    QObject::connect(watch.get(), &z472::ProbedProgramWatch::confirmed, [] {
        std::printf("confirmed\n");
        std::fflush(stdout);
    });
    QObject::connect(watch.get(), &z472::ProbedProgramWatch::failed, [](const QString& why) {
        std::printf("failed: %s\n", qPrintable(why));
        QCoreApplication::exit(1);
    });
    QObject::connect(watch.get(), &z472::ProgramWatch::programStarted, [](const QString& path) {
        std::printf("program: %s\n", qPrintable(path));
        QCoreApplication::exit(0);
    });
    watch->setProgramWatch(true, true);
    if (!watch->isActive()) {
        std::printf("failed: %s\n", qPrintable(watch->lastError()));
        return 1;
    }
    QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(2); });
    const int result = app.exec();
    watch->setProgramWatch(false, false);
    return result;
}
