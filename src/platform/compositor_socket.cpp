/*
 * Runs short blocking exchanges with compositor Unix sockets, each bounded by a deadline so a hung
 * peer costs at most the time limit. A request connects a non-blocking socket, writes its bytes
 * with poll-based waiting, then reads: sway replies are fed into a SwayIpcReader until a message
 * of the requested type appears, while Hyprland replies are collected until the peer closes.
 * FdCloser ties each request's socket to the scope, so every return path closes it.
 */
#include "platform/compositor_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/compositor_ipc.h"

namespace z472 {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped at 0 so a passed deadline makes poll return at once; a negative timeout would mean
    // waiting forever.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline. False with the reason on timeout or error.
bool WaitFor(int fd, short events, Clock::time_point deadline, std::string* why) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, MsLeft(deadline));
        if (n > 0) return true;
        if (n == 0) {
            *why = "no answer in time";
            return false;
        }
        // EINTR retries with the time left recomputed from the same deadline, so signals never
        // lengthen the wait.
        if (errno != EINTR) {
            *why = std::string("poll: ") + std::strerror(errno);
            return false;
        }
    }
}

// Reads what is there (at least one byte, or the end). 0 at the end, -1 on error.
ssize_t ReadSome(int fd, std::string* out, Clock::time_point deadline, std::string* why) {
    if (!WaitFor(fd, POLLIN, deadline, why)) return -1;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read of 0 is the peer's end and is returned as 0 after appending nothing.
        if (n >= 0) {
            out->append(buffer, static_cast<std::size_t>(n));
            return n;
        }
        if (errno == EINTR) continue;
        // EAGAIN after poll reported input goes back to waiting against the same deadline.
        if (errno == EAGAIN) return ReadSome(fd, out, deadline, why);
        *why = std::string("read: ") + std::strerror(errno);
        return -1;
    }
}

// Closes the descriptor when the scope ends; copying is deleted so the descriptor is closed
// exactly once.
class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

}  // namespace

int ConnectUnixSocket(const std::string& path, std::string* why) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path plus its terminating zero must fit in sun_path; a path of exactly sizeof sun_path
    // characters leaves no room for the zero and is rejected.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        *why = "socket path \"" + path + "\" is empty or too long";
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // A Unix socket connects at once or not at all (EAGAIN: the listener's queue is full).
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *why = "cannot connect to " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteAllWithin(int fd, std::string_view bytes, int timeoutMs, std::string* why) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the program.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The deadline is computed once above, so several partial sends share one time budget.
            if (!WaitFor(fd, POLLOUT, deadline, why)) return false;
            continue;
        }
        *why = std::string("write: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool SwayIpcRequest(const std::string& socketPath, std::uint32_t type, std::string_view payload,
                    std::string* reply, std::string* why, int timeoutMs) {
    const int fd = ConnectUnixSocket(socketPath, why);
    if (fd < 0) return false;
    FdCloser closer(fd);
    // The reads below share this deadline, so time spent writing is taken off the time left for
    // the answer.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!WriteAllWithin(fd, EncodeSwayIpcMessage(type, payload), timeoutMs, why)) return false;
    SwayIpcReader reader;
    for (;;) {
        // Every complete message already buffered is drained before more is read; messages of
        // other types, such as events, are dropped.
        while (auto message = reader.Next()) {
            if (message->type == type) {
                *reply = std::move(message->payload);
                return true;
            }
        }
        // A reader that has failed can never produce the reply, so reading further would only wait
        // for the deadline.
        if (reader.failed()) {
            *why = socketPath + " does not speak sway's IPC";
            return false;
        }
        std::string bytes;
        const ssize_t n = ReadSome(fd, &bytes, deadline, why);
        if (n < 0) return false;
        if (n == 0) {
            *why = "sway closed the connection without an answer";
            return false;
        }
        reader.Append(bytes);
    }
}

bool HyprlandRequest(const std::string& socketPath, std::string_view command, std::string* reply,
                     std::string* why, int timeoutMs) {
    const int fd = ConnectUnixSocket(socketPath, why);
    if (fd < 0) return false;
    FdCloser closer(fd);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!WriteAllWithin(fd, command, timeoutMs, why)) return false;
    // Cleared because ReadSome appends; the reply grows with each chunk until Hyprland closes.
    reply->clear();
    // Hyprland answers and closes the connection; a reply is small, but a client list is
    // never allowed to grow without bound.
    constexpr std::size_t kMaxReply = 16u << 20;
    for (;;) {
        const ssize_t n = ReadSome(fd, reply, deadline, why);
        if (n < 0) return false;
        // End of stream means the whole answer has arrived.
        if (n == 0) return true;
        if (reply->size() > kMaxReply) {
            *why = "Hyprland's answer is too long";
            return false;
        }
    }
}

std::string HyprlandSocketFolder(const std::string& signature) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute XDG_RUNTIME_DIR is used; an unset or relative value, or a path that is not
    // a directory, falls back to /tmp/hypr.
    if (runtime != nullptr && runtime[0] == '/') {
        const std::string folder = std::string(runtime) + "/hypr/" + signature;
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folder;
    }
    return "/tmp/hypr/" + signature;
}

}  // namespace z472
