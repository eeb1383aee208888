#include "platform/process_event_watch.h"

#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "core/proc_connector_message.h"

namespace z472 {

// The parser reads the kernel's structures by these offsets.
using Layout = ProcConnectorLayout;
static_assert(sizeof(nlmsghdr) == Layout::kNlHeaderSize);
static_assert(offsetof(nlmsghdr, nlmsg_type) == Layout::kNlTypeOffset);
static_assert(NLMSG_DONE == Layout::kNlMsgDone);
static_assert(sizeof(cn_msg) == Layout::kCnHeaderSize);
static_assert(offsetof(cn_msg, len) == Layout::kCnLenOffset);
static_assert(CN_IDX_PROC == Layout::kCnIdxProc && CN_VAL_PROC == Layout::kCnValProc);
static_assert(offsetof(proc_event, event_data) == Layout::kEventDataOffset);
static_assert(offsetof(proc_event, event_data.exec.process_tgid) == Layout::kExecTgidOffset);
static_assert(offsetof(proc_event, event_data.ack.err) == Layout::kAckErrorOffset);
static_assert(proc_event::PROC_EVENT_EXEC == Layout::kEventExec);

namespace {

// The subscription request: a netlink header, a connector header and the operation.
constexpr std::size_t kSubscribeSize = sizeof(nlmsghdr) + sizeof(cn_msg) + sizeof(std::uint32_t);

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

std::unique_ptr<ProcessEventWatch> ProcessEventWatch::Open(int batchMs, std::string* why) {
    const int fd =
        ::socket(PF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_CONNECTOR);
    if (fd < 0) {
        if (why) *why = ErrnoText("no process events (netlink connector)");
        return nullptr;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = CN_IDX_PROC;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (why) *why = ErrnoText("no process events (needs CAP_NET_ADMIN)");
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<ProcessEventWatch> watch(new ProcessEventWatch(fd, batchMs));
    // A trial subscription: inside a user namespace the bind succeeds but the kernel
    // refuses the subscription, and says so in its acknowledgement.
    if (!watch->subscribe(true, why)) return nullptr;
    watch->subscribe(false, nullptr);
    return watch;
}

ProcessEventWatch::ProcessEventWatch(int fd, int batchMs) : fd_(fd) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ProcessEventWatch::readDatagrams);
    batch_ = new QTimer(this);
    batch_->setSingleShot(true);
    batch_->setInterval(batchMs);
    connect(batch_, &QTimer::timeout, this, &ProcessEventWatch::flushBatch);
}

ProcessEventWatch::~ProcessEventWatch() {
    if (watching_) subscribe(false, nullptr);
    delete notifier_;
    notifier_ = nullptr;
    ::close(fd_);
}

QString ProcessEventWatch::modeText() const {
    return QStringLiteral("Linked programs are recognised when they start (kernel process events)");
}

bool ProcessEventWatch::subscribe(bool listen, std::string* why) {
    nlmsghdr header{};
    header.nlmsg_len = kSubscribeSize;
    header.nlmsg_type = NLMSG_DONE;
    cn_msg connector{};
    connector.id.idx = CN_IDX_PROC;
    connector.id.val = CN_VAL_PROC;
    connector.len = sizeof(std::uint32_t);
    const std::uint32_t operation = listen ? PROC_CN_MCAST_LISTEN : PROC_CN_MCAST_IGNORE;
    alignas(nlmsghdr) std::array<std::uint8_t, kSubscribeSize> message{};
    std::memcpy(message.data(), &header, sizeof header);
    std::memcpy(message.data() + sizeof header, &connector, sizeof connector);
    std::memcpy(message.data() + sizeof header + sizeof connector, &operation, sizeof operation);
    if (::send(fd_, message.data(), message.size(), 0) != static_cast<ssize_t>(message.size())) {
        if (why) *why = ErrnoText("cannot subscribe to process events");
        return false;
    }
    if (!listen) return true;
    // The kernel answers while handling the request, so the acknowledgement is already
    // queued; a short wait covers a busy system. Events queued before it are dropped (the
    // watch reports only what starts after it was switched on).
    std::array<std::uint8_t, 8192> buffer{};
    for (int tries = 0; tries < 64; ++tries) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) break;
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            if (errno == EINTR || errno == ENOBUFS) continue;
            break;
        }
        const ProcConnectorEvents events =
            ParseProcConnectorDatagram(ByteSpan(buffer.data(), static_cast<std::size_t>(n)));
        if (events.ackError) {
            if (*events.ackError == 0) return true;
            if (why)
                *why = "no process events: the kernel refused the subscription (" +
                       std::string(std::strerror(static_cast<int>(*events.ackError))) + ")";
            return false;
        }
    }
    if (why) *why = "no process events: the kernel did not answer the subscription";
    return false;
}

bool ProcessEventWatch::startWatching() {
    if (!subscribe(true, nullptr)) return false;
    watching_ = true;
    return true;
}

void ProcessEventWatch::stopWatching() {
    watching_ = false;
    subscribe(false, nullptr);
    batch_->stop();
    pending_.clear();
    // What is still queued belongs to the time the watch was on: dropped.
    std::array<std::uint8_t, 8192> buffer{};
    while (::recv(fd_, buffer.data(), buffer.size(), 0) > 0) {
    }
}

void ProcessEventWatch::readDatagrams() {
    std::array<std::uint8_t, 8192> buffer{};
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (n < 0) {
            // ENOBUFS: the kernel dropped events while we were busy; go on with the rest.
            if (errno == EINTR || errno == ENOBUFS) continue;
            return;  // EAGAIN: all read
        }
        if (!watching_ || sender.nl_pid != 0) continue;  // only the kernel speaks here
        const ProcConnectorEvents events =
            ParseProcConnectorDatagram(ByteSpan(buffer.data(), static_cast<std::size_t>(n)));
        for (const int pid : events.execProcesses) {
            if (pid == ::getpid()) continue;
            // Read at once: a short-lived process is gone by the time the batch ends.
            const QString path = ProcessExecutablePath(pid);
            if (path.isEmpty() || pending_.contains(path)) continue;
            pending_.append(path);
            if (!batch_->isActive()) batch_->start();
        }
    }
}

void ProcessEventWatch::flushBatch() {
    const QStringList paths = std::move(pending_);
    pending_.clear();
    for (const QString& path : paths) {
        if (!watching_) break;
        emit programStarted(path);
    }
}

}  // namespace z472
