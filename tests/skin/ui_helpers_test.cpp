// The user-interface helpers: waiting with the event loop running, key state, timers,
// focus, stacking order and the process-wide flags.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "skin/ui_helpers.h"
#include "skin_input_util.h"

namespace z472::test {
namespace {

// A wait of zero or a negative time must return at once without pumping the queue, so the
// zero-delay single shot queued here stays pending until the explicit processEvents call below
// runs it.
TEST(WaitWithMessages, ZeroReturnsAtOnceWithoutRunningEvents) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    WaitWithMessages(0);
    WaitWithMessages(-5);
    // 100 ms is a loose bound for two calls that should take almost no time, leaving room for a
    // slow test machine.
    EXPECT_LT(elapsed.elapsed(), 100);
    EXPECT_FALSE(ran);
    QApplication::processEvents();
    EXPECT_TRUE(ran);
}

// With a 10 ms timer over a 120 ms wait about twelve ticks are due; demanding only five, and at
// least 115 ms elapsed, tolerates coarse timer resolution.
TEST(WaitWithMessages, RunsTimersAndEventsForTheWholeTime) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QElapsedTimer elapsed;
    elapsed.start();
    WaitWithMessages(120);
    EXPECT_GE(elapsed.elapsed(), 115);
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_GE(ticks, 5);
}

// The waits run inside a zero-delay callback so they execute within QApplication::exec, where the
// exit requested 30 ms later can interrupt the 5000 ms wait.
TEST(WaitWithMessages, EndsWhenTheApplicationQuits) {
    qint64 waited = -1;
    qint64 waitedAfterQuit = -1;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(30, [] { QCoreApplication::exit(0); });
        QElapsedTimer elapsed;
        elapsed.start();
        WaitWithMessages(5000);
        waited = elapsed.elapsed();
        // Once quitting, a further wait does not wait at all.
        elapsed.restart();
        WaitWithMessages(5000);
        waitedAfterQuit = elapsed.elapsed();
    });
    // exec returns only after the nested exit call, by which time both waits have finished and the
    // measurements are set.
    QApplication::exec();
    // The first wait should end near the 30 ms exit, so 25 ms allows a little timer jitter while
    // 1000 ms proves it did not run the full 5000.
    EXPECT_GE(waited, 25);
    EXPECT_LT(waited, 1000);
    EXPECT_LT(waitedAfterQuit, 100);
}

TEST(KeyState, TrackerFollowsPressesAndReleasesAndForgetsOnDeactivation) {
    // Tracking is started before any key event is sent, so the presses below are recorded.
    StartKeyStateTracking();
    QWidget target;
    auto send = [&](QEvent::Type type, int key, bool autoRepeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(&target, &event);
    };
    EXPECT_FALSE(IsKeyDown(Qt::Key_A));
    send(QEvent::KeyPress, Qt::Key_A);
    EXPECT_TRUE(IsKeyDown(Qt::Key_A));
    EXPECT_FALSE(IsKeyDown(Qt::Key_B));
    send(QEvent::KeyRelease, Qt::Key_A, true);  // an auto-repeat pair: still down
    send(QEvent::KeyPress, Qt::Key_A, true);
    EXPECT_TRUE(IsKeyDown(Qt::Key_A));
    send(QEvent::KeyRelease, Qt::Key_A);
    EXPECT_FALSE(IsKeyDown(Qt::Key_A));

    // F5 is left pressed on purpose, so the deactivation event must be what clears it.
    send(QEvent::KeyPress, Qt::Key_F5);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_FALSE(IsKeyDown(Qt::Key_F5));
}

// These events go through the window-system entry points rather than sendEvent, so IsKeyDown reads
// the modifier and button state Qt derives from them.
TEST(KeyState, ModifiersAndButtonsComeFromTheWindowSystemState) {
    TestForm form;
    form.resize(50, 50);
    ASSERT_TRUE(ShowActive(form));
    QWindow* window = form.windowHandle();
    qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(IsKeyDown(Qt::Key_Control));
    EXPECT_FALSE(IsKeyDown(Qt::Key_Shift));
    qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(IsKeyDown(Qt::Key_Control));

    const QPointF global = form.mapToGlobal(QPointF(5, 5));
    // Timestamps 1 and 2 keep the press and release in increasing order.
    qt_handleMouseEvent(window, QPointF(5, 5), global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, 1);
    EXPECT_TRUE(IsKeyDown(Qt::LeftButton));
    EXPECT_FALSE(IsKeyDown(Qt::RightButton));
    qt_handleMouseEvent(window, QPointF(5, 5), global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, 2);
    EXPECT_FALSE(IsKeyDown(Qt::LeftButton));
}

// The precise timer type keeps remainingTime accurate to the millisecond, which the thresholds
// below depend on.
TEST(RestartTimer, RestartsARunningTimerOnlyUnlessForced) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1000);
    // Not forced on a stopped timer: it must stay stopped.
    RestartTimer(&timer, false);
    EXPECT_FALSE(timer.isActive());
    RestartTimer(&timer, true);
    EXPECT_TRUE(timer.isActive());
    WaitWithMessages(60);
    // After 60 ms of the 1000 ms interval, about 940 ms remain; this check proves time has passed
    // before the restart.
    ASSERT_LT(timer.remainingTime(), 960);
    RestartTimer(&timer, false);
    // A non-forced call on a running timer restarts it, so the remaining time jumps back near
    // 1000.
    EXPECT_GE(timer.remainingTime(), 980);
    // A null timer must be tolerated without crashing.
    RestartTimer(nullptr, true);
}

TEST(FocusIfPossible, OnlyVisibleEnabledFocusableControlsOfTheActiveWindow) {
    TestForm form;
    form.resize(100, 100);
    auto* edit = new QLineEdit(&form);
    auto* other = new QLineEdit(&form);
    other->move(0, 40);
    ASSERT_TRUE(ShowActive(form));
    // Focus can only be given within the active window, so the test waits until the application
    // reports itself active.
    ASSERT_TRUE(
        WaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));

    EXPECT_TRUE(FocusIfPossible(edit));
    // Focus may arrive asynchronously, hence the wait instead of an immediate check.
    EXPECT_TRUE(WaitFor([&] { return edit->hasFocus(); }));
    other->setEnabled(false);
    EXPECT_FALSE(FocusIfPossible(other));
    other->setEnabled(true);
    other->setFocusPolicy(Qt::NoFocus);
    EXPECT_FALSE(FocusIfPossible(other));
    other->setFocusPolicy(Qt::StrongFocus);
    other->hide();
    EXPECT_FALSE(FocusIfPossible(other));
    other->show();
    form.setEnabled(false);  // a disabled parent
    EXPECT_FALSE(FocusIfPossible(other));
    form.setEnabled(true);
    EXPECT_TRUE(FocusIfPossible(other));
    EXPECT_FALSE(FocusIfPossible(nullptr));

    // This top-level widget is never shown, so its child cannot take focus.
    QWidget hidden;
    auto* inHidden = new QLineEdit(&hidden);
    EXPECT_FALSE(FocusIfPossible(inHidden));
}

TEST(PlaceInZOrder, DirectlyAboveOrBelowAmongSiblings) {
    QWidget parent;
    QWidget* w[4];
    for (auto*& child : w) child = new QWidget(&parent);  // stacked bottom to top
    // Qt keeps a parent's children list in stacking order, so listing it bottom to top gives the
    // current z-order as letters.
    auto order = [&] {
        std::string out;
        for (QObject* child : parent.children())
            for (int i = 0; i < 4; ++i)
                if (child == w[i]) out += static_cast<char>('a' + i);
        return out;
    };
    ASSERT_EQ(order(), "abcd");
    PlaceInZOrder(w[0], w[2], true);
    // Placing a directly above c turns abcd into bcad.
    EXPECT_EQ(order(), "bcad");
    PlaceInZOrder(w[3], w[1], false);
    // Placing d directly below b turns bcad into dbca.
    EXPECT_EQ(order(), "dbca");
    PlaceInZOrder(w[1], w[1], true);
    QWidget stranger;
    PlaceInZOrder(w[1], &stranger, true);
    PlaceInZOrder(nullptr, w[1], true);
    // A widget placed relative to itself, to a non-sibling, or a null widget leaves the order
    // unchanged.
    EXPECT_EQ(order(), "dbca");
}

TEST(ProcessFlags, CountsNeverGoBelowZero) {
    EXPECT_FALSE(IsDialogOpen());
    EnterDialog();
    EnterDialog();
    LeaveDialog();
    EXPECT_TRUE(IsDialogOpen());
    LeaveDialog();
    // The third leave follows only two enters; if the count went negative, the single enter below
    // would not report an open dialog.
    LeaveDialog();
    EXPECT_FALSE(IsDialogOpen());
    EnterDialog();
    EXPECT_TRUE(IsDialogOpen());
    LeaveDialog();

    SetPopupMenuOpen(true);
    EXPECT_TRUE(IsPopupMenuOpen());
    SetPopupMenuOpen(false);
    EXPECT_FALSE(IsPopupMenuOpen());

    EXPECT_FALSE(IsInClickHandler());
    {
        // Nested scopes keep the flag set until the outer one is destroyed.
        ClickHandlerScope outer;
        ClickHandlerScope inner;
        EXPECT_TRUE(IsInClickHandler());
    }
    EXPECT_FALSE(IsInClickHandler());
}

}  // namespace
}  // namespace z472::test
