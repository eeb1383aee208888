/*
 * Maps firmware addresses onto a flat 1154-byte image of the keyboard's settings, colour matrix
 * and four action blocks, keeps each block's 16-bit sum, and saves or loads that image as a
 * checksummed file. Offset turns an address into an image offset and names its area. write and
 * read go through Offset byte by byte, so bytes in gaps are dropped on write or read as zero.
 * Blocks lists each block with its set bit, start and data length, and Factory,
 * blocksWithWrongSums and breakSums walk that list, the sum sitting right after each block's data.
 * SerializeMemoryImage and ParseMemoryImage wrap the image in a magic, format, version and a
 * file-wide sum.
 */
#include "emulator/keyboard_memory.h"

#include <algorithm>
#include <cstring>

#include "core/checksum.h"
#include "emulator/factory_memory.h"

namespace z472::emulator {
namespace {

// Opens every saved image; ParseMemoryImage rejects files that do not start with it.
constexpr std::uint8_t kMagic[4] = {'Z', '4', 'E', 'M'};

// Where an address lies in the flat image, or nullopt when no memory is behind it.
std::optional<std::size_t> Offset(std::uint32_t address, MemoryArea* area) {
    // Settings starts at address 0, so only the upper bound is tested. With a 24-byte settings
    // block and a 106-byte matrix, address 0x105 maps to offset 24 + 5 = 29 and 0x180 to 130;
    // addresses between blocks, such as 0x50, give nullopt.
    if (address < kSettingsAddress + kSettingsBlockBytes) {
        if (area) *area = MemoryArea::Settings;
        return KeyboardMemory::kSettingsOffset + (address - kSettingsAddress);
    }
    if (address >= kMatrixAddress && address < kMatrixAddress + kMatrixBlockBytes) {
        if (area) *area = MemoryArea::Matrix;
        return KeyboardMemory::kMatrixOffset + (address - kMatrixAddress);
    }
    if (address >= kActionsAddress && address < kMemoryEnd) {
        if (area) *area = MemoryArea::Actions;
        return KeyboardMemory::kActionsOffset + (address - kActionsAddress);
    }
    return std::nullopt;
}

struct BlockPlace {
    std::size_t offset;
    std::size_t dataBytes;
};

// dataBytes excludes the two sum bytes that follow each block's data. The action bits come out as
// 4, 8, 16 and 32, which together with the first two make kAllBlocks.
std::vector<std::pair<std::uint32_t, BlockPlace>> Blocks() {
    std::vector<std::pair<std::uint32_t, BlockPlace>> blocks = {
        {kBlockSettings, {KeyboardMemory::kSettingsOffset, kSettingsDataBytes}},
        {kBlockMatrix, {KeyboardMemory::kMatrixOffset, kMatrixDataBytes}},
    };
    for (int key = 0; key < kActionCount; ++key)
        blocks.push_back(
            {kBlockAction0 << key,
             {KeyboardMemory::kActionsOffset + key * kActionBlockBytes, kActionDataBytes}});
    return blocks;
}

}  // namespace

KeyboardMemory KeyboardMemory::Factory() {
    // Built once; each call returns a copy, so callers can change their memory without touching
    // the factory state.
    static const KeyboardMemory factory = [] {
        KeyboardMemory m;
        const auto settings = FactorySettings();
        std::copy(settings.begin(), settings.end(), m.bytes.begin() + kSettingsOffset);
        const auto matrix = FactoryMatrix();
        std::copy(matrix.begin(), matrix.end(), m.bytes.begin() + kMatrixOffset);
        for (int key = 0; key < kActionCount; ++key) {
            const auto action = FactoryActionBytes(key);
            std::copy(action.begin(), action.end(),
                      m.bytes.begin() + kActionsOffset + key * kActionBlockBytes);
        }
        // The firmware's reset writes each block with its sum.
        for (const auto& [bit, place] : Blocks())
            PutU16(&m.bytes[place.offset + place.dataBytes],
                   Sum16(kSeedKeyboardBlock, {&m.bytes[place.offset], place.dataBytes}));
        return m;
    }();
    return factory;
}

std::size_t KeyboardMemory::write(std::uint16_t address, ByteSpan data, MemoryArea area) {
    std::size_t stored = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        MemoryArea where;
        // Widened to 32 bits so address + i does not wrap at 0xFFFF. Writing 4 bytes to Settings
        // at 0x16 stores 0x16 and 0x17 and drops 0x18 and 0x19, which lie past the settings block,
        // so it returns 2.
        const auto offset = Offset(static_cast<std::uint32_t>(address) + i, &where);
        // Bytes that fall in a different area are skipped even when memory is behind them, so one
        // write never spills from one area into the next.
        if (!offset || where != area) continue;
        bytes[*offset] = data[i];
        ++stored;
    }
    return stored;
}

void KeyboardMemory::read(std::uint16_t address, MutableByteSpan out) const {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto offset = Offset(static_cast<std::uint32_t>(address) + i, nullptr);
        out[i] = offset ? bytes[*offset] : 0;
    }
}

void KeyboardMemory::changeSetting(std::size_t index, std::uint8_t value) {
    // Limited to the data bytes, so this path cannot overwrite the sum; an out-of-range index
    // changes nothing.
    if (index >= kSettingsDataBytes) return;
    bytes[kSettingsOffset + index] = value;
    PutU16(&bytes[kSettingsOffset + kSettingsDataBytes],
           Sum16(kSeedKeyboardBlock, {&bytes[kSettingsOffset], kSettingsDataBytes}));
}

KeyAction KeyboardMemory::action(int key) const {
    KeyAction a;
    // An out-of-range key gives a default-constructed action.
    if (key < 0 || key >= kActionCount) return a;
    const auto block = actionBlock(key);
    // Copies only the data bytes, leaving out the block's trailing sum.
    std::copy(block.begin(), block.begin() + KeyAction::kSize, a.bytes.begin());
    return a;
}

void KeyboardMemory::setSettingsBlock(ByteSpan block24) {
    // Copies up to 24 bytes, sum included, without recomputing it; shorter input leaves the
    // remaining bytes as they were.
    std::copy_n(block24.begin(), std::min(block24.size(), kSettingsBlockBytes),
                bytes.begin() + kSettingsOffset);
}

void KeyboardMemory::setMatrixData(ByteSpan matrix104) {
    std::copy_n(matrix104.begin(), std::min(matrix104.size(), kMatrixDataBytes),
                bytes.begin() + kMatrixOffset);
}

std::uint32_t KeyboardMemory::blocksWithWrongSums() const {
    std::uint32_t wrong = 0;
    for (const auto& [bit, place] : Blocks()) {
        // Empty label and null reason, since only pass or fail is needed here.
        if (!CheckStoredSum16(kSeedKeyboardBlock, {&bytes[place.offset], place.dataBytes},
                              &bytes[place.offset + place.dataBytes], "", nullptr))
            wrong |= bit;
    }
    return wrong;
}

void KeyboardMemory::breakSums(std::uint32_t blocks) {
    for (const auto& [bit, place] : Blocks()) {
        if (!(blocks & bit)) continue;
        std::uint8_t* sum = &bytes[place.offset + place.dataBytes];
        const std::uint16_t right =
            Sum16(kSeedKeyboardBlock, {&bytes[place.offset], place.dataBytes});
        // XOR with a nonzero constant always changes the value, so each listed block reads as
        // wrong in blocksWithWrongSums until its sum is rewritten.
        PutU16(sum, static_cast<std::uint16_t>(right ^ 0x5A5A));
    }
}

std::vector<std::uint8_t> SerializeMemoryImage(const MemoryImage& image) {
    // Zero-filled at the full 1164 bytes, so every fixed offset written below lies inside the
    // buffer.
    std::vector<std::uint8_t> out(MemoryImage::kSize, 0);
    std::memcpy(&out[MemoryImage::kMagicOffset], kMagic, sizeof kMagic);
    PutU16(&out[MemoryImage::kFormatOffset], MemoryImage::kFormat);
    PutU16(&out[MemoryImage::kVersionOffset], image.version);
    std::copy(image.memory.bytes.begin(), image.memory.bytes.end(),
              out.begin() + MemoryImage::kMemoryOffset);
    // The sum covers the magic, format, version and memory, bytes 0..1161.
    PutU16(&out[MemoryImage::kSumOffset],
           Sum16(kSeedKeyboardBlock, {out.data(), MemoryImage::kSumOffset}));
    return out;
}

std::optional<MemoryImage> ParseMemoryImage(ByteSpan bytes, std::string* why) {
    // The size is checked first so that every fixed offset read below stays inside the span.
    if (bytes.size() != MemoryImage::kSize) {
        if (why)
            *why = std::to_string(bytes.size()) + " bytes, expected " +
                   std::to_string(MemoryImage::kSize);
        return std::nullopt;
    }
    if (std::memcmp(&bytes[MemoryImage::kMagicOffset], kMagic, sizeof kMagic) != 0) {
        if (why) *why = "not an emulated keyboard memory image";
        return std::nullopt;
    }
    const std::uint16_t format = GetU16(&bytes[MemoryImage::kFormatOffset]);
    if (format != MemoryImage::kFormat) {
        if (why) *why = "image format " + std::to_string(format) + " is not known";
        return std::nullopt;
    }
    // Checks only the file-wide sum, not the block sums inside memory, which blocksWithWrongSums
    // reports after loading; the version is taken as stored.
    if (!CheckStoredSum16(kSeedKeyboardBlock, bytes.first(MemoryImage::kSumOffset),
                          &bytes[MemoryImage::kSumOffset], "memory image", why))
        return std::nullopt;
    MemoryImage image;
    image.version = GetU16(&bytes[MemoryImage::kVersionOffset]);
    std::copy_n(bytes.begin() + MemoryImage::kMemoryOffset, KeyboardMemory::kSize,
                image.memory.bytes.begin());
    return image;
}

}  // namespace z472::emulator
