// The kernel's HID devices through hidraw and libudev. start() lists the "hidraw" nodes udev
// knows and watches udev's monitor (on the event loop: no threads, no rescans) for nodes
// being added and removed. Each node is described from its parent "hid" and "usb_device"
// devices and its report descriptor (read from sysfs, which needs no access to the node),
// and becomes one HidDevice per top-level collection; the collections share the node, which
// is opened when the first of them is claimed.
//
// A node is announced even when this user cannot open it: the device layer matches on
// attributes and Caps, and claiming then fails with a message that says how to install the
// udev rule.
#pragma once

#include <QSocketNotifier>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hid/hid_backend.h"
#include "hid/hidraw_device.h"
#include "hid/hidraw_node.h"

struct udev;
struct udev_device;
struct udev_monitor;

namespace z472::hid {

class HidrawBackend : public HidBackend {
    Q_OBJECT
public:
    explicit HidrawBackend(QObject* parent = nullptr);
    ~HidrawBackend() override;

    // Starts the udev monitor, then lists the present nodes (a node plugged in between is
    // seen once). False only when udev cannot be used at all; without a monitor (no netlink
    // in a container) the present nodes are still listed, and hot-plug is reported missing
    // in the log.
    [[nodiscard]] bool start(QString* why) override;

    // Announces a described node: one device per top-level collection. A node already known
    // (same syspath) is ignored while it is open; one that nobody has open is announced
    // again (removed, then added), because udev says "add" or "change" again when a rule
    // changed the node's access ("udevadm trigger" after the udev rule was installed), and a
    // claim refused before may now succeed. The udev paths use this; tests describe nodes
    // themselves and hand in their own opener.
    void addNode(HidrawNodeInfo info, HidrawNode::Opener opener = {});
    // Announces the removal of a node's devices; nothing happens for an unknown syspath.
    void removeNode(const std::string& syspath);

    std::size_t nodeCount() const { return nodes_.size(); }

private:
    struct Node {
        std::shared_ptr<HidrawNode> node;
        std::vector<std::shared_ptr<HidrawDevice>> devices;
    };

    void addUdevDevice(udev_device* device);
    void onMonitorReadable();
    void onNodeUnplugged(HidrawNode* node);
    void forget(std::map<std::string, Node>::iterator it);

    struct udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* monitorNotifier_ = nullptr;
    std::map<std::string, Node> nodes_;  // by syspath
};

}  // namespace z472::hid
