// Small helpers shared by the windows and the skin engine: key and button state, timers,
// focus, stacking order, the process-wide dialog, popup-menu and click-handler flags, and
// waiting while the event loop keeps running. User-interface thread only.
#pragma once

#include <Qt>

class QTimer;
class QWidget;

namespace z472 {

// Whether a key is held now. Ctrl, Shift, Alt and Meta come from the platform's current
// modifier state (on X11 a query of the server). Every other key comes from a key-state
// tracker: an application event filter that notes the key presses and releases this
// program receives and forgets them all when the program loses the keyboard (another
// program's window became active), since the releases then go elsewhere. So a key that
// went down while another program had the keyboard is not seen until it is pressed again
// here. The tracker starts with the first call of IsKeyDown or StartKeyStateTracking.
bool IsKeyDown(Qt::Key key);
// Whether a mouse button is held now, as Qt last saw it from the window system. Qt reports
// logical buttons: Qt::LeftButton is the primary button also when the user swapped them.
bool IsKeyDown(Qt::MouseButton button);
// Installs the key-state tracker (once; later calls do nothing). Needs the application.
void StartKeyStateTracking();

// Stops and starts the timer, so its interval begins again, if force or it is running.
void RestartTimer(QTimer* timer, bool force);

// Gives the control the keyboard focus only if the application is active and not closing
// down, the control and all its parents are visible, enabled and focusable (its focus
// policy takes focus), and its window is the active window. Returns whether it did.
bool FocusIfPossible(QWidget* control);

// Does nothing: every Qt widget already paints through the window's backing store, which
// is the double buffering this asks for. Kept so the windows' set-up reads as specified.
void SetDoubleBuffered(QWidget* component, bool on);

// Moves control directly above (or below) other among their parent's children; nothing
// when they have different parents or are the same. A nested call is ignored.
void PlaceInZOrder(QWidget* control, QWidget* other, bool above);

// The count of open skinned dialogs: every dialog raises it when it starts showing and
// lowers it when it closes; never below 0.
void EnterDialog();
void LeaveDialog();
bool IsDialogOpen();

// A popup menu is being shown.
void SetPopupMenuOpen(bool open);
bool IsPopupMenuOpen();

// A skin click handler is running (in any skin).
bool IsInClickHandler();

// Raises the click-handler count for its lifetime (the skin engine wraps every call of a
// form's click handler in one).
class ClickHandlerScope {
public:
    ClickHandlerScope();
    ~ClickHandlerScope();
    ClickHandlerScope(const ClickHandlerScope&) = delete;
    ClickHandlerScope& operator=(const ClickHandlerScope&) = delete;
};

// Runs the event loop (timers, input, posted events) until `milliseconds` have passed or
// the application is quitting; 0 or less returns at once.
void WaitWithMessages(int milliseconds);

}  // namespace z472
