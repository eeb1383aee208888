// The program watch: tells the shell the executable path of every program that opens a new
// top-level window (on X11), or, where no X11 display is used, of every newly started
// process, so that a profile linked to that program can become the keyboard's active
// profile. Several ways, one interface (tests and the shell use the same one); the first of
// a list of factories that opens is used:
//   X11Windows     changes of the root window's _NET_CLIENT_LIST (EWMH); each new window's
//                  process from the X-Resource extension or _NET_WM_PID; /proc/PID/exe.
//   SwayIpc        sway's window focus events over its IPC socket (the focused window's pid).
//   HyprlandEvents Hyprland's event socket (activewindowv2), the pid from its request socket.
//   KWinScript     a script loaded into KWin calls the program with the active window's pid.
//   GnomeShellExtension  the program's GNOME Shell extension exports the focused window's pid.
//   ForeignToplevel  the wlr foreign-toplevel list of wlroots compositors: the activated
//                  window's app_id, matched to a program through its desktop entry.
//   ProcessEvents  the kernel's process connector (exec events); needs CAP_NET_ADMIN.
//   ProcessScan    new process folders in /proc, looked at on a slow timer.
// See docs/platform.md for the choice and its costs.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop_session.h"

namespace z472 {

// The focus modes (SwayIpc, HyprlandEvents, KWinScript, GnomeShellExtension,
// ForeignToplevel) report a
// program each time one of its windows gets the focus, the others when a window opens or a
// program starts.
enum class ProgramWatchMode {
    X11Windows,
    SwayIpc,
    HyprlandEvents,
    KWinScript,           // KWin reports the active window through a script it runs
    GnomeShellExtension,  // the program's GNOME Shell extension reports the focused window
    ForeignToplevel,      // the wlr foreign-toplevel list: the activated window's app_id
    ProcessEvents,
    ProcessScan,
};

// A short name of the mode for the status line: "X11 windows", "sway IPC", ...
const char* ProgramWatchModeName(ProgramWatchMode mode);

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
    // A short name for the status line; the mode's name unless a backend says otherwise.
    virtual QString backendName() const { return QString::fromUtf8(ProgramWatchModeName(mode())); }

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

// One way to watch programs. `open` returns the watch, or null with the reason in `why`
// (not this session, the socket does not answer, ...). It must not start a session, a
// prompt or a program the user did not ask for.
struct ProgramWatchFactory {
    std::string name;
    std::function<std::unique_ptr<ProgramWatch>(const DesktopSession& session,
                                                const ProgramWatchOptions& options,
                                                std::string* why)>
        open;
};

// The ways in the order they are tried: X11 windows (not in a Wayland session, where native
// programs have no X11 window), the compositors' own interfaces (sway, Hyprland, KWin, GNOME
// Shell), the wlr foreign-toplevel list, the kernel's process events, the /proc scan (which
// always opens). Other backends are added by
// inserting a factory before the process watches.
std::vector<ProgramWatchFactory> DefaultProgramWatchFactories();

// The first watch of `factories` that opens. `notes` (when given) receives why the earlier
// ones were not taken. Null only when no factory opens (the default list always does).
std::unique_ptr<ProgramWatch> CreateProgramWatch(const DesktopSession& session,
                                                 const std::vector<ProgramWatchFactory>& factories,
                                                 const ProgramWatchOptions& options,
                                                 std::string* notes = nullptr);

// The default list for this process's session.
std::unique_ptr<ProgramWatch> CreateProgramWatch(const ProgramWatchOptions& options,
                                                 std::string* notes = nullptr);

// The full path of a process's executable (/proc/PID/exe), or an empty text when it cannot
// be read (the process ended, belongs to someone else, is a kernel thread), is shorter than
// 2 characters or longer than kMaxProgramPathUnits. An executable replaced or deleted
// since it was started ("/usr/bin/game (deleted)") is reported by its path.
QString ProcessExecutablePath(pid_t pid);

}  // namespace z472
