/*
 * Turns the plain udev texts about a hidraw node into a HidrawNodeInfo, and words the message for
 * a node that cannot be opened. ParseHidId and ParseHexAttribute both trim the text and then read
 * it with one strict hexadecimal field reader. DescribeHidrawNode uses them to choose the ids and
 * the version, picks a product name, and parses the report descriptor. It writes `out` only when
 * every step succeeds.
 */
#include "hid/hidraw_node_info.h"

#include <cerrno>
#include <cstring>

#include "core/utf16.h"

namespace z472::hid {

namespace {

// Only space, newline, carriage return and tab are stripped, at both ends. This lets a sysfs value
// read with its trailing newline parse.
std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A hexadecimal field of 1..maxDigits digits, nothing else.
bool ParseHexField(std::string_view text, std::size_t maxDigits, std::uint32_t& value) {
    // With at most 8 digits the value fits in 32 bits, so the shifts below cannot overflow. A
    // sign, a "0x" prefix or inner spaces fail at the digit check.
    if (text.empty() || text.size() > maxDigits) return false;
    value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Each digit shifts the earlier ones up by four bits: "1a2" gives 0x1, then 0x1A, then
        // 0x1A2.
        value = value << 4 | digit;
    }
    return true;
}

}  // namespace

bool ParseHidId(std::string_view text, std::uint16_t& bus, std::uint16_t& vendor,
                std::uint16_t& product) {
    text = Trim(text);
    std::uint32_t fields[3];
    // Each of the first two fields must end at a colon, and the third must have none. "5:1234"
    // fails because a field is missing, and "5:1:2:3" fails because the last field contains a
    // colon.
    for (int i = 0; i < 3; ++i) {
        const std::size_t colon = text.find(':');
        const bool last = i == 2;
        if (last != (colon == std::string_view::npos)) return false;
        // Leading zeros are allowed, so "0000ABCD" passes the digit limit and then the 16-bit
        // check. The outputs are assigned only after all three fields pass, so a failed parse
        // leaves them untouched.
        if (!ParseHexField(text.substr(0, colon), 8, fields[i]) || fields[i] > 0xFFFF) return false;
        if (!last) text.remove_prefix(colon + 1);
    }
    bus = static_cast<std::uint16_t>(fields[0]);
    vendor = static_cast<std::uint16_t>(fields[1]);
    product = static_cast<std::uint16_t>(fields[2]);
    return true;
}

bool ParseHexAttribute(std::string_view text, std::uint16_t& value) {
    std::uint32_t v = 0;
    // At most four digits keeps the value at or below 0xFFFF, so the narrowing cast loses nothing.
    if (!ParseHexField(Trim(text), 4, v)) return false;
    value = static_cast<std::uint16_t>(v);
    return true;
}

bool DescribeHidrawNode(const HidrawUdevFacts& facts, ByteSpan descriptor, HidrawNodeInfo& out,
                        std::string* why) {
    // A failure reason is prefixed with the devnode, or with the syspath when there is no devnode.
    const auto fail = [&](const std::string& text) {
        if (why) *why = (facts.devnode.empty() ? facts.syspath : facts.devnode) + ": " + text;
        return false;
    };
    if (facts.devnode.empty()) return fail("no device node");

    HidrawNodeInfo info;
    info.syspath = facts.syspath;
    info.devnode = facts.devnode;
    std::uint16_t bus = 0;
    // The USB attributes are consulted only when HID_ID does not parse, and both of them must
    // parse. If only one does, the description fails.
    if (!ParseHidId(facts.hidId, bus, info.attributes.vendorId, info.attributes.productId) &&
        !(ParseHexAttribute(facts.usbVendor, info.attributes.vendorId) &&
          ParseHexAttribute(facts.usbProduct, info.attributes.productId)))
        return fail("no vendor and product id");
    // A missing or malformed bcdDevice is not an error; the version becomes 0.
    if (!ParseHexAttribute(facts.usbBcdDevice, info.attributes.versionNumber))
        info.attributes.versionNumber = 0;
    const std::string_view product = Trim(facts.usbProductName);
    // An empty or all-whitespace USB product string falls back to the trimmed HID_NAME.
    info.productName = Utf8ToUtf16(product.empty() ? Trim(facts.hidName) : product);

    std::string reason;
    // Everything is built in the local `info`, so an early return leaves the caller's `out` as it
    // was.
    if (!ParseHidReportDescriptor(descriptor, info.reports, &reason))
        return fail("report descriptor: " + reason);
    if (info.reports.collections.empty())
        return fail("report descriptor has no top-level collection");
    out = std::move(info);
    return true;
}

std::string HidrawOpenErrorText(const std::string& devnode, int error) {
    std::string text = "cannot open " + devnode + ": " + std::strerror(error);
    // Permission errors get the setup steps appended. A missing device or node is reported as an
    // unplug instead.
    if (error == EACCES || error == EPERM)
        text +=
            ". The device is present but this user has no access to it. Install the udev rule "
            "60-brimvale-z472.rules: copy packaging/60-brimvale-z472.rules into "
            "/etc/udev/rules.d/ (\"cmake --install\" puts it into <prefix>/lib/udev/rules.d, "
            "which udev reads for the prefix /usr), then run \"sudo udevadm control --reload "
            "&& sudo udevadm trigger\" and plug the keyboard in again.";
    else if (error == ENODEV || error == ENOENT || error == ENXIO)
        text += " (the device was unplugged)";
    return text;
}

}  // namespace z472::hid
