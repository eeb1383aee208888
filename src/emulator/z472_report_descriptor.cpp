/*
 * Builds the HID report descriptor of the vendor interface once and hands out that same byte
 * vector on every call. Build writes the global items shared by all reports first, then one report
 * id, count, usage and main item per report through AddReport. The output half of report 8 reuses
 * the id item already in force, so it adds only its count, usage and main item.
 */
#include "emulator/z472_report_descriptor.h"

namespace z472::emulator {
namespace {

// Short items: tag | type | size (1, 2 bytes). Usage page and usage take two bytes; report
// counts above 255 use the two-byte form.
constexpr std::uint8_t kUsagePage16 = 0x06;
constexpr std::uint8_t kUsage16 = 0x0A;
constexpr std::uint8_t kUsage8 = 0x09;
constexpr std::uint8_t kCollection = 0xA1;
constexpr std::uint8_t kApplication = 0x01;
constexpr std::uint8_t kEndCollection = 0xC0;
constexpr std::uint8_t kLogicalMin8 = 0x15;
constexpr std::uint8_t kLogicalMax16 = 0x26;
constexpr std::uint8_t kReportSize8 = 0x75;
constexpr std::uint8_t kReportCount8 = 0x95;
constexpr std::uint8_t kReportCount16 = 0x96;
constexpr std::uint8_t kReportId = 0x85;
constexpr std::uint8_t kInput = 0x81;
constexpr std::uint8_t kOutput = 0x91;
constexpr std::uint8_t kFeature = 0xB1;
constexpr std::uint8_t kDataVarAbs = 0x02;

// Counts up to 255 use the one-byte item; larger ones take the two-byte little-endian form, e.g.
// 821 (0x0335) becomes 0x96 0x35 0x03.
void AddCount(std::vector<std::uint8_t>& d, std::uint16_t count) {
    if (count <= 0xFF) {
        d.insert(d.end(), {kReportCount8, static_cast<std::uint8_t>(count)});
    } else {
        d.insert(d.end(), {kReportCount16, static_cast<std::uint8_t>(count & 0xFF),
                           static_cast<std::uint8_t>(count >> 8)});
    }
}

// One report of byte-sized values: its id, count, a vendor usage and the main item.
void AddReport(std::vector<std::uint8_t>& d, std::uint8_t id, std::uint16_t count,
               std::uint8_t usage, std::uint8_t mainItem) {
    d.insert(d.end(), {kReportId, id});
    AddCount(d, count);
    // Every report is Data, Variable, Absolute under a one-byte usage inside the vendor page.
    d.insert(d.end(), {kUsage8, usage, mainItem, kDataVarAbs});
}

std::vector<std::uint8_t> Build() {
    // Global items stay in force for every later report: 8-bit fields with values 0..255. The
    // logical maximum uses the two-byte form because HID reads a one-byte 0xFF as signed −1.
    std::vector<std::uint8_t> d = {
        kUsagePage16,
        kVendorUsagePage & 0xFF,
        kVendorUsagePage >> 8,
        kUsage16,
        kVendorUsage & 0xFF,
        kVendorUsage >> 8,
        kCollection,
        kApplication,
        kLogicalMin8,
        0x00,
        kLogicalMax16,
        0xFF,
        0x00,
        kReportSize8,
        8,
    };
    AddReport(d, kCommandReportId, kCommandReportBytes, 0x01, kInput);
    // The output report shares the id; the report id item still applies.
    AddCount(d, kCommandReportBytes);
    // Usage 0x02 tells the output apart from the input's usage 0x01 under the same report id.
    d.insert(d.end(), {kUsage8, 0x02, kOutput, kDataVarAbs});
    AddReport(d, kFeatureLayoutInfo, kLayoutInfoBytes, 0x10, kFeature);
    AddReport(d, kFeatureKeyMap, kKeyMapBytes, 0x11, kFeature);
    AddReport(d, kFeatureAuxMap, kAuxMapMaxBytes, 0x12, kFeature);
    AddReport(d, kFeatureLiveColours, kLiveColoursMaxBytes, 0x13, kFeature);
    AddReport(d, kFeatureSettings, kSettingsFeatureBytes, 0x14, kFeature);
    AddReport(d, kFeatureMatrix, kMatrixFeatureBytes, 0x15, kFeature);
    AddReport(d, kFeatureStatus, kStatusBytes, 0x16, kFeature);
    AddReport(d, kFeatureCustomMatrix, kCustomMatrixBytes, 0x20, kFeature);
    AddReport(d, kFeatureIspData, kIspDataFeatureBytes, 0x05, kFeature);
    AddReport(d, kFeatureIspUnlock, kIspUnlockFeatureBytes, 0x06, kFeature);
    // Closes the application collection opened at the start.
    d.push_back(kEndCollection);
    return d;
}

}  // namespace

const std::vector<std::uint8_t>& KeyboardReportDescriptor() {
    // Initialised on the first call, thread-safely as C++ guarantees for local statics.
    static const std::vector<std::uint8_t> descriptor = Build();
    return descriptor;
}

}  // namespace z472::emulator
