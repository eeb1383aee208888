// A small HID report-descriptor parser: for each top-level collection its usage page and
// usage, the report ids it uses per report type and the byte length of each report
// (including the report-id byte, as Windows counts it). This is what the device layer
// matches a keyboard on; everything else in a descriptor is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace z472 {

// Limits of the parser (added with its implementation; the rest of this interface is as
// designed).
// A report, including its id byte, holds at most 4096 bytes: the kernel's hidraw buffer for
// one report on older kernels and far beyond any keyboard or mouse report. Collections nest
// at most 32 deep and the global item stack holds at most 16 entries; real descriptors use
// a handful of each.
inline constexpr std::size_t kMaxHidReportBytes = 4096;
inline constexpr std::size_t kMaxHidCollectionDepth = 32;
inline constexpr std::size_t kMaxHidGlobalStack = 16;

struct HidCollectionReports {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    bool usesReportIds = false;  // false: every report has the implicit id 0
    // report id -> byte length including the id byte (one byte even for the implicit id 0)
    std::map<std::uint8_t, std::uint16_t> input, output, feature;

    // The longest report of a type, including the id byte; 0 when the type has none.
    std::uint16_t maxInputLength() const;
    std::uint16_t maxOutputLength() const;
    std::uint16_t maxFeatureLength() const;
};

struct HidReportDescriptorInfo {
    std::vector<HidCollectionReports> collections;  // top-level collections in order
};

// Parses a descriptor. Malformed input (truncated items, unbalanced collections or
// push/pop, absurd sizes) gives false and a reason; it never reads past the span.
[[nodiscard]] bool ParseHidReportDescriptor(ByteSpan descriptor, HidReportDescriptorInfo& out,
                                            std::string* why);

}  // namespace z472
