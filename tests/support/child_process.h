// A helper program started for a test (an X server, a window manager): started directly with
// an argument list, its output captured in a log file, ended when the test is done, and
// ended by the kernel too when the test process dies, so no server outlives a crashed test.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace z472::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (searched in $PATH) with this process's environment plus `setEnv`
    // (name, value) pairs. Standard input is `stdinFd` when it is >= 0, else /dev/null;
    // standard error and (unless `stdoutFd` >= 0 names a descriptor for it) standard output
    // go to `logPath`.
    bool start(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& setEnv, int stdoutFd,
               const std::string& logPath, std::string* why, int stdinFd = -1);

    // Asks the program to end (SIGTERM), waits up to `graceMs` for it, then kills it.
    void stop(int graceMs = 5000);

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // A descriptor that becomes readable when the program ends (-1 if the kernel has none).
    int exitFd() const { return pidfd_; }
    // True (and the program reaped) when it has already ended.
    bool hasExited();

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
};

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The last `maxBytes` of a text file (for failure messages).
std::string TailOfFile(const std::string& path, std::size_t maxBytes = 2000);

// Milliseconds of CLOCK_MONOTONIC, for deadlines.
long long MonotonicMs();

}  // namespace z472::test
