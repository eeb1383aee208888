/*
 * Implements XSession on an Xlib connection of its own, opened in the constructor and used by
 * every method. Queries read window properties or attributes through two helpers, one for 32-bit
 * and one for 8-bit data. Input methods inject pointer and key events through XTest and then flush
 * or sync, so the server gets them before the test moves on. An error handler set for the
 * session's lifetime swallows X errors, so a window that has vanished only makes a query fail.
 * Without a display, each method does nothing or returns an empty, zero or -1 result.
 */
#include "e2e_x11.h"

#include <cstring>

// Xlib last: its macros must not meet other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace z472::e2e {

namespace {

// One property of a window as 32-bit items (longs in Xlib's client format).
std::vector<unsigned long> LongProperty(Display* display, Window window, const char* name,
                                        Atom type) {
    std::vector<unsigned long> values;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // With only_if_exists False, the server creates the atom if it does not know the name yet, so
    // the lookup never yields None.
    const Atom property = XInternAtom(display, name, False);
    // The length 4096 is counted in 32-bit units. Data is accepted only when both the type and the
    // format match. With format 32, Xlib hands each item back as a C long, which is why the items
    // are read as unsigned long. For example, _NET_CLIENT_LIST with three windows gives count 3
    // and format 32.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        actualType == type && format == 32 && data != nullptr) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    // Xlib's buffer is freed whenever one came back, including when the type or format check
    // rejected it.
    if (data != nullptr) XFree(data);
    return values;
}

// One property as 8-bit text. count is the byte length, so the string needs no terminator. The
// 4096 limit is again in 32-bit units, which caps the text at 16384 bytes.
std::string TextProperty(Display* display, Window window, const char* name, Atom type) {
    std::string text;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, name, False);
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        actualType == type && format == 8 && data != nullptr)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    return text;
}

// A window that is gone must not end the test program.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The event names `window` as its subject but goes to the root window with the substructure masks.
// That is how an EWMH client addresses the window manager. l0 and l1 are the message's first two
// arguments.
void SendToRoot(Display* display, Window window, const char* message, long l0, long l1) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Flushing sends the request at once without waiting for a reply.
    XFlush(display);
}

}  // namespace

XSession::XSession() {
    // The handler is set before connecting and restored only after the display is closed, so
    // errors delivered while closing are still ignored. It is stored as void* because the header
    // keeps Xlib types out.
    previousHandler_ = reinterpret_cast<void*>(XSetErrorHandler(IgnoreErrors));
    // A null name means $DISPLAY. If the connection fails, display_ stays null and connected()
    // reports false.
    display_ = XOpenDisplay(nullptr);
}

XSession::~XSession() {
    if (display_) XCloseDisplay(display_);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previousHandler_));
}

std::vector<unsigned long> XSession::clientWindows() {
    if (!display_) return {};
    return LongProperty(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW);
}

// This is a linear scan in client-list order that returns the first match. Each window costs two
// property reads.
unsigned long XSession::findClientWindow(pid_t pid, const std::string& title) {
    for (unsigned long window : clientWindows())
        if (windowPid(window) == pid && windowTitle(window) == title) return window;
    return 0;
}

long XSession::windowPid(unsigned long window) {
    if (!display_) return -1;
    const auto values = LongProperty(display_, window, "_NET_WM_PID", XA_CARDINAL);
    // -1 for a missing _NET_WM_PID never equals a real pid, so a window without one never matches.
    return values.empty() ? -1 : static_cast<long>(values[0]);
}

std::string XSession::windowTitle(unsigned long window) {
    if (!display_) return {};
    const std::string utf8 =
        TextProperty(display_, window, "_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False));
    return utf8.empty() ? TextProperty(display_, window, "WM_NAME", XA_STRING) : utf8;
}

bool XSession::isViewable(unsigned long window) {
    if (!display_) return false;
    XWindowAttributes attributes;
    // For a window that is gone, XGetWindowAttributes returns 0 and its error is dropped, so the
    // answer is false.
    return XGetWindowAttributes(display_, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

ScreenRect XSession::rootGeometry(unsigned long window) {
    ScreenRect r;
    if (!display_) return r;
    XWindowAttributes attributes;
    // The attributes give the size, but their position is relative to the parent, which may be the
    // window manager's frame. Translating the window's origin to the root gives its place on the
    // screen: for example, 1,20 inside a frame at 100,50 becomes 101,70. On any failure r stays
    // all zeros.
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return r;
    Window child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child))
        return r;
    r.x = x;
    r.y = y;
    r.width = attributes.width;
    r.height = attributes.height;
    return r;
}

ScreenRect XSession::screen() {
    ScreenRect r;
    if (!display_) return r;
    // The whole default screen, with the origin left at 0,0.
    r.width = DisplayWidth(display_, DefaultScreen(display_));
    r.height = DisplayHeight(display_, DefaultScreen(display_));
    return r;
}

unsigned long XSession::activeWindow() {
    if (!display_) return 0;
    const auto values =
        LongProperty(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // The window manager maintains this value, so it can differ from the X input focus that
    // focusWindow reports.
    return values.empty() ? 0 : values[0];
}

unsigned long XSession::focusWindow() {
    if (!display_) return 0;
    Window focus = 0;
    int revert = 0;
    // The raw focus is returned, which may be None or PointerRoot rather than a client window.
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

void XSession::setFocus(unsigned long window) {
    if (!display_) return;
    // With RevertToParent, focus passes to the parent if the window becomes unviewable. XSync
    // waits until the server has applied the change, so a later focusWindow sees it.
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
}

void XSession::requestClose(unsigned long window) {
    if (!display_) return;
    // Source indication 2: a pager or a user's request through the window manager.
    SendToRoot(display_, window, "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

// With NoEventMask, the event goes to the client that created the window. l[0] carries the
// protocol atom and l[1] the timestamp.
void XSession::sendDeleteWindow(unsigned long window) {
    if (!display_) return;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

void XSession::movePointer(int x, int y) {
    if (!display_) return;
    // Absolute coordinates on the default screen; CurrentTime means no delay.
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XFlush(display_);
}

void XSession::leftButton(bool press) {
    if (!display_) return;
    // Button 1 is the left button.
    XTestFakeButtonEvent(display_, 1, press ? True : False, CurrentTime);
    XFlush(display_);
}

// Press and release follow at once at the same place, and each step flushes.
void XSession::click(int x, int y) {
    movePointer(x, y);
    leftButton(true);
    leftButton(false);
}

void XSession::rightClick(int x, int y) {
    if (!display_) return;
    movePointer(x, y);
    // Button 3 is the right button. Both events go out with a single flush.
    XTestFakeButtonEvent(display_, 3, True, CurrentTime);
    XTestFakeButtonEvent(display_, 3, False, CurrentTime);
    XFlush(display_);
}

void XSession::tapKey(const char* keysymName) {
    if (!display_) return;
    // Keysym names are written without the XK_ prefix. An unknown name, or a keysym missing from
    // the keyboard map, returns without sending any event.
    const KeySym sym = XStringToKeysym(keysymName);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    if (code == 0) return;
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
}

bool XSession::keyboardGrabbable() {
    if (!display_) return false;
    // The grab is taken on the root window, so it fails while another client holds the keyboard.
    // Releasing it at once and syncing leaves no grab behind once the call returns.
    const int status = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    if (status == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
    return status == GrabSuccess;
}

bool XSession::holdKeyboard(bool hold) {
    if (!display_) return false;
    if (!hold) {
        XUngrabKeyboard(display_, CurrentTime);
        XSync(display_, False);
        return true;
    }
    // The grab lasts until holdKeyboard(false) is called or the connection closes in the
    // destructor. Async modes mean no events are frozen while it is held.
    const int status = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    XSync(display_, False);
    return status == GrabSuccess;
}

std::vector<unsigned long> XSession::viewableWindowsOf(pid_t pid) {
    std::vector<unsigned long> found;
    if (!display_) return found;
    // This is a depth-first walk of the whole tree on an explicit stack. It reaches
    // override-redirect windows such as menus, and clients inside window manager frames.
    // isViewable is queried only when the pid matches.
    std::vector<Window> pending = {DefaultRootWindow(display_)};
    while (!pending.empty()) {
        const Window window = pending.back();
        pending.pop_back();
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // A window that vanished during the walk fails XQueryTree and is skipped along with its
        // subtree.
        if (!XQueryTree(display_, window, &root, &parent, &children, &count)) continue;
        for (unsigned i = 0; i < count; ++i) {
            pending.push_back(children[i]);
            if (windowPid(children[i]) == pid && isViewable(children[i]))
                found.push_back(children[i]);
        }
        // The child list belongs to Xlib and is freed once its entries have been pushed onto the
        // stack.
        if (children) XFree(children);
    }
    return found;
}

void XSession::controlKey(bool press) {
    if (!display_) return;
    const KeyCode code = XKeysymToKeycode(display_, XK_Control_L);
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
    XFlush(display_);
}

bool XSession::autoRepeat(unsigned* delayMs, unsigned* intervalMs) {
    if (!display_) return false;
    // The outputs are written only when the controls were fetched. The description is freed on
    // both paths, and True frees it completely.
    XkbDescPtr desc = XkbGetKeyboard(display_, XkbControlsMask, XkbUseCoreKbd);
    if (!desc) return false;
    const bool ok = XkbGetControls(display_, XkbRepeatKeysMask, desc) == Success && desc->ctrls;
    if (ok) {
        *delayMs = desc->ctrls->repeat_delay;
        *intervalMs = desc->ctrls->repeat_interval;
    }
    XkbFreeKeyboard(desc, 0, True);
    return ok;
}

void XSession::keyEvent(const char* keysymName, bool press) {
    if (!display_) return;
    const KeySym sym = XStringToKeysym(keysymName);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    if (code == 0) return;
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
    // XSync instead of a flush: the call returns only after the server has handled the event, so
    // the caller's clock reading matches it.
    XSync(display_, False);
}

}  // namespace z472::e2e
