/*
 * Presents one collection of a shared HidrawNode as a HidDevice. Queries read the node's parsed
 * info at index collection_. A claim counts as one user of the node through acquire and release.
 * Transfers go to the node, and their failure text is saved as lastError. The node hands input
 * reports to deliverInput, which emits them only while this collection is open.
 */
#include "hid/collection_caps.h"
#include "hid/hidraw_device.h"

#include <algorithm>
#include <cerrno>

namespace z472::hid {

HidrawDevice::HidrawDevice(std::shared_ptr<HidrawNode> node, int collection)
    : node_(std::move(node)), collection_(collection) {}

HidrawDevice::~HidrawDevice() {
    // A device destroyed while open still gives back its use of the node, so the descriptor closes
    // when its last user goes.
    if (open_) node_->release();
}

const HidCollectionReports& HidrawDevice::reports() const {
    return node_->info().reports.collections[static_cast<std::size_t>(collection_)];
}

QString HidrawDevice::location() const {
    QString text = QString::fromStdString(node_->info().devnode);
    if (node_->info().reports.collections.size() > 1)
        text += " (collection " + QString::number(collection_ + 1) + ")";
    return text;
}

HidCaps HidrawDevice::caps() const { return CapsOfCollection(reports()); }

std::vector<std::uint8_t> HidrawDevice::reportIds(ReportType type) const {
    return ReportIdsOfCollection(reports(), type);
}

bool HidrawDevice::failed(const std::string& why) {
    setLastError(QString::fromStdString(why));
    return false;
}

bool HidrawDevice::open() {
    if (open_) return true;
    std::string why;
    if (!node_->acquire(&why)) {
        // Access is judged denied only from the node's last open errno; a successful open clears
        // the flag.
        setAccessDenied(node_->lastOpenErrno() == EACCES || node_->lastOpenErrno() == EPERM);
        return failed(why);
    }
    setAccessDenied(false);
    open_ = true;
    return true;
}

void HidrawDevice::close() {
    if (!open_) return;
    open_ = false;
    node_->release();
}

bool HidrawDevice::writeOutput(const std::uint8_t* data, std::size_t length, std::size_t* written) {
    if (written) *written = 0;
    if (!open_) return failed(node_->info().devnode + ": not open");
    std::string why;
    // failed() copies the node's reason into lastError and returns false.
    return node_->write(data, length, written, &why) || failed(why);
}

bool HidrawDevice::getFeature(std::uint8_t* buffer, std::size_t length, std::size_t* got) {
    if (got) *got = 0;
    if (!open_) return failed(node_->info().devnode + ": not open");
    std::string why;
    return node_->getFeature(buffer, length, got, &why) || failed(why);
}

bool HidrawDevice::setFeature(const std::uint8_t* data, std::size_t length) {
    if (!open_) return failed(node_->info().devnode + ": not open");
    std::string why;
    return node_->setFeature(data, length, &why) || failed(why);
}

void HidrawDevice::deliverInput(std::uint8_t reportId, const std::uint8_t* data, std::size_t size) {
    if (!open_) return;
    // A collection without input reports has nothing to hand on (a single collection gets
    // every report of its node, whatever the id).
    const std::uint16_t withId = reports().maxInputLength();
    if (withId == 0) return;
    // The length leaves out the id byte. With a maxInputLength of 9, the report is 8 bytes: a
    // 5-byte read is zero-padded to 8, and a 12-byte read is cut to 8.
    const std::size_t length = withId - 1u;
    QByteArray report(static_cast<qsizetype>(length), '\0');
    std::copy_n(data, std::min(size, length), report.data());
    emit inputReport(reportId, report);
}

}  // namespace z472::hid
