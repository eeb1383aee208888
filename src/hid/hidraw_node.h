// One /dev/hidraw node, shared by the HidDevices of its top-level collections. The node is
// opened once, when the first of its collections is claimed, and closed when the last one is
// released. Input reports are read on the event loop (a QSocketNotifier on the non-blocking
// descriptor) and handed to the collection whose input report ids contain the report's id.
// A read that fails (the kernel answers EIO or ENODEV once the device is gone, and poll
// gives POLLHUP) or a transfer that fails with ENODEV marks the node unplugged: reading
// stops, later transfers fail at once, and `unplugged` is emitted from the event loop (never
// from inside a transfer, whose caller may still be using the device).
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hid/hidraw_node_info.h"

namespace z472::hid {

class HidrawDevice;

// The collection an input report with this id belongs to: the only collection of a node
// with one, else the first whose input reports include the id; -1 when none does.
int CollectionForInputReport(const HidReportDescriptorInfo& reports, std::uint8_t reportId);

class HidrawNode : public QObject, public std::enable_shared_from_this<HidrawNode> {
    Q_OBJECT
public:
    // Opens the node's device file read-write and non-blocking; returns the descriptor, or -1
    // with errno set. The default opens the devnode; tests hand in other descriptors.
    using Opener = std::function<int(const std::string& devnode)>;

    explicit HidrawNode(HidrawNodeInfo info, Opener opener = {});
    ~HidrawNode() override;

    const HidrawNodeInfo& info() const { return info_; }
    // The collection devices, so input reaches them. Held weakly: a device owns its node.
    void setDevices(std::vector<std::weak_ptr<HidrawDevice>> devices);

    // Opens the node on the first acquire; false with the reason when it cannot be opened.
    [[nodiscard]] bool acquire(std::string* why);
    // Closes the node when the last acquirer lets go.
    void release();
    bool isOpen() const { return fd_ >= 0; }
    // The errno of the last failed open (0 after a successful one).
    int lastOpenErrno() const { return lastOpenErrno_; }

    // Marks the node gone, as udev reported its removal: reading stops and transfers fail;
    // the descriptor stays open until the last release. (A read or transfer that finds the
    // node gone does the same and also emits `unplugged`.)
    void markGone();
    bool isGone() const { return gone_; }

    // The transfers, as the hidraw driver offers them; `data` starts with the report id
    // (0 for a descriptor without report ids).
    [[nodiscard]] bool write(const std::uint8_t* data, std::size_t length, std::size_t* written,
                             std::string* why);
    [[nodiscard]] bool getFeature(std::uint8_t* buffer, std::size_t length, std::size_t* got,
                                  std::string* why);
    [[nodiscard]] bool setFeature(const std::uint8_t* data, std::size_t length, std::string* why);

signals:
    // The node is gone; emitted once, from the event loop.
    void unplugged();

private:
    void onReadable();
    void lost();
    void deliver(const std::uint8_t* report, std::size_t size);
    bool usable(std::string* why) const;
    bool transferFailed(const char* what, int error, std::string* why);
    void closeDescriptor();

    HidrawNodeInfo info_;
    Opener opener_;
    std::vector<std::weak_ptr<HidrawDevice>> devices_;
    int fd_ = -1;
    int users_ = 0;
    int lastOpenErrno_ = 0;
    unsigned generation_ = 0;  // counts opens, so a read loop notices a close under it
    bool gone_ = false;
    bool unpluggedQueued_ = false;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace z472::hid
