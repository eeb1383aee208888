#include "platform/termination_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace z472 {

namespace {

// The write end is used by the handler, the read end by the event loop.
int g_pipe[2] = {-1, -1};
bool g_inUse = false;

void OnSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full socket means a signal is already pending: losing this one changes nothing.
    [[maybe_unused]] const auto n = ::send(g_pipe[1], &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = saved;
}

void SetHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (g_inUse) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    g_inUse = true;
    installed_ = true;
    notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readPending(); });
    SetHandler(SIGTERM, OnSignal);
    SetHandler(SIGINT, OnSignal);
}

TerminationSignals::~TerminationSignals() {
    if (!installed_) return;
    SetHandler(SIGTERM, SIG_DFL);
    SetHandler(SIGINT, SIG_DFL);
    notifier_.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_inUse = false;
}

void TerminationSignals::readPending() {
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::recv(g_pipe[0], bytes, sizeof bytes, 0)) > 0) {
        for (ssize_t i = 0; i < n; ++i) emit received(bytes[i]);
    }
}

}  // namespace z472
