// The HID bridge: devices that live in another process plug in over a Unix stream socket.
// Each connection to the socket is one device being plugged in; closing it unplugs the
// device. After its HELLO (vendor, product, version, report descriptor, product string) a
// connection is announced like a hidraw node: one HidDevice per top-level collection of its
// descriptor, with Caps and report ids computed by the core descriptor parser.
//
// Transfers (output report, get feature, set feature) are synchronous, as the hidraw write()
// and feature ioctls they stand for: the request is sent and its reply awaited (1000 ms) in a
// local event loop in which this connection only collects: input reports that arrive
// meanwhile are queued and delivered in order, through the normal input path, after the
// transfer has returned. A missing or failed reply fails that one transfer; the device stays
// plugged. A malformed frame or payload, or a closed connection, unplugs that device only.
//
// The socket file is created owner-only (0600) from the start. A stale socket file left by a
// dead process is replaced; a socket on which another program is listening is not taken
// over (start fails and says so).
#pragma once

#include <sys/types.h>

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "hid/hid_backend.h"

class QSocketNotifier;

namespace z472::hid {

class BridgeConnection;

class BridgeBackend : public HidBackend {
    Q_OBJECT
public:
    static constexpr int kDefaultHelloLimitMs = 2000;
    static constexpr int kDefaultReplyWaitMs = 1000;
    // Connections that have not said HELLO yet; further ones are refused until some finish.
    static constexpr int kMaxConnectionsWithoutHello = 32;

    explicit BridgeBackend(QString socketPath, int helloLimitMs = kDefaultHelloLimitMs,
                           int replyWaitMs = kDefaultReplyWaitMs, QObject* parent = nullptr);
    // Closes every connection (their devices fail every later transfer) and removes the socket
    // file when it is still the one this backend created.
    ~BridgeBackend() override;

    // Creates the socket and starts accepting. No device is present at start.
    [[nodiscard]] bool start(QString* why) override;

    QString socketPath() const { return path_; }
    int helloLimitMs() const { return helloLimitMs_; }
    int replyWaitMs() const { return replyWaitMs_; }
    // Connections whose devices are announced (HELLO received, not closed).
    int connectedCount() const;

signals:
    // A connection ended: before its HELLO (no HELLO in time, malformed HELLO) or after it
    // (closed by the device, protocol error). `location` is "bridge:N".
    void connectionClosed(const QString& location, const QString& reason);

private:
    void onIncoming();

    QString path_;
    int helloLimitMs_;
    int replyWaitMs_;
    int listenFd_ = -1;
    QSocketNotifier* acceptNotifier_ = nullptr;
    // The socket file this backend created, so that only it is removed at the end.
    dev_t socketDev_ = 0;
    ino_t socketIno_ = 0;
    int nextNumber_ = 1;
    std::vector<QPointer<BridgeConnection>> connections_;
};

}  // namespace z472::hid
