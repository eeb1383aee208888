/*
 * Watches for newly started programs by polling /proc on a coarse timer. startWatching records the
 * current sorted process ids. Each tick lists them again, takes the ids that were absent last
 * time, and reports each new executable path once per tick through programStarted. stopWatching
 * stops the timer and forgets the list.
 */
#include "platform/process_scan_watch.h"

#include <dirent.h>
#include <unistd.h>

#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <iterator>

namespace z472 {

std::vector<pid_t> ListProcesses() {
    std::vector<pid_t> processes;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return processes;
    while (const dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        long value = 0;
        // Only non-empty, all-digit names count; the guard stops before a multiply could overflow,
        // and the final range check rejects '0' and values over INT_MAX.
        bool digits = name[0] != '\0';
        for (const char* c = name; *c != '\0' && digits; ++c) {
            if (*c < '0' || *c > '9' || value > INT_MAX / 10) {
                digits = false;
                break;
            }
            value = value * 10 + (*c - '0');
        }
        if (digits && value > 0 && value <= INT_MAX) processes.push_back(static_cast<pid_t>(value));
    }
    ::closedir(proc);
    // Sorted so that scanNow can use set_difference.
    std::sort(processes.begin(), processes.end());
    return processes;
}

ProcessScanWatch::ProcessScanWatch(int intervalMs, QObject* parent)
    : ProgramWatch(parent), intervalMs_(std::max(intervalMs, 1)), timer_(new QTimer(this)) {
    timer_->setTimerType(Qt::CoarseTimer);
    timer_->setInterval(intervalMs_);
    connect(timer_, &QTimer::timeout, this, &ProcessScanWatch::scanNow);
}

QString ProcessScanWatch::modeText() const {
    return QStringLiteral("Linked programs are recognised when they start (checked every %1 s)")
        .arg(intervalMs_ / 1000.0, 0, 'g', 3);
}

bool ProcessScanWatch::startWatching() {
    known_ = ListProcesses();  // what runs already is not news
    timer_->start();
    return true;
}

void ProcessScanWatch::stopWatching() {
    timer_->stop();
    known_.clear();
}

void ProcessScanWatch::scanNow() {
    // Calls made while the watch is stopped do nothing.
    if (!timer_->isActive()) return;  // not watching
    std::vector<pid_t> now = ListProcesses();
    std::vector<pid_t> fresh;
    // These are the ids in this look but not in the last one; a pid that is reused between two
    // looks is not seen as new.
    std::set_difference(now.begin(), now.end(), known_.begin(), known_.end(),
                        std::back_inserter(fresh));
    known_ = std::move(now);
    // One report per program and look: a program that starts several processes at once
    // (a browser, a game with helpers) switches the profile once.
    QStringList paths;
    for (const pid_t pid : fresh) {
        if (pid == ::getpid()) continue;
        const QString path = ProcessExecutablePath(pid);
        if (!path.isEmpty() && !paths.contains(path)) paths.append(path);
    }
    for (const QString& path : paths) {
        // Rechecked each time, since a receiver of programStarted may stop the watch.
        if (!isActive()) break;
        emit programStarted(path);
    }
}

}  // namespace z472
