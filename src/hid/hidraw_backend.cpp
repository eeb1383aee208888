/*
 * Turns udev's hidraw nodes into HidDevices. Both start()'s listing and the monitor's events go
 * through addUdevDevice. It gathers ids and names from the parent "hid" and "usb_device" devices
 * and reads the report descriptor, from sysfs first and through the node's ioctl when that fails.
 * It then hands the described node to addNode, which builds one HidrawDevice per collection on a
 * shared HidrawNode and announces them. A udev "remove" event and a node that reports itself lost
 * both end in forget, and nodes_ (keyed by syspath) is the state all these paths share.
 */
#include "hid/hidraw_backend.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <cstring>

#include "core/file_io.h"

Q_LOGGING_CATEGORY(lcHidraw, "z472.hid.hidraw")

namespace z472::hid {

namespace {

// The kernel's limit for a report descriptor (HID_MAX_DESCRIPTOR_SIZE).
constexpr std::size_t kMaxDescriptorBytes = HID_MAX_DESCRIPTOR_SIZE;
// Monitor events handled in one wakeup; more wait for the next turn of the event loop.
constexpr int kEventsPerWakeup = 256;

std::string Text(const char* value) {
    // udev getters give null for absent values; these become empty strings, so callers can test
    // them with empty().
    return value ? value : "";
}

// The descriptor through the node itself, for a kernel without the sysfs attribute.
bool ReadDescriptorByIoctl(const std::string& devnode, std::vector<std::uint8_t>& out,
                           std::string* why) {
    const int fd = ::open(devnode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = HidrawOpenErrorText(devnode, errno);
        return false;
    }
    int size = 0;
    hidraw_report_descriptor descriptor{};
    // The size is checked before HIDIOCGRDESC because the value array of hidraw_report_descriptor
    // holds at most HID_MAX_DESCRIPTOR_SIZE bytes.
    bool ok = ::ioctl(fd, HIDIOCGRDESCSIZE, &size) >= 0 && size >= 0 &&
              static_cast<std::size_t>(size) <= kMaxDescriptorBytes;
    if (ok) {
        descriptor.size = static_cast<__u32>(size);
        ok = ::ioctl(fd, HIDIOCGRDESC, &descriptor) >= 0;
    }
    // The message is built before close(), so errno still holds the failed call's error.
    if (!ok && why) *why = devnode + ": cannot read the report descriptor: " + std::strerror(errno);
    ::close(fd);
    // Copies exactly the size the first ioctl reported.
    if (ok) out.assign(descriptor.value, descriptor.value + descriptor.size);
    return ok;
}

}  // namespace

HidrawBackend::HidrawBackend(QObject* parent) {
    setParent(parent);
}

HidrawBackend::~HidrawBackend() {
    delete monitorNotifier_;
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

bool HidrawBackend::start(QString* why) {
    // A second start() returns true and does nothing, so present devices are not announced twice.
    if (udev_) return true;
    udev_ = udev_new();
    if (!udev_) {
        if (why) *why = "hidraw: udev is not available";
        return false;
    }

    // The monitor first, so a node plugged in while the present ones are listed is not
    // missed (a node seen twice is at most announced again, see addNode).
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    // If any monitor step fails, the code keeps no monitor, and listing the present nodes still
    // goes ahead.
    if (monitor_ &&
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) >= 0 &&
        udev_monitor_enable_receiving(monitor_) >= 0) {
        monitorNotifier_ =
            new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
        connect(monitorNotifier_, &QSocketNotifier::activated, this,
                &HidrawBackend::onMonitorReadable);
    } else {
        qCWarning(lcHidraw) << "no udev monitor: devices plugged in later will not be seen";
        if (monitor_) udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }

    udev_enumerate* enumerate = udev_enumerate_new(udev_);
    if (!enumerate) {
        if (why) *why = "hidraw: cannot list the hidraw devices";
        return false;
    }
    udev_enumerate_add_match_subsystem(enumerate, "hidraw");
    udev_enumerate_scan_devices(enumerate);
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate); entry;
         entry = udev_list_entry_get_next(entry)) {
        // Each list entry's name is a syspath. The reference is dropped right after addUdevDevice,
        // which copies what it needs into strings.
        udev_device* device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
        if (!device) continue;
        addUdevDevice(device);
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
    return true;
}

void HidrawBackend::addUdevDevice(udev_device* device) {
    HidrawUdevFacts facts;
    facts.syspath = Text(udev_device_get_syspath(device));
    facts.devnode = Text(udev_device_get_devnode(device));
    // Parents belong to the child; they are not released here.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr);
    if (hid) {
        facts.hidId = Text(udev_device_get_property_value(hid, "HID_ID"));
        facts.hidName = Text(udev_device_get_property_value(hid, "HID_NAME"));
    }
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (usb) {
        facts.usbVendor = Text(udev_device_get_sysattr_value(usb, "idVendor"));
        facts.usbProduct = Text(udev_device_get_sysattr_value(usb, "idProduct"));
        facts.usbBcdDevice = Text(udev_device_get_sysattr_value(usb, "bcdDevice"));
        facts.usbProductName = Text(udev_device_get_sysattr_value(usb, "product"));
    }

    // sysfs gives the descriptor to everyone; the ioctl needs access to the node.
    const std::string sysfsDescriptor =
        (hid ? Text(udev_device_get_syspath(hid)) : facts.syspath + "/device") +
        "/report_descriptor";
    FileContents file = ReadFileLimited(sysfsDescriptor, kMaxDescriptorBytes);
    std::string why;
    // The ioctl fallback runs only when sysfs failed and a devnode is known. On success it fills
    // file.bytes, which DescribeHidrawNode parses; otherwise the node is skipped with a debug log.
    if (file.status != ReadStatus::Ok &&
        (facts.devnode.empty() || !ReadDescriptorByIoctl(facts.devnode, file.bytes, &why))) {
        qCDebug(lcHidraw) << "skipping" << facts.syspath.c_str() << ":" << file.error.c_str()
                          << why.c_str();
        return;
    }

    HidrawNodeInfo info;
    if (!DescribeHidrawNode(facts, file.bytes, info, &why)) {
        qCDebug(lcHidraw) << "skipping" << why.c_str();
        return;
    }
    addNode(std::move(info));
}

void HidrawBackend::addNode(HidrawNodeInfo info, HidrawNode::Opener opener) {
    // A node without top-level collections yields no devices and is not recorded.
    if (info.reports.collections.empty()) return;
    if (const auto known = nodes_.find(info.syspath); known != nodes_.end()) {
        if (known->second.node->isOpen()) return;
        forget(known);
    }
    const std::string syspath = info.syspath;
    Node entry;
    entry.node = std::make_shared<HidrawNode>(std::move(info), std::move(opener));
    const std::size_t count = entry.node->info().reports.collections.size();
    std::vector<std::weak_ptr<HidrawDevice>> weak;
    for (std::size_t i = 0; i < count; ++i) {
        // Each device holds the node by shared pointer while the node keeps only weak ones, so the
        // node lives as long as any of its devices without a reference cycle.
        entry.devices.push_back(std::make_shared<HidrawDevice>(entry.node, static_cast<int>(i)));
        weak.push_back(entry.devices.back());
    }
    entry.node->setDevices(std::move(weak));
    HidrawNode* raw = entry.node.get();
    // onNodeUnplugged looks the node up by pointer, so a node already forgotten is ignored.
    connect(raw, &HidrawNode::unplugged, this, [this, raw] { onNodeUnplugged(raw); });

    // Announce from a copy: a handler of deviceArrived may run the event loop, in which this
    // node can already be removed again (then the rest is not announced).
    const Node announced = entry;
    // The node is recorded before the announcements, so a removal during a handler finds it.
    nodes_.emplace(syspath, std::move(entry));
    for (const auto& device : announced.devices) {
        // forget() marks the node gone, which stops the remaining announcements.
        if (announced.node->isGone()) break;
        emit deviceArrived(device);
    }
}

void HidrawBackend::removeNode(const std::string& syspath) {
    const auto it = nodes_.find(syspath);
    if (it != nodes_.end()) forget(it);
}

void HidrawBackend::onNodeUnplugged(HidrawNode* node) {
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it)
        if (it->second.node.get() == node) return forget(it);
}

void HidrawBackend::forget(std::map<std::string, Node>::iterator it) {
    // Moving the entry out before erasing it keeps the node and devices alive while the
    // deviceRemoved handlers run.
    const Node gone = std::move(it->second);
    nodes_.erase(it);
    gone.node->markGone();
    // The removal is announced with raw pointers, which the controller matches against its shared
    // pointers.
    for (const auto& device : gone.devices) emit deviceRemoved(device.get());
}

void HidrawBackend::onMonitorReadable() {
    // At most kEventsPerWakeup events are taken per call; the rest wait for the next wakeup.
    for (int i = 0; i < kEventsPerWakeup && monitor_; ++i) {
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (!device) return;
        const std::string action = Text(udev_device_get_action(device));
        // "change" is handled like "add": addNode rebuilds a node nobody has open, so changed
        // access rights apply to the next claim.
        if (action == "add" || action == "change")
            addUdevDevice(device);
        else if (action == "remove")
            removeNode(Text(udev_device_get_syspath(device)));
        udev_device_unref(device);
    }
}

}  // namespace z472::hid
