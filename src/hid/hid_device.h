// One HID top-level collection as the device layer sees it: its attributes and
// capabilities, and the three synchronous transfers (output report, get feature, set
// feature). Input reports arrive as a signal on the GUI thread. A hidraw node carries all
// collections of a USB interface; each collection is its own HidDevice (sharing the node),
// so a device model can match on usage page and usage as it would on Windows.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace z472::hid {

struct HidAttributes {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t versionNumber = 0;  // bcdDevice
};

// Lengths include the report-id byte, as Windows reports them (a collection without report
// ids still counts one byte for the implicit id 0).
struct HidCaps {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint16_t inputReportByteLength = 0;
    std::uint16_t outputReportByteLength = 0;
    std::uint16_t featureReportByteLength = 0;
};

enum class ReportType { Input, Output, Feature };

class HidDevice : public QObject {
    Q_OBJECT
public:
    ~HidDevice() override = default;

    // Where the device comes from, for messages: "/dev/hidraw3", "bridge:2", "emulator".
    virtual QString location() const = 0;
    virtual HidAttributes attributes() const = 0;
    virtual std::u16string productName() const = 0;
    virtual HidCaps caps() const = 0;
    // The report ids that carry values for a report type (empty when the collection uses
    // no report ids: then reports carry id 0).
    virtual std::vector<std::uint8_t> reportIds(ReportType type) const = 0;

    bool isPluggedIn() const { return pluggedIn_; }
    bool isCheckedOut() const { return checkedOut_; }

    // Transfers, valid only while checked out. `data` starts with the report id.
    // writeOutput: `length` is the output report length; `written` receives the count.
    [[nodiscard]] virtual bool writeOutput(const std::uint8_t* data, std::size_t length,
                                           std::size_t* written) = 0;
    // getFeature: buffer[0] = report id on entry; on success buffer holds the report with
    // its id in byte 0 and `got` the number of bytes returned.
    [[nodiscard]] virtual bool getFeature(std::uint8_t* buffer, std::size_t length,
                                          std::size_t* got) = 0;
    [[nodiscard]] virtual bool setFeature(const std::uint8_t* data, std::size_t length) = 0;

    // The reason of the last failed open or transfer, for status captions and z472ctl.
    QString lastError() const { return lastError_; }
    // The last attempt to claim the device failed because this user may not open it (the
    // device is there; a udev rule would give access). Cleared by a successful claim.
    bool accessDenied() const { return accessDenied_; }

signals:
    // An input report of a checked-out device: the report id and the data after it, padded
    // or cut to inputReportByteLength - 1 bytes.
    void inputReport(std::uint8_t reportId, const QByteArray& data);

protected:
    friend class HidController;
    // Called by the controller when the device is claimed / released. open() may fail
    // (permissions: then lastError says how to install the udev rule).
    virtual bool open() = 0;
    virtual void close() = 0;
    void setPluggedIn(bool on) { pluggedIn_ = on; }
    void setCheckedOut(bool on) { checkedOut_ = on; }
    void setLastError(const QString& text) { lastError_ = text; }
    void setAccessDenied(bool denied) { accessDenied_ = denied; }

private:
    bool pluggedIn_ = true;
    bool checkedOut_ = false;
    bool accessDenied_ = false;
    QString lastError_;
};

}  // namespace z472::hid
