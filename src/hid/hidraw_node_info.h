// What the hidraw backend knows about one /dev/hidraw node before opening it: where it is,
// the attributes and product string of its HID device, and its parsed report descriptor.
// The facts come from udev as plain texts; turning them into a description is a pure
// function, so the rules (which source wins, how the ids are written) are tested without a
// device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/hid_report_descriptor.h"
#include "hid/hid_device.h"

namespace z472::hid {

// The udev facts of a hidraw node, each empty when udev does not have it.
struct HidrawUdevFacts {
    std::string syspath;  // of the hidraw device: /sys/devices/.../hidraw/hidraw3
    std::string devnode;  // /dev/hidraw3
    // Properties of the parent device of subsystem "hid".
    std::string hidId;    // HID_ID: bus:vendor:product in hex, "0003:0000062A:00008566"
    std::string hidName;  // HID_NAME: "Brimvale Z472-PLT"
    // Attributes of the parent device of subsystem "usb", devtype "usb_device" (none for
    // Bluetooth or I2C devices).
    std::string usbVendor;       // idVendor: "062a"
    std::string usbProduct;      // idProduct: "8566"
    std::string usbBcdDevice;    // bcdDevice: "0099"
    std::string usbProductName;  // product: the USB product string
};

struct HidrawNodeInfo {
    std::string syspath;
    std::string devnode;
    HidAttributes attributes;
    std::u16string productName;
    HidReportDescriptorInfo reports;  // at least one top-level collection
};

// Reads "bus:vendor:product" (hexadecimal, as the kernel writes HID_ID). False when the text
// is not three hexadecimal fields of at most 8 digits or vendor or product exceed 16 bits.
bool ParseHidId(std::string_view text, std::uint16_t& bus, std::uint16_t& vendor,
                std::uint16_t& product);

// Reads a 16-bit hexadecimal sysfs attribute ("062a", "0099", with or without a trailing
// newline). False when it is empty, not hexadecimal or above 0xFFFF.
bool ParseHexAttribute(std::string_view text, std::uint16_t& value);

// Describes a node from its udev facts and its report descriptor:
//   - vendor and product from HID_ID, else from the USB device's idVendor/idProduct;
//   - the version number (bcdDevice) from the USB device, else 0;
//   - the product string from the USB device's product attribute (what the device itself
//     reports, as Windows shows it), else HID_NAME (for USB devices the kernel's HID_NAME
//     is the manufacturer and product strings joined);
//   - one HidDevice per top-level collection of the parsed descriptor.
// False with a reason when the node has no devnode, no vendor and product ids, or a
// descriptor that does not parse or has no top-level collection.
bool DescribeHidrawNode(const HidrawUdevFacts& facts, ByteSpan descriptor, HidrawNodeInfo& out,
                        std::string* why);

// The message for a node that could not be opened. For a permission error it says how to
// give the logged-in user access with the udev rule this program ships.
std::string HidrawOpenErrorText(const std::string& devnode, int error);

}  // namespace z472::hid
