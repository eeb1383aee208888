// Recording through the real keyboard capture on a private X server with a window manager:
// keys injected with XTest while the typing client (standing in for the macro window) has the
// focus reach the editor's event list with the gaps the X server gave them, do not reach
// the client, and the keyboard grab is gone afterwards on every way out, as another X client
// that grabs the keyboard finds.
#include <linux/input-event-codes.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/key_names.h"
#include "core/macro_editor.h"
#include "core/macro_store.h"
#include "macro/macro_capture.h"
#include "platform/keyboard_capture.h"
#include "test_util.h"
// Xlib comes with it: after every Qt header.
#include "host_test_util.h"

namespace z472::test {
namespace {

using Words = std::vector<std::uint16_t>;

class MacroCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(desktop_.start(&why)) << why;
        capture_ = X11KeyboardCapture::Open(desktop_.displayName(), &why);
        ASSERT_NE(capture_, nullptr) << why;
        store_.LoadStore(true);
        ASSERT_EQ(store_.AddMacro(u"Rec"), 0);
        editor_.SelectMacro(0);
        macroCapture_ = std::make_unique<macro::MacroCapture>(*capture_, editor_);
        macroCapture_->setMacroWindow(desktop_.clientWindow());
    }

    // An X client other than the capture's takes the keyboard grab: only possible when
    // nobody holds it. The server may read this client's request before the capture's
    // ungrab, which went out on another connection: wait for the grab to become free.
    bool KeyboardFree() {
        return WaitUntil([&] { return TryGrab(); }, 5000);
    }
    // Once, with nothing to wait for: the capture's grab is taken with a round trip.
    bool TryGrab() {
        Display* d = desktop_.display();
        const int status = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync,
                                         GrabModeAsync, CurrentTime);
        if (status == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
        XSync(d, False);
        return status == GrabSuccess;
    }

    // A key event the server generates `delayMs` after it handled the previous request.
    void Key(int evdev, bool press, unsigned long delayMs) {
        XTestFakeKeyEvent(desktop_.display(), static_cast<unsigned>(evdev + 8),
                          press ? True : False, delayMs);
        XFlush(desktop_.display());
    }

    TypingDesktop desktop_;
    TempDir dir_;
    PlatformKeyNameSource fixedNames_;
    MacroStore store_{dir_.folder()};
    MacroEditor editor_{store_, [this](int u) { return KeyFromUsage(u, fixedNames_).name; },
                        [this](int vk, int scan, std::uint32_t flags) {
                            return KeyFromHookEvent(vk, scan, flags, fixedNames_);
                        }};
    std::unique_ptr<X11KeyboardCapture> capture_;
    std::unique_ptr<macro::MacroCapture> macroCapture_;
};

TEST_F(MacroCaptureTest, InjectedKeysAreRecordedWithTheirGapsAndKeptFromOtherWindows) {
    ASSERT_TRUE(editor_.StartRecording(-1));
    ASSERT_TRUE(macroCapture_->installed()) << macroCapture_->captureFailure();
    EXPECT_FALSE(TryGrab());

    // The gaps the X server puts between the events it generates, far enough apart that a
    // gap recorded for the wrong event cannot pass. (How close the recorded gaps come is
    // measured by bench/macro_bench; here a loaded machine may stretch a gap.)
    const unsigned long gaps[] = {0, 60, 300, 900};
    Key(KEY_A, true, gaps[0]);
    Key(KEY_A, false, gaps[1]);
    Key(KEY_B, true, gaps[2]);
    Key(KEY_B, false, gaps[3]);
    ASSERT_TRUE(WaitUntil([&] { return editor_.list().size() == 7; }))
        << editor_.list().size() << " entries";
    editor_.StopRecording();

    EXPECT_FALSE(macroCapture_->installed());
    EXPECT_TRUE(KeyboardFree());
    const MacroEventList& list = editor_.list();
    const Words keys = {list.at(0).word, list.at(2).word, list.at(4).word, list.at(6).word};
    EXPECT_EQ(keys, Words({0x0004, 0x4004, 0x0005, 0x4005}));
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(list.at(2 * i - 1).kind, MacroEntryKind::kDelay);
        const int recorded = list.at(2 * i - 1).word & 0x3FFF;
        // The server's clock ticks in whole milliseconds.
        EXPECT_GE(recorded, static_cast<int>(gaps[i]) - 2);
        EXPECT_LE(recorded, static_cast<int>(gaps[i]) + 150);
    }
    // Stored in the macro's slot, and the window that had the focus got none of it.
    EXPECT_EQ(store_.slot(0).action().wordCount(), 7);
    desktop_.tap(KEY_C);
    EXPECT_TRUE(WaitUntil([&] { return desktop_.received() == "c"; })) << desktop_.received();
}

TEST_F(MacroCaptureTest, TheGrabGoesOnEveryWayOut) {
    {
        SCOPED_TRACE("the 125-entry limit stops the recording");
        editor_.setDelayRecording(DelayRecording::kOff);
        ASSERT_TRUE(editor_.StartRecording(-1));
        for (int i = 0; i < 63; ++i) desktop_.tap(KEY_A);
        ASSERT_TRUE(WaitUntil([&] { return !editor_.recording(); }));
        EXPECT_EQ(editor_.list().size(), 125);
        EXPECT_TRUE(KeyboardFree());
    }
    {
        SCOPED_TRACE("the program goes to the back and comes again");
        ASSERT_TRUE(editor_.StartRecording(-1));
        EXPECT_FALSE(TryGrab());
        macroCapture_->SetProgramActive(false);
        EXPECT_TRUE(KeyboardFree());
        macroCapture_->SetProgramActive(true);
        EXPECT_FALSE(TryGrab());
        editor_.StopRecording();
        EXPECT_TRUE(KeyboardFree());
    }
    {
        SCOPED_TRACE("the window goes while recording");
        ASSERT_TRUE(editor_.StartRecording(-1));
        EXPECT_FALSE(TryGrab());
        macroCapture_.reset();
        EXPECT_TRUE(KeyboardFree());
        // The editor no longer reaches the capture.
        editor_.StopRecording();
        EXPECT_TRUE(KeyboardFree());
    }
}

TEST_F(MacroCaptureTest, KeysAreSwallowedOnlyWhileTheMacroWindowHasTheFocus) {
    // Another window is the macro window: the focused client is another program's. (It stays
    // unmapped, so the window manager cannot give it the focus.)
    Display* d = desktop_.display();
    const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XSync(d, False);
    macroCapture_->setMacroWindow(other);
    editor_.setDelayRecording(DelayRecording::kOff);
    ASSERT_TRUE(editor_.StartRecording(-1));
    desktop_.tap(KEY_D);
    // Recorded, and passed on to the focused window (a sent event the client accepts).
    ASSERT_TRUE(WaitUntil([&] { return editor_.list().size() == 2; }));
    EXPECT_TRUE(WaitUntil([&] { return desktop_.received() == "d"; })) << desktop_.received();
    editor_.StopRecording();
}

TEST_F(MacroCaptureTest, WhenAnotherProgramHoldsTheKeyboardTheWindowFeedsItsOwnKeys) {
    Display* d = desktop_.display();
    ASSERT_EQ(
        XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime),
        GrabSuccess);
    XSync(d, False);
    editor_.setDelayRecording(DelayRecording::kMeasured);
    ASSERT_TRUE(editor_.StartRecording(-1));
    EXPECT_FALSE(macroCapture_->installed());
    EXPECT_NE(macroCapture_->captureFailure().find("another program"), std::string::npos)
        << macroCapture_->captureFailure();
    EXPECT_TRUE(macroCapture_->feedingFromWindow());

    // The window's own key events, as Qt hands them over (X key code and server time).
    EXPECT_TRUE(macroCapture_->FeedWindowKey(macro::HookEventFromXKeycode(KEY_E + 8, false, 500)));
    macroCapture_->FeedWindowKey(macro::HookEventFromXKeycode(KEY_E + 8, true, 560));
    editor_.StopRecording();
    EXPECT_FALSE(macroCapture_->feedingFromWindow());
    EXPECT_FALSE(macroCapture_->FeedWindowKey(macro::HookEventFromXKeycode(KEY_E + 8, false, 600)));
    EXPECT_EQ(editor_.list().words(), Words({0x0008, 0xC000 | 60, 0x4008}));
    XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
}

}  // namespace
}  // namespace z472::test
