// brimvale-z472: the configurator. A tray application: it waits in the notification area
// until the keyboard is found, then opens its skinned main window.
#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <string>
#include <vector>

#include "core/desktop_session.h"
#include "platform/termination_signals.h"
#include "shell/main_form.h"

int main(int argc, char** argv) {
    // --help and --version answer before Qt starts, so they work without a display (the
    // build makes the manual page from them).
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    for (const std::string& a : arguments) {
        if (a == "--help" || a == "-h") {
            std::fputs(z472::shell::ShellUsage(), stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("brimvale-z472 %s\n", Z472_VERSION);
            return 0;
        }
    }

    // In a Wayland session with XWayland the skinned window runs as an X11 window: its shape,
    // its position and the X11 services need one (docs/wayland.md). A platform the user
    // chose ($QT_QPA_PLATFORM, -platform) is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const std::string platform =
            z472::PreferredQtPlatform(z472::DescribeDesktopSessionFromEnvironment());
        if (!platform.empty()) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    }
    QApplication app(argc, argv);
    // Closing the window only hides it; the program ends from the tray menu.
    QApplication::setQuitOnLastWindowClosed(false);
    z472::shell::ShellOptions options = z472::shell::ParseShellOptions(arguments);
    options.programFolder = QCoreApplication::applicationDirPath().toStdString() + "/";

    z472::shell::TForm1 form(std::move(options));
    switch (form.StartResultCode()) {
        case z472::shell::TForm1::StartResult::Running:
            break;
        case z472::shell::TForm1::StartResult::EndQuietly:
            return 0;
        case z472::shell::TForm1::StartResult::BadArguments:
            std::fprintf(stderr, "brimvale-z472: %s\n%s", form.StartFailure().c_str(),
                         z472::shell::ShellUsage());
            return 2;
        case z472::shell::TForm1::StartResult::Failed:
            return 1;
    }
    // A logout (SIGTERM) or Ctrl+C (SIGINT) ends the program as the tray's "Exit" does, also
    // in the middle of an exchange with the keyboard.
    z472::TerminationSignals endSignals;
    QObject::connect(&endSignals, &z472::TerminationSignals::received, &form,
                     [&form](int) { form.EndFromSignal(); });
    form.PostCreateInit();
    return QApplication::exec();
}
