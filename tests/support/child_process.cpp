/*
 * Runs a helper program as a child through fork and execvpe, keeping its pid and a pidfd, and ends
 * it with SIGTERM and then SIGKILL once a grace wait on that pidfd runs out. start first stops any
 * earlier child, so one object holds at most one process. hasExited and stop both reap the child
 * and reset pid_ and pidfd_ to -1, after which running() is false. ScratchFolder, TailOfFile and
 * MonotonicMs give tests a temporary folder, the end of a log and deadlines.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace z472::test {

bool ChildProcess::start(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& setEnv,
                         int stdoutFd, const std::string& logPath, std::string* why,
                         int stdinFd) {
    stop();
    if (argv.empty()) {
        if (why) *why = "no program";
        return false;
    }
    // Everything the child needs is prepared before fork: after it, only calls that are
    // safe in a forked copy of a possibly threaded process.
    std::vector<std::string> envText;
    // Any inherited entry whose "NAME=" prefix matches a setEnv name is dropped, and the setEnv
    // pairs are appended after the copies. Comparing the name plus "=" leaves a longer name such
    // as PATHX untouched when PATH is set.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : setEnv)
            if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
        if (!replaced) envText.push_back(entry);
    }
    for (const auto& [name, value] : setEnv) envText.push_back(name + "=" + value);
    std::vector<char*> envp, args;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    // execvpe takes char*, so these copies give writable pointers through data(). The pointers
    // stay valid until start returns.
    std::vector<std::string> argText = argv;
    for (std::string& a : argText) args.push_back(a.data());
    args.push_back(nullptr);

    // O_CLOEXEC keeps these descriptors out of the exec'd program. The dup2 copies onto 0 to 2 do
    // not carry that flag, so they survive the exec.
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log < 0 || devNull < 0) {
        if (why) *why = "cannot open " + logPath + ": " + std::strerror(errno);
        if (log >= 0) ::close(log);
        if (devNull >= 0) ::close(devNull);
        return false;
    }
    // The pid is read before fork so the child can tell whether the parent died before prctl took
    // effect. In that case getppid differs and the child leaves with 127.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // End with the test process, whatever way it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(stdinFd >= 0 ? stdinFd : devNull, 0);
        ::dup2(stdoutFd >= 0 ? stdoutFd : log, 1);
        ::dup2(log, 2);
        ::setpgid(0, 0);  // keyboard signals of a terminal running the tests stay with it
        ::execvpe(args[0], args.data(), envp.data());
        // By now descriptor 2 is the log, so a failed exec shows up there. _exit skips the exit
        // handlers and stream buffers copied from the parent.
        const char message[] = "exec failed\n";
        [[maybe_unused]] auto ignored = ::write(2, message, sizeof message - 1);
        ::_exit(127);
    }
    ::close(log);
    ::close(devNull);
    if (pid < 0) {
        if (why) *why = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    pid_ = pid;
    // If pidfd_open fails, pidfd_ is -1 and stop cannot wait for the grace period, so it kills at
    // once.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return true;
}

bool ChildProcess::hasExited() {
    if (pid_ <= 0) return true;
    int status = 0;
    // WNOHANG returns 0 only while the child runs. Any other result, including an error, counts as
    // ended and clears the state.
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return false;
    pid_ = -1;
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    return true;
}

void ChildProcess::stop(int graceMs) {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    bool ended = false;
    if (pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        int r;
        // Each retry after EINTR waits the full graceMs again. r > 0 means the pidfd became
        // readable, that is, the program ended.
        do r = ::poll(&p, 1, graceMs);
        while (r < 0 && errno == EINTR);
        ended = r > 0;
    }
    if (!ended) ::kill(pid_, SIGKILL);
    int status = 0;
    // A blocking wait reaps the child after SIGTERM or SIGKILL, retried when a signal interrupts
    // it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
}

ScratchFolder::ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/z472-support-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. On failure path_ stays empty, the destructor removes
    // nothing, and file() yields "/name".
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TailOfFile(const std::string& path, std::size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    // The whole file is read, then its front is erased. A missing file gives "".
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.size() > maxBytes) text.erase(0, text.size() - maxBytes);
    return text;
}

long long MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 12 s and 345678901 ns give 12000 + 345 = 12345.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace z472::test
