/*
 * Maps keyboard memory replies onto the device mirror and checks or refreshes the sums stored
 * after its blocks. kAreas gives each memory area's address, length and mirror offset. Each
 * block's sum is Sum16, seeded with kSeedKeyboardBlock, taken over the block's data bytes and kept
 * in the two bytes that follow them.
 */
#include "device/keyboard_protocol.h"

#include "core/bytes.h"
#include "core/checksum.h"

namespace z472::device {

namespace {

struct Area {
    std::size_t address;
    std::size_t length;
    std::size_t mirrorOffset;
};
constexpr Area kAreas[] = {
    {kSettingsAddress, kSettingsBlockBytes, DeviceMirror::kSettingsOffset},
    {kMatrixAddress, kMatrixBlockBytes, DeviceMirror::kMatrixOffset},
    {kActionsAddress, kActionsBytes, DeviceMirror::kActionsOffset},
};

// The stored sum sits right after the data: for settings, data bytes 0..21 and the sum at 22..23.
bool SumMatches(const std::uint8_t* block, std::size_t dataBytes) {
    return Sum16(kSeedKeyboardBlock, ByteSpan(block, dataBytes)) == GetU16(block + dataBytes);
}

}  // namespace

std::optional<std::size_t> MirrorOffsetOfReply(std::uint16_t address, std::size_t length) {
    for (const Area& area : kAreas) {
        // The whole reply must fit inside one area. Address 0x110 with length 16 maps to
        // kMatrixOffset + 0x10. Address 0x160 with length 16 ends past the matrix's 0x16A and gets
        // none.
        if (address >= area.address && address + length <= area.address + area.length)
            return area.mirrorOffset + (address - area.address);
    }
    return std::nullopt;
}

std::uint32_t MirrorBlocksWithWrongSums(const DeviceMirror& mirror) {
    std::uint32_t wrong = 0;
    if (!SumMatches(&mirror.bytes[DeviceMirror::kSettingsOffset], kSettingsDataBytes))
        wrong |= kMirrorSettings;
    if (!SumMatches(&mirror.bytes[DeviceMirror::kMatrixOffset], kMatrixDataBytes))
        wrong |= kMirrorMatrix;
    for (int k = 0; k < kActionBlocks; ++k) {
        const std::size_t at =
            DeviceMirror::kActionsOffset + static_cast<std::size_t>(k) * kActionBlockBytes;
        if (!SumMatches(&mirror.bytes[at], kActionDataBytes)) wrong |= kMirrorAction0 << k;
    }
    return wrong;
}

void UpdateMirrorSums(DeviceMirror& mirror) {
    std::uint8_t* settings = &mirror.bytes[DeviceMirror::kSettingsOffset];
    PutU16(settings + kSettingsDataBytes,
           Sum16(kSeedKeyboardBlock, ByteSpan(settings, kSettingsDataBytes)));
    std::uint8_t* matrix = &mirror.bytes[DeviceMirror::kMatrixOffset];
    PutU16(matrix + kMatrixDataBytes,
           Sum16(kSeedKeyboardBlock, ByteSpan(matrix, kMatrixDataBytes)));
}

}  // namespace z472::device
