// Hostile peers of the program's two local sockets, against the built program
// (brimvale-z472 --hid-bridge, offscreen) as a separate process:
//
//   peer_campaign --program BRIMVALE --emulator Z472_EMULATOR [--clients N] [--seed S]
//
// The program is the server of both sockets: it listens on the bridge socket (devices such as
// z472-emulator connect to it) and on its single-instance socket (later starts connect to
// it). The emulator only connects out, so it accepts no peer and is not attacked here.
//
//  1. Another user (root only: a second uid, without a passwd entry, that the program's
//     folders are opened to) cannot connect to either socket.
//  2. Peers that connect to the bridge and never send HELLO, or stop in the middle of a frame,
//     and instance peers that never finish a request, do not hold the program up: a real
//     keyboard (z472-emulator) plugged in meanwhile is served at once and keeps being polled
//     (the window's live colours) without a gap; the stalled peers are dropped at their
//     time limits.
//  3. N clients send random bytes, random frames, oversized frames and endless streams to the
//     bridge socket and random records to the instance socket: the program stays up, its
//     peak memory stays bounded, its descriptors come back to where they were, and a keyboard
//     is still served afterwards.
//  4. A peer with the keyboard's HELLO that stops in the middle of its first reply: while the
//     program waits for the rest, a close request still ends it normally and promptly.
//
// Exit status 0 when every check held, 1 when one failed, 77 when the program cannot run.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/bridge_frame.h"
#include "core/instance_request.h"

using namespace std::chrono;
using z472::BridgeMessageType;

namespace {

constexpr uid_t kOwnerUid = 61471;  // the program's user when the campaign runs as root
constexpr uid_t kOtherUid = 61472;  // the second user

struct Options {
    std::string program;
    std::string emulator;
    int clients = 2000;
    std::uint64_t seed = 0;
};

bool g_ok = true;
void Check(bool condition, const std::string& what) {
    std::printf("  %s %s\n", condition ? "ok  " : "FAIL", what.c_str());
    if (!condition) g_ok = false;
}

using Clock = steady_clock;
long long MsSince(Clock::time_point t) {
    return duration_cast<milliseconds>(Clock::now() - t).count();
}

// Polls `condition` every few milliseconds until it holds or `timeoutMs` passed.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto start = Clock::now();
    while (!condition()) {
        if (MsSince(start) > timeoutMs) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// --- processes ----------------------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    int stdinFd = -1;   // write end, when asked for
    int stdoutFd = -1;  // read end (non-blocking), when asked for
};

// Starts `args` with `env` added, its output appended to `logPath` (standard output to a pipe
// with `pipes`), as user `uid` when that is not -1 (the campaign runs as root then).
Child Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& logPath, bool pipes, uid_t uid = static_cast<uid_t>(-1)) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipes && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)) return {};
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        if (uid != static_cast<uid_t>(-1) &&
            (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // after setuid, which clears it
        for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(pipes ? in[0] : ::open("/dev/null", O_RDONLY), 0);
        ::dup2(pipes ? out[1] : log, 1);
        ::dup2(log, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pipes) {
        ::close(in[0]);
        ::close(out[1]);
        child.stdinFd = in[1];
        child.stdoutFd = out[0];
        ::fcntl(child.stdoutFd, F_SETFL, O_NONBLOCK);
    }
    return child;
}

bool Alive(pid_t pid) {
    int status;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

// The exit status, 128 + signal for a signal, -1 when it still runs after `timeoutMs`.
int WaitEnd(pid_t pid, int timeoutMs) {
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long ProcStatusKb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

int OpenFds(pid_t pid) {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// --- sockets -------------------------------------------------------------------------------

// A connected socket, non-blocking once connected, or -errno. The connect itself blocks, so
// a full backlog (the program accepts from its event loop) means waiting, not failing.
int ConnectUnix(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// Whether the program has closed its side: the socket reads end of file or an error.
bool ClosedByPeer(int fd) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
}

// Writes as much of `bytes` as the program takes within `timeoutMs`; stops early when it
// closes the connection. Returns the bytes taken.
std::size_t WriteFor(int fd, const std::vector<std::uint8_t>& bytes, int timeoutMs,
                     bool* closed = nullptr) {
    std::size_t done = 0;
    const auto start = Clock::now();
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            if (closed) *closed = true;
            break;
        }
        if (MsSince(start) > timeoutMs) break;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    return done;
}

std::vector<std::uint8_t> Frame(std::uint32_t length, std::uint8_t type,
                                const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> out{
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24), type};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// --- the program under test -------------------------------------------------------------------

struct Setup {
    std::string work;  // trailing '/'
    std::string bridge() const { return work + "bridge.sock"; }
    std::string runtime() const { return work + "run"; }
    std::string instanceFolder() const { return runtime() + "/brimvale-z472"; }
    std::string instance() const { return instanceFolder() + "/instance.socket"; }
    std::string log() const { return work + "program.log"; }
};

std::vector<std::string> ProgramEnv(const Setup& s) {
    return {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + s.runtime(),
            "HOME=" + s.work + "home", "DISPLAY=", "WAYLAND_DISPLAY="};
}

Child StartProgram(const Options& opt, const Setup& s, uid_t uid = static_cast<uid_t>(-1)) {
    ::unlink(s.bridge().c_str());
    Child program =
        Spawn({opt.program, "--hid-bridge", s.bridge(), "--config-dir", s.work + "config"},
              ProgramEnv(s), s.log(), false, uid);
    const bool up = WaitFor(
        [&] {
            struct stat st {};
            return ::stat(s.bridge().c_str(), &st) == 0 && ::stat(s.instance().c_str(), &st) == 0;
        },
        20000);
    if (!up) {
        ::kill(program.pid, SIGKILL);
        WaitEnd(program.pid, 5000);
        program.pid = -1;
    }
    return program;
}

// A keyboard plugged in through z472-emulator, whose trace shows every report the program
// exchanges with it.
class Keyboard {
public:
    Keyboard(const Options& opt, const Setup& s) : start_(Clock::now()) {
        child_ = Spawn({opt.emulator, "--connect", s.bridge(), "--trace", "--no-timing",
                        "--config-dir", s.work + "emulator"},
                       {}, s.work + "emulator.log", true);
    }
    ~Keyboard() { stop(); }

    // Reads what the emulator printed; each exchanged report is a line.
    void pump() {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(child_.stdoutFd, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\n') continue;
                const auto now = Clock::now();
                if (lines_ > 0)
                    maxGapMs_ = std::max<long long>(
                        maxGapMs_, duration_cast<milliseconds>(now - last_).count());
                if (lines_ == 1 && firstMs_ < 0)
                    firstMs_ = duration_cast<milliseconds>(now - start_).count();
                last_ = now;
                ++lines_;
            }
        }
    }
    // Lines after "plugged in": the reports.
    long exchanged() const { return lines_ > 0 ? lines_ - 1 : 0; }
    long long firstReportMs() const { return firstMs_; }
    long long maxGapMs() const { return maxGapMs_; }
    void resetGap() { maxGapMs_ = 0; }

    bool waitExchanged(long n, int timeoutMs) {
        return WaitFor(
            [&] {
                pump();
                return exchanged() >= n;
            },
            timeoutMs);
    }
    void stop() {
        if (child_.pid <= 0) return;
        const char quit[] = "quit\n";
        (void)!::write(child_.stdinFd, quit, sizeof quit - 1);
        if (WaitEnd(child_.pid, 5000) < 0) {
            ::kill(child_.pid, SIGKILL);
            WaitEnd(child_.pid, 5000);
        }
        ::close(child_.stdinFd);
        ::close(child_.stdoutFd);
        child_.pid = -1;
    }

private:
    Child child_;
    Clock::time_point start_, last_;
    long lines_ = 0;
    long long firstMs_ = -1;
    long long maxGapMs_ = 0;
};

// --- 1. another user ---------------------------------------------------------------------------

// Tries both sockets as `uid` in a child; returns the two connect() errno values (0: connected).
std::pair<int, int> ConnectAs(uid_t uid, const Setup& s) {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        int result[2];
        const std::string paths[2] = {s.bridge(), s.instance()};
        for (int i = 0; i < 2; ++i) {
            const int fd = ConnectUnix(paths[i]);
            result[i] = fd >= 0 ? 0 : -fd;
            if (fd >= 0) ::close(fd);
        }
        (void)!::write(fds[1], result, sizeof result);
        ::_exit(0);
    }
    ::close(fds[1]);
    int result[2] = {-1, -1};
    (void)!::read(fds[0], result, sizeof result);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return {result[0], result[1]};
}

void OtherUserPhase(const Options& opt, const Setup& s) {
    std::printf("\n1. another user (program as uid %u, the other user uid %u)\n", kOwnerUid,
                kOtherUid);
    Child program = StartProgram(opt, s, kOwnerUid);
    Check(program.pid > 0, "the program listens on both sockets");
    if (program.pid <= 0) return;
    auto [bridgeErr, instanceErr] = ConnectAs(kOtherUid, s);
    Check(bridgeErr == EACCES,
          std::string("bridge socket refused to the other user: ") + std::strerror(bridgeErr));
    Check(instanceErr == EACCES,
          std::string("instance socket refused to the other user: ") + std::strerror(instanceErr));
    // Folders opened to everyone: the sockets' own modes still keep the other user out.
    ::chmod(s.runtime().c_str(), 0755);
    ::chmod(s.instanceFolder().c_str(), 0755);
    std::tie(bridgeErr, instanceErr) = ConnectAs(kOtherUid, s);
    Check(bridgeErr == EACCES,
          std::string("bridge socket, folder open to all: ") + std::strerror(bridgeErr));
    Check(instanceErr == EACCES,
          std::string("instance socket, folder open to all: ") + std::strerror(instanceErr));
    ::chmod(s.instanceFolder().c_str(), 0700);
    ::chmod(s.runtime().c_str(), 0700);
    // The owner's own connection goes through (the test above is not vacuous).
    auto [ownBridge, ownInstance] = ConnectAs(kOwnerUid, s);
    Check(ownBridge == 0 && ownInstance == 0, "the program's own user connects to both");
    ::kill(program.pid, SIGTERM);
    Check(WaitEnd(program.pid, 15000) >= 0, "the program ends on SIGTERM");
}

// --- 2. stalled peers ---------------------------------------------------------------------------

void StallPhase(const Options& opt, const Setup& s, Child& program) {
    std::printf("\n2. stalled peers\n");
    long long baselineFirst;
    {
        Keyboard kb(opt, s);
        Check(kb.waitExchanged(20, 15000), "baseline: a keyboard alone is served");
        baselineFirst = kb.firstReportMs();
    }
    // The program lets go of the keyboard before the next one comes.
    WaitFor([] { return false; }, 300);

    std::vector<int> noHello, midLength, midHello, midInput, instanceIdle, instanceHalf;
    const std::vector<std::uint8_t> hello60k =
        Frame(60000, 0x01, std::vector<std::uint8_t>(100, 0));
    for (int i = 0; i < 6; ++i) {
        noHello.push_back(ConnectUnix(s.bridge()));
        midLength.push_back(ConnectUnix(s.bridge()));
        WriteFor(midLength.back(), {0x10, 0x00}, 1000);  // two of the four length bytes
        midHello.push_back(ConnectUnix(s.bridge()));
        WriteFor(midHello.back(), hello60k, 1000);  // a HELLO announcing 60000 bytes, 100 sent
        instanceIdle.push_back(ConnectUnix(s.instance()));
        instanceHalf.push_back(ConnectUnix(s.instance()));
        const z472::InstanceRequestRecord close(z472::InstanceRequest::Close);
        WriteFor(instanceHalf.back(), {close.bytes().begin(), close.bytes().begin() + 4}, 1000);
    }
    // A device that said HELLO (another maker's: not a keyboard of this program) and stops in
    // the middle of an input report.
    {
        // Usage page 0x01, usage 0x06 (keyboard), application collection, one input byte.
        const std::vector<std::uint8_t> descriptor{0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,
                                                   0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
                                                   0x08, 0x95, 0x01, 0x81, 0x02, 0xC0};
        std::vector<std::uint8_t> payload{
            0x34, 0x12, 0x78, 0x56, 0x01, 0x00, static_cast<std::uint8_t>(descriptor.size()), 0};
        payload.insert(payload.end(), descriptor.begin(), descriptor.end());
        payload.insert(payload.end(), {3, 0, 'b', 'a', 'd'});
        for (int i = 0; i < 3; ++i) {
            midInput.push_back(ConnectUnix(s.bridge()));
            auto bytes = Frame(static_cast<std::uint32_t>(payload.size() + 1), 0x01, payload);
            const auto input = Frame(1000, 0x20, {1, 2, 3});
            bytes.insert(bytes.end(), input.begin(), input.end());
            WriteFor(midInput.back(), bytes, 1000);
        }
    }
    int connected = 0;
    for (const auto* group :
         {&noHello, &midLength, &midHello, &midInput, &instanceIdle, &instanceHalf})
        for (int fd : *group) {
            connected += fd >= 0;
            if (fd < 0) std::printf("     a peer could not connect: %s\n", std::strerror(-fd));
        }
    Check(connected == 33, "33 stalled peers connected (" + std::to_string(connected) + ")");

    const auto stallStart = Clock::now();
    Keyboard kb(opt, s);
    Check(kb.waitExchanged(20, 15000), "a keyboard plugged in beside them is served");
    // (The first keyboard after the start takes longer: its arrival opens the window.)
    std::printf(
        "     first report to the keyboard after %lld ms (the first keyboard after the "
        "start: %lld ms)\n",
        kb.firstReportMs(), baselineFirst);
    Check(kb.firstReportMs() < 1500,
          "... within 1.5 s, well before the stalled peers' HELLO limit");
    // The program keeps polling the keyboard (live colours of the window) while they sit.
    kb.resetGap();
    const long before = kb.exchanged();
    WaitFor(
        [&] {
            kb.pump();
            return false;
        },
        1500);
    std::printf("     %ld reports in 1.5 s beside the stalled peers, longest gap %lld ms\n",
                kb.exchanged() - before, kb.maxGapMs());
    Check(kb.exchanged() - before >= 10 && kb.maxGapMs() < 1000,
          "the program keeps serving the keyboard");

    // Each stalled bridge peer is dropped at its HELLO limit (2 s), the instance peers at
    // their idle limit (5 s); the keyboard stays served throughout.
    auto allClosed = [](const std::vector<int>& fds) {
        return std::all_of(fds.begin(), fds.end(), [](int fd) { return ClosedByPeer(fd); });
    };
    const bool bridgeDropped = WaitFor(
        [&] {
            kb.pump();
            return allClosed(noHello) && allClosed(midLength) && allClosed(midHello);
        },
        6000);
    const long long bridgeDropMs = MsSince(stallStart);
    Check(bridgeDropped, "bridge peers without a whole HELLO dropped (after " +
                             std::to_string(bridgeDropMs) + " ms)");
    const bool instanceDropped = WaitFor(
        [&] {
            kb.pump();
            return allClosed(instanceIdle) && allClosed(instanceHalf);
        },
        10000);
    Check(instanceDropped, "instance peers that never finish dropped (after " +
                               std::to_string(MsSince(stallStart)) + " ms)");
    // The device stalled in an input report: it said HELLO, so it stays plugged; it holds
    // nothing up.
    kb.pump();
    Check(kb.maxGapMs() < 1000, "no gap over 1 s in the keyboard's reports while the peers sat (" +
                                    std::to_string(kb.maxGapMs()) + " ms)");
    for (const auto* group :
         {&noHello, &midLength, &midHello, &midInput, &instanceIdle, &instanceHalf})
        for (int fd : *group) ::close(fd);
    Check(Alive(program.pid), "the program still runs");
}

// The HELLO a real keyboard sends: z472-emulator plugged into a socket of the campaign's own.
std::vector<std::uint8_t> CaptureKeyboardHello(const Options& opt, const Setup& s) {
    const std::string path = s.work + "capture.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0) {
        ::close(listener);
        return {};
    }
    Child emulator =
        Spawn({opt.emulator, "--connect", path, "--no-timing", "--config-dir", s.work + "emulator"},
              {}, s.work + "emulator.log", false);
    std::vector<std::uint8_t> frame;
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 15000) == 1) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::uint8_t head[4];
        if (fd >= 0 && ::recv(fd, head, 4, MSG_WAITALL) == 4) {
            const std::uint32_t n =
                head[0] | head[1] << 8 | head[2] << 16 | std::uint32_t(head[3]) << 24;
            frame.assign(head, head + 4);
            frame.resize(4 + n);
            if (n > z472::kBridgeMaxFrameLength ||
                ::recv(fd, frame.data() + 4, n, MSG_WAITALL) != ssize_t(n))
                frame.clear();
        }
        if (fd >= 0) ::close(fd);  // unplugs the emulator, which then ends
    }
    ::close(listener);
    if (WaitEnd(emulator.pid, 5000) < 0) {
        ::kill(emulator.pid, SIGKILL);
        WaitEnd(emulator.pid, 5000);
    }
    return frame;
}

// A peer that says the keyboard's HELLO, so the program attaches it and starts its exchange,
// then stops in the middle of its first reply. While the program waits for that reply, a
// close request must still end it normally and promptly.
void StalledKeyboardEnd(const Options& opt, const Setup& s, Child& program) {
    std::printf("\n4. a keyboard that stops in the middle of a reply, then a close request\n");
    const auto hello = CaptureKeyboardHello(opt, s);
    Check(!hello.empty(), "the keyboard's HELLO captured from z472-emulator (" +
                              std::to_string(hello.size()) + " bytes)");
    const int fd = ConnectUnix(s.bridge());
    WriteFor(fd, hello, 1000);
    pollfd p{fd, POLLIN, 0};
    const bool asked = ::poll(&p, 1, 10000) == 1;
    std::uint8_t request[256];
    const ssize_t got = asked ? ::recv(fd, request, sizeof request, 0) : -1;
    Check(got >= 5, "the program attached it and sent its first request");
    // A reply announcing 64 bytes of which two come.
    WriteFor(fd, {65, 0, 0, 0, static_cast<std::uint8_t>(got >= 5 ? request[4] + 1 : 0x12), 0},
             1000);
    WaitFor([] { return false; }, 200);  // the program is now inside its wait for the rest
    const auto closeStart = Clock::now();
    const int instance = ConnectUnix(s.instance());
    const z472::InstanceRequestRecord close(z472::InstanceRequest::Close);
    WriteFor(instance, {close.bytes().begin(), close.bytes().end()}, 1000);
    ::close(instance);
    const int status = WaitEnd(program.pid, 15000);
    const long long endMs = MsSince(closeStart);
    Check(status == 0, "a close request ends the program normally (status " +
                           std::to_string(status) + ", after " + std::to_string(endMs) + " ms)");
    Check(status >= 0 && endMs < 3000, "... within 3 s (a reply wait is 1 s)");
    if (status < 0) ::kill(program.pid, SIGKILL);
    program.pid = -1;
    ::close(fd);
}

// --- 3. random bytes -------------------------------------------------------------------------

struct FloodFigures {
    int bridgeClients = 0, instanceClients = 0;
    unsigned long long bytesOffered = 0, bytesTaken = 0;
    int closedByProgram = 0;
    long rssStartKb = 0, hwmStartKb = 0, rssEndKb = 0, hwmEndKb = 0, rssMaxKb = 0;
    int fdsStart = 0, fdsEnd = 0;
};

std::vector<std::uint8_t> RandomBytes(std::mt19937_64& rng, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// One hostile message for the bridge: raw noise, a frame with a random type and payload, a
// HELLO with a random payload or descriptor, a frame too long or of length 0, or an endless
// stream behind an oversized length.
std::vector<std::uint8_t> BridgeGarbage(std::mt19937_64& rng) {
    const int kind = static_cast<int>(rng() % 7);
    const std::size_t n = rng() % 4 == 0 ? rng() % (256 * 1024) : rng() % 512;
    switch (kind) {
        case 0:
            return RandomBytes(rng, n + 1);
        case 1:
            return Frame(static_cast<std::uint32_t>(n + 1), static_cast<std::uint8_t>(rng()),
                         RandomBytes(rng, n));
        case 2:
            return Frame(static_cast<std::uint32_t>(n + 1), 0x01, RandomBytes(rng, n));
        case 3: {  // a HELLO that is well formed around a random descriptor
            const std::size_t d = rng() % 4097;
            std::vector<std::uint8_t> p{0xC0,
                                        0x1D,
                                        0x72,
                                        0x04,
                                        0x05,
                                        0x00,
                                        static_cast<std::uint8_t>(d),
                                        static_cast<std::uint8_t>(d >> 8)};
            auto desc = RandomBytes(rng, d);
            p.insert(p.end(), desc.begin(), desc.end());
            p.insert(p.end(), {4, 0, 'Z', '4', '7', '2'});
            auto bytes = Frame(static_cast<std::uint32_t>(p.size() + 1), 0x01, p);
            // Sometimes followed by random frames.
            if (rng() % 2) {
                auto more = Frame(static_cast<std::uint32_t>(n + 1),
                                  static_cast<std::uint8_t>(rng()), RandomBytes(rng, n));
                bytes.insert(bytes.end(), more.begin(), more.end());
            }
            return bytes;
        }
        case 4:
            return Frame(0, 0x20, RandomBytes(rng, n));
        case 5:
            return Frame(z472::kBridgeMaxFrameLength + 1 + static_cast<std::uint32_t>(rng() % 1000),
                         0x20, RandomBytes(rng, n));
        default:
            return Frame(0xFFFFFFFFu, 0x01, RandomBytes(rng, 4u << 20));  // 4 MiB behind it
    }
}

std::vector<std::uint8_t> InstanceGarbage(std::mt19937_64& rng) {
    switch (rng() % 4) {
        case 0:
            return RandomBytes(rng, rng() % 9);  // a record's size or less
        case 1:
            return RandomBytes(rng, 8);  // random records
        case 2: {                        // a real record, one byte changed
            const z472::InstanceRequestRecord r(rng() % 2 ? z472::InstanceRequest::Show
                                                          : z472::InstanceRequest::CloseAndDelete);
            std::vector<std::uint8_t> b(r.bytes().begin(), r.bytes().end());
            b[rng() % 8] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            return b;
        }
        default:
            return RandomBytes(rng, rng() % (1u << 20));  // up to 1 MiB
    }
}

void FloodPhase(const Options& opt, const Setup& s, Child& program, std::mt19937_64& rng,
                FloodFigures& fig) {
    std::printf("\n3. random bytes: %d clients\n", opt.clients);
    fig.rssStartKb = ProcStatusKb(program.pid, "VmRSS:");
    fig.hwmStartKb = ProcStatusKb(program.pid, "VmHWM:");
    fig.fdsStart = OpenFds(program.pid);
    // Clients in batches of eight at once; each writes its bytes for up to 2 s and closes.
    constexpr int kBatch = 8;
    for (int done = 0; done < opt.clients && Alive(program.pid);) {
        std::vector<int> fds;
        for (int i = 0; i < kBatch && done < opt.clients; ++i, ++done) {
            // Four bridge clients for each instance client: the bridge reads far more.
            const bool bridge = rng() % 5 != 0;
            const int fd = ConnectUnix(bridge ? s.bridge() : s.instance());
            if (fd < 0) continue;  // turned away while full: counted as nothing sent
            const auto bytes = bridge ? BridgeGarbage(rng) : InstanceGarbage(rng);
            bool closed = false;
            fig.bytesOffered += bytes.size();
            fig.bytesTaken += WriteFor(fd, bytes, 2000, &closed);
            fig.closedByProgram += closed;
            (bridge ? fig.bridgeClients : fig.instanceClients) += 1;
            fds.push_back(fd);
        }
        for (int fd : fds) ::close(fd);
        fig.rssMaxKb = std::max(fig.rssMaxKb, ProcStatusKb(program.pid, "VmRSS:"));
    }
    Check(Alive(program.pid), "the program still runs after the random clients");
    // Every connection of the flood ends: the descriptors come back to where they were.
    WaitFor([&] { return OpenFds(program.pid) <= fig.fdsStart; }, 10000);
    fig.fdsEnd = OpenFds(program.pid);
    fig.rssEndKb = ProcStatusKb(program.pid, "VmRSS:");
    fig.hwmEndKb = ProcStatusKb(program.pid, "VmHWM:");
    std::printf(
        "     bridge clients %d, instance clients %d; %llu bytes offered, %llu taken before "
        "the program closed (%d closed on the sender)\n",
        fig.bridgeClients, fig.instanceClients, fig.bytesOffered, fig.bytesTaken,
        fig.closedByProgram);
    std::printf(
        "     resident memory %ld kB -> %ld kB (highest sampled %ld kB); peak (VmHWM) %ld kB -> "
        "%ld kB; descriptors %d -> %d\n",
        fig.rssStartKb, fig.rssEndKb, fig.rssMaxKb, fig.hwmStartKb, fig.hwmEndKb, fig.fdsStart,
        fig.fdsEnd);
    Check(fig.fdsEnd <= fig.fdsStart, "no descriptor kept");
    Check(fig.hwmEndKb - fig.hwmStartKb < 64 * 1024, "peak memory grew by less than 64 MiB");

    Keyboard kb(opt, s);
    Check(kb.waitExchanged(20, 15000), "a keyboard plugged in after the flood is served");
}

// Everything the program's own user does: phases 2 and 3.
int OwnerPhases(const Options& opt, const Setup& s) {
    std::uint64_t seed = opt.seed ? opt.seed : std::random_device{}();
    std::mt19937_64 rng(seed);
    std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
    Child program = StartProgram(opt, s);
    if (program.pid <= 0) {
        std::printf("the program did not start; its log:\n");
        std::system(("cat '" + s.log() + "'").c_str());
        return 1;
    }
    StallPhase(opt, s, program);
    FloodFigures fig;
    if (Alive(program.pid)) FloodPhase(opt, s, program, rng, fig);
    // The program lets go of the keyboard before the next one comes.
    WaitFor([] { return false; }, 300);
    if (Alive(program.pid)) StalledKeyboardEnd(opt, s, program);
    if (program.pid > 0) {
        ::kill(program.pid, SIGKILL);
        WaitEnd(program.pid, 5000);
    }
    return g_ok ? 0 : 1;
}

bool CanBecome(uid_t uid) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0 ? 0 : 1);
    int status = 1;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ParseOptions(int argc, char** argv, Options& opt) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i], value = argv[i + 1];
        if (arg == "--program")
            opt.program = value;
        else if (arg == "--emulator")
            opt.emulator = value;
        else if (arg == "--clients")
            opt.clients = std::atoi(value.c_str());
        else if (arg == "--seed")
            opt.seed = std::strtoull(value.c_str(), nullptr, 10);
        else
            return false;
    }
    return argc % 2 == 1 && !opt.program.empty() && !opt.emulator.empty() && opt.clients >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!ParseOptions(argc, argv, opt)) {
        std::fprintf(stderr,
                     "usage: peer_campaign --program BRIMVALE --emulator Z472_EMULATOR "
                     "[--clients N] [--seed S]\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    ::signal(SIGPIPE, SIG_IGN);
    const char* tmp = std::getenv("TMPDIR");
    std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/z472-peers-XXXXXX";
    if (!::mkdtemp(work.data())) return 1;
    Setup s{work + "/"};
    for (const char* sub : {"run", "home", "config", "emulator"})
        std::filesystem::create_directories(s.work + sub);
    ::chmod(s.runtime().c_str(), 0700);
    ::chmod(work.c_str(), 0755);  // the bridge socket's folder: anyone may look in

    // Root that may become other users (a container may forbid it): then the program runs as
    // a user of its own and a second user attacks it.
    const bool root = ::geteuid() == 0 && CanBecome(kOwnerUid) && CanBecome(kOtherUid);
    if (root) {
        // The program runs as a user of its own, as on a machine with several users.
        for (const char* sub : {"", "run", "home", "config", "emulator"})
            if (::chown((s.work + sub).c_str(), kOwnerUid, kOwnerUid) != 0) return 1;
        OtherUserPhase(opt, s);
    }
    int result;
    if (root) {
        std::printf("\n(phases 2 and 3 as uid %u)\n", kOwnerUid);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOwnerUid) != 0 ||
                ::setuid(kOwnerUid) != 0)
                ::_exit(1);
            ::_exit(OwnerPhases(opt, s));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        if (!g_ok) result = 1;
    } else {
        std::printf("\n1. another user: SKIPPED (needs root that may act as other users)\n");
        result = OwnerPhases(opt, s);
    }
    std::filesystem::remove_all(work);
    std::printf("%s\n", result == 0 ? "PASS" : "FAIL");
    return result;
}
