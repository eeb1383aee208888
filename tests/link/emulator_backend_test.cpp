// The in-process HID backend: plugging and unplugging software devices at run time, caps
// from the descriptor, transfers after removal, and input delivery padded to the report
// length.
#include <gtest/gtest.h>

#include "emulator_test_host.h"

namespace z472::emulator::test {
namespace {

// A software device with a given descriptor that answers nothing.
class BareDevice : public hid::SoftHidDevice {
public:
    // The descriptor is kept exactly as given, so a test can hand the backend a broken or an empty
    // one and check that plug() refuses it.
    explicit BareDevice(std::vector<std::uint8_t> descriptor)
        : descriptor_(std::move(descriptor)) {}
    hid::HidAttributes attributes() const override { return {0x1234, 0x5678, 0x0100}; }
    std::u16string productName() const override { return u"bare"; }
    std::vector<std::uint8_t> reportDescriptor() const override { return descriptor_; }
    // Output reports are accepted and dropped, and both feature calls return false, so any feature
    // transfer to this device fails.
    bool onOutput(const std::uint8_t*, std::size_t) override { return true; }
    bool onGetFeature(std::uint8_t, std::size_t, std::vector<std::uint8_t>&) override {
        return false;
    }
    bool onSetFeature(const std::uint8_t*, std::size_t) override { return false; }
    // Exposes sendInput so a test can push an input report of any length and check how the backend
    // pads or cuts it.
    void send(const QByteArray& report) { sendInput(report); }

private:
    std::vector<std::uint8_t> descriptor_;
};

TEST(InProcessBackend, DevicesArriveAndLeaveAtRunTime) {
    hid::HidController controller;
    auto owned = std::make_unique<hid::InProcessBackend>();
    hid::InProcessBackend* backend = owned.get();
    KeyboardEmulator emu;
    // Plugging before addBackend only registers the device. The single deviceChange counted below
    // comes from the controller adding the backend.
    ASSERT_TRUE(backend->plug(&emu));  // before start: announced by start()
    int changes = 0;
    QObject::connect(&controller, &hid::HidController::deviceChange, [&] { ++changes; });
    ASSERT_TRUE(controller.addBackend(std::move(owned), nullptr));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller.devices().size(), 1u);
    QString why;
    // A second plug of the same emulator fails with a reason, and the device count stays at one.
    EXPECT_FALSE(backend->plug(&emu, &why));
    EXPECT_EQ(why, "the device is already plugged in");

    auto device = controller.checkOutByCallback(IsKeyboard);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->location().startsWith("in-process:"));
    // The checked-out handle outlives the unplug but reports itself unplugged. The write below
    // fails in the backend, and the emulator's log stays empty.
    backend->unplug(&emu);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(device->isPluggedIn());
    EXPECT_FALSE(backend->isPlugged(&emu));
    std::vector<std::uint8_t> report(64, 0);
    // Byte 0 is the report id, 8, the keyboard's only output report.
    report[0] = 8;
    std::size_t written = 0;
    EXPECT_FALSE(device->writeOutput(report.data(), report.size(), &written));
    EXPECT_TRUE(device->lastError().endsWith("unplugged"));
    EXPECT_EQ(emu.log().size(), 0u) << "nothing reached the keyboard";
    // Checking the stale handle back in removes it from the controller's list, because its device
    // is already gone.
    controller.checkIn(device);
    EXPECT_TRUE(controller.devices().empty());
    // A second unplug raises no deviceChange, so the count stays at two.
    backend->unplug(&emu);  // not plugged: nothing happens
    EXPECT_EQ(changes, 2);
}

TEST(InProcessBackend, ADeviceWithAnUnreadableDescriptorIsNotPlugged) {
    hid::InProcessBackend backend;
    // 0xA1 0x01 opens an application collection that no 0xC0 closes, so parsing fails. The reason
    // carries the parser's prefix.
    BareDevice broken({0xA1, 0x01});  // a collection that never ends
    QString why;
    EXPECT_FALSE(backend.plug(&broken, &why));
    EXPECT_TRUE(why.startsWith("report descriptor: ")) << why.toStdString();
    // The empty descriptor and the null device are also refused, but the reason is not checked for
    // them.
    BareDevice empty({});
    EXPECT_FALSE(backend.plug(&empty, &why));
    EXPECT_FALSE(backend.plug(nullptr, &why));
}

TEST(InProcessBackend, InputReportsArePaddedOrCutAndOnlyDeliveredWhileOpen) {
    EmulatorHost host;
    BareDevice mouse({0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02,
                      0xC0});  // generic desktop mouse, one 4-byte input report, no ids
    ASSERT_TRUE(host.backend->plug(&mouse));
    auto claimed = host.controller.checkOutByCallback(
        [](const hid::HidDevice& d) { return d.caps().usage == 0x02; });
    ASSERT_TRUE(claimed);
    // Report size 8 times count 4 gives 4 data bytes. The caps length is 5 because it also counts
    // the leading report id byte, which is 0 when the descriptor declares no ids.
    EXPECT_EQ(claimed->caps().inputReportByteLength, 5);
    EXPECT_TRUE(claimed->reportIds(hid::ReportType::Input).empty());

    // The 2-byte report is padded with zeros to 4 bytes, and the 6-byte one is cut to 4. Each
    // arrives with id 0.
    mouse.send(QByteArray("\x01\x02", 2));
    mouse.send(QByteArray("\x01\x02\x03\x04\x05\x06", 6));
    ASSERT_EQ(host.inputs.size(), 2u);
    EXPECT_EQ(host.inputs[0].id, 0);
    EXPECT_EQ(host.inputs[0].data, QByteArray("\x01\x02\x00\x00", 4));
    EXPECT_EQ(host.inputs[1].data, QByteArray("\x01\x02\x03\x04", 4));

    host.controller.checkIn(claimed);
    // After check-in the device is closed, so this input is dropped rather than queued for later.
    mouse.send(QByteArray("\x01", 1));
    EXPECT_EQ(host.inputs.size(), 2u) << "a closed device delivers nothing";
    host.backend->unplug(&mouse);
}

}  // namespace
}  // namespace z472::emulator::test
