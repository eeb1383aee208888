#include "device/event_wait.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace z472::device {
namespace {

struct RunningWait {
    QEventLoop* loop = nullptr;
    bool woken = false;
};

std::vector<RunningWait*>& Running() {
    static std::vector<RunningWait*> waits;
    return waits;
}

bool g_quitRequested = false;

// Sees the quit request: QCoreApplication::quit() and exit() end every event loop of the
// thread, ours included, and the main loop's aboutToQuit comes only after our waits would
// have started again.
class QuitWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Quit) {
            g_quitRequested = true;
            WakeWaits();
        }
        return QObject::eventFilter(watched, event);
    }
};

void EnsureQuitWatch() {
    static QPointer<QCoreApplication> watched;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || watched == app) return;
    watched = app;
    g_quitRequested = false;
    app->installEventFilter(new QuitWatch(app));
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        g_quitRequested = true;
        WakeWaits();
    });
}

// Runs one nested loop until `ended` (connected by the caller to quit it) or a wake. Only
// QCoreApplication::exit() ends the loop otherwise: the application is quitting then.
void RunOneWait(QEventLoop& loop, const bool& ended) {
    RunningWait self{&loop};
    Running().push_back(&self);
    loop.exec();
    auto& running = Running();
    running.erase(std::remove(running.begin(), running.end(), &self), running.end());
    if (!ended && !self.woken) g_quitRequested = true;
}

}  // namespace

bool ApplicationTerminating() {
    if (!QCoreApplication::instance() || QCoreApplication::closingDown()) return true;
    EnsureQuitWatch();
    return g_quitRequested;
}

void WakeWaits() {
    for (RunningWait* wait : Running()) {
        wait->woken = true;
        wait->loop->quit();
    }
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs,
               const std::function<bool()>& abandon) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (ApplicationTerminating() || (abandon && abandon())) break;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) break;

        QEventLoop loop;
        bool timedOut = false;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timer.start(static_cast<int>(left));
        RunOneWait(loop, timedOut);
    }
    return done();
}

void WaitFor(int ms, const std::function<bool()>& abandon) {
    WaitUntil([] { return false; }, ms, abandon);
}

void WaitForNs(std::int64_t ns, const std::function<bool()>& abandon) {
    if (ns <= 0) return;
    // A timer file descriptor wakes the event loop's poll at its time, whatever the poll's
    // own time-out is.
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    if (fd < 0 || timerfd_settime(fd, 0, &when, nullptr) != 0) {
        if (fd >= 0) close(fd);
        WaitFor(static_cast<int>((ns + 999999) / 1000000), abandon);
        return;
    }
    bool expired = false;
    while (!expired) {
        if (ApplicationTerminating() || (abandon && abandon())) break;
        QEventLoop loop;
        QSocketNotifier notifier(fd, QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
            expired = true;
            loop.quit();
        });
        RunOneWait(loop, expired);
    }
    close(fd);
}

}  // namespace z472::device
