// The program watch on KDE Plasma (Wayland or X11): KWin runs a small script shipped with the
// program (desktop-integration/kwin/brimvale-z472-focus.js) that calls this object's
// WindowActivated method with the process id of each window that becomes active.
//
// Starting loads the script through KWin's scripting interface (org.kde.KWin /Scripting
// loadScript, then the script's run); stopping unloads it. The script calls once at start;
// if no call arrives within `silenceMs` (KWin without scripting, a script KWin refused), the
// watch fails and the next way is tried. Only KWin's own connection may report: a process
// id from any other client of the session bus is refused, since it would switch profiles.
// Every call to KWin is asynchronous: the window never waits for KWin.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QString>
#include <QTimer>
#include <string>

#include "platform/probed_program_watch.h"

namespace z472 {

class KWinScriptWatch final : public ProbedProgramWatch, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "example.brimvale.z472.ActiveWindow")

public:
    struct Options {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QString scriptPath;    // the script file, absolute (KWin reads it itself)
        int silenceMs = 3000;  // how long the script's first call may take
    };

    // Whether KWin's scripting service is on the bus: a question to the bus only, nothing is
    // loaded or started. `why` (when given) receives the reason it is not.
    static bool Available(const QDBusConnection& bus, std::string* why = nullptr);

    explicit KWinScriptWatch(Options options, QObject* parent = nullptr);
    ~KWinScriptWatch() override;

    ProgramWatchMode mode() const override { return ProgramWatchMode::KWinScript; }
    QString modeText() const override;

public slots:
    // Called by the script: `pid` is the active window's process id as decimal digits, "0"
    // when no window is active.
    Q_SCRIPTABLE void WindowActivated(const QString& pid);

protected:
    bool startWatching() override;
    void stopWatching() override;

private:
    void runLoadedScript(int id, bool kwin6Path);
    void releaseBus();

    Options options_;
    QString kwinOwner_;  // KWin's unique connection name while the watch runs
    QTimer silence_;
    bool ownsService_ = false;
    qint64 lastPid_ = 0;  // the process reported last (not reported twice in a row)
    int generation_ = 0;  // replies to an earlier start are ignored
};

}  // namespace z472
