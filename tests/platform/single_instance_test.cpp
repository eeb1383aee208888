// The single-instance guard with real processes: the helper program instance_tool does what
// the shell does at start (SingleInstance::handleStart) and prints what happens to it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocalSocket>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/instance_request.h"
#include "platform/single_instance.h"
#include "test_util.h"
#include "watch_test_util.h"

namespace z472::test {
namespace {

// Path of the helper program, taken from the Z472_INSTANCE_TOOL macro given at compile time; every
// test below starts this program rather than the real shell.
const QString kTool = QStringLiteral(Z472_INSTANCE_TOOL);

// Each test gets a fresh TempDir; the guard's files go into its "run/" subfolder, which is made by
// the tool, not by the fixture, so a test can check whether a start created it.
class SingleInstanceTest : public ::testing::Test {
protected:
    // Once an instance closes a connection, a test's further write on it would raise SIGPIPE and
    // end the whole test binary; ignoring the signal for the suite turns that into a failed write.
    static void SetUpTestSuite() { ::signal(SIGPIPE, SIG_IGN); }

    // The trailing slash matters: lockPath and socketPath append the guard's file names directly
    // to it.
    std::string folder() const { return dir_.folder() + "run/"; }
    std::string lockPath() const { return folder() + SingleInstance::kLockFileName; }
    std::string socketPath() const { return folder() + SingleInstance::kSocketFileName; }

    // Every tool start names its folder through --folder; extra carries both the program's
    // switches ("Destroy") and the tool's own test options ("--idle-ms").
    QStringList toolArguments(const std::string& folder, const QStringList& extra) const {
        return QStringList{"--folder", QString::fromStdString(folder)} + extra;
    }

    // Starts the running instance and waits until it has claimed the guard.
    void StartFirst(LineProcess& first, const QStringList& extra = {}) {
        first.start(kTool, toolArguments(folder(), extra));
        // The "first " line is the tool's report that it holds the guard; a second start made
        // before it appears could find no instance at all.
        ASSERT_TRUE(first.waitForLineStarting("first ")) << first.errors().toStdString();
        // The pid in the report must be the process's own, since later tests compare the lock
        // file's content with first.pid().
        ASSERT_EQ(first.lineStarting("first "), QString("first %1").arg(first.pid()));
    }

    // Runs a further start to its end; its report line.
    QString RunSecond(const QStringList& extra, const std::string& inFolder = {}) {
        LineProcess second;
        second.start(kTool, toolArguments(inFolder.empty() ? folder() : inFolder, extra));
        // Thirty seconds leave room for Destroy cases, where the second start waits for the close
        // and then for the kill grace before it ends.
        EXPECT_TRUE(second.waitForEnd(30000)) << "the second start did not end";
        EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process().exitCode(), 0) << second.errors().toStdString();
        // When no "plan " line came, every printed line joined with '|' is returned instead, so
        // the failing comparison shows what the tool did say.
        const QString report = second.lineStarting("plan ");
        return report.isEmpty() ? second.lines().join('|') : report;
    }

    TempDir dir_;
};

// Two second starts in a row: the first instance must keep serving after answering, and the counts
// 1 then 2 show each request arrives exactly once.
TEST_F(SingleInstanceTest, ASecondStartShowsTheFirstAndEnds) {
    LineProcess first;
    StartFirst(first);
    EXPECT_EQ(RunSecond({}), "plan SendShow forwarded Delivered");
    ASSERT_TRUE(first.waitForCount("show", 1));
    EXPECT_EQ(RunSecond({}), "plan SendShow forwarded Delivered");
    ASSERT_TRUE(first.waitForCount("show", 2));
    EXPECT_TRUE(first.running());
    EXPECT_EQ(first.count("close"), 0);
}

TEST_F(SingleInstanceTest, TheSwitchesOfASecondStart) {
    struct Case {
        QStringList switches;
        QString secondReport;
        QString firstHears;
        bool firstEnds;
    };
    // Only exact "Destroy" makes a close; "DestroyDelete" upgrades it to close-and-delete, in
    // either order and with unrelated words between.
    const std::vector<Case> cases = {
        {{"Destroy"}, "plan SendClose forwarded InstanceEnded", "close", true},
        {{"Destroy", "DestroyDelete"},
         "plan SendCloseAndDelete forwarded InstanceEnded",
         "close-delete",
         true},
        {{"DestroyDelete", "x", "Destroy"},
         "plan SendCloseAndDelete forwarded InstanceEnded",
         "close-delete",
         true},
        // "DestroyDelete" alone neither deletes nor ends anything: an ordinary second start.
        {{"DestroyDelete"}, "plan SendShow forwarded Delivered", "show", false},
        // Switch names are case-sensitive; the others do not change a second start.
        {{"destroy", "DESTROY"}, "plan SendShow forwarded Delivered", "show", false},
        {{"Hide", "Demo", "Beta"}, "plan SendShow forwarded Delivered", "show", false},
    };
    // Each case starts its own first instance, because the Destroy cases end it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches.join(' ').toStdString());
        LineProcess first;
        StartFirst(first);
        EXPECT_EQ(RunSecond(c.switches), c.secondReport);
        EXPECT_TRUE(first.waitForCount(c.firstHears, 1));
        if (c.firstEnds) {
            ASSERT_TRUE(first.waitForEnd());
            EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(first.process().exitCode(), 0);
            // An instance that ends normally removes its socket file together with the listener.
            EXPECT_FALSE(std::filesystem::exists(socketPath()));  // gone with its listener
        } else {
            EXPECT_TRUE(first.running());
        }
        // Exactly two lines: "first <pid>" and the one request heard, so no case delivered
        // anything twice.
        EXPECT_EQ(first.lines().size(), 2) << first.lines().join('|').toStdString();
    }
}

TEST_F(SingleInstanceTest, DestroyWithNothingRunningTouchesNothing) {
    // No folder at all: it is not created.
    EXPECT_EQ(RunSecond({"Destroy", "DestroyDelete"}), "plan EndQuietly forwarded NoInstance");
    // A Destroy with nothing running must not even create the run folder.
    EXPECT_FALSE(std::filesystem::exists(folder()));

    // The lock file and socket of an instance that was killed: left as they are.
    {
        LineProcess first;
        StartFirst(first);
        // QProcess::kill sends SIGKILL, so the instance cannot clean up: lock file and socket stay
        // behind, the state the rest of this test relies on.
        first.process().kill();
        ASSERT_TRUE(first.waitForEnd());
    }
    // Comparing the bytes before and after shows the Destroy start neither rewrote nor truncated
    // the stale lock file.
    const std::vector<std::uint8_t> lockBefore = ReadAll(lockPath());
    EXPECT_EQ(RunSecond({"Destroy"}), "plan EndQuietly forwarded NoInstance");
    EXPECT_EQ(ReadAll(lockPath()), lockBefore);
    struct stat st {};
    // The stale socket likewise survives the Destroy start.
    EXPECT_EQ(::stat(socketPath().c_str(), &st), 0);
}

TEST_F(SingleInstanceTest, TheFilesBelongToTheUserAlone) {
    LineProcess first;
    StartFirst(first);
    struct stat st {};
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    // The mask keeps permission bits plus setuid, setgid and sticky while dropping the file type:
    // a folder's 040700 & 07777 gives 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(lockPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(socketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    const std::vector<std::uint8_t> lock = ReadAll(lockPath());
    // The lock holds the owner's pid and a newline, e.g. "12345\n" for pid 12345.
    EXPECT_EQ(std::string(lock.begin(), lock.end()), std::to_string(first.pid()) + "\n");
    // No temporary folder of the socket's creation is left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder())) ++entries;
    // Exactly two entries, the lock file and the socket, so nothing used while creating the socket
    // was left behind.
    EXPECT_EQ(entries, 2);
}

TEST_F(SingleInstanceTest, AnotherUserCannotConnect) {
    // Switching to another user id requires root, so elsewhere this test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // The folder open to everyone for reading, so that only the socket's own mode keeps
    // the other user out.
    LineProcess first;
    StartFirst(first);
    // With the folder open to others, the socket's own mode is the only thing that can refuse the
    // other user.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    const std::string path = socketPath();
    // Only the child changes identity; the parent stays as it was to wait for it and to keep the
    // instance running.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is dropped before the user, since once setuid has given up root, setgid would
        // no longer be permitted.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf cuts a path longer than sun_path instead of writing past it.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // The connect result is the verdict: EACCES, mapped to exit code 1, means the socket's
        // permissions refused the other user.
        const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::_exit(r == 0 ? 0 : (errno == EACCES ? 1 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "0: connected, 2: another error, 3: no setuid";
}

// Sends raw bytes on the running instance's socket, as any program of the user could.
void SendRaw(const std::string& path, const QByteArray& bytes, bool inPieces = false) {
    // Each call uses its own connection with blocking waits of five seconds, and ends it before
    // returning, since a request counts only once its connection ends.
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path));
    ASSERT_TRUE(socket.waitForConnected(5000));
    if (inPieces) {
        // Three-byte pieces: an 8-byte record goes out as bytes 0–2, 3–5 and 6–7, each followed by
        // a short pause.
        for (qsizetype i = 0; i < bytes.size(); i += 3) {
            socket.write(bytes.mid(i, 3));
            socket.waitForBytesWritten(5000);
            // Let the receiver see each piece on its own.
            WaitUntil([] { return false; }, 20);
        }
    } else {
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
    }
    socket.disconnectFromServer();
    // waitForDisconnected is called only while the socket is still connected; the disconnect may
    // already have completed at once.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(5000);
}

// Gives the exact wire bytes of a request as InstanceRequestRecord lays them out, copied into a
// QByteArray for socket writes.
QByteArray Record(InstanceRequest request) {
    const InstanceRequestRecord record(request);
    return QByteArray(reinterpret_cast<const char*>(record.bytes().data()),
                      static_cast<qsizetype>(record.bytes().size()));
}

// Writes a 16-bit value low byte first at offset: 0x1234 puts 0x34 there and 0x12 after it. The
// array is taken by value, so the original record stays intact.
QByteArray WithU16(QByteArray bytes, int offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
    return bytes;
}

TEST_F(SingleInstanceTest, AnythingButARequestIsDropped) {
    LineProcess first;
    StartFirst(first);
    const QByteArray show = Record(InstanceRequest::Show);
    const QByteArray close = Record(InstanceRequest::Close);
    QByteArray wrongMarker = show;
    // Flipping the lowest bit of one marker byte gives a record that differs from a valid one in a
    // single bit.
    wrongMarker[InstanceRequestRecord::kMarkerOffset] ^= 0x01;
    // Each entry is malformed, misplaced or carries surplus bytes; none may make the instance
    // print a line.
    const struct {
        const char* what;
        QByteArray bytes;
    } garbage[] = {
        {"wrong marker", wrongMarker},
        {"show with the close-and-delete code",
         WithU16(show, InstanceRequestRecord::kCodeOffset, kInstanceCloseDeleteCode)},
        {"close with an unknown code", WithU16(close, InstanceRequestRecord::kCodeOffset, 0x1234)},
        {"an unknown message", WithU16(show, InstanceRequestRecord::kMessageOffset, 0x0470)},
        {"one byte short", show.left(7)},
        {"one byte over", show + '\0'},
        {"a close request and more", close + close},
        {"text", QByteArray("show\n")},
        {"a megabyte", QByteArray(1 << 20, 'x')},
        {"nothing", QByteArray()},
    };
    for (const auto& g : garbage) {
        SCOPED_TRACE(g.what);
        SendRaw(socketPath(), g.bytes);
    }
    // A request that arrives in pieces is still one request.
    SendRaw(socketPath(), show, true);
    ASSERT_TRUE(first.waitForCount("show", 1));
    // One more request after everything: its answer comes after any effect of the garbage.
    SendRaw(socketPath(), show);
    ASSERT_TRUE(first.waitForCount("show", 2));
    // The full list of lines shows that no garbage entry produced one, e.g. no "close" from "a
    // close request and more".
    EXPECT_EQ(first.lines(), QStringList({first.lineStarting("first "), "show", "show"}));
    EXPECT_TRUE(first.running());
}

TEST_F(SingleInstanceTest, IdleConnectionsAreDroppedAndTheirBytesIgnored) {
    LineProcess first;
    // The instance drops any connection that stays open past 300 ms.
    StartFirst(first, {"--idle-ms", "300"});
    QLocalSocket silent, unfinished;
    for (QLocalSocket* socket : {&silent, &unfinished}) {
        socket->connectToServer(QString::fromStdString(socketPath()));
        ASSERT_TRUE(socket->waitForConnected(5000));
    }
    // A complete close record, but the connection never ends: no request.
    unfinished.write(Record(InstanceRequest::Close));
    unfinished.waitForBytesWritten(5000);
    // Both sockets going to UnconnectedState shows the instance, not the client, ended them.
    ASSERT_TRUE(WaitUntil([&] {
        return silent.state() == QLocalSocket::UnconnectedState &&
               unfinished.state() == QLocalSocket::UnconnectedState;
    }));
    // A normal request afterwards still works, and the count of "close" shows the dropped record
    // had no effect.
    SendRaw(socketPath(), Record(InstanceRequest::Show));
    ASSERT_TRUE(first.waitForCount("show", 1));
    EXPECT_EQ(first.count("close"), 0);
    EXPECT_TRUE(first.running());
}

TEST_F(SingleInstanceTest, AFloodOfConnectionsIsCapped) {
    LineProcess first;
    // A long idle limit, so no connection is ended for idleness; only the cap can close any here.
    StartFirst(first, {"--idle-ms", "60000"});
    // Four over the cap, so at least four connections are expected to be turned away.
    constexpr int kOpened = SingleInstance::kMaxOpenConnections + 4;
    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    for (int i = 0; i < kOpened; ++i) {
        sockets.push_back(std::make_unique<QLocalSocket>());
        sockets.back()->connectToServer(QString::fromStdString(socketPath()));
        ASSERT_TRUE(sockets.back()->waitForConnected(5000));
    }
    const auto closed = [&] {
        int n = 0;
        for (const auto& s : sockets) n += s->state() == QLocalSocket::UnconnectedState;
        return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return closed() >= 4; }));
    // Ending one held connection makes room for a request (as soon as the instance has seen
    // it end: until then a request is turned away, so it is sent again). By the time it is
    // answered, the instance has dealt with every connection opened before it.
    for (auto& s : sockets) {
        // Skips connections already turned away and ends the first one that is still held.
        if (s->state() == QLocalSocket::UnconnectedState) continue;
        s->disconnectFromServer();
        break;
    }
    bool shown = false;
    // Up to fifty tries of 200 ms each: a request sent before the instance has seen the freed slot
    // is turned away, so it is sent again.
    for (int attempt = 0; attempt < 50 && !shown; ++attempt) {
        SendRaw(socketPath(), Record(InstanceRequest::Show));
        shown = first.waitForCount("show", 1, 200);
    }
    ASSERT_TRUE(shown);
    // Five closed: the four refused at the cap plus the one ended here; the retries in SendRaw use
    // sockets outside this vector, and every other held connection is still open.
    EXPECT_EQ(closed(), 5);
}

TEST_F(SingleInstanceTest, TheLeftoversOfAKilledInstanceAreReplaced) {
    {
        LineProcess dead;
        StartFirst(dead);
        dead.process().kill();
        ASSERT_TRUE(dead.waitForEnd());
    }
    struct stat st {};
    ASSERT_EQ(::stat(socketPath().c_str(), &st), 0) << "a killed instance leaves its socket";
    ASSERT_TRUE(S_ISSOCK(st.st_mode));
    // Garbage in the lock file checks that a new instance rewrites it rather than trusting or
    // refusing it.
    WriteText(lockPath(), "garbage");

    LineProcess first;
    StartFirst(first);
    const std::vector<std::uint8_t> lock = ReadAll(lockPath());
    // The replaced lock now names the new instance.
    EXPECT_EQ(std::string(lock.begin(), lock.end()), std::to_string(first.pid()) + "\n");
    EXPECT_EQ(RunSecond({}), "plan SendShow forwarded Delivered");
    EXPECT_TRUE(first.waitForCount("show", 1));
}

TEST_F(SingleInstanceTest, DestroyTerminatesAnInstanceThatDoesNotEnd) {
    struct Case {
        const char* what;
        QStringList firstOptions;
    };
    const Case cases[] = {
        {"ignores the request", {"--ignore-close"}},
        {"ignores the request and SIGTERM", {"--ignore-close", "--ignore-term"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineProcess first;
        StartFirst(first, c.firstOptions);
        // Short waits keep the test quick; since the first ignores the close request, the second
        // start must end it by a signal and report InstanceTerminated.
        EXPECT_EQ(RunSecond({"Destroy", "--close-wait-ms", "300", "--kill-grace-ms", "1000"}),
                  "plan SendClose forwarded InstanceTerminated");
        EXPECT_EQ(first.count("close"), 1);
        ASSERT_TRUE(first.waitForEnd());
        // CrashExit shows the first was ended by a signal, not by its own exit.
        EXPECT_EQ(first.process().exitStatus(), QProcess::CrashExit);
    }
}

TEST_F(SingleInstanceTest, DestroyNeverSignalsAProcessThatDoesNotHoldTheLock) {
    LineProcess first;
    StartFirst(first, {"--ignore-close"});
    LineProcess bystander;
    bystander.start("sleep", {"60"});
    ASSERT_TRUE(bystander.running());
    // Someone wrote another process's id into the lock file (same file: the lock stays).
    WriteText(lockPath(), std::to_string(bystander.pid()) + "\n");
    // The second start sends the close, but will not signal the bystander, which holds no lock,
    // and reports the first as still running.
    EXPECT_EQ(RunSecond({"Destroy", "--close-wait-ms", "300", "--kill-grace-ms", "300"}),
              "plan SendClose forwarded InstanceStillRuns");
    EXPECT_EQ(first.count("close"), 1);
    EXPECT_TRUE(bystander.running());
    EXPECT_TRUE(first.running());
}

TEST_F(SingleInstanceTest, AnInstanceThatCannotBeReachedIsLeftAlone) {
    // The lock is held (by this test) but nobody listens: an instance that is starting, or
    // one whose socket failed. A second start waits a moment for it, then ends quietly.
    ASSERT_EQ(::mkdir(folder().c_str(), 0700), 0);
    const int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // The test process holds the exclusive lock, so the tool sees an instance even though no
    // socket exists.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // The plan is still to show, but nobody answered: NoInstance.
    EXPECT_EQ(RunSecond({}), "plan SendShow forwarded NoInstance");
    EXPECT_EQ(RunSecond({"Destroy"}), "plan EndQuietly forwarded NoInstance");
    ::close(fd);
    // Neither second start created a socket in the folder.
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
}

TEST_F(SingleInstanceTest, AnUnusableFolderRunsTheProgramWithoutTheGuard) {
    const std::string file = dir_.file("a-file");
    WriteText(file, "x");
    const std::string open = dir_.folder() + "open/";
    // mkdir's mode is narrowed by the umask, so chmod makes the folder writable by all for
    // certain; such a folder must be refused like a plain file.
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    // For both the plain file and the open folder, the tool reports "unguarded " and keeps running
    // instead of failing.
    for (const std::string& where : {file, open}) {
        SCOPED_TRACE(where);
        LineProcess program;
        program.start(kTool, toolArguments(where, {}));
        ASSERT_TRUE(program.waitForLineStarting("unguarded "));
        EXPECT_TRUE(program.running());
    }
    // No lock file is placed in the open folder.
    EXPECT_FALSE(std::filesystem::exists(open + SingleInstance::kLockFileName));
}

TEST(DefaultInstanceFolderTest, TheRuntimeFolderElseTheUsersOwnTemporaryFolder) {
    // Never the configuration folder: a start finds the running copy whatever --emulate or
    // --config-dir say.
    struct Case {
        const char* runtime;  // nullptr: not set
        const char* tmpdir;
        std::string folder;
    };
    const std::string uid = std::to_string(::geteuid());
    // XDG_RUNTIME_DIR, with or without trailing slash, gets a fixed subfolder; otherwise TMPDIR,
    // else /tmp, gets a subfolder suffixed with the uid; empty or relative values count as unset,
    // e.g. uid 1000 and nothing set give ".../tmp/…-1000/".
    const Case cases[] = {
        {"/run/user/1000", "/var/tmp", "/run/user/1000/brimvale-z472/"},
        {"/run/user/1000/", nullptr, "/run/user/1000/brimvale-z472/"},
        {nullptr, nullptr, "/tmp/brimvale-z472-" + uid + "/"},
        {"", "/var/tmp/", "/var/tmp/brimvale-z472-" + uid + "/"},
        {"relative", "relative", "/tmp/brimvale-z472-" + uid + "/"},
    };
    // The test changes the process environment directly, so both variables are saved first and put
    // back at the end.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    // Sets the variable, or unsets it for nullopt; it applies each case as well as restoring the
    // saved values.
    const auto restore = [](const char* name, const std::optional<std::string>& v) {
        if (v)
            ::setenv(name, v->c_str(), 1);
        else
            ::unsetenv(name);
    };
    const auto runtime = saved("XDG_RUNTIME_DIR");
    const auto tmpdir = saved("TMPDIR");
    for (const Case& c : cases) {
        restore("XDG_RUNTIME_DIR",
                c.runtime ? std::optional<std::string>(c.runtime) : std::nullopt);
        restore("TMPDIR", c.tmpdir ? std::optional<std::string>(c.tmpdir) : std::nullopt);
        // EXPECT rather than ASSERT inside the loop, so the restores below are always reached.
        EXPECT_EQ(DefaultInstanceFolder(), c.folder)
            << (c.runtime ? c.runtime : "(unset)") << " " << (c.tmpdir ? c.tmpdir : "(unset)");
    }
    restore("XDG_RUNTIME_DIR", runtime);
    restore("TMPDIR", tmpdir);
}

TEST_F(SingleInstanceTest, AFolderThatIsNotTheUsersOwnIsNeitherClaimedNorAsked) {
    // In a shared temporary folder someone else may have made the name first, or planted a
    // link to a folder of the user's.
    const std::string target = dir_.file("target");
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    const std::string link = dir_.file("link");
    // The link leads to a folder the user owns, so only the check on the path itself can refuse
    // it.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    SingleInstance instance(link);
    std::string why;
    // Unknown: the guard neither claimed the folder nor found an instance in it.
    EXPECT_EQ(instance.claim(&why), SingleInstance::Role::Unknown);
    EXPECT_NE(why.find("not a folder of the user's own"), std::string::npos) << why;
    why.clear();
    EXPECT_EQ(instance.forward(InstanceRequest::Close, &why),
              SingleInstance::Forwarded::NoInstance);
    // The refusal names the socket path it would have used.
    EXPECT_NE(why.find(instance.socketPath()), std::string::npos) << why;
    // Nothing was created through the link in the folder it points to.
    EXPECT_TRUE(std::filesystem::is_empty(target));
}

}  // namespace
}  // namespace z472::test
