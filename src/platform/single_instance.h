// One running instance of the program per user. A lock file decides who is first: the
// running instance holds an exclusive flock on it for its whole life (the kernel drops the
// lock when the process ends, however it ends) and keeps its process id in it. A local
// socket beside it, reachable by the user only, carries the requests of later starts:
// "show", "close" and "close and delete", each checked for the marker and its code; anything
// else on the socket is dropped without effect.
//
// Folder: $XDG_RUNTIME_DIR/brimvale-z472/ (per user and per login session, on a tmpfs that
// the system empties at logout), or a folder of the user's own in the temporary folder when
// the session has no runtime folder. It never depends on the configuration folder, so a
// start finds the running copy whatever --emulate or --config-dir say. See docs/platform.md.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <string>

#include "core/instance_request.h"

class QLocalServer;
class QLocalSocket;

namespace z472 {

struct SingleInstanceTiming {
    int closeWaitMs = 10000;   // "Destroy" waits this long for the running instance to end
    int killGraceMs = 2000;    // after SIGTERM, before SIGKILL (and after SIGKILL, at most)
    int connectWaitMs = 2000;  // an instance that holds the lock but does not listen yet
    int requestIdleMs = 5000;  // the running instance drops a connection idle this long
};

// The folder for the lock and the socket, with a trailing '/': "brimvale-z472/" in
// $XDG_RUNTIME_DIR when that is set to an absolute path, else "brimvale-z472-UID/" (UID the
// user's id) in $TMPDIR when that is an absolute path, else in /tmp. In a shared temporary
// folder anyone could create that name first: claim and forward refuse a folder that is not
// the user's own (see SingleInstance::claim).
std::string DefaultInstanceFolder();

class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr char kLockFileName[] = "instance.lock";
    static constexpr char kSocketFileName[] = "instance.socket";
    // Connections open at once; more are closed as they come (a flood cannot pile them up).
    static constexpr int kMaxOpenConnections = 16;

    enum class Role {
        Unknown,  // the folder or the lock file cannot be used: no guard (see `why`)
        First,    // this process is the running instance
        Second,   // another process is
    };

    enum class Forwarded {
        NoInstance,          // no instance could be reached: nothing sent, nothing touched
        Delivered,           // the request was handed to the running instance
        InstanceEnded,       // a close request: the instance ended within the wait
        InstanceTerminated,  // a close request: it did not, and was terminated
        InstanceStillRuns,   // a close request: it could not be terminated (see `why`)
    };

    struct StartResult {
        StartPlan plan = StartPlan::RunProgram;
        Role role = Role::Unknown;                    // Unknown also when not claimed
        Forwarded forwarded = Forwarded::NoInstance;  // what the plan's request achieved
        std::string why;                              // the reason of a failure, if any
    };

    // `folder` with or without a trailing '/'; nothing is touched before claim or forward.
    explicit SingleInstance(std::string folder, SingleInstanceTiming timing = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;  // stops listening (the socket file goes), drops the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    std::string lockPath() const { return folder_ + kLockFileName; }
    std::string socketPath() const { return folder_ + kSocketFileName; }

    // Everything a start does about other instances, from its switches: with "Destroy" the
    // running instance is asked to end (and ended), and nothing is created; otherwise the
    // lock is claimed, and a second start sends "show". result.plan tells the caller what to
    // do next: RunProgram means this process is the program (also when the guard cannot
    // work: a program without the guard beats no program; result.why says why).
    StartResult handleStart(const StartSwitches& switches);

    // Creates the folder (mode 0700) and the lock file, and takes the lock. The folder must be
    // a real folder (not a symbolic link) that the user owns and nobody else may write to. First:
    // the process id is written to the lock file, a socket left by an instance that died is
    // replaced, and requests are accepted from now on (if listening fails, `why` says so and
    // the lock still guards). Second: another instance holds the lock. Unknown: the folder is
    // unusable (not a folder, not the user's own, writable by others) or the lock file
    // cannot be opened or locked.
    Role claim(std::string* why);
    Role role() const { return role_; }
    bool listening() const;

    // Sends `request` to the running instance. For the close requests, then waits up to
    // closeWaitMs for that process to end, and terminates it (SIGTERM, then SIGKILL after
    // killGraceMs) when it has not ended. Only a process the kernel's lock table shows
    // holding the lock is ever signalled, and only a folder claim would accept is used.
    // Creates no file or folder. NoInstance's reason names the socket it looked for.
    Forwarded forward(InstanceRequest request, std::string* why);

signals:
    // A valid request arrived (first instance only).
    void showRequested();
    void closeRequested(bool deleteUserData);

private:
    void acceptConnections();
    bool connectToInstance(QLocalSocket& socket, std::string* why);
    // Whether the folder is one of the user's own that nobody else may write to (why: not).
    bool folderIsPrivate(std::string* why) const;
    bool lockHeldByAnyone() const;
    // The process holding the lock, as a pidfd (-1 when it cannot be told for sure).
    int openHolderPidfd(std::string* why) const;
    bool waitForEnd(int pidfd, int timeoutMs);
    bool waitForLockRelease(int timeoutMs);

    std::string folder_;
    SingleInstanceTiming timing_;
    Role role_ = Role::Unknown;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    int openConnections_ = 0;
};

}  // namespace z472
