// Misbehaving bridge devices: no HELLO in time, a malformed HELLO, and broken frames after
// it. Each ends its own connection (unplugging that device) and nothing else.
#include <QLocalServer>

#include "bridge_test_util.h"

namespace z472::hid::bridge_test {
namespace {

// Joins several frames into one buffer, so they are sent in a single write.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Writes only the 4-byte length prefix, with no type or payload, so the length alone can be set to
// a bad value.
Bytes Header(std::uint32_t length) {
    Bytes out(4);
    PutU32(out.data(), length);
    return out;
}

TEST(BridgeProtocol, DeviceWithoutHelloInTimeIsDropped) {
    // The rig's HELLO deadline is 300 ms, as the close reasons below show.
    BridgeRig rig(300);
    RawPeer silent(rig.path);
    RawPeer partial(rig.path);
    const Bytes hello = HelloFrame();
    // An unfinished frame does not count as a HELLO, so this peer is held to the same deadline as
    // the silent one.
    partial.send(Bytes(hello.begin(), hello.begin() + 6));  // the start of a HELLO
    ASSERT_TRUE(silent.connected && partial.connected);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(WaitUntil([&] { return silent.closed && partial.closed; }));
    // The bound is 250 ms rather than 300 to leave room for timer slack; it shows that neither
    // peer was dropped early.
    EXPECT_GE(clock.elapsed(), 250);
    // Locations are numbered in the order the connections were made: the silent peer is bridge:1
    // and the partial one is bridge:2.
    EXPECT_EQ(rig.closeReason("bridge:1"), "no HELLO within 300 ms");
    EXPECT_EQ(rig.closeReason("bridge:2"), "no HELLO within 300 ms");
    EXPECT_EQ(rig.arrivals, 0);
    // With no arrival and no removal, neither connection ever became a device.
    EXPECT_EQ(rig.removals, 0);
}

TEST(BridgeProtocol, MalformedHelloIsDroppedWithoutAnArrival) {
    Bytes hello = HelloFrame();
    // The payload starts after the five header bytes. Framing it again without its last byte gives
    // a HELLO that is too short, and `trailing` below gives one with an extra byte.
    const Bytes truncatedPayload =
        Frame(BridgeMessageType::Hello, Bytes(hello.begin() + 5, hello.end() - 1));
    Bytes trailing(hello.begin() + 5, hello.end());
    trailing.push_back(0);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"HELLO cut short", truncatedPayload, "malformed HELLO"},
        {"a byte after the product string", Frame(BridgeMessageType::Hello, trailing),
         "malformed HELLO"},
        {"descriptor with an unclosed collection",
         HelloFrame({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01}), "report descriptor"},
        {"descriptor without a top-level collection", HelloFrame({0x06, 0x00, 0xFF, 0x09, 0x01}),
         "no top-level collection"},
        {"input before HELLO", Cat({Frame(BridgeMessageType::Input, {1, 2}), hello}),
         "INPUT before HELLO"},
        {"length 0 before HELLO", Header(0), "frame length 0"},
        {"length above 65536 before HELLO", Header(65537), "frame length 65537"},
    };
    // One rig serves every case, and each connection takes the next location number, so `++number`
    // follows the case order.
    BridgeRig rig;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString location = QStringLiteral("bridge:%1").arg(++number);
        RawPeer peer(rig.path);
        peer.send(c.bytes);
        ASSERT_TRUE(WaitUntil([&] { return peer.closed; }));
        // The close reason may be recorded after the peer sees the close, so it is waited for
        // separately.
        ASSERT_TRUE(WaitUntil([&] { return !rig.closeReason(location).isEmpty(); }));
        EXPECT_TRUE(rig.closeReason(location).contains(c.reason))
            << rig.closeReason(location).toStdString();
    }
    EXPECT_EQ(rig.arrivals, 0);
    EXPECT_TRUE(rig.controller.devices().empty());
}

TEST(BridgeProtocol, BrokenFrameEndsOnlyThatConnection) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    // Each case first sends a valid HELLO. The 2^32 - 1 case shows the length is reported as an
    // unsigned number in the reason.
    const Case cases[] = {
        {"N = 0", Header(0), "frame length 0"},
        {"N = 65537", Cat({Header(65537), Bytes(64, 0)}), "frame length 65537"},
        {"N = 2^32 - 1", Header(0xFFFFFFFFu), "frame length 4294967295"},
        {"a second HELLO", HelloFrame(), "a second HELLO"},
        {"a type the bridge does not know", Frame(BridgeMessageType(0x42), {1}),
         "unexpected message 0x42"},
        {"a program-side message from the device", Frame(BridgeMessageType::Output, {1, 0}),
         "unexpected message OUTPUT"},
        {"a status reply of two bytes", Frame(BridgeMessageType::OutputDone, {0, 0}),
         "malformed OUTPUT_DONE"},
        {"feature data without the report", Frame(BridgeMessageType::FeatureData, {0}),
         "malformed FEATURE_DATA"},
    };
    // The good device is made by a BridgeClient at bridge:1, so the bad peers take bridge:2
    // onwards.
    BridgeRig rig;
    TestDevice good;
    BridgeClient client(good);
    ASSERT_TRUE(client.connectTo(rig.path, nullptr));
    auto goodDevice = rig.claim("bridge:1");
    ASSERT_TRUE(goodDevice);

    int number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString location = QStringLiteral("bridge:%1").arg(++number);
        RawPeer peer(rig.path);
        peer.send(HelloFrame());
        // The bad device is claimed before the broken frame is sent, so the break has to unplug a
        // device that is in use.
        auto bad = rig.claim(location);
        ASSERT_TRUE(bad);
        peer.send(c.bytes);
        ASSERT_TRUE(WaitUntil([&] { return !bad->isPluggedIn(); }));
        // The peer may already be closed by the time the device shows as unplugged.
        EXPECT_TRUE(peer.closed || WaitUntil([&] { return peer.closed; }));
        EXPECT_TRUE(rig.closeReason(location).contains(c.reason))
            << rig.closeReason(location).toStdString();
        // Handing back each dead device leaves only the good one in the controller's list at the
        // end.
        rig.controller.checkIn(bad);

        // The other device did not notice.
        EXPECT_TRUE(goodDevice->isPluggedIn());
        Bytes report(8, 0);
        report[0] = 1;
        std::size_t written = 0;
        EXPECT_TRUE(goodDevice->writeOutput(report.data(), report.size(), &written));
    }
    // Of all the connections, only the good device's connection remains.
    EXPECT_EQ(rig.backend->connectedCount(), 1);
    EXPECT_EQ(rig.controller.devices().size(), 1u);
}

TEST(BridgeProtocol, BrokenFrameDuringATransferFailsItAndUnplugs) {
    BridgeRig rig;
    RawPeer peer(rig.path);
    // Any message from the program is answered with a zero-length header, which breaks the stream
    // in the middle of the feature request.
    peer.onMessage = [&](const BridgeMessage&) { peer.send(Header(0)); };
    peer.send(HelloFrame());
    auto device = rig.claim("bridge:1");
    ASSERT_TRUE(device);
    Bytes buffer(16, 0);
    // Byte 0 is the feature report id asked for.
    buffer[0] = 2;
    std::size_t got = 0;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(device->getFeature(buffer.data(), buffer.size(), &got));
    // Finishing well under 900 ms shows the failure comes from the protocol error and not from the
    // reply time running out.
    EXPECT_LT(clock.elapsed(), 900);  // did not wait for the reply time to run out
    EXPECT_TRUE(device->lastError().contains("protocol error"))
        << device->lastError().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !device->isPluggedIn(); }));
}

TEST(BridgeProtocol, InputFloodIsBoundedAndTheDeviceStaysUsable) {
    BridgeRig rig;
    RawPeer peer(rig.path);
    peer.onMessage = [&](const BridgeMessage& m) {
        if (m.type != static_cast<std::uint8_t>(BridgeMessageType::Output)) return;
        // Far more input than the queue holds, all while the program waits for the reply.
        Bytes flood;
        for (int i = 0; i < 5000; ++i) {
            // The counter byte is cut to 8 bits, so the check below compares i & 0xFF with the
            // first data byte, the byte after report id 1.
            const Bytes f = Frame(BridgeMessageType::Input, {1, static_cast<std::uint8_t>(i)});
            flood.insert(flood.end(), f.begin(), f.end());
        }
        peer.send(flood);
        peer.send(BridgeMessageType::OutputDone, {0});
    };
    peer.send(HelloFrame());
    auto device = rig.claim("bridge:1");
    ASSERT_TRUE(device);
    Bytes report(8, 0);
    report[0] = 1;
    std::size_t written = 0;
    ASSERT_TRUE(device->writeOutput(report.data(), report.size(), &written));
    // The first reports arrive in order; the newest beyond the queue's room are dropped.
    ASSERT_TRUE(WaitUntil([&] { return rig.inputs.size() >= 1024; }));
    for (std::size_t i = 0; i < 1024; ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(rig.inputs[i].data[0]), i & 0xFF) << i;
    peer.send(BridgeMessageType::Input, {1, 0x99});
    ASSERT_TRUE(WaitUntil([&] {
        return !rig.inputs.empty() && static_cast<std::uint8_t>(rig.inputs.back().data[0]) == 0x99;
    }));
    // A new report after the flood makes the total 1025, which shows every flooded report beyond
    // the first 1024 was dropped.
    EXPECT_EQ(rig.inputs.size(), 1025u);
    EXPECT_TRUE(device->isPluggedIn());
}

// Here the test plays the program, listening with a QLocalServer, and BridgeClient plays the
// device, so the broken frames travel toward the client.
TEST(BridgeProtocol, ClientEndsTheConnectionOnABrokenFrameFromTheProgram) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"N = 0", Header(0), "frame length 0"},
        {"N = 65537", Header(65537), "frame length 65537"},
        {"a device-side message", Frame(BridgeMessageType::Input, {1, 2}),
         "unexpected message INPUT"},
        {"GET_FEATURE of two bytes", Frame(BridgeMessageType::GetFeature, {2, 16}),
         "GET_FEATURE of 2 bytes"},
        {"OUTPUT without a report id", Frame(BridgeMessageType::Output, {}),
         "report without the report-id byte"},
    };
    test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("program.sock"));
    QLocalServer program;
    ASSERT_TRUE(program.listen(path));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice soft;
        BridgeClient client(soft);
        QString reason;
        QObject::connect(&client, &BridgeClient::disconnected,
                         [&](const QString& r) { reason = r; });
        ASSERT_TRUE(client.connectTo(path, nullptr));
        ASSERT_TRUE(WaitUntil([&] { return program.hasPendingConnections(); }));
        std::unique_ptr<QLocalSocket> side(program.nextPendingConnection());
        // A good request first: it is answered.
        const Bytes output = Frame(BridgeMessageType::Output, {1, 0x21});
        side->write(reinterpret_cast<const char*>(output.data()), qint64(output.size()));
        ASSERT_TRUE(WaitUntil([&] { return soft.outputs.size() == 1; }));
        side->write(reinterpret_cast<const char*>(c.bytes.data()), qint64(c.bytes.size()));
        ASSERT_TRUE(WaitUntil([&] { return !client.isConnected(); }));
        EXPECT_TRUE(reason.contains("protocol error")) << reason.toStdString();
        // The reason names both the kind of error and the particular fault.
        EXPECT_TRUE(reason.contains(c.reason)) << reason.toStdString();
        // The device's input no longer goes anywhere, and nothing breaks.
        soft.input({1, 0x72});
    }
}

}  // namespace
}  // namespace z472::hid::bridge_test
