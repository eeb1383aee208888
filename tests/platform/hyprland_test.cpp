// The Hyprland backends against a stand-in for Hyprland's two sockets (Hyprland itself
// cannot run here): the event socket sends "activewindowv2>>ADDRESS" lines, the request
// socket answers "j/clients", "j/getoption" and "keyword" commands and closes, as Hyprland
// does. The stand-in runs on a thread of its own, because the backends wait for its answers.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/desktop_session.h"
#include "core/key_repeat.h"
#include "platform/compositor_key_repeat.h"
#include "platform/hyprland_program_watch.h"
#include "platform/program_watch.h"
#include "platform/system_key_repeat.h"
#include "platform_test_util.h"
#include "support/child_process.h"
#include "watch_test_util.h"

namespace z472 {
namespace {

using test::WaitUntil;

// Tests the Hyprland program watch and key-repeat backends against FakeHyprland, which listens on
// the two Unix sockets that Listen creates inside a scratch folder. Its thread answers each
// request connection through the test's Answer callback and records the command. It keeps event
// connections open so that Send can push lines to them. The watch test checks which programs are
// reported and how many "j/clients" lookups were made. The key-repeat test keeps options in a
// mutex-guarded map that "keyword" commands change and "j/getoption" reads back.
int Listen(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is value-initialised and at most size-1 bytes are copied, so sun_path always
    // keeps a terminating zero.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // The short-circuit keeps bind from running on a failed socket, and a backlog of 16 lets
    // several backend connections queue while the thread is busy.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        // Every failure ends as -1, which listening() then reports for the test to assert on.
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

class FakeHyprland {
public:
    using Answer = std::function<std::string(const std::string& command)>;

    // Both sockets are bound before the thread starts, so a backend that connects right after
    // construction finds them listening. If pipe2 fails, both wake ends stay -1.
    FakeHyprland(std::string folder, Answer answer)
        : folder_(std::move(folder)), answer_(std::move(answer)) {
        requests_ = Listen(folder_ + "/.socket.sock");
        events_ = Listen(folder_ + "/.socket2.sock");
        // The wake pipe is the only way to interrupt run's poll, which waits with no timeout.
        if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
        thread_ = std::thread([this] { run(); });
    }
    // The order matters: stop_ is set, the thread is woken and joined, and only then are the
    // descriptors closed, so run never polls or accepts on a closed one.
    ~FakeHyprland() {
        stop_ = true;
        if (wake_[1] >= 0) (void)::write(wake_[1], "x", 1);
        thread_.join();
        for (int fd : {requests_, events_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
        for (int fd : listeners_) ::close(fd);
    }
    // Only the two sockets are checked; a failed wake pipe is not reported here.
    bool listening() const { return requests_ >= 0 && events_ >= 0; }

    // Sends bytes to every connected event listener.
    void Send(const std::string& bytes) {
        // The lock is needed because run's thread adds listeners concurrently. MSG_NOSIGNAL keeps
        // a peer that has gone from raising SIGPIPE in the test process.
        std::lock_guard lock(mutex_);
        for (int fd : listeners_) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    int listenerCount() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(listeners_.size());
    }
    std::vector<std::string> commands() {
        std::lock_guard lock(mutex_);
        return commands_;
    }

private:
    // Each request connection is handled whole: one read of up to 4096 bytes, a recorded command,
    // one reply, then close, as Hyprland does. A command is whatever that single read returns.
    void run() {
        while (!stop_) {
            pollfd fds[3] = {{requests_, POLLIN, 0}, {events_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            // EINTR just polls again; any other poll error ends the thread, and after that no
            // request is answered.
            if (::poll(fds, 3, -1) < 0 && errno != EINTR) return;
            // Event connections are accepted and kept but never read; they only receive what Send
            // writes.
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept4(events_, nullptr, nullptr, SOCK_CLOEXEC);
                std::lock_guard lock(mutex_);
                if (fd >= 0) listeners_.push_back(fd);
            }
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept4(requests_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) continue;
                char buffer[4096];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                // A read of zero or an error gives an empty command, which is still recorded and
                // answered.
                const std::string command(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
                {
                    std::lock_guard lock(mutex_);
                    commands_.push_back(command);
                }
                // The callback runs on this thread without mutex_ held, so the answers must guard
                // their own shared state, as the key-repeat test does with its own mutex.
                const std::string reply = answer_(command);
                (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                ::close(fd);
            }
        }
    }

    std::string folder_;
    Answer answer_;
    int requests_ = -1;
    int events_ = -1;
    int wake_[2] = {-1, -1};
    // It is atomic because the destructor writes it on the test thread while run reads it.
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<int> listeners_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

// A running program of the tests whose executable is known.
struct Program {
    // If the start fails within 10 s, processId() stays 0, which the tests' ASSERT_GT checks
    // catch.
    explicit Program(const QString& path, const QStringList& arguments) {
        process.start(path, arguments);
        process.waitForStarted(10000);
    }
    ~Program() {
        process.kill();
        process.waitForFinished(5000);
    }
    qint64 pid() const { return process.processId(); }
    QProcess process;
};

TEST(HyprlandProgramWatchTest, ReportsTheProgramOfEachFocusedWindow) {
    test::ScratchFolder folder;
    Program sleeper(QStringLiteral("/usr/bin/sleep"), {QStringLiteral("60")});
    Program tail(QStringLiteral("/usr/bin/tail"),
                 {QStringLiteral("-f"), QStringLiteral("/dev/null")});
    ASSERT_GT(sleeper.pid(), 0);
    ASSERT_GT(tail.pid(), 0);
    // The clients carry a "0x" prefix and mixed case ("B2"), while the events send bare lowercase
    // hex, so the watch must match addresses across both forms. The third client's pid is -1.
    const std::string clients =
        R"([{"address":"0x5a0000a1","pid":)" + std::to_string(sleeper.pid()) +
        R"(,"class":"sleep"},{"address":"0x5A0000B2","pid":)" + std::to_string(tail.pid()) +
        R"(},{"address":"0x5a0000c3","pid":-1}])";
    FakeHyprland hyprland(folder.path(), [&](const std::string& command) -> std::string {
        if (command == "j/version") return R"({"tag":"v0.41.0"})";
        if (command == "j/clients") return clients;
        return "unknown request";
    });
    ASSERT_TRUE(hyprland.listening());

    std::string why;
    auto watch = HyprlandProgramWatch::Open(folder.path(), &why);
    ASSERT_NE(watch, nullptr) << why;
    QStringList reported;
    QObject::connect(watch.get(), &ProgramWatch::programStarted,
                     [&](const QString& path) { reported << path; });
    watch->setProgramWatch(true, true);
    ASSERT_TRUE(watch->isActive());
    // Send writes only to connected listeners, so lines sent before the watch's connection is
    // accepted would be lost.
    ASSERT_TRUE(WaitUntil([&] { return hyprland.listenerCount() == 1; }));

    // Other events, no window (","), an address no client has, a client without a usable
    // pid, and a line split over two writes; then the other program, and the first again
    // (twice: one report).
    hyprland.Send("workspace>>2\nactivewindow>>sleep,title\nactivewindowv2>>,\n");
    // The trailing "5a00" is completed by the next Send's "00a1", so the watch must buffer a
    // partial line until its newline arrives.
    hyprland.Send("activewindowv2>>ffff\nactivewindowv2>>5a0000c3\nactivewindowv2>>5a00");
    hyprland.Send(
        "00a1\nactivewindowv2>>5a0000b2\nactivewindowv2>>5a0000a1\n"
        "activewindowv2>>5a0000a1\n");
    // The three reports are sleep, tail and sleep; the repeated a1 focus adds none.
    ASSERT_TRUE(WaitUntil([&] { return reported.size() >= 3; }))
        << reported.join(", ").toStdString();
    // Nothing more arrives after a last marker event is handled.
    hyprland.Send("activewindowv2>>5a0000b2\n");
    ASSERT_TRUE(WaitUntil([&] { return reported.size() >= 4; }));
    EXPECT_EQ(reported,
              (QStringList{QStringLiteral("/usr/bin/sleep"), QStringLiteral("/usr/bin/tail"),
                           QStringLiteral("/usr/bin/sleep"), QStringLiteral("/usr/bin/tail")}));
    // The pid was asked for each focus event with a hexadecimal address (5 of them).
    const auto commands = hyprland.commands();
    // The seven hexadecimal addresses are ffff, c3, a1, b2, a1, a1 and the final b2. The "," event
    // and the other event kinds trigger no lookup.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "j/clients"), 7);

    // Stopped, the event connection is closed.
    watch->setProgramWatch(false, false);
    EXPECT_FALSE(watch->isActive());
}

TEST(HyprlandProgramWatchTest, NoAnswerOnTheRequestSocketMeansNoWatch) {
    test::ScratchFolder folder;
    std::string why;
    // The folder has no sockets, so the connection to the request socket fails and the reason
    // names its path.
    EXPECT_EQ(HyprlandProgramWatch::Open(folder.path(), &why), nullptr);
    EXPECT_NE(why.find("cannot connect to " + folder.path() + "/.socket.sock"), std::string::npos)
        << why;
}

TEST(HyprlandKeyRepeatTest, KeywordsSetTheRepeatAndGetOptionReadsItBack) {
    test::ScratchFolder folder;
    std::mutex mutex;
    // A rate of 25 per second reads back as an interval of 1000/25 = 40 ms, hence RepeatRate{600,
    // 40} below.
    std::map<std::string, int> options{{"repeat_delay", 600}, {"repeat_rate", 25}};
    bool refuse = false;
    FakeHyprland hyprland(folder.path(), [&](const std::string& command) -> std::string {
        std::lock_guard lock(mutex);
        if (command == "j/version") return "{}";
        if (command.rfind("j/getoption input:", 0) == 0) {
            const std::string name = command.substr(std::strlen("j/getoption input:"));
            if (!options.count(name)) return "no such option";
            return R"({"option":"input:)" + name + R"(","int":)" + std::to_string(options[name]) +
                   R"(,"set":true})";
        }
        if (command.rfind("keyword input:", 0) == 0) {
            if (refuse) return "config option <input:repeat_rate> does not exist.";
            const std::string rest = command.substr(std::strlen("keyword input:"));
            const std::size_t space = rest.find(' ');
            // For example, "keyword input:repeat_rate 16" splits at the space and stores 16 under
            // "repeat_rate".
            options[rest.substr(0, space)] = std::stoi(rest.substr(space + 1));
            return "ok";
        }
        return "unknown request";
    });
    ASSERT_TRUE(hyprland.listening());

    // Found through the session: $XDG_RUNTIME_DIR/hypr/SIGNATURE holds the sockets.
    const std::string runtime = folder.file("runtime");
    std::filesystem::create_directories(runtime + "/hypr");
    // The backend looks under $XDG_RUNTIME_DIR/hypr/<signature>, and the symlink points that path
    // at the scratch folder where the fake listens.
    std::filesystem::create_directory_symlink(folder.path(), runtime + "/hypr/sig_1_2");
    test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.c_str());
    DesktopSession session;
    session.kind = SessionKind::Wayland;
    session.compositor = Compositor::Hyprland;
    session.hyprlandSignature = "sig_1_2";
    BackendChoice choice;
    auto repeat = CreateSystemKeyRepeat(session, DefaultKeyRepeatFactories(), nullptr, &choice);
    auto* hypr = dynamic_cast<CompositorKeyRepeat*>(repeat.get());
    ASSERT_NE(hypr, nullptr) << choice.note;
    EXPECT_EQ(choice.backend, "Hyprland");

    EXPECT_EQ(repeat->currentRate(), (RepeatRate{600, 40}));
    EXPECT_EQ(ApplyRepeatDelay(*repeat, 1, false), RepeatApplyResult::Set);
    EXPECT_EQ(ApplyRepeatSpeed(*repeat, 15, false), RepeatApplyResult::Set);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(options["repeat_delay"], 500);
        EXPECT_EQ(options["repeat_rate"], 16);  // 15.81 per second, as whole characters
    }
    // Read back, the rate this program set stands for the speed's exact interval.
    EXPECT_EQ(repeat->currentRate(), (RepeatRate{500, RepeatIntervalMs(15)}));
    EXPECT_EQ(ApplyRepeatSpeed(*repeat, 15, false), RepeatApplyResult::Unchanged);
    // A rate changed elsewhere is read as it is.
    {
        std::lock_guard lock(mutex);
        options["repeat_rate"] = 20;
    }
    // A foreign rate of 20 per second gives 1000/20 = 50 ms.
    EXPECT_EQ(repeat->currentRate(), (RepeatRate{500, 50}));

    {
        std::lock_guard lock(mutex);
        // Once refuse is set, keyword replies are error text, so the backend must report Failed
        // and keep that text in lastError.
        refuse = true;
    }
    EXPECT_EQ(ApplyRepeatSpeed(*repeat, 3, false), RepeatApplyResult::Failed);
    EXPECT_NE(hypr->lastError().find("does not exist"), std::string::npos) << hypr->lastError();
}

}  // namespace
}  // namespace z472
