// The program watch on Hyprland: its event socket (".socket2.sock" in the instance's folder)
// sends "activewindowv2>>ADDRESS" each time a window gets the focus; the request socket
// (".socket.sock") answers "j/clients" with every window's address and process id. The
// focused window's process is reported.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "core/compositor_ipc.h"
#include "platform/program_watch.h"

namespace z472 {

class CompositorEventStream;

class HyprlandProgramWatch final : public ProgramWatch {
    Q_OBJECT
public:
    // `folder` holds Hyprland's two sockets (HyprlandSocketFolder). nullptr with the reason
    // when the request socket does not answer.
    static std::unique_ptr<HyprlandProgramWatch> Open(const std::string& folder, std::string* why);
    ~HyprlandProgramWatch() override;

    ProgramWatchMode mode() const override { return ProgramWatchMode::HyprlandEvents; }
    QString modeText() const override;

protected:
    bool startWatching() override;
    void stopWatching() override;

private:
    explicit HyprlandProgramWatch(std::string folder);
    void readBytes(std::string_view bytes);
    void windowFocused(const std::string& address);

    std::string folder_;
    HyprlandEventReader reader_;
    CompositorEventStream* stream_ = nullptr;
    pid_t lastPid_ = 0;
};

}  // namespace z472
