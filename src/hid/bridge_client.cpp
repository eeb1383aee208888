/*
 * Connects a SoftHidDevice to the bridge over a local socket, so that it appears as a device to
 * the program listening there. connectTo sends a HELLO describing the device, then installs an
 * input sink that forwards the device's input reports. Incoming bytes go through a
 * BridgeFrameDecoder. Output, GetFeature and SetFeature requests are answered by calling the
 * device and replying with a status or with data. A decode error or an unexpected message ends the
 * connection. end() is the single teardown path and does nothing once connected_ is false.
 */
#include "hid/bridge_client.h"

#include <QLocalSocket>
#include <algorithm>
#include <string>
#include <vector>

#include "core/utf16.h"

namespace z472::hid {

namespace {

// Connecting to a local socket succeeds or fails at once; the limit only guards against a
// listener that has stopped accepting.
constexpr int kConnectWaitMs = 5000;
// Each read takes at most this much; onReadyRead keeps reading until the socket has nothing left.
constexpr qint64 kReadChunk = 64 * 1024;
// Input reports the program has not read yet. Beyond this the newest are dropped, as a USB
// device's reports are when the host stops polling it.
constexpr qint64 kMaxUnsentInputBytes = 1 << 20;

}  // namespace

BridgeClient::BridgeClient(SoftHidDevice& device, QObject* parent)
    : QObject(parent), device_(device) {}

// The sink is cleared first so the device cannot call into this object after it is gone. Signals
// are disconnected before abort() so that abort cannot reach end() while the object is being
// destroyed.
BridgeClient::~BridgeClient() {
    device_.setInputSink(nullptr);
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

bool BridgeClient::isConnected() const {
    return connected_;
}

bool BridgeClient::connectTo(const QString& path, QString* why) {
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    if (connected_) return fail("already connected");

    // The HELLO is encoded before any socket is opened, so a device that cannot be described never
    // connects at all.
    BridgeHello hello;
    const HidAttributes attributes = device_.attributes();
    hello.vendorId = attributes.vendorId;
    hello.productId = attributes.productId;
    hello.version = attributes.versionNumber;
    hello.descriptor = device_.reportDescriptor();
    hello.productUtf8 = Utf16ToUtf8(device_.productName());
    std::vector<std::uint8_t> payload;
    std::string reason;
    if (!EncodeBridgeHello(hello, payload, &reason))
        return fail("cannot describe the device: " + QString::fromStdString(reason));

    if (socket_) socket_->deleteLater();
    socket_ = new QLocalSocket(this);
    // A fresh decoder keeps bytes left over from an earlier connection from being read as the
    // start of this stream.
    decoder_ = BridgeFrameDecoder();
    socket_->connectToServer(path);
    if (!socket_->waitForConnected(kConnectWaitMs)) {
        const QString error = socket_->errorString();
        socket_->abort();
        return fail("cannot connect to " + path + ": " + error);
    }
    connect(socket_, &QLocalSocket::readyRead, this, &BridgeClient::onReadyRead);
    connect(socket_, &QLocalSocket::disconnected, this,
            [this] { end("the program closed the connection"); });
    // A peer close is left to the disconnected handler. Other errors end the connection only when
    // the socket is no longer connected.
    connect(socket_, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError e) {
        if (e != QLocalSocket::PeerClosedError && socket_->state() != QLocalSocket::ConnectedState)
            end("connection lost: " + socket_->errorString());
    });
    // This must come before send(), which writes nothing while connected_ is false.
    connected_ = true;
    send(BridgeMessageType::Hello, payload);
    // The sink is installed after the HELLO is written, so no input report can precede the HELLO
    // on the stream.
    device_.setInputSink([this](const QByteArray& report) { sendInput(report); });
    return true;
}

void BridgeClient::disconnectFromBridge() {
    end("unplugged");
}

void BridgeClient::end(const QString& reason) {
    if (!connected_) return;
    connected_ = false;
    device_.setInputSink(nullptr);
    // Signals are detached first so that the disconnected signal from disconnectFromServer does
    // not re-enter end().
    socket_->disconnect(this);
    // What was written (the last replies and input reports) still goes out before the close.
    socket_->disconnectFromServer();
    emit disconnected(reason);
}

void BridgeClient::send(BridgeMessageType type, ByteSpan payload) {
    if (!connected_) return;
    std::vector<std::uint8_t> frame;
    if (!AppendBridgeFrame(frame, type, payload)) return;
    socket_->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    socket_->flush();
}

void BridgeClient::sendInput(const QByteArray& report) {
    // A report too long for one message cannot be a HID input report; it is not sent.
    if (static_cast<std::size_t>(report.size()) > kBridgeMaxPayload) return;
    // Once more than 1 MiB is still waiting to be written, each new report is dropped until the
    // backlog drains.
    if (!connected_ || socket_->bytesToWrite() > kMaxUnsentInputBytes) return;
    send(BridgeMessageType::Input,
         ByteSpan(reinterpret_cast<const std::uint8_t*>(report.constData()),
                  static_cast<std::size_t>(report.size())));
}

void BridgeClient::onReadyRead() {
    // Both loops re-check connected_ because handle() or a decode error may end the connection
    // partway through a chunk.
    while (connected_) {
        const QByteArray chunk = socket_->read(kReadChunk);
        if (chunk.isEmpty()) return;
        decoder_.feed(ByteSpan(reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                               static_cast<std::size_t>(chunk.size())));
        BridgeMessage message;
        while (connected_) {
            const auto status = decoder_.next(message);
            if (status == BridgeFrameDecoder::Status::NeedMore) break;
            if (status == BridgeFrameDecoder::Status::Error) {
                end("protocol error: " + QString::fromStdString(decoder_.error()));
                return;
            }
            handle(message);
        }
    }
}

void BridgeClient::handle(const BridgeMessage& message) {
    std::string why;
    const auto& payload = message.payload;
    // Cases that break fall through to end() with a protocol error; cases that return keep the
    // connection open.
    switch (static_cast<BridgeMessageType>(message.type)) {
        case BridgeMessageType::Output: {
            if (!CheckBridgeReport(payload, &why)) break;
            const bool ok = device_.onOutput(payload.data(), payload.size());
            send(BridgeMessageType::OutputDone,
                 EncodeBridgeStatus(ok ? kBridgeStatusOk : kBridgeStatusFailed));
            return;
        }
        case BridgeMessageType::GetFeature: {
            BridgeGetFeature request;
            if (!DecodeBridgeGetFeature(payload, request, &why)) break;
            BridgeFeatureData reply;
            const bool ok = device_.onGetFeature(request.reportId, request.length, reply.report);
            // Never more than asked, and never more than one message carries.
            reply.report.resize(std::min(
                {reply.report.size(), std::size_t{request.length}, kBridgeMaxPayload - 1}));
            // A failure, or an empty report, is sent as a failed status with no data.
            if (!ok || reply.report.empty()) reply = {kBridgeStatusFailed, {}};
            std::vector<std::uint8_t> out;
            // If encoding fails, the reply falls back to a payload holding only the failed status.
            if (!EncodeBridgeFeatureData(reply, out, nullptr)) out = {kBridgeStatusFailed};
            send(BridgeMessageType::FeatureData, out);
            return;
        }
        case BridgeMessageType::SetFeature: {
            if (!CheckBridgeReport(payload, &why)) break;
            const bool ok = device_.onSetFeature(payload.data(), payload.size());
            send(BridgeMessageType::SetFeatureDone,
                 EncodeBridgeStatus(ok ? kBridgeStatusOk : kBridgeStatusFailed));
            return;
        }
        default:
            why = "unexpected message " + BridgeMessageName(message.type);
            break;
    }
    end("protocol error: " + QString::fromStdString(why));
}

}  // namespace z472::hid
