/*
 * Reads a compositor's event connection from the Qt event loop instead of polling. Open connects a
 * non-blocking Unix socket, sends an optional greeting within the request time limit and attaches
 * a read notifier. Each time the notifier fires, readAvailable drains the socket into the bytes
 * handler; at the end of the stream or on a read error it closes and calls the end handler once
 * with a reason. Close is the one teardown path, shared by Open, the destructor and the reader.
 */
#include "platform/compositor_event_stream.h"

#include <errno.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstring>

#include "platform/compositor_socket.h"

namespace z472 {

CompositorEventStream::CompositorEventStream(BytesHandler onBytes, EndHandler onEnd,
                                             QObject* parent)
    : QObject(parent), onBytes_(std::move(onBytes)), onEnd_(std::move(onEnd)) {}

CompositorEventStream::~CompositorEventStream() {
    Close();
}

bool CompositorEventStream::Open(const std::string& socketPath, std::string_view hello,
                                 std::string* why) {
    // Reopening drops any earlier connection first, so one object never holds two sockets.
    Close();
    fd_ = ConnectUnixSocket(socketPath, why);
    if (fd_ < 0) return false;
    if (!hello.empty() && !WriteAllWithin(fd_, hello, kCompositorRequestTimeoutMs, why)) {
        Close();
        return false;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    return true;
}

void CompositorEventStream::Close() {
    if (notifier_) {
        // Close may run inside the notifier's own signal (a handler ends the stream).
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void CompositorEventStream::readAvailable() {
    char buffer[65536];
    for (;;) {
        if (fd_ < 0) return;  // a handler closed the stream
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            onBytes_(std::string_view(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the socket is drained for now; the notifier fires again when more bytes
        // arrive.
        if (n < 0 && errno == EAGAIN) return;
        const std::string why = n == 0 ? std::string("the compositor closed the connection")
                                       : std::string("read: ") + std::strerror(errno);
        // Closed before the end handler runs, so the handler sees isOpen() false and the loop
        // above stops at its next check.
        Close();
        if (onEnd_) onEnd_(why);
        return;
    }
}

}  // namespace z472
