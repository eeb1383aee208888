// Peers of the bridge socket that connect and never finish their HELLO hold nothing up: the
// window of the program keeps painting while they sit, until the program drops them at its
// HELLO limit. (tests/reliability/peer_campaign does the same and more against the built
// program as a separate process.)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "e2e_form.h"
#include "emulator/keyboard_emulator.h"
#include "hid/bridge_client.h"

namespace z472::e2e {
namespace {

// The time of every paint of a window or any widget in it.
class PaintClock : public QObject {
public:
    explicit PaintClock(QWidget* window) : window_(window) {
        clock_.start();
        qApp->installEventFilter(this);
    }
    ~PaintClock() override { qApp->removeEventFilter(this); }

    int paints() const { return static_cast<int>(times_.size()); }
    qint64 longestGapMs() const {
        qint64 gap = 0;
        for (std::size_t i = 1; i < times_.size(); ++i)
            gap = std::max(gap, times_[i] - times_[i - 1]);
        return gap;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            const qint64 now = clock_.elapsed();
            if (times_.empty() || times_.back() != now) times_.push_back(now);
        }
        return false;
    }

private:
    QWidget* window_;
    QElapsedTimer clock_;
    std::vector<qint64> times_;
};

// A raw connection to the bridge socket that has sent `bytes` (nothing more ever comes).
int StalledPeer(const std::string& path, std::vector<std::uint8_t> bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    if (!bytes.empty() && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ClosedByProgram(int fd) {
    char buf[256];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

class HostilePeersE2eTest : public FormTest {};

TEST_F(HostilePeersE2eTest, PeersStalledBeforeTheirHelloDoNotStopTheWindowPainting) {
    shell::ShellOptions options = Options({});
    options.hidBridge = config_.file("bridge.sock");
    auto form = StartWith(options);
    emulator::KeyboardEmulator keyboard;
    hid::BridgeClient client(keyboard);
    QString why;
    ASSERT_TRUE(client.connectTo(QString::fromStdString(options.hidBridge), &why))
        << why.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));

    // Silent; two of the four length bytes; a HELLO announcing 60000 bytes cut after 100.
    std::vector<std::uint8_t> cutHello{0x60, 0xEA, 0x00, 0x00, 0x01};
    cutHello.resize(cutHello.size() + 100, 0);
    std::vector<int> peers;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(StalledPeer(options.hidBridge, {}));
        peers.push_back(StalledPeer(options.hidBridge, {0x10, 0x00}));
        peers.push_back(StalledPeer(options.hidBridge, cutHello));
    }
    ASSERT_TRUE(std::all_of(peers.begin(), peers.end(), [](int fd) { return fd >= 0; }));

    // The window is asked to paint every 20 ms while the peers sit; the program drops them
    // at its HELLO limit (2 s).
    PaintClock clock(form.get());
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, form.get(), [&] {
        for (QWidget* w : form->findChildren<QWidget*>())
            if (w->isVisible()) w->update();
    });
    ticker.start(20);
    const bool dropped = WaitUntil([&] {
        return std::all_of(peers.begin(), peers.end(), [](int fd) { return ClosedByProgram(fd); });
    });
    ticker.stop();
    for (int fd : peers) ::close(fd);
    EXPECT_TRUE(dropped);
    EXPECT_GE(clock.paints(), 20);
    EXPECT_LT(clock.longestGapMs(), 500);
    EXPECT_TRUE(ShownWithData(*form));
}

}  // namespace
}  // namespace z472::e2e
