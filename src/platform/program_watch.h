// The program watch: tells the shell the executable path of every program that opens a new
// top-level window (on X11), or, where no X11 display is used, of every newly started
// process, so that a profile linked to that program can become the keyboard's active
// profile. Three ways, one interface (tests and the shell use the same one):
//   X11Windows     changes of the root window's _NET_CLIENT_LIST (EWMH); each new window's
//                  process from the X-Resource extension or _NET_WM_PID; /proc/PID/exe.
//   ProcessEvents  the kernel's process connector (exec events); needs CAP_NET_ADMIN.
//   ProcessScan    new process folders in /proc, looked at on a slow timer.
// See docs/platform.md for the choice and its costs.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <QString>
#include <memory>
#include <string>

namespace z472 {

enum class ProgramWatchMode {
    X11Windows,
    ProcessEvents,
    ProcessScan,
    KWinScript,           // KWin reports the active window through a script it runs
    GnomeShellExtension,  // the program's GNOME Shell extension reports the focused window
};

struct ProgramWatchOptions {
    std::string displayName;         // the X11 display; empty: $DISPLAY
    bool allowX11 = true;            // false: a process watch even where X11 is there
    bool allowProcessEvents = true;  // false: never the kernel's process connector
    bool useXResource = true;        // false: only _NET_WM_PID tells a window's process
    int scanIntervalMs = 2000;       // ProcessScan: how often /proc is looked at
    int processBatchMs = 200;        // process modes: starts this close together are one report
};

// Longest executable path reported, in UTF-16 units; a longer one is not reported at all
// (cut short, it would name another file).
inline constexpr int kMaxProgramPathUnits = 520;

class ProgramWatch : public QObject {
    Q_OBJECT

public:
    ~ProgramWatch() override = default;

    // SetProgramWatch: with `remember`, `active` becomes the "wanted" state. Active set:
    // the watch starts only if it is wanted; active clear: it stops. (A device change sets
    // both; disabling the window stops it without changing "wanted", enabling starts it
    // again only if it is wanted.)
    void setProgramWatch(bool active, bool remember);
    bool isActive() const { return active_; }
    bool isWanted() const { return wanted_; }

    virtual ProgramWatchMode mode() const = 0;
    // How the watch works, for the status caption or a hint (English).
    virtual QString modeText() const = 0;

signals:
    // A program other than this one opened a new top-level window (or started, in the
    // process modes). Emitted again each time it happens.
    void programStarted(const QString& executablePath);

protected:
    explicit ProgramWatch(QObject* parent = nullptr) : QObject(parent) {}
    // False when the watch cannot run now (it then stays inactive).
    virtual bool startWatching() = 0;
    virtual void stopWatching() = 0;
    // The process's executable, reported unless it is this process or its path is not
    // usable (see ProcessExecutablePath).
    void reportProcess(pid_t pid);

private:
    bool active_ = false;
    bool wanted_ = false;
};

// The best watch this session allows: X11Windows when a display can be opened (and the
// session is not a Wayland session, where native programs have no X11 window), else
// ProcessEvents when the kernel lets this process listen, else ProcessScan. `notes` (when
// given) receives why the better ways were not taken.
std::unique_ptr<ProgramWatch> CreateProgramWatch(const ProgramWatchOptions& options,
                                                 std::string* notes = nullptr);

// The full path of a process's executable (/proc/PID/exe), or an empty text when it cannot
// be read (the process ended, belongs to someone else, is a kernel thread), is shorter than
// 2 characters or longer than kMaxProgramPathUnits. An executable replaced or deleted
// since it was started ("/usr/bin/game (deleted)") is reported by its path.
QString ProcessExecutablePath(pid_t pid);

}  // namespace z472
