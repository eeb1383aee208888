// One top-level collection of a hidraw node as a HidDevice: the node's attributes and
// product string, Caps and report ids of this collection, and the node's transfers.
#pragma once

#include <memory>

#include "hid/hid_device.h"
#include "hid/hidraw_node.h"

namespace z472::hid {

class HidrawDevice : public HidDevice {
    Q_OBJECT
public:
    HidrawDevice(std::shared_ptr<HidrawNode> node, int collection);
    ~HidrawDevice() override;

    QString location() const override;
    HidAttributes attributes() const override { return node_->info().attributes; }
    std::u16string productName() const override { return node_->info().productName; }
    HidCaps caps() const override;
    std::vector<std::uint8_t> reportIds(ReportType type) const override;

    bool writeOutput(const std::uint8_t* data, std::size_t length, std::size_t* written) override;
    bool getFeature(std::uint8_t* buffer, std::size_t length, std::size_t* got) override;
    bool setFeature(const std::uint8_t* data, std::size_t length) override;

    const std::shared_ptr<HidrawNode>& node() const { return node_; }
    int collection() const { return collection_; }

    // An input report of this collection read from the node: emitted (data padded or cut to
    // the input report length) while the device is open.
    void deliverInput(std::uint8_t reportId, const std::uint8_t* data, std::size_t size);

protected:
    bool open() override;
    void close() override;

private:
    const HidCollectionReports& reports() const;
    bool failed(const std::string& why);

    std::shared_ptr<HidrawNode> node_;
    int collection_;
    bool open_ = false;
};

}  // namespace z472::hid
