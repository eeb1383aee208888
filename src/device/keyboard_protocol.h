// The keyboard's vendor HID protocol outside flashing: how it is recognised, its command
// and input report framing, its command codes, feature reports and memory map. Each
// command is one 64-byte output report [8, code, parameter (LE), length, data...]
// acknowledged by an input report whose first data byte echoes the code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/profile_record.h"
#include "core/profile_store.h"

namespace z472::device {

// Recognition.
inline constexpr std::uint16_t kKeyboardVendorId = 0x062A;
inline constexpr std::uint16_t kKeyboardProductId = 0x8566;
inline constexpr std::uint16_t kKeyboardUsagePage = 0xFF19;
inline constexpr std::uint16_t kKeyboardUsage = 0xFF19;
inline constexpr std::uint8_t kKeyboardReportId = 8;
inline constexpr std::uint16_t kKeyboardReportBytes = 64;  // the id included
// The firmware versions this program talks to.
inline constexpr std::uint16_t kKeyboardMinFirmware = 1;
inline constexpr std::uint16_t kKeyboardMaxFirmware = 0x0099;

// Commands (output reports).
enum KeyboardCommand : std::uint8_t {
    kCmdReportSettings = 0x01,  // the keyboard answers with its settings; also brackets writes
    kCmdBeginWrite = 0x02,
    kCmdReadMemory = 0x03,          // byte 4 = number of bytes wanted, the reply carries them
    kCmdWriteActionMemory = 0x04,   // into the action area
    kCmdWriteSettingMemory = 0x05,  // into the settings block and the colour matrix
    kCmdEndWrite = 0x07,
    kCmdBeginPreview = 0x21,
    kCmdEndPreview = 0x22,  // data: key flags, 1 if the shown profile is not the active one
    kCmdResync = 0x23,      // ends live editing
    kCmdResetProfile = 0x71,
};

// Input reports (data byte 0) the keyboard sends besides plain acknowledgements.
enum KeyboardReport : std::uint8_t {
    kReportSettings = 0x01,         // bytes 1..22: the first 22 bytes of the settings block
    kReportMemory = 0x03,           // address, length, data
    kReportHostAction = 0x11,       // byte 1: launch 0x80 + slot, text 0xC0 + slot
    kReportSettingsChanged = 0x72,  // changed on the keyboard itself: read it again
};

// Input report layout (offsets into the data after the report id).
inline constexpr std::size_t kInputDataBytes = kKeyboardReportBytes - 1;  // 63
inline constexpr std::size_t kInputCodeAt = 0;
inline constexpr std::size_t kInputAddressAt = 1;
inline constexpr std::size_t kInputLengthAt = 3;
inline constexpr std::size_t kInputDataAt = 4;
inline constexpr std::size_t kInputSettingsAt = 1;
inline constexpr std::size_t kInputHostCodeAt = 1;
// A memory transfer moves at most this many bytes per report.
inline constexpr std::size_t kMaxMemoryChunk = 59;

// Feature reports: get = read from the keyboard, set = write to it.
enum KeyboardFeature : std::uint8_t {
    kFeatureLayoutInfo = 16,    // get, 7 bytes
    kFeatureKeyMap = 17,        // get, 256 bytes
    kFeatureAuxMap = 18,        // get, auxiliary rows x columns bytes
    kFeatureLiveColours = 19,   // get, rows x columns x 3 + 53 bytes
    kFeatureSettings = 20,      // get, 24 bytes: the settings block with its sum
    kFeatureMatrix = 21,        // get, 106 bytes: the colour matrix with its sum
    kFeatureStatus = 22,        // get, 1 byte: nonzero once the last set-feature is done
    kFeatureCustomMatrix = 32,  // set, 104 bytes: custom colours shown at once
};
inline constexpr std::size_t kLayoutInfoBytes = 7;
inline constexpr std::size_t kKeyMapBytes = 256;
inline constexpr std::size_t kStatusBytes = 1;
inline constexpr std::size_t kCustomMatrixBytes = ProfileRecord::kMatrixDataBytes;  // 104
// A set-feature of the custom matrix is followed by up to this many status reads.
inline constexpr int kCustomMatrixPolls = 100;

// The keyboard's memory map; the device mirror holds the three areas back to back.
inline constexpr std::uint16_t kSettingsAddress = 0x000;
inline constexpr std::uint16_t kMatrixAddress = 0x100;
inline constexpr std::uint16_t kActionsAddress = 0x180;
inline constexpr std::size_t kSettingsBlockBytes = ProfileRecord::kSettingsBlockBytes;  // 24
inline constexpr std::size_t kSettingsDataBytes = ProfileRecord::kSettingsDataBytes;    // 22
inline constexpr std::size_t kMatrixBlockBytes = ProfileRecord::kMatrixBlockBytes;      // 106
inline constexpr std::size_t kMatrixDataBytes = ProfileRecord::kMatrixDataBytes;        // 104
inline constexpr std::size_t kActionBlockBytes = ProfileRecord::kActionImageBytes;      // 256
inline constexpr std::size_t kActionDataBytes = KeyAction::kSize;                       // 254
inline constexpr std::size_t kActionsBytes = ProfileRecord::kActionImagesBytes;         // 1024
inline constexpr int kActionBlocks = ProfileRecord::kKeyCount;                          // 4

// Where a memory reply belongs in the device mirror: its offset when the reply lies wholly
// inside one area (settings 0..23, matrix 256..361, actions 384..1407), none otherwise.
std::optional<std::size_t> MirrorOffsetOfReply(std::uint16_t address, std::size_t length);

// The mirror blocks, as bits of a block set.
enum MirrorBlock : std::uint32_t {
    kMirrorSettings = 1u << 0,
    kMirrorMatrix = 1u << 1,
    kMirrorAction0 = 1u << 2,  // kMirrorAction0 << key for keys 0..3
};

// The blocks of the mirror whose stored sums do not match their data.
std::uint32_t MirrorBlocksWithWrongSums(const DeviceMirror& mirror);
// Recomputes the sums of the settings block and the colour matrix of the mirror.
void UpdateMirrorSums(DeviceMirror& mirror);

}  // namespace z472::device
