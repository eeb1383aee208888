/*
 * Puts software device models into the HID layer as HidDevices. plug parses the model's report
 * descriptor and creates one InProcessHidDevice per top-level collection. It installs an input
 * sink that sends each model report through deliver to one collection. The collections are
 * announced only once start has run. unplug and the destructor remove the sink and detach the
 * collections: later transfers then fail, while the objects stay valid for whoever still holds
 * them. Output and feature transfers call the model's callbacks directly, with no queue in
 * between.
 */
#include "hid/collection_caps.h"
#include "hid/inprocess_backend.h"

#include <algorithm>
#include <string>

#include "core/hid_report_descriptor.h"

namespace z472::hid {

// One top-level collection of a software device.
class InProcessHidDevice : public HidDevice {
public:
    // The attributes and product name are cached here and refreshed on detach. While attached, the
    // live model answers; afterwards, the cache does.
    InProcessHidDevice(SoftHidDevice* soft, HidCollectionReports reports, QString location)
        : soft_(soft),
          reports_(std::move(reports)),
          location_(std::move(location)),
          attributes_(soft->attributes()),
          productName_(soft->productName()) {}

    QString location() const override { return location_; }
    HidAttributes attributes() const override { return soft_ ? soft_->attributes() : attributes_; }
    std::u16string productName() const override {
        return soft_ ? soft_->productName() : productName_;
    }
    HidCaps caps() const override { return CapsOfCollection(reports_); }
    std::vector<std::uint8_t> reportIds(ReportType type) const override {
        return ReportIdsOfCollection(reports_, type);
    }

    // `written` is zeroed first, so every failure path reports 0 bytes.
    bool writeOutput(const std::uint8_t* data, std::size_t length, std::size_t* written) override {
        if (written) *written = 0;
        if (!usable(data, length)) return false;
        if (!soft_->onOutput(data, length)) return failed("output report not accepted");
        if (written) *written = length;
        return true;
    }

    bool getFeature(std::uint8_t* buffer, std::size_t length, std::size_t* got) override {
        if (got) *got = 0;
        if (!usable(buffer, length)) return false;
        std::vector<std::uint8_t> reply;
        // buffer[0] carries the report id the caller asks for. A model that answers true with an
        // empty reply still fails the transfer.
        if (!soft_->onGetFeature(buffer[0], length, reply) || reply.empty())
            return failed("feature report " + QString::number(buffer[0]) + " not read");
        // A reply longer than the buffer is cut: a 9-byte reply into an 8-byte buffer gives `got`
        // = 8.
        const std::size_t n = std::min(reply.size(), length);
        std::copy_n(reply.begin(), n, buffer);
        if (got) *got = n;
        return true;
    }

    bool setFeature(const std::uint8_t* data, std::size_t length) override {
        if (!usable(data, length)) return false;
        if (!soft_->onSetFeature(data, length))
            return failed("feature report " + QString::number(data[0]) + " not accepted");
        return true;
    }

    // An input report of this collection from the model (report id in byte 0 when the
    // collection uses ids), delivered as the hidraw backend would: data padded or cut.
    void receive(const QByteArray& report) {
        // Input is dropped until the device is opened, and also after it is detached.
        if (!open_ || !soft_) return;
        std::uint8_t id = 0;
        QByteArray data = report;
        // When ids are used, byte 0 is split off as the id and an empty report is dropped. Without
        // ids, the id is 0 and the whole report is the data.
        if (reports_.usesReportIds) {
            if (report.isEmpty()) return;
            id = static_cast<std::uint8_t>(report[0]);
            data = report.mid(1);
        }
        // The payload is one byte shorter than inputReportByteLength, with a floor of zero. For a
        // length of 9, a 5-byte payload is zero-padded to 8 and a 12-byte payload is cut to 8.
        const qsizetype length = std::max<qsizetype>(0, caps().inputReportByteLength - 1);
        data.resize(length, '\0');
        emit inputReport(id, data);
    }

    // A collection without report ids claims every report. One with ids claims only reports whose
    // first byte is among its input ids.
    bool carriesInput(const QByteArray& report) const {
        if (!reports_.usesReportIds) return true;
        return !report.isEmpty() && reports_.input.count(static_cast<std::uint8_t>(report[0])) != 0;
    }
    bool usesReportIds() const { return reports_.usesReportIds; }

    // The cache is refreshed before the pointer is cleared, so attributes() and productName()
    // still answer after the model has gone.
    void detach() {
        if (soft_) {
            attributes_ = soft_->attributes();
            productName_ = soft_->productName();
        }
        soft_ = nullptr;
    }

protected:
    // Opening after detach fails and records an "unplugged" error on the device.
    bool open() override {
        if (!soft_) {
            setLastError(location_ + ": unplugged");
            return false;
        }
        open_ = true;
        return true;
    }
    void close() override { open_ = false; }

private:
    // Checks run in this order: unplugged, then not open, then an empty report. Passing them also
    // guarantees the callers can read data[0].
    bool usable(const std::uint8_t* data, std::size_t length) {
        if (!soft_) return failed("unplugged");
        if (!open_) return failed("not open");
        if (!data || length == 0) return failed("empty report");
        return true;
    }
    bool failed(const QString& why) {
        setLastError(location_ + ": " + why);
        return false;
    }

    SoftHidDevice* soft_;
    HidCollectionReports reports_;
    QString location_;
    HidAttributes attributes_;
    std::u16string productName_;
    bool open_ = false;
};

InProcessBackend::InProcessBackend(QObject* parent) : HidBackend() {
    setParent(parent);
}

// The sink is removed so the model can no longer call into a destroyed backend. The collections
// are detached because shared_ptrs to them may outlive the backend.
InProcessBackend::~InProcessBackend() {
    for (auto& p : plugged_) {
        p->soft->setInputSink(nullptr);
        for (auto& c : p->collections) c->detach();
    }
}

// Always succeeds. Devices plugged before this call are announced now, in plug order.
bool InProcessBackend::start(QString*) {
    started_ = true;
    for (const auto& p : plugged_) announce(*p);
    return true;
}

bool InProcessBackend::plug(SoftHidDevice* device, QString* why) {
    if (!device) {
        if (why) *why = "no device";
        return false;
    }
    if (isPlugged(device)) {
        if (why) *why = "the device is already plugged in";
        return false;
    }
    const std::vector<std::uint8_t> descriptor = device->reportDescriptor();
    HidReportDescriptorInfo info;
    std::string reason;
    // A descriptor that parses but has no collection leaves the reason empty, so the message names
    // the missing top-level collection instead.
    if (!ParseHidReportDescriptor(descriptor, info, &reason) || info.collections.empty()) {
        if (why)
            *why = "report descriptor: " +
                   QString::fromStdString(reason.empty() ? "no top-level collection" : reason);
        return false;
    }
    auto plugged = std::make_unique<Plugged>();
    plugged->soft = device;
    // Numbers increase with each successful plug and are not reused after unplug. Device 3 with
    // one collection is "in-process:3"; with two collections it is "in-process:3.0" and
    // "in-process:3.1".
    const int number = nextNumber_++;
    for (std::size_t i = 0; i < info.collections.size(); ++i) {
        QString location = "in-process:" + QString::number(number);
        if (info.collections.size() > 1) location += "." + QString::number(i);
        plugged->collections.push_back(
            std::make_shared<InProcessHidDevice>(device, info.collections[i], location));
    }
    // The sink captures a raw pointer. This holds because each Plugged lives on the heap, so
    // moving the unique_ptrs inside the vector does not move it. unplug and the destructor clear
    // the sink before the Plugged goes away.
    const Plugged* raw = plugged.get();
    device->setInputSink([this, raw](const QByteArray& report) { deliver(raw, report); });
    plugged_.push_back(std::move(plugged));
    if (started_) announce(*raw);
    return true;
}

void InProcessBackend::unplug(SoftHidDevice* device) {
    const auto it = std::find_if(plugged_.begin(), plugged_.end(),
                                 [device](const auto& p) { return p->soft == device; });
    if (it == plugged_.end()) return;
    // The entry is moved out before the erase, so the collections stay alive while deviceRemoved
    // is emitted below.
    std::unique_ptr<Plugged> gone = std::move(*it);
    plugged_.erase(it);
    gone->soft->setInputSink(nullptr);
    for (auto& c : gone->collections) c->detach();
    // Removals are emitted only after start, matching arrivals, which are also announced only from
    // then on.
    if (started_)
        for (auto& c : gone->collections) emit deviceRemoved(c.get());
}

bool InProcessBackend::isPlugged(const SoftHidDevice* device) const {
    return std::any_of(plugged_.begin(), plugged_.end(),
                       [device](const auto& p) { return p->soft == device; });
}

std::vector<std::shared_ptr<HidDevice>> InProcessBackend::devicesOf(
    const SoftHidDevice* device) const {
    std::vector<std::shared_ptr<HidDevice>> out;
    // isPlugged keeps each model in the list at most once, so at most one entry matches. An
    // unplugged model gives an empty vector.
    for (const auto& p : plugged_)
        if (p->soft == device) out.assign(p->collections.begin(), p->collections.end());
    return out;
}

void InProcessBackend::announce(const Plugged& plugged) {
    for (const auto& c : plugged.collections) emit deviceArrived(c);
}

void InProcessBackend::deliver(const Plugged* plugged, const QByteArray& report) {
    // The collection whose input reports carry this id. A report with an id no collection
    // declares still reaches the host, as hidraw passes every report of its node on: it
    // goes to the first collection that uses ids, and the host decides what to do with it.
    for (const auto& c : plugged->collections) {
        // Collections are tried in descriptor order, so a collection without report ids placed
        // first takes every report.
        if (c->carriesInput(report)) {
            c->receive(report);
            return;
        }
    }
    for (const auto& c : plugged->collections) {
        if (c->usesReportIds()) {
            c->receive(report);
            return;
        }
    }
}

}  // namespace z472::hid
