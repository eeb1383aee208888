// Describing a hidraw node from what udev says about it: the ids, version and product string
// the device layer matches on, from recorded udev properties and attributes.
#include "hid/hidraw_node_info.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace z472::hid {
namespace {

// The keyboard's configuration interface: vendor page and usage 0xFF19, report 8 of 63 data
// bytes each way.
const std::vector<std::uint8_t> kKeyboardDescriptor = {
    0x06, 0x19, 0xFF, 0x0A, 0x19, 0xFF, 0xA1, 0x01, 0x85, 0x08, 0x15, 0x00, 0x26, 0xFF,
    0x00, 0x75, 0x08, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0};

// As `udevadm info` shows a USB keyboard interface: the hidraw node, its "hid" parent and
// its "usb_device" grandparent.
HidrawUdevFacts UsbKeyboardFacts() {
    // The facts hold every source at once, so each case below can blank or damage exactly one of
    // them and see which fallback takes over.
    HidrawUdevFacts f;
    f.syspath =
        "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:062A:8566.0007/hidraw/"
        "hidraw3";
    f.devnode = "/dev/hidraw3";
    f.hidId = "0003:0000062A:00008566";
    f.hidName = "Brimvale Co. Z472-PLT Gaming Keyboard";
    f.usbVendor = "062a";
    f.usbProduct = "8566";
    f.usbBcdDevice = "0099";
    f.usbProductName = "Z472-PLT Gaming Keyboard";
    return f;
}

// Each case checks that ParseHidId reads three colon-separated hexadecimal fields (bus, vendor,
// product), allows a trailing newline and fields shorter than eight digits, and rejects a value
// beyond 16 bits, a missing or extra field, a non-hex digit, an empty field, a field of nine
// digits, or empty input.
TEST(HidrawNodeInfo, ParsesHidId) {
    const struct {
        const char* text;
        bool ok;
        std::uint16_t bus, vendor, product;
    } cases[] = {
        {"0003:0000062A:00008566", true, 3, 0x062A, 0x8566},
        {"0005:0000046D:0000B01A\n", true, 5, 0x046D, 0xB01A},  // Bluetooth, trailing newline
        {"18:4F3:2A4", true, 0x18, 0x04F3, 0x02A4},             // short fields
        {"0003:0001062A:00008566", false, 0, 0, 0},             // vendor beyond 16 bits
        {"0003:0000062A", false, 0, 0, 0},
        {"0003:0000062A:00008566:1", false, 0, 0, 0},
        {"0003:00000G2A:00008566", false, 0, 0, 0},
        {"0003::00008566", false, 0, 0, 0},
        {"0003:000000062A:8566", false, 0, 0, 0},  // nine digits
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint16_t bus = 0, vendor = 0, product = 0;
        EXPECT_EQ(ParseHidId(c.text, bus, vendor, product), c.ok);
        // The outputs are compared only on success; on failure the test makes no claim about what
        // the parser left in them.
        if (!c.ok) continue;
        EXPECT_EQ(bus, c.bus);
        EXPECT_EQ(vendor, c.vendor);
        EXPECT_EQ(product, c.product);
    }
    std::uint16_t v = 0;
    // ParseHexAttribute reads a sysfs attribute, which ends in a newline, as a 16-bit hexadecimal
    // number.
    EXPECT_TRUE(ParseHexAttribute("0099\n", v));
    EXPECT_EQ(v, 0x0099);  // bcdDevice is read as hexadecimal: 0x0099, not 99
    // "10000" is 0x10000, one past the 16-bit range, and "-1" is refused rather than wrapped to
    // 0xFFFF.
    EXPECT_FALSE(ParseHexAttribute("10000", v));
    EXPECT_FALSE(ParseHexAttribute("", v));
    EXPECT_FALSE(ParseHexAttribute("-1", v));
}

// With every source present, the ids come from HID_ID, the version from bcdDevice and the
// collection sizes from the parsed descriptor.
TEST(HidrawNodeInfo, DescribesAUsbKeyboard) {
    HidrawNodeInfo info;
    std::string why;
    ASSERT_TRUE(DescribeHidrawNode(UsbKeyboardFacts(), kKeyboardDescriptor, info, &why)) << why;
    EXPECT_EQ(info.devnode, "/dev/hidraw3");
    EXPECT_EQ(info.attributes.vendorId, 0x062A);
    EXPECT_EQ(info.attributes.productId, 0x8566);
    EXPECT_EQ(info.attributes.versionNumber, 0x0099);
    // The device's own product string, not the kernel's manufacturer + product name.
    EXPECT_EQ(info.productName, u"Z472-PLT Gaming Keyboard");
    ASSERT_EQ(info.reports.collections.size(), 1u);
    EXPECT_EQ(info.reports.collections[0].usagePage, 0xFF19);
    // 64 is the report id byte plus the 63 data bytes of report 8.
    EXPECT_EQ(info.reports.collections[0].maxInputLength(), 64);
}

// Each case starts from the full facts, applies one change and expects DescribeHidrawNode still to
// succeed, with the ids, version and product string listed beside the change.
TEST(HidrawNodeInfo, FallsBackWhenASourceIsMissing) {
    const struct {
        const char* name;
        void (*change)(HidrawUdevFacts&);
        std::uint16_t vendor, product, version;
        const char16_t* productName;
    } cases[] = {
        // Bluetooth and I2C devices have no USB parent: no version, the HID name.
        {"no USB parent",
         [](HidrawUdevFacts& f) {
             // Without the USB fields the ids still come from HID_ID, the version drops to 0
             // because only bcdDevice supplies it, and the name falls back to the kernel's HID
             // name.
             f.usbVendor = f.usbProduct = f.usbBcdDevice = f.usbProductName = "";
         },
         0x062A, 0x8566, 0, u"Brimvale Co. Z472-PLT Gaming Keyboard"},
        {"damaged HID_ID",
         [](HidrawUdevFacts& f) {
             // With HID_ID unparsable, both ids come from the USB attributes: vendor 0x1234 from
             // usbVendor, product 0x8566 from usbProduct.
             f.hidId = "garbage";
             f.usbVendor = "1234";
         },
         0x1234, 0x8566, 0x0099, u"Z472-PLT Gaming Keyboard"},
        {"HID_ID wins over the USB ids", [](HidrawUdevFacts& f) { f.usbVendor = "1234"; }, 0x062A,
         0x8566, 0x0099, u"Z472-PLT Gaming Keyboard"},
        {"damaged bcdDevice", [](HidrawUdevFacts& f) { f.usbBcdDevice = "x"; }, 0x062A, 0x8566, 0,
         u"Z472-PLT Gaming Keyboard"},
        {"product string in UTF-8", [](HidrawUdevFacts& f) { f.usbProductName = "Tastatur Ä"; },
         0x062A, 0x8566, 0x0099, u"Tastatur Ä"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HidrawUdevFacts facts = UsbKeyboardFacts();
        // The change is applied to a fresh copy each time, so no case sees another case's damage.
        c.change(facts);
        HidrawNodeInfo info;
        std::string why;
        ASSERT_TRUE(DescribeHidrawNode(facts, kKeyboardDescriptor, info, &why)) << why;
        EXPECT_EQ(info.attributes.vendorId, c.vendor);
        EXPECT_EQ(info.attributes.productId, c.product);
        EXPECT_EQ(info.attributes.versionNumber, c.version);
        EXPECT_EQ(info.productName, c.productName);
    }
}

// Each case must fail and leave a reason containing the listed text; for a bad descriptor the
// reason names the byte offset of the failing item.
TEST(HidrawNodeInfo, RefusesNodesItCannotDescribe) {
    // A usage page item and nothing else: it parses, but there is no collection to describe.
    const std::vector<std::uint8_t> noCollection = {0x05, 0x01};
    // Item 0x06 announces two data bytes and only one follows, so the item at byte 0 is cut short.
    const std::vector<std::uint8_t> truncated = {0x06, 0x19};
    const struct {
        const char* name;
        void (*change)(HidrawUdevFacts&);
        const std::vector<std::uint8_t>* descriptor;
        const char* reason;
    } cases[] = {
        {"no device node", [](HidrawUdevFacts& f) { f.devnode = ""; }, &kKeyboardDescriptor,
         "no device node"},
        {"no ids anywhere",
         [](HidrawUdevFacts& f) {
             // HID_ID is empty and the USB product id is gone, so neither source supplies both ids
             // even though usbVendor remains.
             f.hidId = "";
             f.usbProduct = "";
         },
         &kKeyboardDescriptor, "no vendor and product id"},
        {"damaged descriptor", [](HidrawUdevFacts&) {}, &truncated,
         "report descriptor: item at byte 0: truncated item"},
        {"no top-level collection", [](HidrawUdevFacts&) {}, &noCollection,
         "no top-level collection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HidrawUdevFacts facts = UsbKeyboardFacts();
        c.change(facts);
        HidrawNodeInfo info;
        std::string why;
        EXPECT_FALSE(DescribeHidrawNode(facts, *c.descriptor, info, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// EACCES and EPERM both count as refused permission and get the advice to install the rule into
// /etc/udev/rules.d, then reload and trigger udev.
TEST(HidrawNodeInfo, OpenErrorsSayWhatToDo) {
    for (const int error : {EACCES, EPERM}) {
        const std::string text = HidrawOpenErrorText("/dev/hidraw3", error);
        EXPECT_NE(text.find("/dev/hidraw3"), std::string::npos) << text;
        EXPECT_NE(text.find("60-brimvale-z472.rules"), std::string::npos) << text;
        EXPECT_NE(text.find("/etc/udev/rules.d"), std::string::npos) << text;
        EXPECT_NE(text.find("udevadm control --reload && sudo udevadm trigger"), std::string::npos)
            << text;
    }
    // A missing node is reported as unplugged, without the rule advice, since installing a rule
    // would not help.
    const std::string gone = HidrawOpenErrorText("/dev/hidraw3", ENOENT);
    EXPECT_NE(gone.find("unplugged"), std::string::npos) << gone;
    EXPECT_EQ(gone.find("udev rule"), std::string::npos) << gone;
}

}  // namespace
}  // namespace z472::hid
