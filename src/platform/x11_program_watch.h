// The program watch on an X11 display: a connection of its own listens for changes of the
// root window's _NET_CLIENT_LIST, the list of managed top-level windows an EWMH window
// manager keeps. Every window that is new in the list is traced to its process: the
// X-Resource extension's client id when the server knows the process of the connection that
// made the window (it does for every local client, and it cannot be wrong), else the
// window's _NET_WM_PID when WM_CLIENT_MACHINE is absent or names this host (a pid from
// another machine, or seen from inside another process namespace, names an unrelated
// process here). The connection is read through a QSocketNotifier: no polling.
// Windows of the list are followed to their destruction, because the server gives a
// destroyed window's id to the next client, and a new window must not pass for a known one.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/program_watch.h"

struct xcb_connection_t;
class QSocketNotifier;

namespace z472 {

class X11ProgramWatch final : public ProgramWatch {
    Q_OBJECT

public:
    // Connects to `displayName` ($DISPLAY when empty). nullptr with the reason when no
    // display is named or it cannot be opened. `useXResource` false: only _NET_WM_PID.
    static std::unique_ptr<X11ProgramWatch> Open(const std::string& displayName, bool useXResource,
                                                 std::string* why);
    ~X11ProgramWatch() override;

    ProgramWatchMode mode() const override { return ProgramWatchMode::X11Windows; }
    QString modeText() const override;
    // The server has X-Resource 1.2 or later (client ids with process ids).
    bool hasXResource() const { return xres_; }

protected:
    bool startWatching() override;
    void stopWatching() override;

private:
    X11ProgramWatch(xcb_connection_t* connection, std::uint32_t root);
    void readEvents();
    std::vector<std::uint32_t> readClientList();
    void followWindow(std::uint32_t window);
    void reportWindows(const std::vector<std::uint32_t>& windows);

    xcb_connection_t* connection_;
    std::uint32_t root_;
    std::uint32_t clientListAtom_ = 0;
    std::uint32_t pidAtom_ = 0;
    bool xres_ = false;
    bool watching_ = false;
    bool broken_ = false;
    std::string hostName_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<std::uint32_t> known_;  // sorted: the windows of the list as last read
};

}  // namespace z472
