// Fuzzes the HID report-descriptor parser from memory.
//
// Invariants checked:
//   - parsing is deterministic (same result, reason and collections twice);
//   - a failure gives a reason and leaves no collections behind;
//   - every reported length is at least 1 (the id byte) and at most kMaxHidReportBytes, and
//     the longest length per type is the maximum of that type's lengths;
//   - a descriptor with report ids lists no report under the implicit id 0, and one without
//     lists only id 0;
//   - a top-level collection takes at least three bytes ("a1 01" and "c0");
//   - a long item in front of the descriptor changes nothing but the offsets in the reason.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/hid_report_descriptor.h"

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool Same(const z472::HidReportDescriptorInfo& a, const z472::HidReportDescriptorInfo& b) {
    if (a.collections.size() != b.collections.size()) return false;
    for (std::size_t i = 0; i < a.collections.size(); ++i) {
        const auto &x = a.collections[i], &y = b.collections[i];
        if (x.usagePage != y.usagePage || x.usage != y.usage ||
            x.usesReportIds != y.usesReportIds || x.input != y.input || x.output != y.output ||
            x.feature != y.feature)
            return false;
    }
    return true;
}

void CheckLengths(const std::map<std::uint8_t, std::uint16_t>& reports, bool usesIds,
                  std::uint16_t longest) {
    std::uint16_t max = 0;
    for (const auto& [id, length] : reports) {
        Require(length >= 1 && length <= z472::kMaxHidReportBytes, "length within 1..limit");
        Require(usesIds ? id != 0 : id == 0, "report ids agree with usesReportIds");
        max = std::max(max, length);
    }
    Require(longest == max, "longest length is the maximum");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace z472;
    const ByteSpan bytes(data, size);
    HidReportDescriptorInfo first, second;
    std::string why1, why2;
    const bool ok1 = ParseHidReportDescriptor(bytes, first, &why1);
    const bool ok2 = ParseHidReportDescriptor(bytes, second, &why2);
    Require(ok1 == ok2 && why1 == why2 && Same(first, second), "parsing is deterministic");

    if (!ok1) {
        Require(!why1.empty(), "a failure has a reason");
        Require(first.collections.empty(), "a failure leaves no collections");
    } else {
        Require(first.collections.size() <= size / 3, "a collection takes three bytes");
        for (const auto& c : first.collections) {
            CheckLengths(c.input, c.usesReportIds, c.maxInputLength());
            CheckLengths(c.output, c.usesReportIds, c.maxOutputLength());
            CheckLengths(c.feature, c.usesReportIds, c.maxFeatureLength());
        }
    }

    std::vector<std::uint8_t> prefixed = {0xFE, 0x00, 0x00};  // an empty long item
    prefixed.insert(prefixed.end(), data, data + size);
    HidReportDescriptorInfo third;
    const bool ok3 = ParseHidReportDescriptor(prefixed, third, nullptr);
    Require(ok3 == ok1 && Same(first, third), "a leading long item changes nothing");
    return 0;
}
