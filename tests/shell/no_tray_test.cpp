// Without a system tray (Qt's offscreen platform has none, as QSystemTrayIcon tells) the
// window is the program's only surface: the status line says that closing it ends the
// program, the user's close ends it, and the keyboard going away only hides the window (which
// opens again when the keyboard comes back).
#include <QSystemTrayIcon>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "device/class_device_4172.h"
#include "emulator/emulator_plug.h"
#include "emulator/keyboard_emulator.h"
#include "shell/main_form.h"
#include "shell_test_util.h"
#include "skin/skin.h"
#include "skin/skin_button.h"

namespace z472::shell {
namespace {

using test::TempDir;
using test::WaitFor;

class NoTrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            GTEST_SKIP() << "this platform shows a system tray";
        const std::string runtime = runtime_.folder();
        ::setenv("XDG_RUNTIME_DIR", runtime.substr(0, runtime.size() - 1).c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "X-Test", 1);
        ShellOptions options = ParseShellOptions({"--emulate"});
        options.configDir = config_.folder();
        options.skinFolder = Z472_BUILT_SKINS;
        form_ = std::make_unique<TForm1>(options);
        ASSERT_EQ(form_->StartResultCode(), TForm1::StartResult::Running) << form_->StartFailure();
        form_->PostCreateInit();
        ASSERT_TRUE(WaitFor(
            [&] { return form_->isVisible() && form_->Registry()->GetKeyboard()->DataLoaded; },
            10000));
    }

    QString StatusLine() const {
        TSkinButton* b = FindButton(form_->MainSkin(), "Not Support Caption");
        return b ? b->Caption : QStringLiteral("<missing>");
    }

    TempDir config_;
    TempDir runtime_;
    std::unique_ptr<TForm1> form_;
};

TEST_F(NoTrayTest, TheStatusLineSaysWhyAndClosingEndsTheProgram) {
    EXPECT_FALSE(TForm1::SystemTrayAvailable());
    EXPECT_EQ(StatusLine(), "No system tray: closing this window ends the program");
    form_->close();  // the window's close button
    EXPECT_TRUE(form_->EndRequested());
    EXPECT_TRUE(WaitFor([&] { return !form_->isVisible(); }, 10000));
}

// ... and the window opens again when it comes back (no tray could open it).
TEST_F(NoTrayTest, TheKeyboardGoingAwayOnlyHidesTheWindowUntilItComesBack) {
    emit form_->Emulator()->unplugRequested();
    ASSERT_TRUE(WaitFor([&] { return !form_->isVisible(); }, 10000));
    EXPECT_FALSE(form_->EndRequested());
    EXPECT_EQ(form_->CloseKind, 0);

    QString why;
    ASSERT_TRUE(emulator::PlugEmulator(*form_->EmulatorBackend(), *form_->Emulator(), &why))
        << why.toStdString();
    EXPECT_TRUE(WaitFor([&] { return form_->isVisible(); }, 10000));
    EXPECT_FALSE(form_->EndRequested());
}

}  // namespace
}  // namespace z472::shell
