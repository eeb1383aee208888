/*
 * Watches which top-level window the compositor reports as activated and reports the program
 * behind it. Open only checks, over a short-lived connection, that the compositor offers the
 * foreign-toplevel manager; startWatching then opens the lasting connection and lets a
 * QSocketNotifier call readEvents whenever the socket has data. libwayland's callbacks in
 * Listeners only record state: pending window values become current on "done" in toplevelDone,
 * which queues an app_id when another program's window gains focus. readEvents sends the queued
 * app_ids through the resolver only after dispatching has returned, and disconnect tears down
 * handles, manager, registry and connection in that order.
 */
#include "platform/foreign_toplevel_program_watch.h"

#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/desktop_entry.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace z472 {

namespace {

// Versions 1 to 3 differ only in events this watch does not need (fullscreen, parent).
constexpr uint32_t kManagerVersion = 3;
// How long the check at Open waits for the compositor's list of globals.
constexpr int kProbeTimeoutMs = 1000;
// An app_id is a short name; a longer one is kept only this far (it then matches nothing).
constexpr std::size_t kMaxAppIdBytes = 1024;

// Names the display the way libwayland picks it, for messages only: an empty name falls back to
// $WAYLAND_DISPLAY, and to "wayland-0" when that is unset or empty.
std::string DisplayText(const std::string& name) {
    if (!name.empty()) return name;
    const char* env = std::getenv("WAYLAND_DISPLAY");
    return env && *env ? env : "wayland-0";
}

// Waits for the compositor to answer everything sent so far, at most `timeoutMs`; the events
// that arrive meanwhile are dispatched. False when the time ran out or the connection failed.
bool RoundtripWithin(wl_display* display, int timeoutMs) {
    // `done` is set by the sync callback, which the compositor answers only after every request
    // sent before it, so it marks the end of the registry's globals.
    bool done = false;
    static const wl_callback_listener kDone = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &kDone, &done);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool failed = false;
    while (!done && !failed) {
        // A nonzero result means events are already queued; they must be dispatched before a read
        // can be prepared, and the loop then tries again, possibly finding `done` already set.
        if (wl_display_prepare_read(display) != 0) {
            failed = wl_display_dispatch_pending(display) < 0;
            continue;
        }
        // EAGAIN only means the socket buffer is full; the rest is sent later, so it is not a
        // failure.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            failed = true;
            break;
        }
        // The wait is recomputed on every pass so that several partial reads together still stay
        // within the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        // With no time left, poll is not called and `ready` is 0, which takes the timeout path
        // below.
        const int ready = left > 0 ? ::poll(&fd, 1, static_cast<int>(left)) : 0;
        // A prepared read must always be either read or cancelled; an interrupted poll cancels it
        // and starts the pass again.
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno == EINTR) continue;
            failed = true;
            break;
        }
        failed = wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0;
    }
    // The callback is destroyed even on timeout, so a late answer finds no listener.
    wl_callback_destroy(callback);
    return done;
}

// The globals check of Open: is the foreign-toplevel manager among them?
void ProbeGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    // Only notes that the interface is offered; nothing is bound during the probe.
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0)
        *static_cast<bool*>(data) = true;
}
void IgnoreGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kProbeListener = {ProbeGlobal, IgnoreGlobalRemove};

// The app_id matched through the desktop entries of this process's environment.
QString ResolveFromEnvironment(const std::string& appId) {
    // The search reads variables through getenv; it is also given this process's own executable
    // path.
    DesktopEntrySearch search =
        DesktopEntrySearchFromEnvironment([](std::string_view name) -> std::optional<std::string> {
            const char* value = std::getenv(std::string(name).c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        });
    search.ownExecutable = QFile::encodeName(ProcessExecutablePath(::getpid())).toStdString();
    return QFile::decodeName(QByteArray::fromStdString(ProgramForAppId(appId, search)));
}

}  // namespace

// One window of the compositor's list. Events change the pending values; "done" makes them
// current.
struct ForeignToplevelProgramWatch::Toplevel {
    ForeignToplevelProgramWatch* watch = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    std::string appId;
    std::string pendingAppId;
    bool activated = false;
    bool pendingActivated = false;
};

// libwayland's C callbacks, forwarding to the watch.
struct ForeignToplevelProgramWatch::Listeners {
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
        auto* watch = static_cast<ForeignToplevelProgramWatch*>(data);
        // Only the first matching global is bound; a second manager global is ignored.
        if (watch->manager_ != nullptr ||
            std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
            return;
        watch->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                             version < kManagerVersion ? version : kManagerVersion));
        zwlr_foreign_toplevel_manager_v1_add_listener(watch->manager_, &kManager, watch);
    }

    static void NewToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                            zwlr_foreign_toplevel_handle_v1* handle) {
        auto* watch = static_cast<ForeignToplevelProgramWatch*>(data);
        // The Toplevel is owned by toplevels_ and its address is the handle's listener data, so it
        // must outlive any event for that handle.
        auto toplevel = std::make_unique<Toplevel>();
        toplevel->watch = watch;
        toplevel->handle = handle;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandle, toplevel.get());
        watch->toplevels_.push_back(std::move(toplevel));
    }

    static void Finished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        auto* watch = static_cast<ForeignToplevelProgramWatch*>(data);
        // After "finished" the compositor sends nothing more, so the proxy is destroyed here
        // without a stop request; manager_ set to null keeps disconnect from stopping it again.
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        watch->manager_ = nullptr;
        // Not closed here: libwayland is still dispatching.
        watch->endReason_ = "the compositor stopped its window list";
    }

    static void AppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        auto* toplevel = static_cast<Toplevel*>(data);
        // A null app_id becomes empty, and an empty app_id is never queued for reporting.
        toplevel->pendingAppId = appId ? std::string(appId).substr(0, kMaxAppIdBytes) : "";
    }

    static void State(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state) {
        auto* toplevel = static_cast<Toplevel*>(data);
        // Each state event carries the full set of states, so the flag is cleared first and set
        // only if "activated" is in this set.
        toplevel->pendingActivated = false;
        const auto* bytes = static_cast<const unsigned char*>(state->data);
        // The array holds 32-bit values; memcpy reads them without assuming alignment, and any
        // trailing bytes short of a full value are ignored.
        for (std::size_t at = 0; at + sizeof(uint32_t) <= state->size; at += sizeof(uint32_t)) {
            uint32_t value = 0;
            std::memcpy(&value, bytes + at, sizeof value);
            if (value == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
                toplevel->pendingActivated = true;
        }
    }

    static void Done(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->watch->toplevelDone(toplevel);
    }

    static void Closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->watch->toplevelClosed(toplevel);
    }

    // Every slot of a libwayland listener must hold a function, so the events this watch does not
    // use get empty handlers.
    static void Title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void Output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void Parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static constexpr wl_registry_listener kRegistry = {Global, IgnoreGlobalRemove};
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManager = {NewToplevel, Finished};
    // The slots follow the protocol's event order: title, app_id, output enter, output leave (both
    // ignored by Output), state, done, closed, parent.
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandle = {
        Title, AppId, Output, Output, State, Done, Closed, Parent};
};

std::unique_ptr<ForeignToplevelProgramWatch> ForeignToplevelProgramWatch::Open(
    const std::string& display, std::string* why, AppIdResolver resolve) {
    // This connection only answers whether the list exists; it is closed before returning, and
    // startWatching opens its own.
    wl_display* connection = wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (connection == nullptr) {
        *why = "cannot connect to the Wayland display " + DisplayText(display) + ": " +
               std::strerror(errno);
        return nullptr;
    }
    bool offered = false;
    wl_registry* registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, &kProbeListener, &offered);
    const bool answered = RoundtripWithin(connection, kProbeTimeoutMs);
    wl_registry_destroy(registry);
    wl_display_disconnect(connection);
    if (!answered) {
        *why = "the Wayland display " + DisplayText(display) + " did not answer within 1 s";
        return nullptr;
    }
    if (!offered) {
        *why = "the compositor offers no wlr-foreign-toplevel list";
        return nullptr;
    }
    // A caller's resolver is kept; without one, app_ids are resolved through the desktop entries.
    if (!resolve) resolve = ResolveFromEnvironment;
    return std::unique_ptr<ForeignToplevelProgramWatch>(
        new ForeignToplevelProgramWatch(display, std::move(resolve)));
}

ForeignToplevelProgramWatch::ForeignToplevelProgramWatch(std::string display, AppIdResolver resolve)
    : displayName_(std::move(display)), resolve_(std::move(resolve)) {}

ForeignToplevelProgramWatch::~ForeignToplevelProgramWatch() {
    disconnect();
}

QString ForeignToplevelProgramWatch::modeText() const {
    return QStringLiteral(
        "Linked programs are recognised when one of their windows gets the focus "
        "(wlr-foreign-toplevel, by the window's app_id)");
}

bool ForeignToplevelProgramWatch::startWatching() {
    // Each start opens a fresh connection, so the compositor resends the whole window list.
    display_ = wl_display_connect(displayName_.empty() ? nullptr : displayName_.c_str());
    if (display_ == nullptr) {
        std::fprintf(stderr, "brimvale-z472: program watch: cannot connect to %s: %s\n",
                     DisplayText(displayName_).c_str(), std::strerror(errno));
        return false;
    }
    // Resetting haveLast_ makes the first activated window after a restart news, even if it has
    // the app_id reported last time.
    ++generation_;
    haveLast_ = false;
    lastAppId_.clear();
    endReason_.clear();
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &Listeners::kRegistry, this);
    // The globals, the window list and its changes all arrive on the event loop.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        disconnect();
        return false;
    }
    // The notifier is a child of the watch and fires on readable data only.
    notifier_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

void ForeignToplevelProgramWatch::stopWatching() {
    disconnect();
}

void ForeignToplevelProgramWatch::disconnect() {
    if (notifier_ != nullptr) {
        // This may run from the notifier's own signal: it is deleted later, not now.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    // Without a connection there is nothing more to tear down; this keeps repeated calls, such as
    // stop followed by the destructor, harmless.
    if (display_ == nullptr) return;
    // Handles are destroyed before their Toplevel structs are freed, so no later event can reach
    // freed listener data.
    for (const auto& toplevel : toplevels_)
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    toplevels_.clear();
    active_ = nullptr;
    if (manager_ != nullptr) {
        // The stop request asks the compositor to end the list before the proxy is destroyed.
        zwlr_foreign_toplevel_manager_v1_stop(manager_);
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        manager_ = nullptr;
    }
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    registry_ = nullptr;
    // Flushed so that the destroy and stop requests reach the compositor before the socket closes.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
    display_ = nullptr;
    // Reports from this connection are dropped so none is sent after a stop or restart.
    pendingReports_.clear();
}

void ForeignToplevelProgramWatch::readEvents() {
    if (display_ == nullptr) return;
    bool failed = false;
    // Queued events are dispatched until a read can be prepared; only then is the socket read.
    while (!failed && wl_display_prepare_read(display_) != 0)
        failed = wl_display_dispatch_pending(display_) < 0;
    // The compositor closing the connection shows here as a failed read (EPIPE).
    if (!failed) failed = wl_display_read_events(display_) < 0;
    if (!failed) failed = wl_display_dispatch_pending(display_) < 0;
    if (!failed && wl_display_flush(display_) < 0 && errno != EAGAIN) failed = true;
    if (failed) {
        // A zero error or EPIPE both mean the compositor went away; any other error is shown as
        // its errno text.
        const int error = wl_display_get_error(display_);
        connectionEnded(error == EPIPE || error == 0 ? "the compositor closed the connection"
                                                     : std::strerror(error));
        return;
    }
    // Finished only recorded the end; the connection is closed here, now that libwayland has
    // returned.
    if (!endReason_.empty()) {
        connectionEnded(endReason_);
        return;
    }
    // Reported only now that libwayland has returned: a receiver may stop the watch, delete
    // it, or wait on the event loop (which may read the socket again and take the next
    // reports from the same queue, so they stay in order).
    const QPointer<ForeignToplevelProgramWatch> alive(this);
    const unsigned generation = generation_;
    while (!pendingReports_.empty()) {
        const std::string appId = std::move(pendingReports_.front());
        pendingReports_.pop_front();
        const QString program = resolve_(appId);
        // An empty result (no program for the app_id) is skipped, as is a path shorter than two or
        // longer than kMaxProgramPathUnits UTF-16 units.
        if (program.size() < 2 || program.size() > kMaxProgramPathUnits) continue;
        emit programStarted(program);
        // After each emit, the watch may have been deleted, stopped or restarted; in any of those
        // cases the remaining reports are no longer this connection's and the loop ends.
        if (!alive || display_ == nullptr || generation_ != generation) return;
    }
}

void ForeignToplevelProgramWatch::connectionEnded(const std::string& why) {
    disconnect();
    std::fprintf(stderr,
                 "brimvale-z472: program watch: the Wayland window list ended (%s); programs are "
                 "not recognised until the program starts again\n",
                 why.c_str());
}

void ForeignToplevelProgramWatch::toplevelDone(Toplevel* toplevel) {
    // Both are taken before the pending values are copied, since they compare old with new.
    const bool wasActive = active_ == toplevel;
    const bool appIdChanged = toplevel->appId != toplevel->pendingAppId;
    toplevel->appId = toplevel->pendingAppId;
    toplevel->activated = toplevel->pendingActivated;
    // A window losing focus clears active_ only if it was the active one; losing focus is never
    // reported.
    if (!toplevel->activated) {
        if (wasActive) active_ = nullptr;
        return;
    }
    // A repeated "done" for the window already active with the same app_id reports nothing.
    if (wasActive && !appIdChanged) return;
    active_ = toplevel;
    // Moving between two windows of one program is no news.
    if (haveLast_ && lastAppId_ == toplevel->appId) return;
    haveLast_ = true;
    lastAppId_ = toplevel->appId;
    // lastAppId_ is updated even for an empty app_id, so moving from an unnamed window back to a
    // named one is news again.
    if (!toplevel->appId.empty()) pendingReports_.push_back(toplevel->appId);
}

void ForeignToplevelProgramWatch::toplevelClosed(Toplevel* toplevel) {
    // The program's window is gone: its next window is news again.
    if (active_ == toplevel || (haveLast_ && lastAppId_ == toplevel->appId && active_ == nullptr))
        haveLast_ = false;
    if (active_ == toplevel) active_ = nullptr;
    // The handle is destroyed before its Toplevel is erased; `toplevel` points to freed memory
    // after the erase, so nothing follows it.
    zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    for (auto it = toplevels_.begin(); it != toplevels_.end(); ++it) {
        if (it->get() == toplevel) {
            toplevels_.erase(it);
            break;
        }
    }
}

}  // namespace z472
