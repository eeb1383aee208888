// The program watch over the wlr foreign-toplevel list: against a real headless sway (which
// offers the list) with native Qt Wayland windows whose app_ids are chosen by the test, and
// against a small compositor of the test's own (libwayland-server on a thread) for a
// compositor without the list and one that closes the connection.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/compositor_ipc.h"
#include "core/desktop_session.h"
#include "platform/compositor_json.h"
#include "platform/compositor_socket.h"
#include "platform/desktop_backend_choices.h"
#include "platform/foreign_toplevel_program_watch.h"
#include "platform/program_watch.h"
#include "platform_test_util.h"
#include "support/sway_session.h"
#include "watch_test_util.h"

// The protocol's interface tables (generated into the platform library).
extern const wl_interface zwlr_foreign_toplevel_manager_v1_interface;
extern const wl_interface zwlr_foreign_toplevel_handle_v1_interface;

namespace z472 {
namespace {

using test::LineProcess;
using test::ScopedEnv;
using test::SwaySession;
using test::WaitUntil;

QString Canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

class ForeignToplevelInSway : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sway_ = std::make_unique<SwaySession>();
        if (!sway_->start(&startFailure_)) sway_.reset();
    }
    static void TearDownTestSuite() { sway_.reset(); }

    void SetUp() override {
        if (!sway_) GTEST_SKIP() << "no headless sway here: " << startFailure_;
        ASSERT_TRUE(dataHome_.isValid());
        QDir(dataHome_.path()).mkpath("applications");
    }

    static DesktopSession Session() {
        const auto env = sway_->clientEnvironment();
        return DescribeDesktopSession([&](std::string_view name) -> std::optional<std::string> {
            for (const auto& [key, value] : env)
                if (key == name) return value;
            return std::nullopt;
        });
    }
    static std::string Socket() { return sway_->runtimeDir() + "/" + sway_->waylandDisplay(); }

    // A native Qt Wayland window of `program` with `appId` ("" for Qt's default: the
    // executable's name), started as the session's user; returns once it is shown.
    static void StartWindow(LineProcess& process, const QString& program, const char* appId) {
        std::vector<std::string> argv{program.toStdString(), "window"};
        if (*appId) argv.emplace_back(appId);
        QStringList command;
        for (const std::string& a : sway_->asSessionUser(argv, {{"QT_QPA_PLATFORM", "wayland"}}))
            command << QString::fromStdString(a);
        process.start(command.front(), command.mid(1));
        ASSERT_TRUE(process.waitForLineStarting("shown", 20000)) << process.errors().toStdString();
    }

    static void Focus(const LineProcess& process) {
        std::string reply, why;
        ASSERT_TRUE(SwayIpcRequest(sway_->ipcSocket(), sway_ipc::kRunCommand,
                                   "[pid=" + std::to_string(process.pid()) + "] focus", &reply,
                                   &why) &&
                    SwayCommandSucceeded(reply, &why))
            << why;
    }

    void WriteEntry(const std::string& name, const std::string& body) {
        std::ofstream(
            dataHome_.filePath("applications/" + QString::fromStdString(name)).toStdString())
            << "[Desktop Entry]\nType=Application\n"
            << body;
    }

    // The watch under test, its reports collected.
    std::unique_ptr<ForeignToplevelProgramWatch> OpenWatch() {
        std::string why;
        auto watch = ForeignToplevelProgramWatch::Open(Socket(), &why);
        EXPECT_NE(watch, nullptr) << why;
        if (!watch) return nullptr;
        QObject::connect(watch.get(), &ProgramWatch::programStarted,
                         [this](const QString& path) { reported_ << path; });
        watch->setProgramWatch(true, true);
        EXPECT_TRUE(watch->isActive());
        return watch;
    }

    static inline std::unique_ptr<SwaySession> sway_;
    static inline std::string startFailure_;
    QTemporaryDir dataHome_;
    // Only the test's own desktop entries are looked at.
    ScopedEnv dataHomeEnv_{"XDG_DATA_HOME", dataHome_.path().toLocal8Bit().constData()};
    ScopedEnv dataDirsEnv_{"XDG_DATA_DIRS", "/nonexistent"};
    QStringList reported_;
};

TEST_F(ForeignToplevelInSway, TheDefaultListTakesItWhereTheCompositorsOwnIpcIsNotSpoken) {
    ProgramWatchOptions options;
    options.allowProcessEvents = false;
    // sway without its IPC socket stands for labwc, wayfire, river: the window list is next.
    DesktopSession session = Session();
    session.swaySocket.clear();
    std::string notes;
    auto watch = CreateProgramWatch(session, DefaultProgramWatchFactories(), options, &notes);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->mode(), ProgramWatchMode::ForeignToplevel) << notes;
    const BackendChoice choice = ProgramWatchChoice(*watch);
    EXPECT_EQ(choice.backend, "wlr-foreign-toplevel");
    EXPECT_EQ(choice.note,
              "switches when a window of a linked program gets the focus; matched by its app_id");
    EXPECT_FALSE(choice.limited);

    // With the IPC socket, sway's own interface still comes first.
    watch = CreateProgramWatch(Session(), DefaultProgramWatchFactories(), options, &notes);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->mode(), ProgramWatchMode::SwayIpc);
}

TEST_F(ForeignToplevelInSway, FocusMovingBetweenProgramsReportsEachOnceByTheirExecutablesName) {
    // Qt's default app_id is the executable's name; the programs are found through PATH.
    const QString a = Canonical(QStringLiteral(Z472_WAYLAND_WINDOW_TOOL));
    const QString b = Canonical(QStringLiteral(Z472_WAYLAND_WINDOW_TOOL_B));
    const std::string path = QFileInfo(a).path().toStdString() + ":" + std::getenv("PATH");
    ScopedEnv pathEnv("PATH", path.c_str());
    auto watch = OpenWatch();
    ASSERT_NE(watch, nullptr);

    LineProcess first, second, firstAgain;
    StartWindow(first, a, "");
    ASSERT_TRUE(WaitUntil([&] { return reported_.contains(a); }))
        << reported_.join(", ").toStdString();
    StartWindow(second, b, "");
    ASSERT_TRUE(WaitUntil([&] { return reported_.size() >= 2; }))
        << reported_.join(", ").toStdString();
    Focus(first);
    ASSERT_TRUE(WaitUntil([&] { return reported_.size() >= 3; }))
        << reported_.join(", ").toStdString();
    // A second window of the first program: moving to it is no news.
    StartWindow(firstAgain, a, "");
    Focus(first);
    Focus(second);
    ASSERT_TRUE(WaitUntil([&] { return reported_.size() >= 4; }))
        << reported_.join(", ").toStdString();
    EXPECT_EQ(reported_, (QStringList{a, b, a, b}));

    // Stopped, it reports nothing; started again, it reports the window active then and the
    // next change.
    watch->setProgramWatch(false, false);
    EXPECT_FALSE(watch->isConnected());
    Focus(first);
    watch->setProgramWatch(true, false);
    ASSERT_TRUE(WaitUntil([&] { return reported_.size() >= 5; }))
        << reported_.join(", ").toStdString();
    Focus(second);
    ASSERT_TRUE(WaitUntil([&] { return reported_.size() >= 6; }))
        << reported_.join(", ").toStdString();
    EXPECT_EQ(reported_, (QStringList{a, b, a, b, a, b}));
}

TEST_F(ForeignToplevelInSway, AppIdsAreMatchedThroughDesktopEntriesAndUnknownOnesReportNothing) {
    const QString a = Canonical(QStringLiteral(Z472_WAYLAND_WINDOW_TOOL));
    const QString b = Canonical(QStringLiteral(Z472_WAYLAND_WINDOW_TOOL_B));
    // The entry's file name is the app_id; its Exec has quotes and field codes.
    WriteEntry("org.example.ToolA.desktop", "Exec=\"" + a.toStdString() + "\" --open %U\n");
    // The app_id matches the StartupWMClass (in another case); Exec names a link in a folder
    // with a space, whose target is reported (as the kernel names a running program).
    ASSERT_TRUE(QDir(dataHome_.path()).mkpath("My Tools"));
    const QString link = dataHome_.filePath("My Tools/tool-b");
    ASSERT_TRUE(QFile::link(b, link));
    WriteEntry("painter.desktop",
               "StartupWMClass=ToolBWindow\nExec=env LANG=C \"" + link.toStdString() + "\" %f\n");
    auto watch = OpenWatch();
    ASSERT_NE(watch, nullptr);

    LineProcess first, second, unknown;
    StartWindow(first, a, "org.example.ToolA");
    ASSERT_TRUE(WaitUntil([&] { return reported_.size() >= 1; }));
    StartWindow(second, a, "toolbwindow");  // the first program's executable, B's class
    ASSERT_TRUE(WaitUntil([&] { return reported_.size() >= 2; }));
    EXPECT_EQ(reported_, (QStringList{a, b}));

    // An app_id that names nothing: no report, and no harm; the next change is reported.
    StartWindow(unknown, a, "no.such.program");
    Focus(first);
    ASSERT_TRUE(WaitUntil([&] { return reported_.size() >= 3; }));
    EXPECT_EQ(reported_, (QStringList{a, b, a}));
    EXPECT_TRUE(watch->isConnected());
}

// A compositor of the test's own on a thread: it offers the foreign-toplevel list or not, and
// announces one activated window with a given app_id to whoever binds the list.
class FakeCompositor {
public:
    FakeCompositor(bool offerList, std::string appId) : appId_(std::move(appId)) {
        display_ = wl_display_create();
        socketPath_ = folder_.path().toStdString() + "/wayland-fake";
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath_.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0 || wl_display_add_socket_fd(display_, fd) != 0)
            ADD_FAILURE() << "fake compositor: cannot listen on " << socketPath_;
        if (offerList)
            wl_global_create(display_, &zwlr_foreign_toplevel_manager_v1_interface, 3, this, Bind);
        thread_ = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(display_);
            while (running_) {
                wl_event_loop_dispatch(loop, 20);
                wl_display_flush_clients(display_);
            }
            wl_display_destroy_clients(display_);
            wl_display_destroy(display_);
        });
    }
    ~FakeCompositor() { close(); }
    // Ends the compositor: every client's connection is closed.
    void close() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    const std::string& socketPath() const { return socketPath_; }
    bool bound() const { return bound_; }

private:
    // Requests change nothing here; a handle's "destroy" (7) frees it.
    static int IgnoreRequest(const void*, void* target, uint32_t opcode, const wl_message*,
                             wl_argument*) {
        auto* resource = static_cast<wl_resource*>(target);
        if (wl_resource_instance_of(resource, &zwlr_foreign_toplevel_handle_v1_interface,
                                    nullptr) &&
            opcode == 7)
            wl_resource_destroy(resource);
        return 0;
    }

    static void Bind(wl_client* client, void* data, uint32_t version, uint32_t id) {
        auto* self = static_cast<FakeCompositor*>(data);
        wl_resource* manager = wl_resource_create(
            client, &zwlr_foreign_toplevel_manager_v1_interface, static_cast<int>(version), id);
        wl_resource_set_dispatcher(manager, IgnoreRequest, nullptr, nullptr, nullptr);
        wl_resource* handle = wl_resource_create(client, &zwlr_foreign_toplevel_handle_v1_interface,
                                                 static_cast<int>(version), 0);
        wl_resource_set_dispatcher(handle, IgnoreRequest, nullptr, nullptr, nullptr);
        // Events: manager.toplevel(0); handle.app_id(1), state(4), done(5).
        wl_resource_post_event(manager, 0, handle);
        wl_resource_post_event(handle, 1, self->appId_.c_str());
        wl_array state;
        wl_array_init(&state);
        *static_cast<uint32_t*>(wl_array_add(&state, sizeof(uint32_t))) = 2;  // activated
        wl_resource_post_event(handle, 4, &state);
        wl_array_release(&state);
        wl_resource_post_event(handle, 5);
        self->bound_ = true;
    }

    QTemporaryDir folder_;
    std::string socketPath_;
    std::string appId_;
    wl_display* display_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::atomic<bool> bound_{false};
};

TEST(ForeignToplevelWatch, ACompositorWithoutTheListOrWithoutAnAnswerIsPassedOverWithTheReason) {
    FakeCompositor bare(false, "");
    std::string why;
    EXPECT_EQ(ForeignToplevelProgramWatch::Open(bare.socketPath(), &why), nullptr);
    EXPECT_EQ(why, "the compositor offers no wlr-foreign-toplevel list");

    EXPECT_EQ(ForeignToplevelProgramWatch::Open(bare.socketPath() + "-missing", &why), nullptr);
    EXPECT_NE(why.find("cannot connect to the Wayland display"), std::string::npos) << why;

    // A socket where nothing answers: the check gives up after its second.
    QTemporaryDir folder;
    const std::string silent = folder.path().toStdString() + "/silent";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", silent.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    EXPECT_EQ(ForeignToplevelProgramWatch::Open(silent, &why), nullptr);
    EXPECT_NE(why.find("did not answer within 1 s"), std::string::npos) << why;
    ::close(fd);
}

TEST(ForeignToplevelWatch, TheCompositorClosingTheConnectionEndsTheWatchCleanly) {
    FakeCompositor compositor(true, "fake.app");
    std::string why;
    std::vector<std::string> asked;
    auto watch = ForeignToplevelProgramWatch::Open(compositor.socketPath(), &why,
                                                   [&](const std::string& appId) {
                                                       asked.push_back(appId);
                                                       return QStringLiteral("/opt/fake/app");
                                                   });
    ASSERT_NE(watch, nullptr) << why;
    QStringList reported;
    QObject::connect(watch.get(), &ProgramWatch::programStarted,
                     [&](const QString& path) { reported << path; });
    watch->setProgramWatch(true, true);
    // The window active when the watch starts is reported.
    ASSERT_TRUE(WaitUntil([&] { return reported.size() >= 1; }));
    EXPECT_EQ(reported, QStringList{"/opt/fake/app"});
    EXPECT_EQ(asked, std::vector<std::string>{"fake.app"});

    compositor.close();
    ASSERT_TRUE(WaitUntil([&] { return !watch->isConnected(); }));
    // Ended, it no longer reads (a closed socket left on the event loop would wake it
    // without end): the loop goes idle and nothing more is reported.
    EXPECT_TRUE(watch->isActive());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(reported.size(), 1);
    watch->setProgramWatch(false, false);
}

TEST(ForeignToplevelWatch, AReceiverMayDeleteTheWatchWhileItReports) {
    FakeCompositor compositor(true, "fake.app");
    std::string why;
    auto watch = ForeignToplevelProgramWatch::Open(compositor.socketPath(), &why,
                                                   [](const std::string&) {
                                                       return QStringLiteral("/opt/fake/app");
                                                   });
    ASSERT_NE(watch, nullptr) << why;
    int reports = 0;
    // As a window closing on the report would: the watch goes away inside its own signal.
    QObject::connect(watch.get(), &ProgramWatch::programStarted, [&](const QString&) {
        ++reports;
        watch.reset();
    });
    watch->setProgramWatch(true, true);
    ASSERT_TRUE(WaitUntil([&] { return watch == nullptr; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace z472
