// The program watch on sway: sway's IPC socket ($SWAYSOCK) sends a "window" event each time
// a window gets the focus, with the process id of the window's client (native Wayland and
// XWayland alike); that process's executable is reported. A profile therefore follows the
// window the user works in, not only the program started last.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "core/compositor_ipc.h"
#include "platform/program_watch.h"

namespace z472 {

class CompositorEventStream;

class SwayProgramWatch final : public ProgramWatch {
    Q_OBJECT
public:
    // Asks sway for its version on `socketPath`; nullptr with the reason when nothing answers
    // there as sway does.
    static std::unique_ptr<SwayProgramWatch> Open(const std::string& socketPath, std::string* why);
    ~SwayProgramWatch() override;

    ProgramWatchMode mode() const override { return ProgramWatchMode::SwayIpc; }
    QString modeText() const override;

protected:
    bool startWatching() override;
    void stopWatching() override;

private:
    explicit SwayProgramWatch(std::string socketPath);
    void readBytes(std::string_view bytes);
    void connectionEnded(const std::string& why);

    std::string socketPath_;
    SwayIpcReader reader_;
    CompositorEventStream* stream_ = nullptr;
    pid_t lastPid_ = 0;
};

}  // namespace z472
