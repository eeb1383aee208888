// The device side of the HID bridge: plugs a software HID device (the keyboard emulator, a
// test device) into a program listening on a bridge socket. It says HELLO with the device's
// attributes, descriptor and product name, answers the program's output and feature
// requests by calling the device, and sends the device's input reports. Closing the
// connection unplugs the device; a connection that ends is reported, not re-made.
#pragma once

#include <QObject>
#include <QString>

#include "core/bridge_frame.h"
#include "hid/soft_hid_device.h"

class QLocalSocket;

namespace z472::hid {

class BridgeClient : public QObject {
    Q_OBJECT
public:
    // The device must outlive the client (or the client's connection).
    explicit BridgeClient(SoftHidDevice& device, QObject* parent = nullptr);
    // Unplugs the device (without the disconnected signal).
    ~BridgeClient() override;

    // Connects to the bridge socket at `path` and sends HELLO. False with the reason when the
    // socket cannot be reached or the device cannot be described in a HELLO.
    [[nodiscard]] bool connectTo(const QString& path, QString* why);
    // Unplugs the device: closes the connection (disconnected follows).
    void disconnectFromBridge();
    bool isConnected() const;

signals:
    // The connection ended: closed by the program, by disconnectFromBridge(), or because the
    // program sent something this side does not understand (the reason says which).
    void disconnected(const QString& reason);

private:
    void onReadyRead();
    void handle(const BridgeMessage& message);
    void send(BridgeMessageType type, ByteSpan payload);
    void sendInput(const QByteArray& report);
    void end(const QString& reason);

    SoftHidDevice& device_;
    QLocalSocket* socket_ = nullptr;
    BridgeFrameDecoder decoder_;
    bool connected_ = false;
};

}  // namespace z472::hid
