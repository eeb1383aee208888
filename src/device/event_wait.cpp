#include "device/event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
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
        RunningWait self{&loop};
        bool timedOut = false;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timer.start(static_cast<int>(left));
        Running().push_back(&self);
        loop.exec();
        auto& running = Running();
        running.erase(std::remove(running.begin(), running.end(), &self), running.end());
        // Only QCoreApplication::exit() ends our loop besides the timer and a wake: the
        // application is quitting.
        if (!timedOut && !self.woken) g_quitRequested = true;
    }
    return done();
}

void WaitFor(int ms, const std::function<bool()>& abandon) {
    WaitUntil([] { return false; }, ms, abandon);
}

}  // namespace z472::device
