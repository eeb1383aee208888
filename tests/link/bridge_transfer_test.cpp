// Devices on the bridge as the device layer sees them: arrival after HELLO with attributes,
// Caps and report ids from the descriptor; output and feature transfers and their failures;
// input reports, also those that arrive while a transfer waits; unplugging.
#include <QTimer>

#include "bridge_test_util.h"

namespace z472::hid::bridge_test {
namespace {

// The report is `length` bytes with the id first, then `data`, then zeros. The default 8 is report
// 1's id byte plus its 7 data bytes. `data` must fit in length - 1 bytes, because the copy does
// not check.
Bytes Report(std::uint8_t id, std::initializer_list<std::uint8_t> data, std::size_t length = 8) {
    Bytes r(length, 0);
    r[0] = id;
    std::copy(data.begin(), data.end(), r.begin() + 1);
    return r;
}

// A short write counts as a failure just like a refused one: both the call's result and the byte
// count must agree.
bool Write(HidDevice& device, const Bytes& report) {
    std::size_t written = 0;
    return device.writeOutput(report.data(), report.size(), &written) && written == report.size();
}

TEST(BridgeDevice, AnnouncedAfterHelloWithCapsAndReportIdsFromItsDescriptor) {
    BridgeRig rig;
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    TestDevice soft;
    BridgeClient client(soft);
    QString why;
    ASSERT_TRUE(client.connectTo(rig.path, &why)) << why.toStdString();

    // The device is listed only after HELLO has been read, which happens from the event loop, so
    // the test waits for it.
    ASSERT_TRUE(WaitUntil([&] { return rig.controller.devices().size() == 1; }));
    EXPECT_EQ(rig.arrivals, 1);
    const HidDevice& d = *rig.controller.devices()[0];
    // The first connection on this backend is numbered 1, and a single collection gets no suffix.
    EXPECT_EQ(d.location(), "bridge:1");
    EXPECT_EQ(d.attributes().vendorId, kTestVendor);
    EXPECT_EQ(d.attributes().productId, kTestProduct);
    EXPECT_EQ(d.attributes().versionNumber, 0x0102);
    EXPECT_EQ(d.productName(), u"Test Device \u00e9");  // UTF-8 on the wire
    const HidCaps caps = d.caps();
    EXPECT_EQ(caps.usagePage, 0xFF00);
    EXPECT_EQ(caps.usage, 0x01);
    // These lengths include the report id byte. The input and output reports are 7 data bytes + 1
    // = 8, and the feature report is 15 + 1 = 16.
    EXPECT_EQ(caps.inputReportByteLength, 8);
    EXPECT_EQ(caps.outputReportByteLength, 8);
    EXPECT_EQ(caps.featureReportByteLength, 16);
    EXPECT_EQ(d.reportIds(ReportType::Input), Bytes{1});
    EXPECT_EQ(d.reportIds(ReportType::Output), Bytes{1});
    EXPECT_EQ(d.reportIds(ReportType::Feature), Bytes{2});
    EXPECT_EQ(rig.backend->connectedCount(), 1);
}

TEST(BridgeDevice, EachTopLevelCollectionIsItsOwnDeviceAndGetsItsOwnInput) {
    BridgeRig rig;
    // Two collections: a keyboard-like one with report 1 and a vendor one with report 8.
    const Bytes descriptor = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95,
                              0x03, 0x81, 0x02, 0xC0, 0x06, 0x19, 0xFF, 0x09, 0x19, 0xA1, 0x01,
                              0x85, 0x08, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02, 0x91, 0x02, 0xC0};
    RawPeer peer(rig.path);
    peer.send(HelloFrame(descriptor));
    // Each top-level collection is listed as a device of its own, so one HELLO yields two devices.
    ASSERT_TRUE(WaitUntil([&] { return rig.controller.devices().size() == 2; }));
    // Collections are numbered in descriptor order after the connection number: .0 is the first,
    // .1 the second.
    auto keyboard = rig.claim("bridge:1.0");
    auto vendor = rig.claim("bridge:1.1");
    ASSERT_TRUE(keyboard && vendor);
    EXPECT_EQ(keyboard->caps().usagePage, 0x01);
    EXPECT_EQ(vendor->caps().usagePage, 0xFF19);
    EXPECT_EQ(vendor->caps().inputReportByteLength, 64);

    // The first payload byte is the report id, so this is report 8 with the single data byte 0x72.
    peer.send(BridgeMessageType::Input, {8, 0x72});
    peer.send(BridgeMessageType::Input, {1, 4, 5, 6});
    peer.send(BridgeMessageType::Input, {9, 1});  // an id no collection declares: dropped
    ASSERT_TRUE(WaitUntil([&] { return rig.inputs.size() >= 2; }));
    EXPECT_EQ(rig.inputs[0].device, vendor.get());
    EXPECT_EQ(rig.inputs[0].id, 8);
    // 64 minus the id byte gives 63 data bytes. The one byte sent is padded to that length.
    EXPECT_EQ(rig.inputs[0].data.size(), 63);  // padded to the input length
    EXPECT_EQ(rig.inputs[1].device, keyboard.get());
    // The delivered data leaves out the id byte.
    EXPECT_EQ(ToBytes(rig.inputs[1].data), (Bytes{4, 5, 6}));
    // Only a round trip shows that nothing else came.
    peer.send(BridgeMessageType::Input, {1, 7, 7, 7});
    ASSERT_TRUE(WaitUntil([&] { return rig.inputs.size() >= 3; }));
    // Reports arrive in order, so if the id 9 report had been passed on, it would have shown up
    // before this one and made the count 4.
    EXPECT_EQ(rig.inputs.size(), 3u);
}

TEST(BridgeDevice, InputOfADescriptorWithoutReportIdsComesAsIdZeroWithTheWholePayload) {
    BridgeRig rig;
    const Bytes descriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
                              0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0xC0};
    RawPeer peer(rig.path);
    peer.send(HelloFrame(descriptor));
    auto device = rig.claim("bridge:1");
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->reportIds(ReportType::Input).empty());
    // Without report ids, the first byte is data too. Only the first 4 bytes, 8, 1, 2, 3, are
    // kept.
    peer.send(BridgeMessageType::Input, {8, 1, 2, 3, 4, 5});  // one byte too many: cut
    peer.send(BridgeMessageType::Input, {});                  // nothing: padded
    ASSERT_TRUE(WaitUntil([&] { return rig.inputs.size() == 2; }));
    EXPECT_EQ(rig.inputs[0].id, 0);
    EXPECT_EQ(ToBytes(rig.inputs[0].data), (Bytes{8, 1, 2, 3}));
    // An empty payload is padded with zeros to the 4-byte input length.
    EXPECT_EQ(ToBytes(rig.inputs[1].data), (Bytes{0, 0, 0, 0}));
}

TEST(BridgeDevice, OutputAndFeatureTransfersReachTheDeviceAndComeBack) {
    BridgeRig rig;
    TestDevice soft;
    BridgeClient client(soft);
    ASSERT_TRUE(client.connectTo(rig.path, nullptr));
    auto device = rig.claim("bridge:1");
    ASSERT_TRUE(device);

    const Bytes output = Report(1, {0x21, 0x00, 0x01});
    EXPECT_TRUE(Write(*device, output));
    // This is checked with no waiting, so Write returns only after the device has taken the report
    // and acknowledged it.
    ASSERT_EQ(soft.outputs.size(), 1u);
    EXPECT_EQ(soft.outputs[0], output);

    Bytes buffer(16, 0);
    buffer[0] = 2;
    std::size_t got = 0;
    soft.featureReply = Bytes(16, 0x5A);
    // buffer[0] selects report 2, and the buffer size, 16, is the length requested from the
    // device.
    ASSERT_TRUE(device->getFeature(buffer.data(), buffer.size(), &got));
    EXPECT_EQ(got, 16u);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[15], 0x5A);
    EXPECT_EQ(soft.requestedLengths.back(), 16u);

    // A device that sends less than asked: the count says how much came, the rest is as it was.
    soft.featureReply = {0, 9, 9, 9, 9};
    buffer.assign(16, 0xEE);
    buffer[0] = 2;
    ASSERT_TRUE(device->getFeature(buffer.data(), buffer.size(), &got));
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 6), (Bytes{2, 9, 9, 9, 9, 0xEE}));

    // A device that sends more than asked never writes past the caller's buffer.
    soft.featureReply = Bytes(40, 0x33);
    Bytes small(4, 0);
    small[0] = 2;
    // The 40-byte reply is cut to the 4-byte buffer, and the count is 4, not 40.
    ASSERT_TRUE(device->getFeature(small.data(), small.size(), &got));
    EXPECT_EQ(got, 4u);

    // Report id 2 followed by its 15 data bytes.
    const Bytes feature = {2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_TRUE(device->setFeature(feature.data(), feature.size()));
    ASSERT_EQ(soft.features.size(), 1u);
    EXPECT_EQ(soft.features[0], feature);
}

TEST(BridgeDevice, ARefusedTransferFailsAloneAndTheDeviceStaysPlugged) {
    BridgeRig rig;
    TestDevice soft;
    BridgeClient client(soft);
    ASSERT_TRUE(client.connectTo(rig.path, nullptr));
    auto device = rig.claim("bridge:1");
    ASSERT_TRUE(device);

    // `refuse` makes the device turn down one kind of transfer. `transfer` returns true when that
    // transfer wrongly looks successful.
    struct Case {
        const char* name;
        std::function<void()> refuse;
        std::function<bool()> transfer;
        const char* reason;
    };
    Bytes buffer(16, 0);
    const Case cases[] = {
        {"output", [&] { soft.acceptOutput = false; },
         [&] { return Write(*device, Report(1, {1})); }, "output report refused"},
        {"get feature", [&] { soft.featureOk = false; },
         [&] {
             buffer[0] = 2;
             // got starts at 99, so the case also fails if a failed read leaves the count unreset
             // instead of 0.
             std::size_t got = 99;
             const bool ok = device->getFeature(buffer.data(), buffer.size(), &got);
             return ok || got != 0;
         },
         "feature report 2 not read"},
        {"get feature answered with nothing", [&] { soft.featureReply.clear(); },
         [&] {
             buffer[0] = 2;
             std::size_t got = 0;
             return device->getFeature(buffer.data(), buffer.size(), &got);
         },
         "feature report 2 not read"},
        {"set feature", [&] { soft.acceptSetFeature = false; },
         [&] {
             const Bytes f(16, 2);
             return device->setFeature(f.data(), f.size());
         },
         "feature report 2 refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.refuse();
        EXPECT_FALSE(c.transfer());
        EXPECT_TRUE(device->lastError().contains(c.reason)) << device->lastError().toStdString();
        // Well-behaved again.
        soft.acceptOutput = soft.acceptSetFeature = soft.featureOk = true;
        soft.featureReply = Bytes(16, 0x5A);
        EXPECT_TRUE(device->isPluggedIn());
        EXPECT_TRUE(Write(*device, Report(1, {2})));
    }
    // No refusal unplugged the device.
    EXPECT_EQ(rig.removals, 0);
}

TEST(BridgeDevice, InputArrivingDuringATransferIsDeliveredInOrderAfterItReturns) {
    BridgeRig rig;
    RawPeer peer(rig.path);
    // onMessage runs from the peer's readyRead handler, so these messages are sent as soon as the
    // program's output report is decoded.
    peer.onMessage = [&](const BridgeMessage& m) {
        if (m.type != static_cast<std::uint8_t>(BridgeMessageType::Output)) return;
        // The acknowledgements come before the reply, and one more after it.
        peer.send(BridgeMessageType::Input, {1, 0xA1});
        peer.send(BridgeMessageType::Input, {1, 0xA2});
        peer.send(BridgeMessageType::OutputDone, {0});
        peer.send(BridgeMessageType::Input, {1, 0xA3});
    };
    peer.send(HelloFrame());
    auto device = rig.claim("bridge:1");
    ASSERT_TRUE(device);

    // The handler below marks any input delivered while Write is still running.
    bool inTransfer = false;
    bool inputDuringTransfer = false;
    QObject::connect(&rig.controller, &HidController::deviceData, [&] {
        if (inTransfer) inputDuringTransfer = true;
    });
    inTransfer = true;
    EXPECT_TRUE(Write(*device, Report(1, {0x21})));
    inTransfer = false;
    // Nothing reached the device layer while the transfer was running.
    EXPECT_TRUE(rig.inputs.empty());
    EXPECT_FALSE(inputDuringTransfer);
    ASSERT_TRUE(WaitUntil([&] { return rig.inputs.size() == 3; }));
    EXPECT_EQ(rig.inputs[0].data[0], char(0xA1));
    EXPECT_EQ(rig.inputs[1].data[0], char(0xA2));
    EXPECT_EQ(rig.inputs[2].data[0], char(0xA3));
}

TEST(BridgeDevice, InputHandlerMayStartATransferAndLaterInputStillComesInOrder) {
    BridgeRig rig;
    RawPeer peer(rig.path);
    peer.onMessage = [&](const BridgeMessage& m) {
        if (m.type != static_cast<std::uint8_t>(BridgeMessageType::Output)) return;
        peer.send(BridgeMessageType::Input, {1, 0xB2});
        peer.send(BridgeMessageType::OutputDone, {0});
    };
    peer.send(HelloFrame());
    auto device = rig.claim("bridge:1");
    ASSERT_TRUE(device);
    std::vector<int> order;
    QObject::connect(&rig.controller, &HidController::deviceData,
                     [&](HidDevice*, std::uint8_t, const QByteArray& data) {
                         // data[0] is the first data byte, because the id is not part of the
                         // delivered data.
                         const int code = static_cast<std::uint8_t>(data[0]);
                         order.push_back(code);
                         // The device layer answers a report with a command of its own.
                         if (code == 0xB1) {
                             // This nested Write runs inside the deviceData handler for B1. The
                             // peer answers its output with B2 and then OutputDone.
                             EXPECT_TRUE(Write(*device, Report(1, {0x01})));
                         }
                     });
    peer.send(BridgeMessageType::Input, {1, 0xB1});
    peer.send(BridgeMessageType::Input, {1, 0xB3});
    // B3 was already queued when the handler for B1 started its Write, so it is delivered before
    // the B2 that came during that transfer.
    ASSERT_TRUE(WaitUntil([&] { return order.size() == 3; }));
    // B3 was read before the transfer started, B2 during it: the order they were sent in.
    EXPECT_EQ(order, (std::vector<int>{0xB1, 0xB3, 0xB2}));
}

TEST(BridgeDevice, MissingReplyFailsThatTransferOnlyAndALateReplyIsNotTakenForTheNext) {
    // A 300 ms reply limit keeps the timeout case short.
    BridgeRig rig(BridgeBackend::kDefaultHelloLimitMs, 300);
    RawPeer peer(rig.path);
    int getFeatures = 0;
    peer.onMessage = [&](const BridgeMessage& m) {
        // The first GetFeature gets no answer here; its late answer is sent by the test below.
        if (m.type == static_cast<std::uint8_t>(BridgeMessageType::GetFeature)) {
            // The first read is answered too late; the second one in time.
            if (++getFeatures == 2) peer.send(BridgeMessageType::FeatureData, {0, 2, 0x11, 0x11});
        } else if (m.type == static_cast<std::uint8_t>(BridgeMessageType::Output)) {
            peer.send(BridgeMessageType::OutputDone, {0});
        }
    };
    peer.send(HelloFrame());
    auto device = rig.claim("bridge:1");
    ASSERT_TRUE(device);

    Bytes buffer(16, 0);
    buffer[0] = 2;
    std::size_t got = 0;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(device->getFeature(buffer.data(), buffer.size(), &got));
    // At least 250 ms shows the read waited about the 300 ms limit. The upper bound shows it did
    // not wait for the default.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(device->lastError().contains("no reply within 300 ms"))
        << device->lastError().toStdString();
    EXPECT_TRUE(device->isPluggedIn());

    // The late answer to the first read arrives just before the second read is sent.
    peer.send(BridgeMessageType::FeatureData, {0, 2, 0xEE, 0xEE});
    ASSERT_TRUE(device->getFeature(buffer.data(), buffer.size(), &got));
    // The late 0xEE answer was dropped, so this read got the second reply. Its 4-byte payload
    // counts as 3, the leading 0 not included.
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(buffer[1], 0x11);
    EXPECT_TRUE(Write(*device, Report(1, {1})));
    EXPECT_EQ(rig.removals, 0);
    // The timeout did not close the connection.
    EXPECT_EQ(rig.backend->connectedCount(), 1);
}

TEST(BridgeDevice, OnlyOneRequestIsOutstandingPerDevice) {
    BridgeRig rig;
    RawPeer peer(rig.path);
    peer.send(HelloFrame());
    auto device = rig.claim("bridge:1");
    ASSERT_TRUE(device);
    int outputs = 0;
    // The handler is set after HELLO has been answered, so it counts only the output reports that
    // follow.
    peer.onMessage = [&](const BridgeMessage& m) {
        if (m.type == static_cast<std::uint8_t>(BridgeMessageType::Output)) ++outputs;
    };

    // A timer fires while the output waits (timers keep running during the wait) and tries a
    // second transfer on the same device: refused at once, without traffic. Then the reply
    // to the first comes.
    bool nestedResult = true;
    QString nestedError;
    // Nothing answers the output, so Write is still waiting when this 50 ms timer fires. The
    // OutputDone sent at the end then lets it finish.
    QTimer::singleShot(50, [&] {
        const Bytes f(16, 2);
        nestedResult = device->setFeature(f.data(), f.size());
        nestedError = device->lastError();
        peer.send(BridgeMessageType::OutputDone, {0});
    });
    EXPECT_TRUE(Write(*device, Report(1, {0x21})));
    EXPECT_FALSE(nestedResult);
    EXPECT_TRUE(nestedError.contains("another transfer")) << nestedError.toStdString();
    EXPECT_EQ(outputs, 1);
    // The peer receives only what the program sends: one output report and no set feature.
    EXPECT_EQ(peer.received.size(), 1u);  // the set feature never went out
}

TEST(BridgeDevice, DisconnectUnplugsAndEndsAWaitingTransferAtOnce) {
    // With a 5000 ms reply limit, a return well under 2000 ms can only come from the disconnect.
    BridgeRig rig(BridgeBackend::kDefaultHelloLimitMs, 5000);
    RawPeer peer(rig.path);
    peer.onMessage = [&](const BridgeMessage& m) {
        if (m.type == static_cast<std::uint8_t>(BridgeMessageType::Output)) {
            peer.send(BridgeMessageType::Input, {1, 0x42});  // still delivered
            // The peer closes right after sending the input, so that input must be read before the
            // close is handled.
            peer.socket.disconnectFromServer();
        }
    };
    peer.send(HelloFrame());
    auto device = rig.claim("bridge:1");
    ASSERT_TRUE(device);
    int changes = 0;
    QObject::connect(&rig.controller, &HidController::deviceChange, [&] { ++changes; });

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(Write(*device, Report(1, {0x21})));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(device->lastError().contains("unplugged")) << device->lastError().toStdString();
    // The removal is announced from the event loop, after the transfer has returned.
    EXPECT_EQ(changes, 0);
    // The device is unplugged from the event loop after Write has returned, which is why this
    // waits.
    ASSERT_TRUE(WaitUntil([&] { return !device->isPluggedIn(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rig.removals, 1);
    ASSERT_EQ(rig.inputs.size(), 1u);
    EXPECT_EQ(rig.inputs[0].data[0], 0x42);
    // The close reason is recorded under the connection's location.
    EXPECT_EQ(rig.closeReason("bridge:1"), "closed by the device");

    // Transfers on the unplugged device keep failing.
    EXPECT_FALSE(Write(*device, Report(1, {0x22})));
    // The checked-in device was already removed, so the list is left empty.
    rig.controller.checkIn(device);
    EXPECT_TRUE(rig.controller.devices().empty());
    EXPECT_EQ(rig.backend->connectedCount(), 0);
}

TEST(BridgeDevice, ClientUnplugIsARemovalAndAnotherDeviceKeepsWorking) {
    BridgeRig rig;
    TestDevice first, second;
    BridgeClient a(first), b(second);
    // Clients are numbered in connect order, so a is bridge:1 and b is bridge:2.
    ASSERT_TRUE(a.connectTo(rig.path, nullptr));
    auto deviceA = rig.claim("bridge:1");
    ASSERT_TRUE(b.connectTo(rig.path, nullptr));
    auto deviceB = rig.claim("bridge:2");
    ASSERT_TRUE(deviceA && deviceB);

    QString reason;
    QObject::connect(&a, &BridgeClient::disconnected, [&](const QString& r) { reason = r; });
    a.disconnectFromBridge();
    // The reason is read right after the call, so the disconnected signal is emitted before
    // disconnectFromBridge returns.
    EXPECT_EQ(reason, "unplugged");
    EXPECT_FALSE(a.isConnected());
    ASSERT_TRUE(WaitUntil([&] { return !deviceA->isPluggedIn(); }));

    EXPECT_TRUE(Write(*deviceB, Report(1, {7})));
    // An input sent from the second device still reaches the program after the first device left.
    second.input(Report(1, {0x72}));
    ASSERT_TRUE(WaitUntil([&] { return !rig.inputs.empty(); }));
    EXPECT_EQ(rig.inputs[0].device, deviceB.get());
}

TEST(BridgeDevice, ProgramEndingTheConnectionIsReportedToTheClient) {
    TestDevice soft;
    BridgeClient client(soft);
    QString reason;
    QObject::connect(&client, &BridgeClient::disconnected, [&](const QString& r) { reason = r; });
    {
        BridgeRig rig;
        ASSERT_TRUE(client.connectTo(rig.path, nullptr));
        ASSERT_TRUE(WaitUntil([&] { return rig.arrivals == 1; }));
    }
    // The client notices the close from its event loop, so the test waits for it.
    ASSERT_TRUE(WaitUntil([&] { return !client.isConnected(); }));
    EXPECT_EQ(reason, "the program closed the connection");
}

TEST(BridgeDevice, ClientRefusesToConnectWhereNobodyListens) {
    test::TempDir dir;
    TestDevice soft;
    BridgeClient client(soft);
    QString why;
    // Nothing was ever bound at this path, so the connection fails at once.
    EXPECT_FALSE(client.connectTo(QString::fromStdString(dir.file("nobody.sock")), &why));
    EXPECT_TRUE(why.contains("cannot connect")) << why.toStdString();
    EXPECT_FALSE(client.isConnected());
}

}  // namespace
}  // namespace z472::hid::bridge_test
