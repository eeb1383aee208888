// The desktop services under a real headless sway: the program watch follows the focused
// window of native Wayland programs through sway's IPC, and the key repeat set through sway
// reaches a native Wayland client. sway runs as a user made for the tests (it refuses root);
// the tests skip, saying why, where it cannot start.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <memory>

#include "core/compositor_ipc.h"
#include "core/desktop_session.h"
#include "core/key_repeat.h"
#include "platform/compositor_json.h"
#include "platform/compositor_key_repeat.h"
#include "platform/compositor_socket.h"
#include "platform/program_watch.h"
#include "platform/system_key_repeat.h"
#include "platform/text_typer.h"
#include "platform/wtype_text_typer.h"
#include "platform_test_util.h"
#include "support/sway_session.h"
#include "support/xvfb_server.h"
#include "watch_test_util.h"

namespace z472 {
namespace {

using test::LineProcess;
using test::SwaySession;
using test::WaitUntil;

QStringList ToQt(const std::vector<std::string>& argv) {
    QStringList list;
    for (const std::string& a : argv) list << QString::fromStdString(a);
    return list;
}

class SwayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sway_ = std::make_unique<SwaySession>();
        if (!sway_->start(&startFailure_)) sway_.reset();
    }
    static void TearDownTestSuite() { sway_.reset(); }

    void SetUp() override {
        if (!sway_) GTEST_SKIP() << "no headless sway here: " << startFailure_;
    }

    // The session as a program started inside this sway sees it.
    static DesktopSession Session() {
        const auto env = sway_->clientEnvironment();
        return DescribeDesktopSession([&](std::string_view name) -> std::optional<std::string> {
            for (const auto& [key, value] : env)
                if (key == name) return value;
            return std::nullopt;
        });
    }

    // Starts `argv` inside the session as its user.
    static void StartClient(LineProcess& process, const std::vector<std::string>& argv,
                            const std::vector<std::pair<std::string, std::string>>& env = {}) {
        const QStringList command = ToQt(sway_->asSessionUser(argv, env));
        process.start(command.front(), command.mid(1));
    }

    static bool SwayCommand(const std::string& command, std::string* why) {
        std::string reply;
        return SwayIpcRequest(sway_->ipcSocket(), sway_ipc::kRunCommand, command, &reply, why) &&
               SwayCommandSucceeded(reply, why);
    }

    static inline std::unique_ptr<SwaySession> sway_;
    static inline std::string startFailure_;
};

TEST_F(SwayTest, TheSessionIsDescribedAsSwayAndTheWatchUsesItsIpc) {
    const DesktopSession session = Session();
    EXPECT_EQ(session.compositor, Compositor::Sway);
    EXPECT_EQ(session.Describe(), "Wayland session (sway) without XWayland");

    ProgramWatchOptions options;
    options.allowProcessEvents = false;
    std::string notes;
    auto watch = CreateProgramWatch(session, DefaultProgramWatchFactories(), options, &notes);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->mode(), ProgramWatchMode::SwayIpc);
    EXPECT_EQ(watch->backendName(), "sway IPC");
    // The X11 watch was passed over for the reason a Wayland session gives.
    EXPECT_NE(notes.find("X11 windows: Wayland session"), std::string::npos) << notes;

    // A socket that is not sway's is not taken; the next way is (sway's window list, and
    // without that the process watch).
    DesktopSession wrong = session;
    wrong.swaySocket = sway_->runtimeDir() + "/no-such-socket";
    watch = CreateProgramWatch(wrong, DefaultProgramWatchFactories(), options, &notes);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->mode(), ProgramWatchMode::ForeignToplevel);
    EXPECT_NE(notes.find("sway IPC: cannot connect to"), std::string::npos) << notes;
    wrong.waylandSocket = sway_->runtimeDir() + "/no-such-display";
    watch = CreateProgramWatch(wrong, DefaultProgramWatchFactories(), options, &notes);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->mode(), ProgramWatchMode::ProcessScan);
    EXPECT_NE(notes.find("wlr-foreign-toplevel: cannot connect to the Wayland display"),
              std::string::npos)
        << notes;
}

TEST_F(SwayTest, TheProgramWatchReportsTheProgramWhoseWindowGetsTheFocus) {
    ProgramWatchOptions options;
    options.allowProcessEvents = false;
    auto watch = CreateProgramWatch(Session(), DefaultProgramWatchFactories(), options);
    ASSERT_NE(watch, nullptr);
    ASSERT_EQ(watch->mode(), ProgramWatchMode::SwayIpc);
    QStringList reported;
    QObject::connect(watch.get(), &ProgramWatch::programStarted,
                     [&](const QString& path) { reported << path; });
    watch->setProgramWatch(true, true);
    ASSERT_TRUE(watch->isActive());

    const QString a = QStringLiteral(Z472_WAYLAND_WINDOW_TOOL);
    const QString b = QStringLiteral(Z472_WAYLAND_WINDOW_TOOL_B);
    const std::vector<std::pair<std::string, std::string>> qtWayland{
        {"QT_QPA_PLATFORM", "wayland"}};
    LineProcess first;
    StartClient(first, {a.toStdString(), "first"}, qtWayland);
    ASSERT_TRUE(first.waitForLineStarting("shown", 20000)) << first.errors().toStdString();
    // A new window gets the focus in sway: its program is reported.
    ASSERT_TRUE(WaitUntil([&] { return reported.contains(a); }))
        << reported.join(", ").toStdString();

    LineProcess second;
    StartClient(second, {b.toStdString(), "second"}, qtWayland);
    ASSERT_TRUE(second.waitForLineStarting("shown", 20000)) << second.errors().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return reported.endsWith(b); }))
        << reported.join(", ").toStdString();

    // Focusing the first program's window again (as a click would) reports it again: the
    // profile follows the window the user works in.
    std::string why;
    ASSERT_TRUE(SwayCommand("[pid=" + std::to_string(first.pid()) + "] focus", &why)) << why;
    ASSERT_TRUE(WaitUntil([&] { return reported.size() >= 3; }))
        << reported.join(", ").toStdString();
    EXPECT_EQ(reported, (QStringList{a, b, a}));

    // Stopped, it reports nothing more, and started again it reports the next focus change.
    watch->setProgramWatch(false, false);
    ASSERT_TRUE(SwayCommand("[pid=" + std::to_string(second.pid()) + "] focus", &why)) << why;
    watch->setProgramWatch(true, false);
    ASSERT_TRUE(SwayCommand("[pid=" + std::to_string(first.pid()) + "] focus", &why)) << why;
    ASSERT_TRUE(WaitUntil([&] { return reported.size() >= 4; }))
        << reported.join(", ").toStdString();
    EXPECT_EQ(reported, (QStringList{a, b, a, a}));
}

TEST_F(SwayTest, TheKeyRepeatSetThroughSwayReachesANativeWaylandClient) {
    if (!test::ProgramInPath("wtype")) GTEST_SKIP() << "wtype is not installed";
    // The headless session has no keyboard of its own; a virtual keyboard (wtype's, held open
    // by its sleep) gives the seat one, as a real keyboard would.
    LineProcess keyboard;
    StartClient(keyboard, {"wtype", "-s", "600000", " "});
    LineProcess probe;
    StartClient(probe, {Z472_WAYLAND_REPEAT_PROBE});
    ASSERT_TRUE(probe.waitForLineStarting("repeat ", 20000))
        << probe.lines().join("|").toStdString() << probe.errors().toStdString();

    BackendChoice choice;
    auto repeat = CreateSystemKeyRepeat(Session(), DefaultKeyRepeatFactories(), nullptr, &choice);
    ASSERT_NE(dynamic_cast<CompositorKeyRepeat*>(repeat.get()), nullptr) << choice.note;
    EXPECT_EQ(choice.backend, "sway");

    struct Case {
        int delay;
        int speed;
        const char* line;  // what the client is told: rate per second, delay in ms
    };
    const Case cases[] = {
        {2, 15, "repeat 16 750"},  // 15.81 per second is set as 16
        {0, 0, "repeat 3 250"},    // 2.5 per second rounds up; a rate is never 0 (0 = off)
        {3, 31, "repeat 30 1000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyRepeatDelay(*repeat, c.delay, false), RepeatApplyResult::Set);
        EXPECT_EQ(ApplyRepeatSpeed(*repeat, c.speed, false), RepeatApplyResult::Set);
        EXPECT_TRUE(probe.waitForLineStarting(c.line, 10000))
            << c.line << ": " << probe.lines().join("|").toStdString();
        // Read back, the values are the indexes' own, so applying them again changes nothing.
        EXPECT_EQ(repeat->currentRate(),
                  (RepeatRate{RepeatDelayMs(c.delay), RepeatIntervalMs(c.speed)}));
        EXPECT_EQ(ApplyRepeatDelay(*repeat, c.delay, false), RepeatApplyResult::Unchanged);
        EXPECT_EQ(ApplyRepeatSpeed(*repeat, c.speed, false), RepeatApplyResult::Unchanged);
    }
}

TEST_F(SwayTest, ATextIsTypedIntoTheFocusedNativeWaylandWindowThroughTheVirtualKeyboard) {
    BackendChoice choice;
    auto typer = CreateTextTyper(Session(), DefaultTextTyperFactories(), &choice);
    if (FindWtype().empty()) {
        // Without wtype a sway session without XWayland cannot type at all, and says so.
        EXPECT_EQ(choice.backend, "none");
        EXPECT_NE(choice.note.find("wtype is not installed"), std::string::npos) << choice.note;
        GTEST_SKIP() << "wtype is not installed";
    }
    ASSERT_NE(dynamic_cast<WtypeTextTyper*>(typer.get()), nullptr) << choice.note;
    EXPECT_EQ(choice.backend, "virtual keyboard (wtype)");

    LineProcess window;
    StartClient(window, {Z472_WAYLAND_WINDOW_TOOL, "typing"}, {{"QT_QPA_PLATFORM", "wayland"}});
    ASSERT_TRUE(window.waitForLineStarting("shown", 20000)) << window.errors().toStdString();
    std::string why;
    ASSERT_TRUE(SwayCommand("[pid=" + std::to_string(window.pid()) + "] focus", &why)) << why;

    // wtype talks to the session's compositor (the test itself is not inside it).
    test::ScopedEnv display("WAYLAND_DISPLAY", sway_->waylandDisplay().c_str());
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", sway_->runtimeDir().c_str());
    // A text that starts like an option, characters no layout has together, a line end
    // (CR LF is one Return) and a control character that types nothing.
    const std::u16string text = u"--help \u00fc\u20ac\u4e2d\U0001F600\r\nA\u0007b";
    ASSERT_TRUE(typer->typeText(text, &why)) << why;
    const std::u32string expected = U"--help \u00fc\u20ac\u4e2d\U0001F600\nAb";
    QStringList lines;
    for (char32_t c : expected)
        lines << QStringLiteral("char %1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
    ASSERT_TRUE(WaitUntil([&] { return window.lines().size() >= lines.size() + 1; }, 30000))
        << window.lines().join("|").toStdString();
    EXPECT_EQ(window.lines().mid(1), lines);
    EXPECT_TRUE(WaitUntil([&] { return !typer->busy(); }));
}

}  // namespace
}  // namespace z472
