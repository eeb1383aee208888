#include "skin/ui_helpers.h"

#include <set>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace z472 {
namespace {

int g_dialogCount = 0;
bool g_popupMenuOpen = false;
int g_clickHandlerCount = 0;
bool g_placingInZOrder = false;

// Notes the keys this program receives. Events reach an application filter once for every
// widget they are offered to, so presses and releases are idempotent set operations.
class KeyStateTracker : public QObject {
public:
    using QObject::QObject;

    bool isDown(int key) const { return down_.count(key) != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() != 0 && key->key() != Qt::Key_unknown) down_.insert(key->key());
                break;
            }
            case QEvent::KeyRelease: {
                const auto* key = static_cast<QKeyEvent*>(event);
                // An auto-repeat sends release/press pairs while the key stays down.
                if (!key->isAutoRepeat()) down_.erase(key->key());
                break;
            }
            case QEvent::ApplicationDeactivate:
                // The releases go to another program from now on.
                down_.clear();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::set<int> down_;
};

QPointer<KeyStateTracker> g_tracker;

}  // namespace

void StartKeyStateTracking() {
    if (g_tracker || !QCoreApplication::instance()) return;
    g_tracker = new KeyStateTracker(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_tracker);
}

bool IsKeyDown(Qt::Key key) {
    Qt::KeyboardModifier modifier = Qt::NoModifier;
    switch (key) {
        case Qt::Key_Control:
            modifier = Qt::ControlModifier;
            break;
        case Qt::Key_Shift:
            modifier = Qt::ShiftModifier;
            break;
        case Qt::Key_Alt:
            modifier = Qt::AltModifier;
            break;
        case Qt::Key_Meta:
            modifier = Qt::MetaModifier;
            break;
        default:
            break;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    if (modifier != Qt::NoModifier)
        return (QGuiApplication::queryKeyboardModifiers() & modifier) != 0;
    StartKeyStateTracking();
    return g_tracker && g_tracker->isDown(key);
}

bool IsKeyDown(Qt::MouseButton button) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return (QGuiApplication::mouseButtons() & button) != 0;
}

void RestartTimer(QTimer* timer, bool force) {
    if (timer && (force || timer->isActive())) timer->start();
}

bool FocusIfPossible(QWidget* control) {
    if (!control || QCoreApplication::closingDown()) return false;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return false;
    // isVisible and isEnabled already take every parent into account.
    if (!control->isVisible() || !control->isEnabled()) return false;
    if (control->focusPolicy() == Qt::NoFocus) return false;
    if (!control->window()->isActiveWindow()) return false;
    control->setFocus(Qt::OtherFocusReason);
    return true;
}

void SetDoubleBuffered(QWidget* /*component*/, bool /*on*/) {}

void PlaceInZOrder(QWidget* control, QWidget* other, bool above) {
    if (!control || !other || control == other) return;
    if (control->parentWidget() != other->parentWidget()) return;
    if (g_placingInZOrder) return;
    g_placingInZOrder = true;
    // stackUnder puts a widget directly below another; swapping the pair afterwards puts
    // control directly above other and keeps every other sibling where it was.
    control->stackUnder(other);
    if (above) other->stackUnder(control);
    g_placingInZOrder = false;
}

void EnterDialog() {
    ++g_dialogCount;
}

void LeaveDialog() {
    if (g_dialogCount > 0) --g_dialogCount;
}

bool IsDialogOpen() {
    return g_dialogCount > 0;
}

void SetPopupMenuOpen(bool open) {
    g_popupMenuOpen = open;
}

bool IsPopupMenuOpen() {
    return g_popupMenuOpen;
}

bool IsInClickHandler() {
    return g_clickHandlerCount > 0;
}

ClickHandlerScope::ClickHandlerScope() {
    ++g_clickHandlerCount;
}

ClickHandlerScope::~ClickHandlerScope() {
    if (g_clickHandlerCount > 0) --g_clickHandlerCount;
}

void WaitWithMessages(int milliseconds) {
    if (milliseconds <= 0 || !QCoreApplication::instance() || QCoreApplication::closingDown())
        return;
    // The loop sleeps until an event or the timer arrives. QCoreApplication::exit ends
    // every running loop, and a loop started after it returns at once, so a quitting
    // application never waits here.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                     &QEventLoop::quit);
    timer.start(milliseconds);
    loop.exec();
}

}  // namespace z472
