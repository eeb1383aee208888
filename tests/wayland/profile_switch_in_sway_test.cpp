// The configurator's main form inside a headless sway with XWayland (run as a user made for
// the tests): the window is an X11 window on XWayland, the status line names the backend of
// every desktop service, and a profile linked to a native Wayland program becomes the shown
// profile, written to the emulated keyboard, when that program's window gets the focus, and
// again when the user comes back to it after another window. The test's own main starts
// sway before the QApplication, so Qt connects to XWayland over xcb; where sway cannot start,
// every test skips with the reason.
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/compositor_ipc.h"
#include "core/profile_record.h"
#include "emulator/keyboard_emulator.h"
#include "platform/compositor_json.h"
#include "platform/compositor_socket.h"
#include "platform/program_watch.h"
#include "platform_test_util.h"
#include "shell/main_form.h"
#include "skin/skin.h"
#include "support/child_process.h"
#include "support/sway_session.h"
#include "test_util.h"
#include "watch_test_util.h"

namespace z472 {
namespace {

test::SwaySession* g_sway = nullptr;
std::string g_swayFailure;

using test::LineProcess;
using test::WaitUntil;

QString CaptionOf(shell::TForm1& form, std::string_view name) {
    TSkinButton* b = FindButton(form.MainSkin(), name);
    return b ? b->Caption : QStringLiteral("<no item>");
}

class ProfileSwitchInSway : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_sway) GTEST_SKIP() << "no headless sway with XWayland here: " << g_swayFailure;
        runtime_ =
            std::make_unique<test::ScopedEnv>("XDG_RUNTIME_DIR", runtimeFolder_.folder().c_str());
    }

    std::unique_ptr<shell::TForm1> Start() {
        shell::ShellOptions options = shell::ParseShellOptions({"--emulate"});
        options.configDir = config_.folder();
        options.programFolder = Z472_BUILD_TOP;
        options.skinFolder = Z472_BUILT_SKINS;
        auto form = std::make_unique<shell::TForm1>(options);
        EXPECT_EQ(form->StartResultCode(), shell::TForm1::StartResult::Running)
            << form->StartFailure();
        form->PostCreateInit();
        return form;
    }

    void StartWindow(LineProcess& process, const char* program) {
        const auto argv =
            g_sway->asSessionUser({program, "window"}, {{"QT_QPA_PLATFORM", "wayland"}});
        QStringList arguments;
        for (const std::string& a : argv) arguments << QString::fromStdString(a);
        process.start(arguments.takeFirst(), arguments);
    }

    static bool Focus(qint64 pid, std::string* why) {
        std::string reply;
        return SwayIpcRequest(g_sway->ipcSocket(), sway_ipc::kRunCommand,
                              "[pid=" + std::to_string(pid) + "] focus", &reply, why) &&
               SwayCommandSucceeded(reply, why);
    }

    test::TempDir config_;
    test::TempDir runtimeFolder_;
    std::unique_ptr<test::ScopedEnv> runtime_;
};

TEST_F(ProfileSwitchInSway, TheStatusLineNamesTheBackendsAndFocusSwitchesTheProfile) {
    auto form = Start();
    device::TClassDevice4172* keyboard = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            keyboard = form->Registry()->GetKeyboard();
            return form->isVisible() && keyboard && keyboard->DataLoaded;
        },
        60000));
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");

    // Every backend named on the status line.
    ASSERT_NE(form->Watch(), nullptr);
    EXPECT_EQ(form->Watch()->mode(), ProgramWatchMode::SwayIpc);
    ASSERT_TRUE(form->Watch()->isActive());
    const QString status = CaptionOf(*form, "Not Support Caption");
    EXPECT_EQ(status, form->StatusNote());
    for (const char* part : {"Wayland (sway):", "profiles: sway IPC", "typing: ", "repeat: sway",
                             "tray: ", "recording: X grab (XWayland)"})
        EXPECT_TRUE(status.contains(QLatin1String(part))) << part << " in " << status.toStdString();

    // A profile linked to one native Wayland program (any case: the comparison ignores it),
    // with a colour the keyboard does not hold, so the write shows in its memory.
    emulator::KeyboardEmulator& emulated = *form->Emulator();
    const QString linkedProgram = QFileInfo(Z472_WAYLAND_WINDOW_TOOL).canonicalFilePath();
    const int shownAtStart = keyboard->ShownProfile;
    const int linked = (shownAtStart + 2) % 5;
    ProfileRecord* profile = keyboard->Store().Profile(linked);
    ASSERT_NE(profile, nullptr);
    profile->setProgram(linkedProgram.toUpper().toStdU16String());
    const std::uint8_t colour =
        static_cast<std::uint8_t>(emulated.memory().matrixColour(0) % 8 + 1);
    profile->setMatrixColour(0, 0, colour);
    ASSERT_TRUE(keyboard->Store().SaveProfiles(linked));
    QStringList reported;
    QObject::connect(form->Watch(), &ProgramWatch::programStarted,
                     [&](const QString& path) { reported.append(path); });

    // Another program's window gets the focus: seen, nothing changes.
    LineProcess other;
    StartWindow(other, Z472_WAYLAND_WINDOW_TOOL_B);
    ASSERT_TRUE(other.waitForLineStarting("shown", 30000)) << other.errors().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !reported.isEmpty(); }))
        << reported.join(", ").toStdString();
    EXPECT_EQ(keyboard->ShownProfile, shownAtStart);

    // The linked program's window gets the focus: its profile is shown and written.
    LineProcess linkedWindow;
    StartWindow(linkedWindow, Z472_WAYLAND_WINDOW_TOOL);
    ASSERT_TRUE(linkedWindow.waitForLineStarting("shown", 30000))
        << linkedWindow.errors().toStdString();
    ASSERT_TRUE(WaitUntil([&] {
        return keyboard->ShownProfile == linked && emulated.memory().matrixColour(0) == colour;
    })) << reported.join(", ").toStdString();
    EXPECT_EQ(CaptionOf(*form, "Profile Select"), "PROFILE" + QString::number(linked + 1));

    // The user shows another profile and works in the other window; coming back to the
    // linked program's window switches back.
    keyboard->ShowProfile(shownAtStart);
    form->RefreshProfileSelector();
    std::string why;
    ASSERT_TRUE(Focus(other.pid(), &why)) << why;
    const int reportsBefore = static_cast<int>(reported.size());
    ASSERT_TRUE(WaitUntil([&] { return reported.size() > reportsBefore; }));
    EXPECT_EQ(keyboard->ShownProfile, shownAtStart);
    ASSERT_TRUE(Focus(linkedWindow.pid(), &why)) << why;
    ASSERT_TRUE(WaitUntil([&] { return keyboard->ShownProfile == linked; }))
        << reported.join(", ").toStdString();
}

}  // namespace
}  // namespace z472

// XWayland lets in only its own user; this test (root) is let in by that user, as `xhost`
// does on any X server.
bool AllowThisUserOnXWayland(const z472::test::SwaySession& sway, std::string* why) {
    z472::test::ScratchFolder logs;
    z472::test::ChildProcess xhost;
    if (!xhost.start(
            sway.asSessionUser(
                {"xhost", "+si:localuser:" + std::string(::getpwuid(::geteuid())->pw_name)}),
            {}, -1, logs.file("xhost.log"), why))
        return false;
    const long long deadline = z472::test::MonotonicMs() + 30000;
    while (!xhost.hasExited()) {
        if (z472::test::MonotonicMs() > deadline) {
            *why = "xhost did not end";
            return false;
        }
        ::usleep(20000);
    }
    const std::string log = z472::test::TailOfFile(logs.file("xhost.log"));
    if (log.find("being added to access control list") == std::string::npos) {
        *why = "xhost: " + log;
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--gtest_list_tests")) listing = true;
    int result = 0;
    {
        z472::test::SwaySession::Options options;
        options.xwayland = true;
        std::unique_ptr<z472::test::SwaySession> sway;
        if (!listing) {
            sway = std::make_unique<z472::test::SwaySession>(options);
            if (sway->start(&z472::g_swayFailure) &&
                AllowThisUserOnXWayland(*sway, &z472::g_swayFailure)) {
                z472::g_sway = sway.get();
                // The session a program started inside it sees.
                for (const auto& [name, value] : sway->clientEnvironment())
                    qputenv(name.c_str(), QByteArray::fromStdString(value));
                qputenv("QT_QPA_PLATFORM", "xcb");
            } else {
                sway.reset();
            }
        }
        if (!z472::g_sway) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
