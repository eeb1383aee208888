// What the benchmarks read of a program they started: the moments it reports on stderr
// ("z472-timing MARK" lines, with $Z472_TIMING set) and, from /proc, its status fields, its
// context switches (every thread) and its CPU time.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/child_process.h"

namespace z472::bench {

// Milliseconds from `startMs` until the log holds `mark`, or -1 after `timeoutMs`.
inline long long WaitForMark(const std::string& log, const std::string& mark, long long startMs,
                             int timeoutMs) {
    const std::string line = "z472-timing " + mark;
    while (test::MonotonicMs() - startMs < timeoutMs) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find(line) != std::string::npos) return test::MonotonicMs() - startMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// A field of /proc/PID/status ("VmRSS"), or -1.
inline long StatusField(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Context switches of every thread of the process: its wakeups.
inline long Switches(pid_t pid) {
    long total = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(
             "/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atol(line.c_str() + line.find(':') + 1);
        }
    }
    return total;
}

// User plus system CPU time of the process in clock ticks, or -1.
inline long long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) return utime + std::atoll(field.c_str());
    }
    return -1;
}

}  // namespace z472::bench
