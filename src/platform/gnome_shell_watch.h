// The program watch on GNOME Shell (Wayland or X11): the program's own small extension
// (desktop-integration/gnome-shell/) runs inside gnome-shell and exports the focused
// window's process id on the session bus: the signal FocusChanged(i pid) on each focus
// change and the method FocusedWindowPid() -> i. GNOME gives no other client this.
//
// Starting subscribes to the signal (only gnome-shell's own connection can send it under
// org.gnome.Shell; the bus routes nothing from others to the subscription) and asks the
// method once. An answer confirms the watch; no answer within `answerMs` or an error makes
// it fail with the extension's status (absent, disabled, failed...), asked of GNOME Shell's
// org.gnome.Shell.Extensions, so the window can say what to do. The program never installs
// or enables the extension by itself (z472ctl gnome-extension install does, when asked).
#pragma once

#include <QDBusConnection>
#include <QString>
#include <string>

#include "platform/probed_program_watch.h"

namespace z472 {

enum class GnomeExtensionStatus {
    Unknown,
    NoShell,
    Absent,     // GNOME Shell does not know it, and it is not in the user's extension folder
    NotLoaded,  // in the user's folder, but the running shell started before it was there
    Disabled,
    Failed,
    OutOfDate,
    Running,
};

// A sentence for the status line: what is wrong and what to do.
QString GnomeExtensionStatusText(GnomeExtensionStatus status, const QString& detail = {});

// The state number GNOME Shell's GetExtensionInfo reports ("state"; an empty answer is an
// extension it does not know).
GnomeExtensionStatus GnomeExtensionStatusFromState(bool known, double state);

// Asks GNOME Shell (blocking, up to `timeoutMs`) for the extension's status; for command-line
// use. `detail` receives GNOME's error text for a failed extension.
GnomeExtensionStatus QueryGnomeExtensionStatus(const QDBusConnection& bus, int timeoutMs,
                                               QString* detail = nullptr);

class GnomeShellWatch final : public ProbedProgramWatch {
    Q_OBJECT

public:
    struct Options {
        QDBusConnection bus = QDBusConnection::sessionBus();
        int answerMs = 3000;  // how long the extension's first answer may take
    };

    // Whether GNOME Shell is on the bus (a question to the bus only).
    static bool Available(const QDBusConnection& bus, std::string* why = nullptr);

    explicit GnomeShellWatch(Options options, QObject* parent = nullptr);
    ~GnomeShellWatch() override;

    ProgramWatchMode mode() const override { return ProgramWatchMode::GnomeShellExtension; }
    QString modeText() const override;
    // What the last start learnt about the extension (Unknown until it answered or failed).
    GnomeExtensionStatus extensionStatus() const { return status_; }

protected:
    bool startWatching() override;
    void stopWatching() override;

private slots:
    void onFocusChanged(int pid);

private:
    void askExtensionStatus(const QString& callError);
    void disconnectSignal();

    Options options_;
    GnomeExtensionStatus status_ = GnomeExtensionStatus::Unknown;
    bool subscribed_ = false;
    int generation_ = 0;  // replies to an earlier start are ignored
};

}  // namespace z472
