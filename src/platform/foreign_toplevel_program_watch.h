// The program watch on wlroots compositors that have no IPC of their own that this program
// speaks (labwc, wayfire, river, ...): the wlr foreign-toplevel list
// (zwlr_foreign_toplevel_manager_v1) tells every client each top-level window's app_id and
// whether it is the activated one. When another window becomes the activated one, its app_id
// is turned into its program's executable through the installed desktop entries
// (core/desktop_entry.h) and reported. The list gives no process id, so a program is known
// only by what its app_id names.
//
// The connection's socket is read from the event loop (a QSocketNotifier, libwayland's
// prepare_read / read_events / dispatch_pending); nothing here waits for the compositor.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/program_watch.h"

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;

namespace z472 {

class ForeignToplevelProgramWatch final : public ProgramWatch {
    Q_OBJECT
public:
    // Turns an app_id into the executable to report ("" for none).
    using AppIdResolver = std::function<QString(const std::string& appId)>;

    // Connects to `display` (a name in $XDG_RUNTIME_DIR or an absolute socket path; empty:
    // $WAYLAND_DISPLAY) and looks for the foreign-toplevel list among the compositor's
    // globals (waiting at most 1 s for the answer). Null with the reason when there is no
    // compositor or it offers no such list. `resolve` defaults to the desktop entries of this
    // process's environment.
    static std::unique_ptr<ForeignToplevelProgramWatch> Open(const std::string& display,
                                                             std::string* why,
                                                             AppIdResolver resolve = {});
    ~ForeignToplevelProgramWatch() override;

    ProgramWatchMode mode() const override { return ProgramWatchMode::ForeignToplevel; }
    QString modeText() const override;

    // True while the compositor's connection is open (false after it ended or the stop).
    bool isConnected() const { return display_ != nullptr; }

protected:
    bool startWatching() override;
    void stopWatching() override;

private:
    struct Toplevel;
    struct Listeners;
    friend struct Listeners;

    ForeignToplevelProgramWatch(std::string display, AppIdResolver resolve);
    void readEvents();
    void disconnect();
    void connectionEnded(const std::string& why);
    // A toplevel's pending state was made current ("done").
    void toplevelDone(Toplevel* toplevel);
    void toplevelClosed(Toplevel* toplevel);

    std::string displayName_;
    AppIdResolver resolve_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
    Toplevel* active_ = nullptr;
    // The app_id of the window activated last, while it exists: moving between two windows
    // of one program is no news.
    std::string lastAppId_;
    bool haveLast_ = false;
    // The app_ids activated during one read, reported once libwayland has returned.
    std::deque<std::string> pendingReports_;
    // Set when the compositor ends the list during a dispatch; acted on after it.
    std::string endReason_;
    // Counts the starts, so reports of an earlier connection are not sent after a restart.
    unsigned generation_ = 0;
};

}  // namespace z472
