// The hidraw backend against the kernel: the kernel's uhid driver makes a virtual HID device
// with the keyboard's ids and a keyboard-like descriptor, which gets a real hidraw node. A
// thread plays the device on the uhid side (the host's feature ioctls block until it
// answers). Skipped where /dev/uhid cannot be opened (no uhid in the kernel, or no access).
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/utf16.h"
#include "hid/hid_controller.h"
#include "hid/hidraw_backend.h"

namespace z472::hid {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Waits on the event loop for a condition that may also change on another thread (it is
// looked at again every few milliseconds).
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QTimer tick;
    tick.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, static_cast<int>(left));
    }
    return true;
}

// Keyboard-like: vendor page and usage 0xFF19, report 8 of 63 data bytes each way, and
// feature report 16 of 7 data bytes.
const Bytes kDescriptor = {0x06, 0x19, 0xFF, 0x0A, 0x19, 0xFF, 0xA1, 0x01, 0x85, 0x08, 0x15, 0x00,
                           0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x09,
                           0x01, 0x91, 0x02, 0x85, 0x10, 0x95, 0x07, 0x09, 0x01, 0xB1, 0x02, 0xC0};

// The device side: creates the uhid device and answers the kernel's requests on a thread.
class UhidKeyboard {
public:
    ~UhidKeyboard() {
        destroy();
        if (wake_ >= 0) ::close(wake_);
    }

    bool create(const std::string& name, std::string* why) {
        fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            *why = std::string("cannot open /dev/uhid: ") + std::strerror(errno);
            return false;
        }
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        uhid_event ev{};
        ev.type = UHID_CREATE2;
        std::snprintf(reinterpret_cast<char*>(ev.u.create2.name), sizeof ev.u.create2.name, "%s",
                      name.c_str());
        ev.u.create2.rd_size = static_cast<__u16>(kDescriptor.size());
        ev.u.create2.bus = 0x03;  // BUS_USB
        ev.u.create2.vendor = 0x062A;
        ev.u.create2.product = 0x8566;
        ev.u.create2.version = 0x0099;
        std::memcpy(ev.u.create2.rd_data, kDescriptor.data(), kDescriptor.size());
        if (!send(ev)) {
            *why = std::string("cannot create the uhid device: ") + std::strerror(errno);
            return false;
        }
        thread_ = std::thread([this] { serve(); });
        return true;
    }

    // Removes the device, as an unplug does.
    void destroy() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
            thread_.join();
        }
        if (fd_ >= 0) {
            uhid_event ev{};
            ev.type = UHID_DESTROY;
            send(ev);
            ::close(fd_);
            fd_ = -1;
        }
    }

    bool input(const Bytes& report) {
        uhid_event ev{};
        ev.type = UHID_INPUT2;
        ev.u.input2.size = static_cast<__u16>(report.size());
        std::memcpy(ev.u.input2.data, report.data(), report.size());
        return send(ev);
    }

    bool started() const { return started_; }
    std::vector<Bytes> outputs() {
        std::lock_guard lock(mutex_);
        return outputs_;
    }
    std::vector<Bytes> setFeatures() {
        std::lock_guard lock(mutex_);
        return setFeatures_;
    }

private:
    bool send(const uhid_event& ev) {
        return ::write(fd_, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev);
    }

    void serve() {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            uhid_event ev{};
            if (::read(fd_, &ev, sizeof ev) <= 0) return;
            switch (ev.type) {
                case UHID_START:
                    started_ = true;
                    break;
                case UHID_OUTPUT: {
                    std::lock_guard lock(mutex_);
                    const std::uint8_t* data = ev.u.output.data;
                    outputs_.emplace_back(data, data + ev.u.output.size);
                    break;
                }
                case UHID_GET_REPORT: {
                    // Feature report 16: its id, then 0xA1..0xA7.
                    uhid_event reply{};
                    reply.type = UHID_GET_REPORT_REPLY;
                    reply.u.get_report_reply.id = ev.u.get_report.id;
                    reply.u.get_report_reply.err = ev.u.get_report.rnum == 16 ? 0 : EIO;
                    reply.u.get_report_reply.size = 8;
                    reply.u.get_report_reply.data[0] = ev.u.get_report.rnum;
                    for (int i = 1; i < 8; ++i)
                        reply.u.get_report_reply.data[i] = static_cast<__u8>(0xA0 + i);
                    send(reply);
                    break;
                }
                case UHID_SET_REPORT: {
                    {
                        std::lock_guard lock(mutex_);
                        const std::uint8_t* data = ev.u.set_report.data;
                        setFeatures_.emplace_back(data, data + ev.u.set_report.size);
                    }
                    uhid_event reply{};
                    reply.type = UHID_SET_REPORT_REPLY;
                    reply.u.set_report_reply.id = ev.u.set_report.id;
                    reply.u.set_report_reply.err = 0;
                    send(reply);
                    break;
                }
                default:
                    break;
            }
        }
    }

    int fd_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::atomic<bool> started_{false};
    std::mutex mutex_;
    std::vector<Bytes> outputs_, setFeatures_;
};

// True when the HID device named `name` has its hidraw node in sysfs.
bool HidrawNodeExists(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& hid : fs::directory_iterator("/sys/bus/hid/devices", ec)) {
        std::ifstream uevent(hid.path() / "uevent");
        std::string line;
        bool ours = false;
        while (std::getline(uevent, line)) ours = ours || line == "HID_NAME=" + name;
        if (ours && fs::exists(hid.path() / "hidraw", ec)) return true;
    }
    return false;
}

TEST(HidrawUhid, AVirtualKeyboardEndToEnd) {
    const std::string name = "Z472 uhid test " + std::to_string(::getpid());
    // udevd rebroadcasts the kernel's events to the monitor; without it (a container) the
    // node is found by listing instead.
    const bool udevd = std::filesystem::exists("/run/udev/control");

    HidController controller;
    auto owned = std::make_unique<HidrawBackend>();
    HidrawBackend* backend = owned.get();
    const std::u16string productName = Utf8ToUtf16(name);
    std::shared_ptr<HidDevice> arrived;
    int removals = 0;
    QObject::connect(backend, &HidBackend::deviceArrived, [&](std::shared_ptr<HidDevice> d) {
        if (d->productName() == productName) arrived = d;
    });
    QObject::connect(backend, &HidBackend::deviceRemoved, [&](HidDevice* d) {
        if (arrived && d == arrived.get()) ++removals;
    });
    QString startWhy;
    if (udevd) {
        ASSERT_TRUE(controller.addBackend(std::move(owned), &startWhy)) << startWhy.toStdString();
    }

    UhidKeyboard keyboard;
    std::string why;
    if (!keyboard.create(name, &why)) {
        GTEST_SKIP() << "uhid is not usable here (" << why
                     << "): the hidraw backend is tested without a kernel device only";
    }
    ASSERT_TRUE(WaitUntil([&] { return keyboard.started() && HidrawNodeExists(name); }))
        << "the kernel made no hidraw node for the uhid device";
    if (!udevd) {
        ASSERT_TRUE(controller.addBackend(std::move(owned), &startWhy)) << startWhy.toStdString();
    }
    ASSERT_TRUE(WaitUntil([&] { return arrived != nullptr; })) << "the device was not announced";

    // Enumeration: attributes and Caps from udev and the parsed descriptor.
    EXPECT_EQ(arrived->attributes().vendorId, 0x062A);
    EXPECT_EQ(arrived->attributes().productId, 0x8566);
    EXPECT_EQ(arrived->attributes().versionNumber, 0);  // no USB parent: no bcdDevice
    const HidCaps caps = arrived->caps();
    EXPECT_EQ(caps.usagePage, 0xFF19);
    EXPECT_EQ(caps.usage, 0xFF19);
    EXPECT_EQ(caps.inputReportByteLength, 64);
    EXPECT_EQ(caps.outputReportByteLength, 64);
    EXPECT_EQ(caps.featureReportByteLength, 8);
    EXPECT_EQ(arrived->reportIds(ReportType::Input), Bytes{8});
    EXPECT_EQ(arrived->reportIds(ReportType::Output), Bytes{8});
    EXPECT_EQ(arrived->reportIds(ReportType::Feature), Bytes{16});

    auto device =
        controller.checkOutByCallback([&](const HidDevice& d) { return &d == arrived.get(); });
    if (!device && controller.lastOpenError().contains("No such file"))
        GTEST_SKIP() << "no device file for the node: " << controller.lastOpenError().toStdString();
    ASSERT_TRUE(device) << controller.lastOpenError().toStdString();
    std::vector<std::pair<std::uint8_t, QByteArray>> inputs;
    QObject::connect(&controller, &HidController::deviceData,
                     [&](HidDevice*, std::uint8_t id, const QByteArray& data) {
                         inputs.emplace_back(id, data);
                     });

    // Output report: received by the device side, id byte first.
    Bytes output(64);
    for (int i = 0; i < 64; ++i) output[i] = static_cast<std::uint8_t>(i);
    output[0] = 8;
    std::size_t written = 0;
    ASSERT_TRUE(device->writeOutput(output.data(), output.size(), &written))
        << device->lastError().toStdString();
    EXPECT_EQ(written, 64u);
    ASSERT_TRUE(WaitUntil([&] { return !keyboard.outputs().empty(); }));
    EXPECT_EQ(keyboard.outputs()[0], output);

    // Feature reports, answered by the device side.
    Bytes feature(8, 0);
    feature[0] = 16;
    std::size_t got = 0;
    ASSERT_TRUE(device->getFeature(feature.data(), feature.size(), &got))
        << device->lastError().toStdString();
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(feature, (Bytes{16, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
    const Bytes setting = {16, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(device->setFeature(setting.data(), setting.size()))
        << device->lastError().toStdString();
    ASSERT_EQ(keyboard.setFeatures().size(), 1u);
    EXPECT_EQ(keyboard.setFeatures()[0], setting);

    // Input report: delivered with its id, data without it.
    Bytes input(64, 0x5A);
    input[0] = 8;
    input[1] = 0x21;
    ASSERT_TRUE(keyboard.input(input));
    ASSERT_TRUE(WaitUntil([&] { return !inputs.empty(); }));
    EXPECT_EQ(inputs[0].first, 8);
    EXPECT_EQ(inputs[0].second, QByteArray(reinterpret_cast<const char*>(input.data()) + 1, 63));

    // Unplug: the node hangs up (and udev, where it runs, says so too): removed once.
    keyboard.destroy();
    ASSERT_TRUE(WaitUntil([&] { return removals > 0; })) << "the removal was not seen";
    EXPECT_FALSE(device->isPluggedIn());
    EXPECT_FALSE(device->writeOutput(output.data(), output.size(), &written));
    controller.checkIn(device);
    EXPECT_EQ(removals, 1);
}

}  // namespace
}  // namespace z472::hid
