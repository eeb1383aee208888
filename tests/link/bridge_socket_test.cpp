// The bridge's socket file: created owner-only, a stale one replaced, a live one or a file
// that is not a socket left alone, and removed again when the backend ends.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <cstring>

#include "bridge_test_util.h"

namespace z472::hid::bridge_test {
namespace {

TEST(BridgeSocket, CreatedOwnerOnlyEvenUnderAPermissiveUmaskAndRemovedAtTheEnd) {
    test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("bridge.sock"));
    auto controller = std::make_unique<HidController>();
    // A zero umask leaves the new socket file with whatever bits bind gives it, so a 0600 result
    // below can only come from the backend setting the mode itself.
    const mode_t old = ::umask(0);
    QString why;
    // The umask goes back right after the start and before any ASSERT that could return early, so
    // a failed start does not leave the test process with a zero mask.
    const bool started = controller->addBackend(std::make_unique<BridgeBackend>(path), &why);
    ::umask(old);
    ASSERT_TRUE(started) << why.toStdString();
    struct stat st {};
    // lstat reports the path itself, so a symlink at this name would fail S_ISSOCK instead of
    // being followed.
    ASSERT_EQ(::lstat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Masking with 07777 drops the file-type bits and keeps permission, setuid, setgid and sticky
    // bits, so only plain owner read/write passes.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A working connection shows the file is the live listener, not a leftover.
    RawPeer peer(path);
    EXPECT_TRUE(peer.connected);

    // Destroying the controller ends the backend; access then returns nonzero because the path no
    // longer exists.
    controller.reset();  // the backend ends with it
    EXPECT_NE(::access(path.toLocal8Bit().constData(), F_OK), 0) << "socket file left behind";
}

TEST(BridgeSocket, StaleSocketFileOfADeadProcessIsReplaced) {
    test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("bridge.sock"));
    {
        // What a crashed run leaves: a socket file nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.toLocal8Bit().constData());
        // bind creates the socket file, but with no listen and the descriptor closed, connecting
        // to it is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        ::chmod(address.sun_path, 0777);
    }
    HidController controller;
    QString why;
    ASSERT_TRUE(controller.addBackend(std::make_unique<BridgeBackend>(path), &why))
        << why.toStdString();
    // The stale file was set to 0777 above, so finding 0600 here shows a new socket was made
    // rather than the old file reused.
    EXPECT_EQ(FileMode(path), 0600u);
    RawPeer peer(path);
    EXPECT_TRUE(peer.connected);
}

TEST(BridgeSocket, LiveSocketOfAnotherProgramIsNotTaken) {
    test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("bridge.sock"));
    QLocalServer other;
    ASSERT_TRUE(other.listen(path));

    HidController controller;
    QString why;
    // The refusal must not remove the other server's file, which the client below depends on.
    EXPECT_FALSE(controller.addBackend(std::make_unique<BridgeBackend>(path), &why));
    EXPECT_TRUE(why.contains("another program is already listening")) << why.toStdString();

    // The other program still gets its connections.
    QLocalSocket client;
    client.connectToServer(path);
    // Both sides of the connection are checked, so the connection went to the other program and
    // not to some new listener.
    ASSERT_TRUE(client.waitForConnected(2000));
    EXPECT_TRUE(other.waitForNewConnection(2000));
}

TEST(BridgeSocket, PathsThatCannotBeUsedAreRefusedWithAReason) {
    test::TempDir dir;
    const std::string plainFile = dir.file("notes.txt");
    test::WriteText(plainFile, "keep me");
    struct Case {
        const char* name;
        QString path;
        const char* reason;
    };
    // The long name is the folder plus 120 characters, past the 108-byte sun_path on Linux; the
    // missing folder only fails when bind runs.
    const Case cases[] = {
        {"a regular file", QString::fromStdString(plainFile), "not a socket"},
        {"a path longer than a socket address holds",
         QString::fromStdString(dir.folder() + std::string(120, 'x')), "must have 1.."},
        {"a missing folder", QString::fromStdString(dir.folder() + "no/such/bridge.sock"), "bind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh controller for each case, so one refused start cannot affect the next.
        HidController controller;
        QString why;
        EXPECT_FALSE(controller.addBackend(std::make_unique<BridgeBackend>(c.path), &why));
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
    }
    // Refusing the regular file left its content untouched.
    EXPECT_EQ(test::ReadText(plainFile), "keep me");
}

}  // namespace
}  // namespace z472::hid::bridge_test
