#include "hid/hidraw_node.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "hid/hidraw_device.h"

namespace z472::hid {

namespace {

// Input reports read in one go before the event loop gets its turn again: the kernel keeps
// at most 64 reports per reader, so this drains a full queue without letting a flooding
// device starve timers and other devices.
constexpr int kReadsPerWakeup = 64;

int OpenDevnode(const std::string& devnode) {
    return ::open(devnode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

int CollectionForInputReport(const HidReportDescriptorInfo& reports, std::uint8_t reportId) {
    if (reports.collections.size() == 1) return 0;
    for (std::size_t i = 0; i < reports.collections.size(); ++i)
        if (reports.collections[i].input.count(reportId) != 0) return static_cast<int>(i);
    return -1;
}

HidrawNode::HidrawNode(HidrawNodeInfo info, Opener opener)
    : info_(std::move(info)), opener_(opener ? std::move(opener) : Opener(OpenDevnode)) {}

HidrawNode::~HidrawNode() {
    closeDescriptor();
}

void HidrawNode::setDevices(std::vector<std::weak_ptr<HidrawDevice>> devices) {
    devices_ = std::move(devices);
}

bool HidrawNode::acquire(std::string* why) {
    if (gone_) {
        if (why) *why = info_.devnode + ": unplugged";
        return false;
    }
    if (users_ == 0) {
        errno = 0;
        const int fd = opener_(info_.devnode);
        if (fd < 0) {
            lastOpenErrno_ = errno ? errno : EIO;
            if (why) *why = HidrawOpenErrorText(info_.devnode, lastOpenErrno_);
            return false;
        }
        lastOpenErrno_ = 0;
        fd_ = fd;
        ++generation_;
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &HidrawNode::onReadable);
    }
    ++users_;
    return true;
}

void HidrawNode::release() {
    if (users_ == 0) return;
    if (--users_ == 0) closeDescriptor();
}

void HidrawNode::closeDescriptor() {
    if (notifier_) {
        // Possibly inside the notifier's own activation (a report handler released the
        // device): disable it now, delete it later.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void HidrawNode::markGone() {
    gone_ = true;
    if (notifier_) notifier_->setEnabled(false);
}

void HidrawNode::lost() {
    markGone();
    if (unpluggedQueued_) return;
    unpluggedQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { emit unplugged(); }, Qt::QueuedConnection);
}

void HidrawNode::onReadable() {
    // A report handler may run a nested event loop in which the last device lets go of this
    // node; keep it alive until the loop below has looked at its state again.
    const std::shared_ptr<HidrawNode> keep = weak_from_this().lock();
    const unsigned generation = generation_;
    std::array<std::uint8_t, kMaxHidReportBytes> report;
    for (int i = 0; i < kReadsPerWakeup; ++i) {
        if (fd_ < 0 || gone_ || generation != generation_) return;
        const ssize_t n = ::read(fd_, report.data(), report.size());
        if (n > 0) {
            deliver(report.data(), static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // EIO or ENODEV (the device is gone), or end of file: stop reading for good, or the
        // level-triggered notifier would wake the loop for ever.
        lost();
        return;
    }
}

void HidrawNode::deliver(const std::uint8_t* report, std::size_t size) {
    std::uint8_t reportId = 0;
    if (info_.reports.collections.front().usesReportIds) {
        reportId = report[0];
        ++report;
        --size;
    }
    const int collection = CollectionForInputReport(info_.reports, reportId);
    if (collection < 0 || static_cast<std::size_t>(collection) >= devices_.size()) return;
    if (const auto device = devices_[static_cast<std::size_t>(collection)].lock())
        device->deliverInput(reportId, report, size);
}

bool HidrawNode::usable(std::string* why) const {
    if (gone_) {
        if (why) *why = info_.devnode + ": unplugged";
        return false;
    }
    if (fd_ < 0) {
        if (why) *why = info_.devnode + ": not open";
        return false;
    }
    return true;
}

bool HidrawNode::transferFailed(const char* what, int error, std::string* why) {
    if (why) *why = info_.devnode + ": " + what + " failed: " + std::strerror(error);
    // ENODEV: the device went away under the transfer. Other errors (a stalled or timed-out
    // request) fail this one transfer only.
    if (error == ENODEV || error == ESHUTDOWN) lost();
    return false;
}

bool HidrawNode::write(const std::uint8_t* data, std::size_t length, std::size_t* written,
                       std::string* why) {
    if (written) *written = 0;
    if (!usable(why)) return false;
    if (!data || length == 0 || length > kMaxHidReportBytes) {
        if (why) *why = info_.devnode + ": output report of " + std::to_string(length) + " bytes";
        return false;
    }
    for (;;) {
        const ssize_t n = ::write(fd_, data, length);
        if (n >= 0) {
            if (written) *written = static_cast<std::size_t>(n);
            return true;
        }
        if (errno != EINTR) return transferFailed("writing the output report", errno, why);
    }
}

bool HidrawNode::getFeature(std::uint8_t* buffer, std::size_t length, std::size_t* got,
                            std::string* why) {
    if (got) *got = 0;
    if (!usable(why)) return false;
    if (!buffer || length == 0 || length > kMaxHidReportBytes) {
        if (why) *why = info_.devnode + ": feature report of " + std::to_string(length) + " bytes";
        return false;
    }
    for (;;) {
        const int n = ::ioctl(fd_, HIDIOCGFEATURE(length), buffer);
        if (n >= 0) {
            if (got) *got = static_cast<std::size_t>(n);
            return true;
        }
        if (errno != EINTR) return transferFailed("reading a feature report", errno, why);
    }
}

bool HidrawNode::setFeature(const std::uint8_t* data, std::size_t length, std::string* why) {
    if (!usable(why)) return false;
    if (!data || length == 0 || length > kMaxHidReportBytes) {
        if (why) *why = info_.devnode + ": feature report of " + std::to_string(length) + " bytes";
        return false;
    }
    // The ioctl takes a writable buffer.
    std::array<std::uint8_t, kMaxHidReportBytes> copy;
    std::memcpy(copy.data(), data, length);
    for (;;) {
        const int n = ::ioctl(fd_, HIDIOCSFEATURE(length), copy.data());
        if (n >= 0) return true;
        if (errno != EINTR) return transferFailed("writing a feature report", errno, why);
    }
}

}  // namespace z472::hid
