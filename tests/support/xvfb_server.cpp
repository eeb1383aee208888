/*
 * Starts Xvfb as a child process, learns its display number from the pipe it hands over through
 * -displayfd, and then proves with one Xlib connection that the server accepts clients. start()
 * first calls stop(), so any earlier server is ended and display_ and number_ are reset before a
 * new one is started. Every failure after the process has started stops it again, leaving display_
 * empty and number_ at -1. ProgramInPath lets start() give a plain reason when Xvfb is not
 * installed at all.
 */
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>

namespace z472::test {

// Walks $PATH split at colons, or a fixed list when PATH is unset; empty entries are skipped
// rather than read as the current folder. For "/a::/b" the loop tries "/a", skips "", tries "/b",
// and then stops at the missing colon.
bool ProgramInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t colon = list.find(':', start);
        const std::string folder =
            list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return false;
}

bool XvfbServer::start(std::string* why) {
    stop();
    if (folder_.path().empty()) {
        if (why) *why = "cannot create a temporary folder";
        return false;
    }
    if (!ProgramInPath("Xvfb")) {
        if (why) *why = "Xvfb is not installed (Debian package xvfb)";
        return false;
    }
    // The server writes its display number to this pipe once it accepts connections.
    int pipeFds[2];
    // O_CLOEXEC keeps both ends from leaking into programs started later; the write end is handed
    // to process_.start together with "-displayfd 1".
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (why) *why = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // -noreset: the server keeps its state (the key repeat rate among it) when its last
    // client disconnects, as a desktop session's server does.
    const std::vector<std::string> argv = {
        "Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", options_.screen, "-noreset"};
    std::string reason;
    const bool started = process_.start(argv, {}, pipeFds[1], folder_.file("xvfb.log"), &reason);
    ::close(pipeFds[1]);
    if (!started) {
        ::close(pipeFds[0]);
        if (why) *why = "cannot start Xvfb: " + reason;
        return false;
    }

    std::string number;
    bool complete = false;
    const long long deadline = MonotonicMs() + options_.startTimeoutMs;
    // Reads until a newline, keeping at most six digits and ignoring any other bytes. For example,
    // "42\n" in one read gives "42" and complete. A timeout, a poll or read error other than
    // EINTR, or end of file leaves the loop with complete still false.
    while (!complete) {
        const long long left = deadline - MonotonicMs();
        if (left <= 0) break;
        pollfd p{pipeFds[0], POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buffer[32];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the server ended without telling its number
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n')
                complete = true;
            else if (buffer[i] >= '0' && buffer[i] <= '9' && number.size() < 6)
                number += buffer[i];
        }
    }
    ::close(pipeFds[0]);
    if (!complete || number.empty()) {
        process_.stop();
        if (why) *why = "Xvfb did not get ready: " + log();
        return false;
    }
    // atoi cannot overflow, because number holds six digits at most.
    number_ = std::atoi(number.c_str());
    display_ = ":" + number;

    // The number is written once the server listens; a first client proves it.
    Display* probe = XOpenDisplay(display_.c_str());
    if (probe == nullptr) {
        process_.stop();
        if (why) *why = "Xvfb on " + display_ + " refuses connections: " + log();
        display_.clear();
        number_ = -1;
        return false;
    }
    XCloseDisplay(probe);
    return true;
}

void XvfbServer::stop() {
    process_.stop();
    display_.clear();
    number_ = -1;
}

}  // namespace z472::test
