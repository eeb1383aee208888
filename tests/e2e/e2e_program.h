// A run of the built configurator (brimvale-z472) as a separate process on the private
// desktop, with a runtime folder of the test's, its output in a log file.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace z472::e2e {

using EnvVars = std::vector<std::pair<std::string, std::string>>;

// One run of brimvale-z472 (or of another built program: `program`) with the test's
// environment on top of the session's (usually the test's own runtime folder).
class Configurator {
public:
    Configurator(EnvVars env, std::string logPath, std::string program = Z472_CONFIGURATOR)
        : env_(std::move(env)), log_(std::move(logPath)), program_(std::move(program)) {}

    // Standard input is `stdinFd` when it is >= 0, else /dev/null.
    [[nodiscard]] bool start(const std::vector<std::string>& arguments, std::string* why,
                             int stdinFd = -1) {
        std::vector<std::string> argv = {program_};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return process_.start(argv, env_, -1, log_, why, stdinFd);
    }

    pid_t pid() const { return process_.pid(); }
    void signal(int signalNumber) {
        if (process_.pid() > 0) ::kill(process_.pid(), signalNumber);
    }
    const std::string& logPath() const { return log_; }
    bool running() { return !waitForExit(0).has_value(); }

    // The exit status (128 + signal number when a signal ended it) once the program has
    // ended, or none when it still runs after `timeoutMs`.
    std::optional<int> waitForExit(int timeoutMs) {
        if (pid_t pid = process_.pid(); pid > 0) {
            if (process_.exitFd() >= 0) {
                pollfd p{process_.exitFd(), POLLIN, 0};
                int r;
                do r = ::poll(&p, 1, timeoutMs);
                while (r < 0 && errno == EINTR);
            }
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid != pid)
                return std::nullopt;
            status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
            (void)process_.hasExited();  // reaps it
        }
        return status_;
    }

    std::string log() const { return "\n--- its output:\n" + test::TailOfFile(log_); }

private:
    EnvVars env_;
    std::string log_;
    std::string program_;
    test::ChildProcess process_;
    std::optional<int> status_;
};

}  // namespace z472::e2e
