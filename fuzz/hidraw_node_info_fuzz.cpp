// What udev says about a hidraw node (HID_ID, HID_NAME, the USB device's idVendor, idProduct,
// bcdDevice and product attributes) and the node's report descriptor, as the hidraw backend
// turns them into a device description. An id or attribute that is accepted writes back in
// the kernel's own form to text that reads the same; a description is given exactly when the
// node has a device node, ids and a descriptor with a top-level collection, and its ids and
// version are the ones the texts say.
//
// Input: seven texts separated by NUL bytes (devnode, HID_ID, HID_NAME, idVendor, idProduct,
// bcdDevice, product), then the report descriptor.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hid/hidraw_node_info.h"

namespace {

using namespace z472;
using namespace z472::hid;

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string texts[7];
    for (std::string& text : texts) {
        const std::size_t nul = rest.find('\0');
        text = std::string(rest.substr(0, nul));
        rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    }
    const ByteSpan descriptor(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
    HidrawUdevFacts facts;
    facts.syspath = "/sys/devices/fuzz/hidraw/hidraw0";
    facts.devnode = texts[0];
    facts.hidId = texts[1];
    facts.hidName = texts[2];
    facts.usbVendor = texts[3];
    facts.usbProduct = texts[4];
    facts.usbBcdDevice = texts[5];
    facts.usbProductName = texts[6];

    std::uint16_t bus = 0, vendor = 0, product = 0;
    const bool idRead = ParseHidId(facts.hidId, bus, vendor, product);
    if (idRead) {
        char kernel[32];
        std::snprintf(kernel, sizeof kernel, "%04X:%08X:%08X\n", bus, vendor, product);
        std::uint16_t b = 0, v = 0, p = 0;
        Check(ParseHidId(kernel, b, v, p) && b == bus && v == vendor && p == product);
    }
    std::uint16_t attributes[3] = {};
    bool attributeRead[3];
    for (int i = 0; i < 3; ++i) {
        attributeRead[i] = ParseHexAttribute(texts[3 + i], attributes[i]);
        if (attributeRead[i]) {
            char sysfs[8];
            std::snprintf(sysfs, sizeof sysfs, "%04x\n", attributes[i]);
            std::uint16_t again = 0;
            Check(ParseHexAttribute(sysfs, again) && again == attributes[i]);
        }
    }

    HidrawNodeInfo info;
    info.devnode = "unchanged";
    std::string why;
    if (DescribeHidrawNode(facts, descriptor, info, &why)) {
        Check(!facts.devnode.empty() && info.devnode == facts.devnode);
        Check(idRead || (attributeRead[0] && attributeRead[1]));
        Check(info.attributes.vendorId == (idRead ? vendor : attributes[0]));
        Check(info.attributes.productId == (idRead ? product : attributes[1]));
        Check(info.attributes.versionNumber == (attributeRead[2] ? attributes[2] : 0));
        Check(!info.reports.collections.empty());
    } else {
        Check(!why.empty() && info.devnode == "unchanged");
        // With a device node and ids, only the descriptor can be what is wrong.
        if (!facts.devnode.empty() && (idRead || (attributeRead[0] && attributeRead[1]))) {
            HidReportDescriptorInfo reports;
            Check(!ParseHidReportDescriptor(descriptor, reports, nullptr) ||
                  reports.collections.empty());
        }
    }
    return 0;
}
