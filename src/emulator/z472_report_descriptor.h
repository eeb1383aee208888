// The HID report descriptor of the keyboard's vendor interface: one application collection
// on the vendor usage page 0xFF19 with report id 8 for commands (63-byte output) and their
// acknowledgements (63-byte input), and the feature reports the configurator reads and
// writes. Every length below excludes the report-id byte.
#pragma once

#include <cstdint>
#include <vector>

namespace z472::emulator {

inline constexpr std::uint16_t kVendorUsagePage = 0xFF19;
inline constexpr std::uint16_t kVendorUsage = 0xFF19;

inline constexpr std::uint8_t kCommandReportId = 8;  // input and output
inline constexpr std::uint16_t kCommandReportBytes = 63;

// Feature reports and the largest length each may have.
inline constexpr std::uint8_t kFeatureLayoutInfo = 16;    // 7 bytes
inline constexpr std::uint8_t kFeatureKeyMap = 17;        // 256 bytes
inline constexpr std::uint8_t kFeatureAuxMap = 18;        // up to 256 bytes
inline constexpr std::uint8_t kFeatureLiveColours = 19;   // up to 32 x 8 x 3 + 53 = 821 bytes
inline constexpr std::uint8_t kFeatureSettings = 20;      // 24 bytes
inline constexpr std::uint8_t kFeatureMatrix = 21;        // 106 bytes
inline constexpr std::uint8_t kFeatureStatus = 22;        // 1 byte
inline constexpr std::uint8_t kFeatureCustomMatrix = 32;  // 104 bytes, set only
inline constexpr std::uint8_t kFeatureIspData = 5;        // 134 bytes: programming packets
inline constexpr std::uint8_t kFeatureIspUnlock = 6;      // 7 bytes, set only: unlock blocks

inline constexpr std::uint16_t kLayoutInfoBytes = 7;
inline constexpr std::uint16_t kKeyMapBytes = 256;
inline constexpr std::uint16_t kAuxMapMaxBytes = 256;
inline constexpr std::uint16_t kLiveColoursMaxBytes = 821;
inline constexpr std::uint16_t kSettingsFeatureBytes = 24;
inline constexpr std::uint16_t kMatrixFeatureBytes = 106;
inline constexpr std::uint16_t kStatusBytes = 1;
inline constexpr std::uint16_t kCustomMatrixBytes = 104;
inline constexpr std::uint16_t kIspDataFeatureBytes = 134;
inline constexpr std::uint16_t kIspUnlockFeatureBytes = 7;

// The descriptor bytes as the keyboard returns them.
const std::vector<std::uint8_t>& KeyboardReportDescriptor();

}  // namespace z472::emulator
