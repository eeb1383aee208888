// The program watch without X11 and without process events: a slow timer (every 2 s by
// default) lists /proc and reads the executable of each process folder that was not there at
// the last look. The cost is one directory listing per tick plus one readlink per new process,
// a fraction of a millisecond on a desktop, and one wakeup per interval (the timer is coarse,
// so the system may merge it with other wakeups). The price: a program is seen up to one
// interval late, a process that lives shorter than the interval may be missed, and a process
// that replaces its program (exec) after it was first seen is not seen again. For programs
// that open windows (the ones profiles are linked to) none of these matters.
#pragma once

#include <sys/types.h>

#include <QString>
#include <vector>

#include "platform/program_watch.h"

class QTimer;

namespace z472 {

class ProcessScanWatch final : public ProgramWatch {
    Q_OBJECT

public:
    explicit ProcessScanWatch(int intervalMs, QObject* parent = nullptr);

    ProgramWatchMode mode() const override { return ProgramWatchMode::ProcessScan; }
    QString modeText() const override;
    int intervalMs() const { return intervalMs_; }
    // Looks at /proc now (the timer's work) and reports what is new since the last look.
    void scanNow();

protected:
    bool startWatching() override;
    void stopWatching() override;

private:
    int intervalMs_;
    QTimer* timer_;
    std::vector<pid_t> known_;  // sorted: the process folders at the last look
};

// The process ids of /proc, sorted.
std::vector<pid_t> ListProcesses();

}  // namespace z472
