// The hidraw backend's node handling, without a kernel HID device: a node is described as
// udev would describe it, and its "device file" is one end of a SOCK_SEQPACKET socket pair,
// which, like a hidraw node, gives one report per read, takes one report per write and
// reports a hang-up when the other end goes away. The test holds the other end and plays
// the device. (Feature reports need the real ioctls: see hidraw_uhid_test.cpp.)
#include "hid/hidraw_backend.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "hid/hid_controller.h"

namespace z472::hid {
namespace {

using Bytes = std::vector<std::uint8_t>;

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, static_cast<int>(left));
    }
    return true;
}

// Two top-level collections: the keyboard's vendor collection (report 8, 63 data bytes each
// way) and a consumer control collection (report 3, one 16-bit usage).
const Bytes kTwoCollections = {0x06, 0x19, 0xFF, 0x0A, 0x19, 0xFF, 0xA1, 0x01, 0x85, 0x08, 0x15,
                               0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0x09, 0x01, 0x81,
                               0x02, 0x09, 0x01, 0x91, 0x02, 0xC0, 0x05, 0x0C, 0x09, 0x01, 0xA1,
                               0x01, 0x85, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x03, 0x75, 0x10, 0x95,
                               0x01, 0x19, 0x00, 0x2A, 0xFF, 0x03, 0x81, 0x00, 0xC0};

// One vendor collection without report ids: 8 bytes each way.
const Bytes kNoReportIds = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95,
                            0x08, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0};

const char* const kSyspath = "/sys/devices/test/hidraw/hidraw9";
const char* const kDevnode = "/dev/hidraw9";

// The backend without udev: nodes come only from the test.
class TestHidrawBackend : public HidrawBackend {
public:
    bool start(QString*) override { return true; }
};

// The device side of a fake node.
class FakeNode {
public:
    ~FakeNode() {
        if (peer_ >= 0) ::close(peer_);
    }

    HidrawNode::Opener opener() {
        return [this](const std::string&) -> int {
            if (failWith) {
                errno = failWith;
                return -1;
            }
            int sv[2];
            if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv) != 0)
                return -1;
            if (peer_ >= 0) ::close(peer_);
            peer_ = sv[1];
            ++opens;
            return sv[0];
        };
    }

    void send(const Bytes& report) {
        ASSERT_EQ(::send(peer_, report.data(), report.size(), MSG_DONTWAIT),
                  static_cast<ssize_t>(report.size()))
            << std::strerror(errno);
    }
    // The next report the host wrote; empty when none is waiting.
    Bytes received() {
        Bytes buffer(4096);
        const ssize_t n = ::recv(peer_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buffer;
    }
    // True when the host closed its end.
    bool hostClosed() {
        std::uint8_t b;
        return ::recv(peer_, &b, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    }
    void unplug() {
        ::close(peer_);
        peer_ = -1;
    }

    int opens = 0;
    int failWith = 0;

private:
    int peer_ = -1;
};

HidrawNodeInfo Describe(const Bytes& descriptor) {
    HidrawUdevFacts facts;
    facts.syspath = kSyspath;
    facts.devnode = kDevnode;
    facts.hidId = "0003:0000062A:00008566";
    facts.usbBcdDevice = "0099";
    facts.usbProductName = "Z472-PLT";
    HidrawNodeInfo info;
    std::string why;
    EXPECT_TRUE(DescribeHidrawNode(facts, descriptor, info, &why)) << why;
    return info;
}

struct Input {
    HidDevice* device;
    std::uint8_t id;
    QByteArray data;
};

class HidrawBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<TestHidrawBackend>();
        backend = owned.get();
        QString why;
        ASSERT_TRUE(controller.addBackend(std::move(owned), &why)) << why.toStdString();
        QObject::connect(&controller, &HidController::deviceChange, [this] { ++changes; });
        QObject::connect(backend, &HidBackend::deviceRemoved, [this](HidDevice*) { ++removals; });
        QObject::connect(&controller, &HidController::deviceData,
                         [this](HidDevice* d, std::uint8_t id, const QByteArray& data) {
                             inputs.push_back({d, id, data});
                             if (onInput) onInput();
                         });
    }

    void plug(const Bytes& descriptor = kTwoCollections) {
        backend->addNode(Describe(descriptor), fake.opener());
    }
    std::shared_ptr<HidDevice> claim(std::uint16_t usagePage) {
        return controller.checkOutByCallback(
            [usagePage](const HidDevice& d) { return d.caps().usagePage == usagePage; });
    }

    HidController controller;
    TestHidrawBackend* backend = nullptr;
    FakeNode fake;
    int changes = 0, removals = 0;
    std::vector<Input> inputs;
    std::function<void()> onInput;
};

QByteArray Data(std::initializer_list<int> bytes, int size) {
    QByteArray out(size, '\0');
    int i = 0;
    for (int b : bytes) out[i++] = static_cast<char>(b);
    return out;
}

TEST_F(HidrawBackendTest, EveryTopLevelCollectionIsADevice) {
    plug();
    ASSERT_EQ(controller.devices().size(), 2u);
    EXPECT_EQ(changes, 2);

    const HidDevice& keyboard = *controller.devices()[0];
    EXPECT_EQ(keyboard.location(), "/dev/hidraw9 (collection 1)");
    EXPECT_EQ(keyboard.attributes().vendorId, 0x062A);
    EXPECT_EQ(keyboard.attributes().productId, 0x8566);
    EXPECT_EQ(keyboard.attributes().versionNumber, 0x0099);
    EXPECT_EQ(keyboard.productName(), u"Z472-PLT");
    const HidCaps k = keyboard.caps();
    EXPECT_EQ(k.usagePage, 0xFF19);
    EXPECT_EQ(k.usage, 0xFF19);
    EXPECT_EQ(k.inputReportByteLength, 64);
    EXPECT_EQ(k.outputReportByteLength, 64);
    EXPECT_EQ(k.featureReportByteLength, 0);
    EXPECT_EQ(keyboard.reportIds(ReportType::Input), Bytes{8});
    EXPECT_EQ(keyboard.reportIds(ReportType::Output), Bytes{8});
    EXPECT_TRUE(keyboard.reportIds(ReportType::Feature).empty());

    const HidDevice& consumer = *controller.devices()[1];
    EXPECT_EQ(consumer.location(), "/dev/hidraw9 (collection 2)");
    EXPECT_EQ(consumer.caps().usagePage, 0x0C);
    EXPECT_EQ(consumer.caps().inputReportByteLength, 3);
    EXPECT_EQ(consumer.caps().outputReportByteLength, 0);
    EXPECT_EQ(consumer.reportIds(ReportType::Input), Bytes{3});

    // Seen twice (enumeration and monitor): still one node with its two devices.
    plug();
    EXPECT_EQ(controller.devices().size(), 2u);
    EXPECT_EQ(backend->nodeCount(), 1u);
}

TEST_F(HidrawBackendTest, CollectionsShareOneOpenNode) {
    plug();
    auto keyboard = claim(0xFF19);
    auto consumer = claim(0x0C);
    ASSERT_TRUE(keyboard && consumer);
    EXPECT_EQ(fake.opens, 1);

    controller.checkIn(keyboard);
    EXPECT_FALSE(fake.hostClosed());
    controller.checkIn(consumer);
    EXPECT_TRUE(fake.hostClosed());

    consumer = claim(0x0C);
    ASSERT_TRUE(consumer);
    EXPECT_EQ(fake.opens, 2);
}

TEST_F(HidrawBackendTest, InputReportsGoToTheirCollectionPaddedOrCut) {
    plug();
    auto keyboard = claim(0xFF19);
    auto consumer = claim(0x0C);
    ASSERT_TRUE(keyboard && consumer);

    Bytes full(64), longer(71);
    for (int i = 0; i < 71; ++i) {
        if (i < 64) full[i] = static_cast<std::uint8_t>(i);
        longer[i] = static_cast<std::uint8_t>(0x80 + i);
    }
    full[0] = longer[0] = 8;
    fake.send(full);
    fake.send({3, 0xE9, 0x00});
    fake.send({3, 0xEA});        // short: padded
    fake.send(longer);           // long: cut
    fake.send({0x55, 1, 2, 3});  // no collection has input report 0x55: dropped
    fake.send({3, 0xCD, 0x01});  // the last one
    ASSERT_TRUE(WaitUntil([&] { return inputs.size() >= 5; }));

    ASSERT_EQ(inputs.size(), 5u);
    const QByteArray fullData(reinterpret_cast<const char*>(full.data()) + 1, 63);
    const QByteArray longData(reinterpret_cast<const char*>(longer.data()) + 1, 63);
    const struct {
        HidDevice* device;
        std::uint8_t id;
        QByteArray data;
    } expected[] = {{keyboard.get(), 8, fullData},
                    {consumer.get(), 3, Data({0xE9, 0x00}, 2)},
                    {consumer.get(), 3, Data({0xEA}, 2)},
                    {keyboard.get(), 8, longData},
                    {consumer.get(), 3, Data({0xCD, 0x01}, 2)}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inputs[i].device, expected[i].device);
        EXPECT_EQ(inputs[i].id, expected[i].id);
        EXPECT_EQ(inputs[i].data, expected[i].data);
    }

    // Reports of a collection nobody claimed are not delivered.
    controller.checkIn(consumer);
    inputs.clear();
    fake.send({3, 0xE9, 0x00});
    fake.send(full);
    ASSERT_TRUE(WaitUntil([&] { return !inputs.empty(); }));
    EXPECT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].id, 8);
}

TEST_F(HidrawBackendTest, AFloodOfReportsArrivesCompleteAndInOrder) {
    plug();
    auto keyboard = claim(0xFF19);
    ASSERT_TRUE(keyboard);
    constexpr int kCount = 100;
    for (int i = 0; i < kCount; ++i) fake.send({8, static_cast<std::uint8_t>(i)});
    ASSERT_TRUE(WaitUntil([&] { return inputs.size() >= kCount; }));
    ASSERT_EQ(inputs.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(static_cast<std::uint8_t>(inputs[i].data[0]), i);
}

TEST_F(HidrawBackendTest, ANodeWithoutReportIdsPassesReportsWhole) {
    plug(kNoReportIds);
    auto device = claim(0xFF00);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->reportIds(ReportType::Input).empty());
    EXPECT_EQ(device->caps().inputReportByteLength, 9);

    fake.send({1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(WaitUntil([&] { return !inputs.empty(); }));
    EXPECT_EQ(inputs[0].id, 0);
    EXPECT_EQ(inputs[0].data, Data({1, 2, 3, 4, 5, 6, 7, 8}, 8));

    // Output reports start with the id 0, which the kernel strips for such devices.
    const Bytes output = {0, 9, 8, 7, 6, 5, 4, 3, 2};
    std::size_t written = 0;
    ASSERT_TRUE(device->writeOutput(output.data(), output.size(), &written));
    EXPECT_EQ(written, output.size());
    EXPECT_EQ(fake.received(), output);
}

TEST_F(HidrawBackendTest, TransfersNeedAnOpenDevice) {
    plug();
    auto keyboard = claim(0xFF19);
    ASSERT_TRUE(keyboard);

    Bytes report(64, 0);
    report[0] = 8;
    report[1] = 0x21;
    std::size_t written = 0;
    ASSERT_TRUE(keyboard->writeOutput(report.data(), report.size(), &written))
        << keyboard->lastError().toStdString();
    EXPECT_EQ(written, 64u);
    EXPECT_EQ(fake.received(), report);

    // A socket has no feature ioctls: the transfer fails with a reason, and only it.
    Bytes feature(8, 0);
    feature[0] = 16;
    std::size_t got = 99;
    EXPECT_FALSE(keyboard->getFeature(feature.data(), feature.size(), &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(keyboard->lastError().contains("reading a feature report failed"))
        << keyboard->lastError().toStdString();
    EXPECT_FALSE(keyboard->setFeature(feature.data(), feature.size()));
    EXPECT_TRUE(keyboard->lastError().contains("writing a feature report failed"));
    EXPECT_TRUE(keyboard->isPluggedIn());
    EXPECT_EQ(removals, 0);

    // The unclaimed consumer collection cannot transfer.
    HidDevice& consumer = *controller.devices()[1];
    EXPECT_FALSE(consumer.writeOutput(report.data(), report.size(), &written));
    EXPECT_TRUE(consumer.lastError().contains("not open"));
    EXPECT_FALSE(keyboard->writeOutput(report.data(), 0, &written));
}

TEST_F(HidrawBackendTest, HangUpUnplugsEveryCollectionOnce) {
    plug();
    auto keyboard = claim(0xFF19);
    ASSERT_TRUE(keyboard);
    const int changesBefore = changes;

    fake.unplug();
    ASSERT_TRUE(WaitUntil([&] { return removals == 2; }));
    EXPECT_EQ(changes, changesBefore + 2);
    // The claimed collection stays listed, unplugged, until it is checked in.
    ASSERT_EQ(controller.devices().size(), 1u);
    EXPECT_FALSE(keyboard->isPluggedIn());
    Bytes report(64, 8);
    std::size_t written = 0;
    EXPECT_FALSE(keyboard->writeOutput(report.data(), report.size(), &written));
    EXPECT_TRUE(keyboard->lastError().contains("unplugged"));

    // udev's own removal event, coming later, changes nothing.
    backend->removeNode(kSyspath);
    EXPECT_EQ(removals, 2);
    EXPECT_EQ(changes, changesBefore + 2);

    controller.checkIn(keyboard);
    EXPECT_TRUE(controller.devices().empty());
    // Plugged in again: a fresh node.
    plug();
    EXPECT_EQ(controller.devices().size(), 2u);
    EXPECT_TRUE(claim(0xFF19));
}

TEST_F(HidrawBackendTest, UdevRemovalEndsReadingAndTransfers) {
    plug();
    auto keyboard = claim(0xFF19);
    ASSERT_TRUE(keyboard);
    backend->removeNode(kSyspath);
    EXPECT_EQ(removals, 2);
    EXPECT_FALSE(keyboard->isPluggedIn());
    Bytes report(64, 8);
    std::size_t written = 0;
    EXPECT_FALSE(keyboard->writeOutput(report.data(), report.size(), &written));
    EXPECT_TRUE(keyboard->lastError().contains("unplugged"));
    EXPECT_TRUE(fake.received().empty());
    // The node stays open until the device is checked in.
    EXPECT_FALSE(fake.hostClosed());
    controller.checkIn(keyboard);
    EXPECT_TRUE(fake.hostClosed());
}

TEST_F(HidrawBackendTest, PermissionDeniedSaysHowToInstallTheRule) {
    plug();
    fake.failWith = EACCES;
    EXPECT_FALSE(claim(0xFF19));
    const QString why = controller.lastOpenError();
    EXPECT_TRUE(why.startsWith("cannot open /dev/hidraw9: Permission denied")) << why.toStdString();
    EXPECT_TRUE(why.contains("60-brimvale-z472.rules")) << why.toStdString();
    EXPECT_TRUE(why.contains("udevadm trigger")) << why.toStdString();
    EXPECT_TRUE(controller.devices()[0]->isPluggedIn());
    EXPECT_TRUE(controller.devices()[0]->accessDenied());

    fake.failWith = 0;  // the rule is installed
    EXPECT_TRUE(claim(0xFF19));
    EXPECT_FALSE(controller.devices()[0]->accessDenied());
}

// Only a refused permission counts as "no access": a node that went away does not.
TEST_F(HidrawBackendTest, OtherOpenFailuresAreNotAccessProblems) {
    plug();
    fake.failWith = ENODEV;
    EXPECT_FALSE(claim(0xFF19));
    EXPECT_FALSE(controller.devices()[0]->accessDenied());
    fake.failWith = EPERM;
    EXPECT_FALSE(claim(0xFF19));
    EXPECT_TRUE(controller.devices()[0]->accessDenied());
}

// "udevadm trigger" after the rule was installed sends "add" or "change" for a node the
// backend knows: a node nobody could open is announced again, so the claim is tried again;
// an open node is left alone.
TEST_F(HidrawBackendTest, AKnownNodeNobodyHasOpenIsAnnouncedAgain) {
    plug();
    fake.failWith = EACCES;
    EXPECT_FALSE(claim(0xFF19));
    const int changesBefore = changes;

    fake.failWith = 0;
    plug();  // the trigger's event: both collections go and come again
    EXPECT_EQ(removals, 2);
    EXPECT_GT(changes, changesBefore);
    EXPECT_EQ(backend->nodeCount(), 1u);
    ASSERT_EQ(controller.devices().size(), 2u);
    auto keyboard = claim(0xFF19);
    ASSERT_TRUE(keyboard);

    plug();  // another event while the node is open
    EXPECT_EQ(removals, 2);
    EXPECT_TRUE(keyboard->isPluggedIn());
    EXPECT_EQ(controller.devices().size(), 2u);
}

// A report handler that lets go of the device (and the backend forgets the node) while
// further reports wait: nothing more is delivered and nothing is used after it is freed.
TEST_F(HidrawBackendTest, AHandlerMayReleaseTheDeviceDuringAReport) {
    plug();
    auto keyboard = claim(0xFF19);
    ASSERT_TRUE(keyboard);
    onInput = [&] {
        backend->removeNode(kSyspath);
        controller.checkIn(keyboard);
    };
    fake.send({8, 1});
    fake.send({8, 2});
    fake.send({8, 3});
    ASSERT_TRUE(WaitUntil([&] { return fake.hostClosed(); }));
    EXPECT_EQ(inputs.size(), 1u);
    EXPECT_FALSE(keyboard);
    EXPECT_TRUE(controller.devices().empty());
}

// The real backend on this machine: udev is usable, and whatever hidraw nodes exist are
// announced with their device file as location (a build machine usually has none).
TEST(HidrawBackendUdev, StartsAndListsThePresentNodes) {
    HidController controller;
    QString why;
    ASSERT_TRUE(controller.addBackend(std::make_unique<HidrawBackend>(), &why))
        << why.toStdString();
    for (const auto& device : controller.devices())
        EXPECT_TRUE(device->location().startsWith("/dev/")) << device->location().toStdString();
}

}  // namespace
}  // namespace z472::hid
