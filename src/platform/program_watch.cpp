/*
 * Chooses how to learn which programs the user opens, and turns process ids into executable paths.
 * CreateProgramWatch walks a list of factories in order and returns the first watch that opens,
 * collecting each refusal as a note. The default list ends with the /proc scan, which always
 * opens. The KWin and GNOME Shell watches are wrapped so that a watch built from the process
 * factories alone can take over. Every watch shares the base class's wanted and active flags and
 * reports a process through reportProcess, which reads /proc/PID/exe and emits programStarted.
 */
#include "platform/program_watch.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QFile>
#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/compositor_socket.h"
#include "platform/desktop_integration_files.h"
#include "platform/fallback_program_watch.h"
#include "platform/foreign_toplevel_program_watch.h"
#include "platform/gnome_shell_watch.h"
#include "platform/hyprland_program_watch.h"
#include "platform/kwin_script_watch.h"
#include "platform/process_event_watch.h"
#include "platform/process_scan_watch.h"
#include "platform/session_bus.h"
#include "platform/sway_program_watch.h"
#include "platform/x11_program_watch.h"

namespace z472 {

// Trace of the four cases: (true, true) sets wanted and starts; (true, false) starts only a watch
// already wanted; (false, false) stops without touching wanted; (false, true) stops and clears
// wanted. A failed startWatching leaves active_ false, so the next activating call tries again.
void ProgramWatch::setProgramWatch(bool active, bool remember) {
    if (remember) wanted_ = active;
    if (active) {
        if (wanted_ && !active_) active_ = startWatching();
    } else if (active_) {
        stopWatching();
        active_ = false;
    }
}

void ProgramWatch::reportProcess(pid_t pid) {
    if (pid <= 0 || pid == ::getpid()) return;  // this program's own windows are not news
    const QString path = ProcessExecutablePath(pid);
    if (!path.isEmpty()) emit programStarted(path);
}

QString ProcessExecutablePath(pid_t pid) {
    if (pid <= 0) return {};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink adds no terminating NUL and silently cuts long targets short. The buffer is one
    // byte longer than PATH_MAX, so a result that fills the whole buffer may have been cut and is
    // refused below.
    std::array<char, PATH_MAX + 1> buffer{};
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    std::string target(buffer.data(), static_cast<std::size_t>(n));
    // The kernel marks an executable unlinked since the start (an upgrade replaced it, say);
    // the program is still the one at that path. A file really named so is left alone.
    constexpr std::string_view kDeleted = " (deleted)";
    // The size test keeps a target that is only the suffix from becoming empty. The suffix is
    // removed only when no file by the full name exists, so "/usr/bin/game (deleted)" becomes
    // "/usr/bin/game".
    if (target.size() > kDeleted.size() && target.ends_with(kDeleted)) {
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0) target.resize(target.size() - kDeleted.size());
    }
    // decodeName converts the bytes with Qt's local file name encoding. The length bounds then
    // count UTF-16 units of the result, not bytes.
    const QString path = QFile::decodeName(QByteArray::fromStdString(target));
    if (path.size() < 2 || path.size() > kMaxProgramPathUnits) return {};
    return path;
}

namespace {

// Joins notes as "name: note" pairs separated by "; ", for example "X11 windows: Wayland session:
// ...; wlr-foreign-toplevel: ...". An empty note is dropped, so a factory that declines silently
// leaves no trace.
void AddNote(std::string* notes, const std::string& name, const std::string& note) {
    if (notes == nullptr || note.empty()) return;
    if (!notes->empty()) *notes += "; ";
    *notes += name + ": " + note;
}

}  // namespace

const char* ProgramWatchModeName(ProgramWatchMode mode) {
    switch (mode) {
    case ProgramWatchMode::X11Windows: return "X11 windows";
    case ProgramWatchMode::SwayIpc: return "sway IPC";
    case ProgramWatchMode::HyprlandEvents: return "Hyprland events";
    case ProgramWatchMode::KWinScript: return "KWin script";
    case ProgramWatchMode::GnomeShellExtension: return "GNOME Shell extension";
    case ProgramWatchMode::ForeignToplevel: return "wlr-foreign-toplevel";
    case ProgramWatchMode::ProcessEvents: return "process starts";
    case ProgramWatchMode::ProcessScan: return "process starts (2 s scan)";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

namespace {

// The process watches, last in every list: the kernel's process events, else the /proc
// scan, which always opens.
std::vector<ProgramWatchFactory> ProcessWatchFactories() {
    std::vector<ProgramWatchFactory> list;
    list.push_back({"kernel process events",
                    [](const DesktopSession&, const ProgramWatchOptions& options,
                       std::string* why) -> std::unique_ptr<ProgramWatch> {
                        // Declines without a note when the options forbid the kernel connector.
                        if (!options.allowProcessEvents) return nullptr;
                        return ProcessEventWatch::Open(options.processBatchMs, why);
                    }});
    list.push_back({"/proc scan",
                    [](const DesktopSession&, const ProgramWatchOptions& options,
                       std::string*) -> std::unique_ptr<ProgramWatch> {
                        // This is never null, which is why any list ending in these factories
                        // always yields a watch.
                        return std::make_unique<ProcessScanWatch>(options.scanIntervalMs);
                    }});
    return list;
}

std::unique_ptr<ProgramWatch> WithProcessWatchFallback(std::unique_ptr<ProbedProgramWatch> first,
                                                       const DesktopSession& session,
                                                       const ProgramWatchOptions& options) {
    // The session and options are copied into the callable, so it stays usable after the caller's
    // arguments are gone. It collects no notes.
    return std::make_unique<FallbackProgramWatch>(std::move(first), [session, options] {
        return CreateProgramWatch(session, ProcessWatchFactories(), options);
    });
}

}  // namespace

std::vector<ProgramWatchFactory> DefaultProgramWatchFactories() {
    std::vector<ProgramWatchFactory> list;
    list.push_back({"X11 windows",
                    [](const DesktopSession& session, const ProgramWatchOptions& options,
                       std::string* why) -> std::unique_ptr<ProgramWatch> {
                        // Declines silently when X11 is switched off in the options.
                        if (!options.allowX11) return nullptr;
                        // A named display is the caller's explicit choice (tests).
                        if (options.displayName.empty() && session.wayland()) {
                            *why = "Wayland session: native programs have no X11 window";
                            return nullptr;
                        }
                        return X11ProgramWatch::Open(options.displayName, options.useXResource,
                                                     why);
                    }});
    list.push_back({"sway IPC",
                    [](const DesktopSession& session, const ProgramWatchOptions&,
                       std::string* why) -> std::unique_ptr<ProgramWatch> {
                        if (session.swaySocket.empty()) return nullptr;  // not sway: no note
                        return SwayProgramWatch::Open(session.swaySocket, why);
                    }});
    list.push_back({"Hyprland events",
                    [](const DesktopSession& session, const ProgramWatchOptions&,
                       std::string* why) -> std::unique_ptr<ProgramWatch> {
                        if (session.hyprlandSignature.empty()) return nullptr;
                        return HyprlandProgramWatch::Open(
                            HyprlandSocketFolder(session.hyprlandSignature), why);
                    }});
    // KWin and GNOME Shell learn only after the start whether the desktop answers: on
    // silence they give way to the process watches.
    list.push_back({"KWin script",
                    [](const DesktopSession& session, const ProgramWatchOptions& options,
                       std::string* why) -> std::unique_ptr<ProgramWatch> {
                        // A named session bus is required before QDBusConnection is touched, so
                        // probing never starts a bus.
                        if (session.compositor != Compositor::KWin || !SessionBusNamed()) return nullptr;
                        const QDBusConnection bus = QDBusConnection::sessionBus();
                        if (!KWinScriptWatch::Available(bus, why)) return nullptr;
                        return WithProcessWatchFallback(
                            std::make_unique<KWinScriptWatch>(
                                KWinScriptWatch::Options{bus, KWinScriptPath()}),
                            session, options);
                    }});
    list.push_back({"GNOME Shell extension",
                    [](const DesktopSession& session, const ProgramWatchOptions& options,
                       std::string* why) -> std::unique_ptr<ProgramWatch> {
                        if (session.compositor != Compositor::GnomeShell || !SessionBusNamed())
                            return nullptr;
                        const QDBusConnection bus = QDBusConnection::sessionBus();
                        if (!GnomeShellWatch::Available(bus, why)) return nullptr;
                        return WithProcessWatchFallback(
                            std::make_unique<GnomeShellWatch>(GnomeShellWatch::Options{bus}),
                            session, options);
                    }});
    // wlroots compositors without an IPC spoken here (labwc, wayfire, river, ...) list their
    // windows to any client; KWin and Mutter do not, and are passed over with that reason.
    list.push_back({"wlr-foreign-toplevel",
                    [](const DesktopSession& session, const ProgramWatchOptions&,
                       std::string* why) -> std::unique_ptr<ProgramWatch> {
                        // Outside Wayland this factory declines without a note. Only a missing
                        // socket name is reported.
                        if (!session.wayland()) return nullptr;
                        if (session.waylandSocket.empty()) {
                            *why = "no Wayland display named ($WAYLAND_DISPLAY)";
                            return nullptr;
                        }
                        return ForeignToplevelProgramWatch::Open(session.waylandSocket, why);
                    }});
    // Appended last, so any compositor-specific way that opens wins over the process watches.
    for (ProgramWatchFactory& factory : ProcessWatchFactories()) list.push_back(std::move(factory));
    return list;
}

std::unique_ptr<ProgramWatch> CreateProgramWatch(const DesktopSession& session,
                                                 const std::vector<ProgramWatchFactory>& factories,
                                                 const ProgramWatchOptions& options,
                                                 std::string* notes) {
    // Cleared first, so the notes describe only this call.
    if (notes) notes->clear();
    for (const ProgramWatchFactory& factory : factories) {
        // A factory whose function is empty is skipped without a note.
        if (!factory.open) continue;
        // Each factory gets a fresh reason, so one factory's text never leaks into the next note.
        std::string why;
        if (auto watch = factory.open(session, options, &why)) return watch;
        AddNote(notes, factory.name, why);
    }
    // Reached only when every factory declined. The default list never gets here, because the
    // /proc scan always opens.
    return nullptr;
}

std::unique_ptr<ProgramWatch> CreateProgramWatch(const ProgramWatchOptions& options,
                                                 std::string* notes) {
    // The session is described from the environment anew on each call.
    return CreateProgramWatch(DescribeDesktopSessionFromEnvironment(),
                              DefaultProgramWatchFactories(), options, notes);
}

}  // namespace z472
