// The program watch without X11, from the kernel's process connector: a netlink socket
// subscribed to process events delivers an "exec" event the moment any process starts a
// program, at no cost while nothing starts. Subscribing needs CAP_NET_ADMIN in the initial
// user namespace, which a desktop user normally lacks; Open then fails and the watch falls
// back to ProcessScanWatch.
#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "platform/program_watch.h"

class QSocketNotifier;
class QTimer;

namespace z472 {

class ProcessEventWatch final : public ProgramWatch {
    Q_OBJECT

public:
    // nullptr with the reason when the kernel does not let this process listen. Starts of
    // one program closer together than `batchMs` are reported once.
    static std::unique_ptr<ProcessEventWatch> Open(int batchMs, std::string* why);
    ~ProcessEventWatch() override;

    ProgramWatchMode mode() const override { return ProgramWatchMode::ProcessEvents; }
    QString modeText() const override;

protected:
    bool startWatching() override;
    void stopWatching() override;

private:
    ProcessEventWatch(int fd, int batchMs);
    bool subscribe(bool listen, std::string* why);
    void readDatagrams();
    void flushBatch();

    int fd_;
    bool watching_ = false;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* batch_ = nullptr;
    QStringList pending_;  // paths started since the batch began, each once
};

}  // namespace z472
