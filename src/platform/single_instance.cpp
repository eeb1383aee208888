#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/file_io.h"
#include "core/instance_lock.h"

namespace z472 {

namespace {

constexpr char kAppFolderName[] = "brimvale-z472/";
// /proc/locks has a line per lock on the system; a few MiB is far more than any machine has.
constexpr std::size_t kMaxProcLocksBytes = 4 * 1024 * 1024;

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

int PidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int PidfdSignal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

bool PidfdEnded(int pidfd) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

// Runs the event loop until `fd` becomes readable (when fd >= 0), `timeoutMs` passed or the
// application quits. Without an application object (a tool that never made one) it blocks
// in poll instead.
void WaitReadableOrTimeout(int fd, int timeoutMs) {
    if (timeoutMs <= 0) return;
    if (QCoreApplication::instance() == nullptr) {
        pollfd p{fd, POLLIN, 0};
        if (fd >= 0)
            ::poll(&p, 1, timeoutMs);
        else
            ::poll(nullptr, 0, timeoutMs);
        return;
    }
    QEventLoop loop;
    std::unique_ptr<QSocketNotifier> notifier;
    if (fd >= 0) {
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    }
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                     &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
}

// The requests come from the user's own processes only: the socket's mode already keeps
// others out, and the peer's credentials confirm it.
bool PeerIsThisUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) !=
        0)
        return false;
    return credentials.uid == ::geteuid();
}

std::vector<int> FlockWriters(std::uint64_t inode) {
    const FileContents locks = ReadFileLimited("/proc/locks", kMaxProcLocksBytes);
    if (locks.status != ReadStatus::Ok) return {};
    return FlockWritersOfInode(
        std::string_view(reinterpret_cast<const char*>(locks.bytes.data()), locks.bytes.size()),
        inode);
}

}  // namespace

std::string DefaultInstanceFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return WithSlash(runtime) + kAppFolderName;
    // No runtime folder (some su/sudo shells, cron): one place per user in the temporary
    // folder, as tmux and Emacs do, so every start of this user meets there.
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && tmp[0] == '/' ? WithSlash(tmp) : "/tmp/";
    return base + "brimvale-z472-" + std::to_string(::geteuid()) + "/";
}

SingleInstance::SingleInstance(std::string folder, SingleInstanceTiming timing, QObject* parent)
    : QObject(parent), folder_(WithSlash(std::move(folder))), timing_(timing) {}

SingleInstance::~SingleInstance() {
    // The socket file first: while the lock is held nobody else may create one.
    if (server_ != nullptr) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool SingleInstance::listening() const {
    return server_ != nullptr && server_->isListening();
}

SingleInstance::StartResult SingleInstance::handleStart(const StartSwitches& switches) {
    StartResult result;
    if (switches.destroy) {
        // Never claims: ending a running instance must not leave a lock file or a folder
        // behind (an uninstaller runs "Destroy DestroyDelete" as its last step).
        const StartPlan send = PlanStart(switches, true);
        result.forwarded = forward(*RequestOfPlan(send), &result.why);
        result.plan = result.forwarded == Forwarded::NoInstance ? PlanStart(switches, false) : send;
        return result;
    }
    result.role = claim(&result.why);
    result.plan = PlanStart(switches, result.role == Role::Second);
    if (const auto request = RequestOfPlan(result.plan))
        result.forwarded = forward(*request, &result.why);
    return result;
}

SingleInstance::Role SingleInstance::claim(std::string* why) {
    if (role_ == Role::First) return role_;
    std::string reason;
    if (!EnsureFolder(folder_, 0700, &reason)) {
        if (why) *why = reason;
        return role_ = Role::Unknown;
    }
    if (!folderIsPrivate(why)) return role_ = Role::Unknown;
    // Close-on-exec: a program the user launches from the keyboard must not inherit the
    // lock (it would keep it after this process ends).
    const int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (why) *why = ErrnoText("cannot open " + lockPath());
        return role_ = Role::Unknown;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if (!held && why) *why = ErrnoText("cannot lock " + lockPath());
        ::close(fd);
        return role_ = held ? Role::Second : Role::Unknown;
    }
    lockFd_ = fd;
    role_ = Role::First;

    // The process id goes into the locked file itself (not through a rename: a new file
    // would not carry the lock). It is written before the socket exists, so whoever reaches
    // the socket reads this process's id.
    const std::string text = InstanceLockText(static_cast<int>(::getpid()));
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        if (why) *why = ErrnoText("cannot write the process id to " + lockPath());
    }

    // Holding the lock, any socket file is a leftover of an instance that died.
    const QString name = QString::fromStdString(socketPath());
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        if (why)
            *why = "cannot listen on " + socketPath() + ": " + server_->errorString().toStdString();
        delete server_;
        server_ = nullptr;
        return role_;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return role_;
}

void SingleInstance::acceptConnections() {
    // A request is exactly one record followed by the end of the connection. Its bytes are
    // collected until the peer closes; more than a record, a bad record, a foreign peer or a
    // connection left idle is dropped without effect.
    struct Pending {
        QByteArray bytes;
        bool spoiled = false;
    };
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (openConnections_ >= kMaxOpenConnections ||
            !PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++openConnections_;
        connect(socket, &QObject::destroyed, this, [this] { --openConnections_; });
        auto pending = std::make_shared<Pending>();
        const auto collect = [socket, pending] {
            if (pending->spoiled) return;
            const QByteArray chunk = socket->readAll();
            if (pending->bytes.size() + chunk.size() > qsizetype(InstanceRequestRecord::kSize)) {
                pending->spoiled = true;
                socket->abort();
                socket->deleteLater();
                return;
            }
            pending->bytes += chunk;
        };
        connect(socket, &QLocalSocket::readyRead, this, collect);
        const auto finish = [this, socket, pending, collect] {
            collect();
            socket->deleteLater();
            if (pending->spoiled) return;
            pending->spoiled = true;  // one verdict per connection
            const auto request = InstanceRequestRecord::Parse(
                ByteSpan(reinterpret_cast<const std::uint8_t*>(pending->bytes.constData()),
                         static_cast<std::size_t>(pending->bytes.size())));
            if (!request) return;
            if (*request == InstanceRequest::Show)
                emit showRequested();
            else
                emit closeRequested(*request == InstanceRequest::CloseAndDelete);
        };
        connect(socket, &QLocalSocket::disconnected, this, finish);
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket, pending] {
            pending->spoiled = true;
            socket->abort();
            socket->deleteLater();
        });
        idle->start(timing_.requestIdleMs);
        // Bytes that came with the connection, or a peer already gone.
        if (socket->bytesAvailable() > 0) collect();
        if (socket->state() == QLocalSocket::UnconnectedState) finish();
    }
}

bool SingleInstance::folderIsPrivate(std::string* why) const {
    struct stat st {};
    const std::string folder = folder_.substr(0, folder_.size() - 1);
    // lstat: a symbolic link planted in a shared temporary folder could point anywhere.
    if (::lstat(folder.c_str(), &st) != 0) {
        if (why) *why = ErrnoText(folder);
        return false;
    }
    // A folder someone else owns or may write to could hold a planted socket or lock file.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (why) *why = folder + ": not a folder of the user's own, or writable by others";
        return false;
    }
    return true;
}

bool SingleInstance::lockHeldByAnyone() const {
    struct stat st {};
    if (::stat(lockPath().c_str(), &st) != 0) return false;
    return !FlockWriters(st.st_ino).empty();
}

bool SingleInstance::connectToInstance(QLocalSocket& socket, std::string* why) {
    const std::string lookedFor = "no running copy of this user found at " + socketPath();
    struct stat st {};
    if (::lstat(folder_.substr(0, folder_.size() - 1).c_str(), &st) != 0 && errno == ENOENT) {
        if (why) *why = lookedFor + " (no such folder)";
        return false;
    }
    std::string notPrivate;
    if (!folderIsPrivate(&notPrivate)) {
        if (why) *why = lookedFor + " (the folder is not used: " + notPrivate + ")";
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    const QString name = QString::fromStdString(socketPath());
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(timing_.connectWaitMs)) return true;
        // Qt calls a missing socket file an "invalid name"; say what was found instead.
        std::string error;
        switch (socket.error()) {
            case QLocalSocket::ServerNotFoundError:
                error = "no such socket";
                break;
            case QLocalSocket::ConnectionRefusedError:
                error = "the socket is there but nobody listens on it";
                break;
            default:
                error = socket.errorString().toStdString();
                break;
        }
        socket.abort();
        // An instance that has taken the lock but does not listen yet is starting up.
        const qint64 left = timing_.connectWaitMs - clock.elapsed();
        if (left <= 0 || !lockHeldByAnyone()) {
            if (why) *why = lookedFor + " (" + error + ")";
            return false;
        }
        WaitReadableOrTimeout(-1, static_cast<int>(std::min<qint64>(left, 100)));
    }
}

int SingleInstance::openHolderPidfd(std::string* why) const {
    const int fd = ::open(lockPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (why) *why = ErrnoText("cannot open " + lockPath());
        return -1;
    }
    struct stat st {};
    char text[16];
    const ssize_t n = ::fstat(fd, &st) == 0 ? ::pread(fd, text, sizeof text, 0) : -1;
    ::close(fd);
    const auto pid =
        n > 0 ? ParseInstanceLockPid(ByteSpan(reinterpret_cast<const std::uint8_t*>(text),
                                              static_cast<std::size_t>(n)))
              : std::nullopt;
    if (!pid || *pid == ::getpid()) {
        if (why) *why = lockPath() + " holds no usable process id";
        return -1;
    }
    const int pidfd = PidfdOpen(*pid);
    if (pidfd < 0) {
        if (why) *why = ErrnoText("cannot watch process " + std::to_string(*pid));
        return -1;
    }
    // Opened first, checked after: if the id now belonged to another process, that process
    // would not hold the lock, and the pidfd keeps naming the one checked.
    const std::vector<int> writers = FlockWriters(st.st_ino);
    if (std::find(writers.begin(), writers.end(), *pid) == writers.end()) {
        ::close(pidfd);
        if (why)
            *why = "process " + std::to_string(*pid) + " does not hold " + lockPath() +
                   " (or /proc/locks cannot be read)";
        return -1;
    }
    return pidfd;
}

bool SingleInstance::waitForEnd(int pidfd, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!PidfdEnded(pidfd)) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        if (QCoreApplication::closingDown()) return false;
        WaitReadableOrTimeout(pidfd, static_cast<int>(left));
    }
    return true;
}

bool SingleInstance::waitForLockRelease(int timeoutMs) {
    // Used only when the holder cannot be identified (no pidfd support, no /proc/locks): the
    // lock is looked at every 100 ms for the length of the wait.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int fd = ::open(lockPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return true;
        const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        ::close(fd);
        if (free) return true;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || QCoreApplication::closingDown()) return false;
        WaitReadableOrTimeout(-1, static_cast<int>(std::min<qint64>(left, 100)));
    }
}

SingleInstance::Forwarded SingleInstance::forward(InstanceRequest request, std::string* why) {
    QLocalSocket socket;
    if (!connectToInstance(socket, why)) return Forwarded::NoInstance;

    // The process to wait for is identified before the request goes out, so its end cannot
    // be missed.
    std::string holderWhy;
    const int pidfd = request == InstanceRequest::Show ? -1 : openHolderPidfd(&holderWhy);

    const InstanceRequestRecord record(request);
    const auto& bytes = record.bytes();
    const bool written =
        socket.write(reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
            qint64(bytes.size()) &&
        (socket.bytesToWrite() == 0 || socket.waitForBytesWritten(timing_.connectWaitMs));
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timing_.connectWaitMs);
    if (!written) {
        if (pidfd >= 0) ::close(pidfd);
        if (why) *why = "cannot send the request: " + socket.errorString().toStdString();
        return Forwarded::NoInstance;
    }
    if (request == InstanceRequest::Show) return Forwarded::Delivered;

    if (pidfd < 0) {
        if (waitForLockRelease(timing_.closeWaitMs)) return Forwarded::InstanceEnded;
        if (why) *why = "the running instance did not end, and cannot be terminated: " + holderWhy;
        return Forwarded::InstanceStillRuns;
    }
    Forwarded result = Forwarded::InstanceEnded;
    if (!waitForEnd(pidfd, timing_.closeWaitMs)) {
        // SIGTERM first (the default action ends a program that is merely stuck), SIGKILL
        // for one that ignores or blocks it.
        result = Forwarded::InstanceTerminated;
        if (PidfdSignal(pidfd, SIGTERM) != 0 && errno != ESRCH) {
            if (why) *why = ErrnoText("cannot terminate the running instance");
            result = Forwarded::InstanceStillRuns;
        } else if (!waitForEnd(pidfd, timing_.killGraceMs)) {
            PidfdSignal(pidfd, SIGKILL);
            if (!waitForEnd(pidfd, timing_.killGraceMs)) {
                if (why) *why = "the running instance does not end even when killed";
                result = Forwarded::InstanceStillRuns;
            }
        }
    }
    ::close(pidfd);
    return result;
}

}  // namespace z472
