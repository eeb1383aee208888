// Helpers for the HID bridge tests: a bridge backend on a socket in a temporary folder behind
// a HidController (the program's side), a small software HID device for BridgeClient (a well
// behaved device), and a raw peer that writes whatever bytes a test wants (a misbehaving
// device).
#pragma once

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bridge_frame.h"
#include "hid/bridge_backend.h"
#include "hid/bridge_client.h"
#include "hid/hid_controller.h"
#include "hid/soft_hid_device.h"
#include "test_util.h"

namespace z472::hid::bridge_test {

using Bytes = std::vector<std::uint8_t>;

// Runs the event loop until `done` holds or `timeoutMs` passed; true when it holds.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(std::min<qint64>(left, 50)));
    }
    return true;
}

// A vendor collection (usage page 0xFF00, usage 1): input and output report 1 of 7 data
// bytes, feature report 2 of 15 data bytes.
inline Bytes TestDescriptor() {
    return {0x06, 0x00, 0xFF,  // usage page 0xFF00
            0x09, 0x01,        // usage 1
            0xA1, 0x01,        // collection (application)
            0x85, 0x01,        //   report id 1
            0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
            0x75, 0x08, 0x95, 0x07, 0x81, 0x02,  //   input: 7 bytes
            0x09, 0x02, 0x91, 0x02,              //   output: 7 bytes
            0x85, 0x02,                          //   report id 2
            0x09, 0x03, 0x95, 0x0F, 0xB1, 0x02,  //   feature: 15 bytes
            0xC0};
}

inline constexpr std::uint16_t kTestVendor = 0x1209;
inline constexpr std::uint16_t kTestProduct = 0x0001;

// A well-behaved software device: it records what the program sends and answers from its
// settings.
class TestDevice : public SoftHidDevice {
public:
    HidAttributes attributes() const override { return {kTestVendor, kTestProduct, 0x0102}; }
    std::u16string productName() const override { return u"Test Device \u00e9"; }
    Bytes reportDescriptor() const override { return TestDescriptor(); }

    bool onOutput(const std::uint8_t* data, std::size_t length) override {
        outputs.emplace_back(data, data + length);
        return acceptOutput;
    }
    bool onGetFeature(std::uint8_t reportId, std::size_t length, Bytes& reply) override {
        requestedLengths.push_back(length);
        if (!featureOk) return false;
        reply = featureReply;
        if (!reply.empty()) reply[0] = reportId;
        return true;
    }
    bool onSetFeature(const std::uint8_t* data, std::size_t length) override {
        features.emplace_back(data, data + length);
        return acceptSetFeature;
    }

    void input(const Bytes& report) {
        sendInput(QByteArray(reinterpret_cast<const char*>(report.data()),
                             static_cast<qsizetype>(report.size())));
    }

    bool acceptOutput = true;
    bool acceptSetFeature = true;
    bool featureOk = true;
    Bytes featureReply = Bytes(16, 0x5A);
    std::vector<Bytes> outputs;
    std::vector<Bytes> features;
    std::vector<std::size_t> requestedLengths;
};

inline Bytes Frame(BridgeMessageType type, const Bytes& payload) {
    Bytes out;
    EXPECT_TRUE(AppendBridgeFrame(out, type, payload));
    return out;
}

inline Bytes HelloFrame(const Bytes& descriptor = TestDescriptor(),
                        std::uint16_t vendor = kTestVendor,
                        const std::string& product = "Raw Peer") {
    BridgeHello hello;
    hello.vendorId = vendor;
    hello.productId = kTestProduct;
    hello.version = 0x0001;
    hello.descriptor = descriptor;
    hello.productUtf8 = product;
    Bytes payload;
    EXPECT_TRUE(EncodeBridgeHello(hello, payload, nullptr));
    return Frame(BridgeMessageType::Hello, payload);
}

// A device side that speaks raw bytes: it connects, sends what the test gives it, decodes
// what the program sends and hands each message to `onMessage`.
class RawPeer {
public:
    explicit RawPeer(const QString& path) {
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
            const QByteArray bytes = socket.readAll();
            decoder.feed(ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size())));
            BridgeMessage m;
            while (decoder.next(m) == BridgeFrameDecoder::Status::Message) {
                received.push_back(m);
                if (onMessage) onMessage(m);
            }
        });
        QObject::connect(&socket, &QLocalSocket::disconnected, [this] { closed = true; });
        socket.connectToServer(path);
        connected = socket.waitForConnected(2000);
    }

    void send(const Bytes& bytes) {
        socket.write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<qint64>(bytes.size()));
        socket.flush();
    }
    void send(BridgeMessageType type, const Bytes& payload) { send(Frame(type, payload)); }

    BridgeFrameDecoder decoder;
    std::vector<BridgeMessage> received;
    std::function<void(const BridgeMessage&)> onMessage;
    bool connected = false;
    bool closed = false;
    QLocalSocket socket;  // last: goes first, while the members its signals touch still live
};

struct InputSeen {
    HidDevice* device = nullptr;
    std::uint8_t id = 0;
    QByteArray data;
};

struct ClosedConnection {
    QString location;
    QString reason;
};

// The program's side: a controller with a bridge backend on `path`.
class BridgeRig {
public:
    explicit BridgeRig(int helloLimitMs = BridgeBackend::kDefaultHelloLimitMs,
                       int replyWaitMs = BridgeBackend::kDefaultReplyWaitMs)
        : path(QString::fromStdString(dir.file("bridge.sock"))) {
        auto owned = std::make_unique<BridgeBackend>(path, helloLimitMs, replyWaitMs);
        backend = owned.get();
        QObject::connect(backend, &BridgeBackend::connectionClosed,
                         [this](const QString& location, const QString& reason) {
                             closedConnections.push_back({location, reason});
                         });
        QObject::connect(backend, &HidBackend::deviceArrived,
                         [this](const std::shared_ptr<HidDevice>&) { ++arrivals; });
        QObject::connect(backend, &HidBackend::deviceRemoved, [this](HidDevice*) { ++removals; });
        QObject::connect(&controller, &HidController::deviceData,
                         [this](HidDevice* device, std::uint8_t id, const QByteArray& data) {
                             inputs.push_back({device, id, data});
                         });
        QString why;
        started = controller.addBackend(std::move(owned), &why);
        startError = why;
    }

    // Waits until `count` devices are listed and claims the one from `location`.
    std::shared_ptr<HidDevice> claim(const QString& location, int timeoutMs = 5000) {
        WaitUntil(
            [&] {
                for (const auto& d : controller.devices())
                    if (d->location() == location) return true;
                return false;
            },
            timeoutMs);
        return controller.checkOutByCallback(
            [&](const HidDevice& d) { return d.location() == location; });
    }

    // The reason the connection at `location` was closed (empty while it is open).
    QString closeReason(const QString& location) const {
        for (const auto& c : closedConnections)
            if (c.location == location) return c.reason;
        return {};
    }

    test::TempDir dir;
    QString path;
    HidController controller;
    BridgeBackend* backend = nullptr;
    bool started = false;
    QString startError;
    int arrivals = 0;
    int removals = 0;
    std::vector<InputSeen> inputs;
    std::vector<ClosedConnection> closedConnections;
};

inline Bytes ToBytes(const QByteArray& data) {
    return Bytes(data.begin(), data.end());
}

inline unsigned FileMode(const QString& path) {
    struct stat st {};
    if (::lstat(path.toLocal8Bit().constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace z472::hid::bridge_test
