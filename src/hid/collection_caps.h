// Caps and report ids of one top-level collection, as every backend reports them: computed
// from the parsed report descriptor, the way Windows derives them for a HID collection.
#pragma once

#include <cstdint>
#include <vector>

#include "core/hid_report_descriptor.h"
#include "hid/hid_device.h"

namespace z472::hid {

inline HidCaps CapsOfCollection(const HidCollectionReports& r) {
    HidCaps c;
    c.usagePage = r.usagePage;
    c.usage = r.usage;
    c.inputReportByteLength = r.maxInputLength();
    c.outputReportByteLength = r.maxOutputLength();
    c.featureReportByteLength = r.maxFeatureLength();
    return c;
}

// Empty when the collection uses no report ids (its reports carry the implicit id 0).
inline std::vector<std::uint8_t> ReportIdsOfCollection(const HidCollectionReports& r,
                                                       ReportType type) {
    std::vector<std::uint8_t> ids;
    if (!r.usesReportIds) return ids;
    const auto& lengths = type == ReportType::Input    ? r.input
                          : type == ReportType::Output ? r.output
                                                       : r.feature;
    for (const auto& [id, length] : lengths) ids.push_back(id);
    return ids;
}

}  // namespace z472::hid
