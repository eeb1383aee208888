// The fixture of the page tests: the configurator's main form on the emulated keyboard
// (offscreen), in this test's own configuration and runtime folders, shown with the
// keyboard's data read and one device page in front; plus real clicks (press and release
// through the window system interface) on skin items, keys and slider tracks.
#pragma once

#include <QApplication>
#include <QPoint>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/profile_record.h"
#include "device/class_device_4172.h"
#include "emulator/keyboard_emulator.h"
#include "pages/keyboard_pages.h"
#include "shell/main_form.h"
#include "shell/shell_options.h"
#include "shell_test_util.h"
#include "skin/skin.h"
#include "skin/skin_button.h"
#include "skin/skin_image.h"
#include "skin/skin_value.h"
#include "../core/test_util.h"

namespace z472::test {

class EmulatedFormTest : public ::testing::Test {
protected:
    // Starting the form attaches and reads the emulated keyboard first.
    static constexpr int kStartWaitMs = 10000;

    // Starts the form and brings `page` (0 performance, 1 backlight, 2 assignment) to the
    // front once the keyboard's data and layout are read.
    void StartOnPage(int page) {
        ::setenv("XDG_RUNTIME_DIR", runtime_.substr(0, runtime_.size() - 1).c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "X-Test", 1);  // no desktop setting is written
        shell::ShellOptions options = shell::ParseShellOptions({"--emulate"});
        options.configDir = config_.folder();
        options.skinFolder = Z472_BUILT_SKINS;
        form_ = std::make_unique<shell::TForm1>(options);
        ASSERT_EQ(form_->StartResultCode(), shell::TForm1::StartResult::Running)
            << form_->StartFailure();
        form_->PostCreateInit();
        ASSERT_TRUE(WaitFor([&] { return form_->isVisible() && kb().DataLoaded && kb().LayoutValid; },
                            kStartWaitMs));
        ASSERT_NE(form_->KeyboardPages(), nullptr);
        Activate();
        form_->ShowDevicePage(page);
        ASSERT_EQ(kb().ActivePage, page);
    }

    device::TClassDevice4172& kb() { return *form_->Registry()->GetKeyboard(); }
    pages::KeyboardPages& pages() { return *form_->KeyboardPages(); }
    ProfileRecord& shown() { return *kb().Store().Profile(kb().ShownProfile); }
    emulator::KeyboardEmulator& emu() { return *form_->Emulator(); }

    // A popup menu takes the activation with it when it closes: the window is made active
    // again, as the user's next click on it would.
    void Activate() {
        if (form_->isActiveWindow()) return;
        form_->activateWindow();
        QApplication::setActiveWindow(form_.get());
        WaitFor([&] { return form_->isActiveWindow(); });
    }

    // A press and release at `at` (image coordinates) with the given modifiers.
    void ClickAt(TSkinImage* image, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Activate();
        const QPoint local = image->mapTo(form_.get(), at);
        const QPoint global = form_->mapToGlobal(local);
        QWindow* handle = form_->windowHandle();
        qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                            mods, ++timestamp_);
        qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, mods, ++timestamp_);
        qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, mods, ++timestamp_);
        QApplication::processEvents();
    }

    // A click in the middle of item `name` of `skin`.
    void ClickOn(TSkin* skin, std::string_view name, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const TSkinButton* b = FindButton(skin, name);
        ASSERT_NE(b, nullptr) << name;
        const SkinRect& r = b->Main.Rect;
        ClickAt(skin->ImageControl, QPoint(r.left + r.width() / 2, r.top + r.height() / 2), mods);
    }

    // A click on the slider's track where it stands for `value`.
    void ClickSlider(TSkin* skin, std::string_view name, int value) {
        const TSkinButton* b = FindButton(skin, name);
        ASSERT_NE(b, nullptr) << name;
        const SkinRect& r = b->Main.Rect;
        const int y = r.top + r.height() / 2;
        for (int x = r.left; x < r.right; ++x) {
            if (SliderValueAt(*b, x, y) == value) {
                ClickAt(skin->ImageControl, QPoint(x, y));
                return;
            }
        }
        FAIL() << "no place of value " << value << " on " << name;
    }

    // The command codes the keyboard received since the last call.
    std::vector<std::uint8_t> TakeCommands() {
        std::vector<std::uint8_t> codes = emu().log().commandCodes();
        emu().log().clear();
        return codes;
    }
    static int Count(const std::vector<std::uint8_t>& codes, std::uint8_t code) {
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }

    TempDir config_;
    TempDir runtimeFolder_;
    std::string runtime_ = runtimeFolder_.folder();
    std::unique_ptr<shell::TForm1> form_;
    int timestamp_ = 50000;
};

}  // namespace z472::test
