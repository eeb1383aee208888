// The keyboard capture for the macro recorder, on a private X server with the typing client
// focused: while installed, keys reach the handler as a Windows hook reports them and not
// the client; keys the handler lets through still reach the client; removed, it is gone.
#include <linux/input-event-codes.h>

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <QtGlobal>

#include "core/key_names.h"
#include "core/utf16.h"
#include "platform/keyboard_capture.h"
#include "platform_test_util.h"
// Xlib comes with it: after every Qt header.
#include "host_test_util.h"

// Xlib last.
#include <X11/XKBlib.h>

namespace z472::test {
namespace {

class KeyboardCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(desktop_.start(&why)) << why;
        capture_ = X11KeyboardCapture::Open(desktop_.displayName(), &why);
        ASSERT_NE(capture_, nullptr) << why;
        capture_->setHandler([this](const HookKeyEvent& e) {
            events_.push_back(e);
            return swallow_(e);
        });
    }

    // A key the handler surely had: the client must have had it too if it got through, so a
    // last tap after removal that the client receives shows everything before has arrived.
    void ExpectClientReceivesOnly(const std::string& text) {
        EXPECT_TRUE(WaitUntil([&] { return desktop_.received() == text; }))
            << "client received \"" << desktop_.received() << "\"";
    }

    TypingDesktop desktop_;
    std::unique_ptr<X11KeyboardCapture> capture_;
    std::vector<HookKeyEvent> events_;
    std::function<bool(const HookKeyEvent&)> swallow_ = [](const HookKeyEvent&) { return true; };
};

TEST_F(KeyboardCaptureTest, GrabbedKeysReachTheHandlerAsAHookReportsThemAndNotTheClient) {
    std::string why;
    ASSERT_TRUE(capture_->SetKeyboardHook(true, &why)) << why;
    EXPECT_TRUE(capture_->installed());
    // The grab leaves the input focus where it was.
    EXPECT_EQ(capture_->inputFocusWindow(), desktop_.clientWindow());

    struct Case {
        int evdev;
        int scan;
        std::uint32_t flags;  // of the press
        int virtualKey;
        const char* name;  // KeyFromHookEvent's, with the fixed names
    };
    const Case keys[] = {
        {KEY_A, 0x1E, 0, 'A', "A"},
        {KEY_RIGHTSHIFT, 0x36, kHookFlagExtended, 0xA1, "R-SHIFT"},
        {KEY_KPENTER, 0x1C, kHookFlagExtended, 0x0D, "NPAD Enter"},
        {KEY_RIGHTCTRL, 0x1D, kHookFlagExtended, 0xA3, "R-CTRL"},
        {KEY_PAUSE, 0x45, 0, 0x13, "Pause"},
        // No keysym on this layout: no virtual key, but the scan code still names it.
        {KEY_F24, 0x76, 0, 0, "F24"},
        {KEY_VOLUMEUP, 0x30, kHookFlagExtended | kHookFlagInjected, 0xAF, "Volume+"},
    };
    for (const Case& k : keys) desktop_.tap(k.evdev);
    ASSERT_TRUE(WaitUntil([&] { return events_.size() == 2 * std::size(keys); }))
        << events_.size() << " events";

    PlatformKeyNameSource fixedNames;
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const Case& k = keys[i];
        SCOPED_TRACE(k.name);
        const HookKeyEvent& press = events_[2 * i];
        const HookKeyEvent& release = events_[2 * i + 1];
        EXPECT_EQ(press.scanCode, k.scan);
        EXPECT_EQ(press.flags, k.flags);
        EXPECT_EQ(press.virtualKey, k.virtualKey);
        EXPECT_EQ(release.scanCode, k.scan);
        EXPECT_EQ(release.flags, k.flags | kHookFlagUp);
        EXPECT_EQ(
            Utf16ToUtf8(
                KeyFromHookEvent(press.virtualKey, press.scanCode, press.flags, fixedNames).name),
            k.name);
        EXPECT_LE(press.timeMs, release.timeMs);
    }

    ASSERT_TRUE(capture_->SetKeyboardHook(false, &why));
    EXPECT_FALSE(capture_->installed());
    desktop_.tap(KEY_B);
    ExpectClientReceivesOnly("b");  // the A typed while grabbed never arrived
    EXPECT_EQ(events_.size(), 2 * std::size(keys));
}

TEST_F(KeyboardCaptureTest, InstallingTwiceAndRemovingTwiceDoNothing) {
    std::string why;
    ASSERT_TRUE(capture_->SetKeyboardHook(true, &why)) << why;
    ASSERT_TRUE(capture_->SetKeyboardHook(true, &why)) << why;
    EXPECT_TRUE(capture_->installed());

    // The grab is really held: a second capture cannot take it.
    auto other = X11KeyboardCapture::Open(desktop_.displayName(), &why);
    ASSERT_NE(other, nullptr) << why;
    EXPECT_FALSE(other->SetKeyboardHook(true, &why));
    EXPECT_NE(why.find("another program holds the keyboard"), std::string::npos) << why;
    EXPECT_FALSE(other->installed());
    EXPECT_TRUE(other->SetKeyboardHook(false, &why));  // nothing installed: nothing to do

    // One removal releases it, whatever the number of installs.
    ASSERT_TRUE(capture_->SetKeyboardHook(false, &why));
    ASSERT_TRUE(capture_->SetKeyboardHook(false, &why));
    EXPECT_FALSE(capture_->installed());
    desktop_.tap(KEY_C);
    ExpectClientReceivesOnly("c");

    // Installed again, it captures again.
    ASSERT_TRUE(capture_->SetKeyboardHook(true, &why)) << why;
    desktop_.tap(KEY_D);
    EXPECT_TRUE(WaitUntil([&] { return events_.size() == 2; }));
    ASSERT_TRUE(capture_->SetKeyboardHook(false, &why));
    desktop_.tap(KEY_E);
    ExpectClientReceivesOnly("ce");
}

TEST_F(KeyboardCaptureTest, KeysTheHandlerDoesNotSwallowGoOnToTheFocusedWindow) {
    swallow_ = [](const HookKeyEvent& e) { return e.scanCode != 0x19; };  // P passes
    std::string why;
    ASSERT_TRUE(capture_->SetKeyboardHook(true, &why)) << why;
    desktop_.tap(KEY_P);
    desktop_.tap(KEY_Q);
    desktop_.tap(KEY_P);
    ASSERT_TRUE(WaitUntil([&] { return events_.size() == 6; }));
    ASSERT_TRUE(capture_->SetKeyboardHook(false, &why));
    desktop_.tap(KEY_R);
    ExpectClientReceivesOnly("ppr");
}

TEST_F(KeyboardCaptureTest, AHeldKeyRepeatsAsPressesFollowedByOneRelease) {
    // Fast auto-repeat on the test server.
    XkbSetAutoRepeatRate(desktop_.display(), XkbUseCoreKbd, 100, 20);
    XAutoRepeatOn(desktop_.display());
    XSync(desktop_.display(), False);
    std::string why;
    ASSERT_TRUE(capture_->SetKeyboardHook(true, &why)) << why;

    desktop_.key(KEY_A, true);
    ASSERT_TRUE(WaitUntil([&] { return events_.size() >= 4; })) << events_.size() << " events";
    desktop_.key(KEY_A, false);
    ASSERT_TRUE(
        WaitUntil([&] { return !events_.empty() && (events_.back().flags & kHookFlagUp); }));
    int releases = 0;
    for (const HookKeyEvent& e : events_) {
        EXPECT_EQ(e.scanCode, 0x1E);
        if (e.flags & kHookFlagUp) ++releases;
    }
    EXPECT_EQ(releases, 1);  // no release-press pairs in between
}

TEST_F(KeyboardCaptureTest, TheHandlerMayRemoveTheCapture) {
    swallow_ = [this](const HookKeyEvent&) {
        std::string why;
        EXPECT_TRUE(capture_->SetKeyboardHook(false, &why));
        return true;
    };
    std::string why;
    ASSERT_TRUE(capture_->SetKeyboardHook(true, &why)) << why;
    desktop_.tap(KEY_X);
    desktop_.tap(KEY_Y);
    ASSERT_TRUE(WaitUntil([&] { return !capture_->installed(); }));
    desktop_.tap(KEY_Z);
    // Keys queued behind the one that removed the capture went nowhere or to the client;
    // the handler heard only the first.
    EXPECT_TRUE(WaitUntil([&] {
        const std::string got = desktop_.received();
        return !got.empty() && got.back() == 'z';
    })) << desktop_.received();
    EXPECT_EQ(events_.size(), 1u);
}

TEST_F(KeyboardCaptureTest, TheWatchedWindowsFocusFollowsFocusNoticesNotTheGrab) {
    // A second shown window the window manager leaves alone (override-redirect), so only
    // the test moves the focus to it.
    Display* d = desktop_.display();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window other =
        XCreateWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(d, other);
    XSync(d, False);
    ASSERT_TRUE(WaitUntil([&] { return desktop_.focusedWindow() == desktop_.clientWindow(); }));
    capture_->setWatchedWindow(desktop_.clientWindow());
    EXPECT_TRUE(capture_->watchedWindowFocused());

    // The grab's own focus notices change nothing.
    std::string why;
    ASSERT_TRUE(capture_->SetKeyboardHook(true, &why)) << why;
    desktop_.tap(KEY_A);
    ASSERT_TRUE(WaitUntil([&] { return events_.size() == 2; }));
    EXPECT_TRUE(capture_->watchedWindowFocused());

    // The focus moves away and back while the keyboard is grabbed.
    XSetInputFocus(d, other, RevertToParent, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(WaitUntil([&] { return !capture_->watchedWindowFocused(); }));
    XSetInputFocus(d, desktop_.clientWindow(), RevertToParent, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(WaitUntil([&] { return capture_->watchedWindowFocused(); }));

    ASSERT_TRUE(capture_->SetKeyboardHook(false, &why));
    desktop_.tap(KEY_B);
    ExpectClientReceivesOnly("b");
    EXPECT_TRUE(capture_->watchedWindowFocused());

    capture_->setWatchedWindow(0);
    EXPECT_FALSE(capture_->watchedWindowFocused());
}

TEST_F(KeyboardCaptureTest, AGrabWindowThatIsGoneIsReported) {
    Display* d = desktop_.display();
    const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(d, gone);
    XSync(d, False);
    capture_->setGrabWindow(gone);
    std::string why;
    EXPECT_FALSE(capture_->SetKeyboardHook(true, &why));
    EXPECT_NE(why.find("does not exist"), std::string::npos) << why;
    EXPECT_FALSE(capture_->installed());

    // On the client's own (shown) window it works.
    capture_->setGrabWindow(desktop_.clientWindow());
    ASSERT_TRUE(capture_->SetKeyboardHook(true, &why)) << why;
    desktop_.tap(KEY_G);
    EXPECT_TRUE(WaitUntil([&] { return events_.size() == 2; }));
    ASSERT_TRUE(capture_->SetKeyboardHook(false, &why));
    desktop_.tap(KEY_H);
    ExpectClientReceivesOnly("h");
}

// On XWayland the capture first asks the compositor to let the recording window's grab
// have the keys its shortcuts would take; on X11 nothing is sent. A listener on the root
// window sees the message; a marker sent after the grab shows when nothing came before it.
TEST_F(KeyboardCaptureTest, OnXWaylandTheGrabIsAnnouncedForTheWatchedWindow) {
    Display* listener = XOpenDisplay(desktop_.displayName().c_str());
    ASSERT_NE(listener, nullptr);
    const Window root = DefaultRootWindow(listener);
    XSelectInput(listener, root, SubstructureNotifyMask);
    XSync(listener, False);
    const Atom mayGrab = XInternAtom(listener, "_XWAYLAND_MAY_GRAB_KEYBOARD", False);
    const Atom marker = XInternAtom(listener, "Z472_TEST_MARKER", False);
    // The client messages the root window got until the marker, as (type, window, first word).
    const auto messagesUntilMarker = [&] {
        XEvent m{};
        m.xclient.type = ClientMessage;
        m.xclient.window = root;
        m.xclient.message_type = marker;
        m.xclient.format = 32;
        XSendEvent(listener, root, False, SubstructureNotifyMask, &m);
        XSync(listener, False);
        std::vector<std::tuple<Atom, Window, long>> seen;
        for (;;) {
            XEvent e;
            XNextEvent(listener, &e);
            if (e.type != ClientMessage) continue;
            if (e.xclient.message_type == marker) return seen;
            seen.emplace_back(e.xclient.message_type, e.xclient.window, e.xclient.data.l[0]);
        }
    };
    std::string why;
    for (const bool xwayland : {false, true}) {
        SCOPED_TRACE(xwayland ? "XWayland" : "X11");
        capture_->setAskXWaylandGrab(xwayland);
        capture_->setWatchedWindow(desktop_.clientWindow());
        ASSERT_TRUE(capture_->SetKeyboardHook(true, &why)) << why;
        const auto seen = messagesUntilMarker();
        if (xwayland)
            EXPECT_EQ(seen, (std::vector<std::tuple<Atom, Window, long>>{
                                {mayGrab, desktop_.clientWindow(), 1}}));
        else
            EXPECT_TRUE(seen.empty());
        ASSERT_TRUE(capture_->SetKeyboardHook(false, &why));
    }
    capture_->setWatchedWindow(0);
    XCloseDisplay(listener);
}

TEST(NoKeyboardCaptureTest, WithoutADisplayNothingIsCapturedAndTheUserIsToldOnce) {
    ScopedEnv noDisplay("DISPLAY", nullptr);
    const auto capture = CreateKeyboardCapture();
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
            if (type == QtWarningMsg) ++warnings;
        });
    for (int i = 0; i < 3; ++i) {
        std::string why;
        EXPECT_FALSE(capture->SetKeyboardHook(true, &why));
        EXPECT_NE(why.find("X11 display"), std::string::npos) << why;
        EXPECT_FALSE(capture->installed());
        EXPECT_EQ(capture->inputFocusWindow(), 0u);
        EXPECT_TRUE(capture->SetKeyboardHook(false, &why));
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace z472::test
