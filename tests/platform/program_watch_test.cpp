// The program watch end to end: real X clients on a private Xvfb with an EWMH window
// manager (jwm), and real processes for the modes without X11.
#include <unistd.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/instance_lock.h"
#include "platform/process_event_watch.h"
#include "platform/process_scan_watch.h"
#include "platform/program_watch.h"
#include "platform/x11_program_watch.h"
#include "support/window_manager.h"
#include "support/xvfb_server.h"
#include "test_util.h"
#include "watch_test_util.h"

// Xlib last: its macros must not meet the other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace z472::test {
namespace {

const QString kWindowTool = QStringLiteral(Z472_WINDOW_TOOL);
const QString kWindowToolB = QStringLiteral(Z472_WINDOW_TOOL_B);

QString Canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// Every path a watch reports, in order.
struct Reports {
    explicit Reports(ProgramWatch& watch) {
        QObject::connect(&watch, &ProgramWatch::programStarted, &context,
                         [this](const QString& path) { paths.append(path); });
    }
    QObject context;  // ends the connection with this object
    bool waitFor(const QString& path, int n = 1) {
        return WaitUntil([&] { return paths.count(path) >= n; });
    }
    QStringList paths;
};

// ---- the SetProgramWatch rule, on a watch that only counts ----

class CountingWatch final : public ProgramWatch {
public:
    ProgramWatchMode mode() const override { return ProgramWatchMode::ProcessScan; }
    QString modeText() const override { return {}; }
    int starts = 0;
    int stops = 0;
    bool canStart = true;

protected:
    bool startWatching() override {
        ++starts;
        return canStart;
    }
    void stopWatching() override { ++stops; }
};

TEST(ProgramWatchRuleTest, ActiveOnlyWhileWanted) {
    struct Step {
        bool active, remember;
        bool canStart;
        bool isActive, isWanted;
        int starts, stops;
    };
    // A device change sets both; disabling the window clears "active" only; enabling sets it
    // only.
    const Step steps[] = {
        {true, false, true, false, false, 0, 0},  // enabling the window: never wanted yet
        {true, true, true, true, true, 1, 0},     // a keyboard arrives
        {true, true, true, true, true, 1, 0},     // another device change: no second start
        {false, false, true, false, true, 1, 1},  // the window is disabled
        {false, false, true, false, true, 1, 1},  // and disabled again: nothing to stop
        {true, false, true, true, true, 2, 1},    // enabled again: wanted, so it runs
        {false, true, true, false, false, 2, 2},  // the keyboard goes away
        {true, false, true, false, false, 2, 2},  // enabling the window does not start it
        {true, true, false, false, true, 3, 2},   // arrives, but the watch cannot start
        {true, false, true, true, true, 4, 2},    // the next enabling tries again
    };
    CountingWatch watch;
    EXPECT_FALSE(watch.isActive());
    EXPECT_FALSE(watch.isWanted());
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(index++);
        watch.canStart = s.canStart;
        watch.setProgramWatch(s.active, s.remember);
        EXPECT_EQ(watch.isActive(), s.isActive);
        EXPECT_EQ(watch.isWanted(), s.isWanted);
        EXPECT_EQ(watch.starts, s.starts);
        EXPECT_EQ(watch.stops, s.stops);
    }
}

// ---- the executable path of a process ----

// A copy of a small program under a name of the test's own, so that what other programs on
// the machine start cannot be mistaken for it.
std::string CopyProgram(const std::string& program, const std::string& to) {
    const QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
    EXPECT_FALSE(found.isEmpty()) << program << " is not installed";
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(found.toStdString(), to,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms::owner_all);
    return to;
}

TEST(ProcessExecutablePathTest, ThePathOrNothing) {
    TempDir dir;
    EXPECT_EQ(ProcessExecutablePath(::getpid()), Canonical("/proc/self/exe"));
    EXPECT_EQ(ProcessExecutablePath(0), QString());
    EXPECT_EQ(ProcessExecutablePath(-1), QString());
    EXPECT_EQ(ProcessExecutablePath(kMaxProcessId + 1), QString());  // no such process

    // Paths of exactly the longest length, and one unit longer (a folder chain under the
    // temporary folder, padded to the length).
    const auto pathOfLength = [&](std::size_t length, const std::string& tag) {
        std::string path = dir.folder() + tag;
        while (path.size() + 1 + 200 < length) path += "/" + std::string(200, 'd');
        path += "/";
        path += std::string(length - path.size(), 'p');
        return path;
    };
    struct Case {
        std::string path;
        bool reported;
    };
    const Case cases[] = {
        {pathOfLength(kMaxProgramPathUnits, "a"), true},
        {pathOfLength(kMaxProgramPathUnits + 1, "b"), false},
        {dir.folder() + "with spaces and ü/prog", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CopyProgram("sleep", c.path);
        LineProcess process;
        process.start(QString::fromStdString(c.path), {"60"});
        ASSERT_TRUE(process.running());
        const QString expected = c.reported ? QString::fromStdString(c.path) : QString();
        EXPECT_EQ(ProcessExecutablePath(static_cast<pid_t>(process.pid())), expected);
    }

    // Deleted since it started (an upgrade replaced it): still its path.
    const std::string gone = CopyProgram("sleep", dir.file("replaced"));
    LineProcess process;
    process.start(QString::fromStdString(gone), {"60"});
    ASSERT_TRUE(process.running());
    std::filesystem::remove(gone);
    EXPECT_EQ(ProcessExecutablePath(static_cast<pid_t>(process.pid())),
              QString::fromStdString(gone));
}

// ---- without X11: new processes ----

// Copies of small programs under names of the test's own: `cat` for the ones a test must
// know to be running, `sleep` for the burst.
struct Programs {
    explicit Programs(const TempDir& dir)
        : before(QString::fromStdString(CopyProgram("cat", dir.file("before")))),
          unseen(QString::fromStdString(CopyProgram("cat", dir.file("unseen")))),
          after(QString::fromStdString(CopyProgram("cat", dir.file("after")))),
          burst(QString::fromStdString(CopyProgram("sleep", dir.file("burst")))) {}
    QString before, unseen, after, burst;
};

// Starts a copy of cat and waits until it echoes a line: it has then run its own code, so
// its start (the kernel's exec event, which comes after the parent learns that the exec
// succeeded) is over.
void StartRunning(LineProcess& process, const QString& cat) {
    process.start(cat, {});
    ASSERT_TRUE(process.running());
    process.process().write("running\n");
    ASSERT_TRUE(process.waitForLineStarting("running"));
}

// Started before the watch: not reported. Started while it is off: not reported.
void ExpectOnlyNewProcessesWhileActive(ProgramWatch& watch, const Programs& programs) {
    Reports reports(watch);
    LineProcess running;
    StartRunning(running, programs.before);
    watch.setProgramWatch(true, true);
    ASSERT_TRUE(watch.isActive());
    LineProcess started;
    started.start(programs.after, {});
    ASSERT_TRUE(reports.waitFor(programs.after)) << reports.paths.join('\n').toStdString();

    watch.setProgramWatch(false, true);
    LineProcess unseen;
    StartRunning(unseen, programs.unseen);
    watch.setProgramWatch(true, true);
    LineProcess seen;
    seen.start(programs.after, {});
    ASSERT_TRUE(reports.waitFor(programs.after, 2));
    EXPECT_EQ(reports.paths.count(programs.before), 0) << "it ran before the watch started";
    EXPECT_EQ(reports.paths.count(programs.unseen), 0) << "it started while the watch was off";
}

// Three processes of one program started together, by one shell.
void StartBurst(LineProcess& shell, const QString& program) {
    shell.start("sh", {"-c", QString("'%1' 60 & '%1' 60 & '%1' 60 & wait").arg(program)});
    ASSERT_TRUE(shell.running());
}

TEST(ProcessScanWatchTest, ReportsProgramsStartedWhileActive) {
    TempDir dir;
    const Programs programs(dir);
    // The timer does the looking.
    ProcessScanWatch timed(100);
    EXPECT_EQ(timed.mode(), ProgramWatchMode::ProcessScan);
    EXPECT_TRUE(timed.modeText().contains("every 0.1 s")) << timed.modeText().toStdString();
    ExpectOnlyNewProcessesWhileActive(timed, programs);
    timed.setProgramWatch(false, true);

    // Looks taken by the test: several processes of one program in a look are one report.
    ProcessScanWatch manual(3600 * 1000);
    manual.setProgramWatch(true, true);
    Reports reports(manual);
    LineProcess shell;
    StartBurst(shell, programs.burst);
    // All three are up before the look.
    ASSERT_TRUE(WaitUntil([&] {
        int n = 0;
        for (const pid_t pid : ListProcesses()) n += ProcessExecutablePath(pid) == programs.burst;
        return n == 3;
    }));
    manual.scanNow();
    manual.scanNow();  // nothing new
    EXPECT_EQ(reports.paths.count(programs.burst), 1) << reports.paths.join('\n').toStdString();
}

TEST(ProcessEventWatchTest, ReportsProgramsStartedWhileActive) {
    std::string why;
    auto watch = ProcessEventWatch::Open(1000, &why);
    if (!watch) GTEST_SKIP() << why;
    TempDir dir;
    const Programs programs(dir);
    EXPECT_EQ(watch->mode(), ProgramWatchMode::ProcessEvents);
    ExpectOnlyNewProcessesWhileActive(*watch, programs);

    // Starts of one program close together are one report.
    Reports reports(*watch);
    LineProcess shell;
    StartBurst(shell, programs.burst);
    ASSERT_TRUE(reports.waitFor(programs.burst));
    LineProcess later;
    later.start(programs.before, {});
    ASSERT_TRUE(reports.waitFor(programs.before));
    EXPECT_EQ(reports.paths.count(programs.burst), 1) << reports.paths.join('\n').toStdString();
}

TEST(CreateProgramWatchTest, TheBestWayTheSessionAllows) {
    ProgramWatchOptions options;
    options.allowX11 = false;
    options.allowProcessEvents = false;
    std::string notes;
    auto watch = CreateProgramWatch(options, &notes);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->mode(), ProgramWatchMode::ProcessScan);
    EXPECT_EQ(watch->modeText(),
              "Linked programs are recognised when they start (checked every 2 s)");

    options.allowX11 = true;
    options.displayName = ":4094";  // no server there
    watch = CreateProgramWatch(options, &notes);
    EXPECT_EQ(watch->mode(), ProgramWatchMode::ProcessScan);
    EXPECT_NE(notes.find("cannot open the X11 display \":4094\""), std::string::npos) << notes;

    options.allowProcessEvents = true;
    std::string why;
    const bool eventsAllowed = ProcessEventWatch::Open(200, &why) != nullptr;
    watch = CreateProgramWatch(options, &notes);
    EXPECT_EQ(watch->mode(),
              eventsAllowed ? ProgramWatchMode::ProcessEvents : ProgramWatchMode::ProcessScan);
}

// ---- X11: new windows ----

class X11ProgramWatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new XvfbServer;
        std::string why;
        if (!server_->start(&why)) {
            setupError_ = "Xvfb: " + why;
            return;
        }
        manager_ = new WindowManager(*server_, WindowManager::Options{false, 30000});
        if (!manager_->start(&why)) setupError_ = "jwm: " + why;
    }
    static void TearDownTestSuite() {
        delete manager_;
        manager_ = nullptr;
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(setupError_.empty()) << setupError_; }

    std::unique_ptr<X11ProgramWatch> OpenWatch(bool useXResource = true) {
        std::string why;
        auto watch = X11ProgramWatch::Open(server_->display(), useXResource, &why);
        EXPECT_NE(watch, nullptr) << why;
        return watch;
    }

    // Starts a window of `tool` (window_tool options in `arguments`) and waits until it
    // is mapped.
    void OpenWindow(LineProcess& process, const QString& tool, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(server_->display()));
        process.start(tool, arguments, env);
        ASSERT_TRUE(process.waitForLineStarting("mapped ")) << process.errors().toStdString();
    }

    static XvfbServer* server_;
    static WindowManager* manager_;
    static std::string setupError_;
};

XvfbServer* X11ProgramWatchTest::server_ = nullptr;
WindowManager* X11ProgramWatchTest::manager_ = nullptr;
std::string X11ProgramWatchTest::setupError_;

TEST_F(X11ProgramWatchTest, ANewWindowNamesItsProgram) {
    auto watch = OpenWatch();
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->mode(), ProgramWatchMode::X11Windows);
    EXPECT_TRUE(watch->hasXResource());
    Reports reports(*watch);
    watch->setProgramWatch(true, true);
    ASSERT_TRUE(watch->isActive());

    LineProcess bystander;
    bystander.start("sleep", {"60"});
    ASSERT_TRUE(bystander.running());
    // However the window describes itself, the server knows which process made it.
    const QStringList cases[] = {
        {"--pid", "self"},
        {"--pid", "none"},                            // a plain Xlib or Xt program
        {"--pid", QString::number(bystander.pid())},  // a pid from another namespace, say
        {"--pid", "self", "--machine", "elsewhere"},
    };
    const QString expected = Canonical(kWindowTool);
    int n = 0;
    for (const QStringList& c : cases) {
        SCOPED_TRACE(c.join(' ').toStdString());
        LineProcess window;
        OpenWindow(window, kWindowTool, c);
        ++n;
        ASSERT_TRUE(reports.waitFor(expected, n)) << reports.paths.join('\n').toStdString();
        EXPECT_EQ(reports.paths.size(), n) << reports.paths.join('\n').toStdString();
    }
}

TEST_F(X11ProgramWatchTest, WithoutXResourceTheWindowsOwnPidCounts) {
    auto watch = OpenWatch(false);
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(watch->hasXResource());
    Reports reports(*watch);
    watch->setProgramWatch(true, true);

    LineProcess bystander;
    bystander.start("sleep", {"60"});
    ASSERT_TRUE(bystander.running());
    struct Case {
        QStringList arguments;
        QString expected;  // empty: not reported
    };
    const Case cases[] = {
        {{"--pid", "self"}, Canonical(kWindowTool)},
        {{"--pid", "self", "--machine", "none"}, Canonical(kWindowTool)},
        {{"--pid", QString::number(bystander.pid())}, ProcessExecutablePath(bystander.pid())},
        {{"--pid", "none"}, {}},
        {{"--pid", "self", "--machine", "elsewhere"}, {}},  // that pid is another machine's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        reports.paths.clear();
        LineProcess window;
        OpenWindow(window, kWindowTool, c.arguments);
        // A window of the second tool after it: its report comes after any report of the
        // first.
        LineProcess marker;
        OpenWindow(marker, kWindowToolB, {"--pid", "self"});
        ASSERT_TRUE(reports.waitFor(Canonical(kWindowToolB)));
        const QStringList expected = c.expected.isEmpty()
                                         ? QStringList{Canonical(kWindowToolB)}
                                         : QStringList{c.expected, Canonical(kWindowToolB)};
        EXPECT_EQ(reports.paths, expected);
    }
}

TEST_F(X11ProgramWatchTest, ARealXtClientWithoutPid) {
    const QString xmessage = QStandardPaths::findExecutable("xmessage");
    if (xmessage.isEmpty()) GTEST_SKIP() << "xmessage is not installed (Debian package x11-utils)";
    auto watch = OpenWatch();
    ASSERT_NE(watch, nullptr);
    Reports reports(*watch);
    watch->setProgramWatch(true, true);
    LineProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(server_->display()));
    client.start(xmessage, {"hello"}, env);
    ASSERT_TRUE(reports.waitFor(Canonical(xmessage))) << reports.paths.join('\n').toStdString();
}

TEST_F(X11ProgramWatchTest, ThisProgramsOwnWindowsAreIgnored) {
    auto watch = OpenWatch();
    ASSERT_NE(watch, nullptr);
    Reports reports(*watch);
    watch->setProgramWatch(true, true);

    Display* display = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(display, nullptr);
    for (const bool withPid : {true, false}) {
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
        if (withPid) {
            const unsigned long pid = static_cast<unsigned long>(::getpid());
            XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False),
                            XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
        }
        XMapWindow(display, window);
    }
    XSync(display, False);
    LineProcess marker;
    OpenWindow(marker, kWindowToolB, {"--pid", "self"});
    ASSERT_TRUE(reports.waitFor(Canonical(kWindowToolB)));
    EXPECT_EQ(reports.paths, QStringList{Canonical(kWindowToolB)});
    XCloseDisplay(display);
}

TEST_F(X11ProgramWatchTest, AnInactiveWatchReportsNothing) {
    auto watch = OpenWatch();
    ASSERT_NE(watch, nullptr);
    Reports reports(*watch);
    const QString a = Canonical(kWindowTool);
    const QString b = Canonical(kWindowToolB);

    // Never wanted: enabling the window does not start it.
    watch->setProgramWatch(true, false);
    ASSERT_FALSE(watch->isActive());
    LineProcess early;
    OpenWindow(early, kWindowTool, {"--pid", "self"});
    // A keyboard arrives: windows open already are not news.
    watch->setProgramWatch(true, true);
    LineProcess first;
    OpenWindow(first, kWindowToolB, {"--pid", "self"});
    ASSERT_TRUE(reports.waitFor(b, 1));
    EXPECT_EQ(reports.paths, QStringList{b});

    // Disabled window: off, still wanted; enabled again: on.
    watch->setProgramWatch(false, false);
    LineProcess whileOff;
    OpenWindow(whileOff, kWindowTool, {"--pid", "self"});
    watch->setProgramWatch(true, false);
    ASSERT_TRUE(watch->isActive());
    LineProcess second;
    OpenWindow(second, kWindowToolB, {"--pid", "self"});
    ASSERT_TRUE(reports.waitFor(b, 2));
    EXPECT_EQ(reports.paths, QStringList({b, b}));

    // The same program opening a window again is reported again.
    LineProcess third;
    OpenWindow(third, kWindowTool, {"--pid", "self"});
    ASSERT_TRUE(reports.waitFor(a, 1));
    LineProcess fourth;
    OpenWindow(fourth, kWindowTool, {"--pid", "self"});
    ASSERT_TRUE(reports.waitFor(a, 2));
    EXPECT_EQ(reports.paths, QStringList({b, b, a, a}));
}

TEST_F(X11ProgramWatchTest, AWindowIdGivenOutAgainIsANewWindow) {
    auto watch = OpenWatch();
    ASSERT_NE(watch, nullptr);
    Reports reports(*watch);
    watch->setProgramWatch(true, true);
    const QString a = Canonical(kWindowTool);
    QString firstId;
    {
        LineProcess window;
        OpenWindow(window, kWindowTool, {"--pid", "self"});
        firstId = window.lineStarting("mapped ");
        ASSERT_TRUE(reports.waitFor(a, 1));
    }
    // The program ends and starts again while the watch is not looking (no event loop runs
    // here): the server gives the new copy the slot, and so the window id, of the old one,
    // and both list changes are read together.
    LineProcess again;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(server_->display()));
    again.process().setProcessEnvironment(env);
    again.process().start(kWindowTool, {"--pid", "self"});
    // (waitForReadyRead hands the output to the line collector without running the loop.)
    while (again.lineStarting("mapped ").isEmpty() && again.process().waitForReadyRead(10000)) {
    }
    ASSERT_FALSE(again.lineStarting("mapped ").isEmpty()) << again.errors().toStdString();
    EXPECT_EQ(again.lineStarting("mapped "), firstId) << "the id was not given out again";
    ASSERT_TRUE(reports.waitFor(a, 2)) << reports.paths.join('\n').toStdString();
}

TEST_F(X11ProgramWatchTest, CreateProgramWatchTakesTheDisplay) {
    ProgramWatchOptions options;
    options.displayName = server_->display();
    std::string notes;
    auto watch = CreateProgramWatch(options, &notes);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->mode(), ProgramWatchMode::X11Windows);
    EXPECT_EQ(watch->modeText(), "Linked programs are recognised by their new windows (X11)");
    EXPECT_TRUE(notes.empty()) << notes;
}

}  // namespace
}  // namespace z472::test
