// A program watch that learns only after it has started whether the desktop answers: a
// compositor script or extension that may not run, a reply that may never come. Such a watch
// reports success or failure later, from the event loop; on failure it has already stopped
// itself (isActive() is false, "wanted" is unchanged), so whoever chose it can try the next
// way.
#pragma once

#include <QString>

#include "platform/program_watch.h"

namespace z472 {

class ProbedProgramWatch : public ProgramWatch {
    Q_OBJECT

public:
    // True once the desktop has answered since the last start.
    bool isConfirmed() const { return confirmed_; }
    // Why the last start failed, at once (startWatching returned false) or later (failed()).
    const QString& lastError() const { return lastError_; }

signals:
    // The desktop answered for the first time since the watch started.
    void confirmed();
    // The desktop did not answer or refused; `why` is an English sentence for the status.
    void failed(const QString& why);

protected:
    explicit ProbedProgramWatch(QObject* parent = nullptr) : ProgramWatch(parent) {}
    void markStarting() {
        confirmed_ = false;
        lastError_.clear();
    }
    // For a start that fails at once: startWatching() returns false after this.
    bool refuse(const QString& why) {
        lastError_ = why;
        return false;
    }
    void markConfirmed() {
        if (confirmed_) return;
        confirmed_ = true;
        emit confirmed();
    }
    // Stops the watch and tells why. Safe from a D-Bus reply or a timer of this object.
    void fail(const QString& why) {
        lastError_ = why;
        setProgramWatch(false, false);
        emit failed(why);
    }

private:
    bool confirmed_ = false;
    QString lastError_;
};

}  // namespace z472
