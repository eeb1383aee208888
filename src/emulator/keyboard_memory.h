// The keyboard's memory as its firmware keeps it: the settings block (0x000, 24 bytes), the
// custom colour matrix (0x100, 106 bytes) and the four programmable-key actions (0x180,
// 4 x 256 bytes), each block followed by its 16-bit sum. The firmware stores what the host
// writes byte for byte; it does not recompute the sums of blocks the host wrote, so a wrong
// sum written by a host stays there until a host writes a right one.
//
// Plain C++ (no Qt), so the saved image's parser fuzzes with the core library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/key_action.h"
#include "emulator/memory_map.h"

namespace z472::emulator {

// The blocks' 254 action bytes are what the host's key action type carries.
static_assert(kActionDataBytes == KeyAction::kSize);

// The memory blocks, as bits of a block set.
enum MemoryBlock : std::uint32_t {
    kBlockSettings = 1u << 0,
    kBlockMatrix = 1u << 1,
    kBlockAction0 = 1u << 2,  // kBlockAction0 << key for keys 0..3
    kAllBlocks = 0x3F,
};

enum class MemoryArea { Settings, Matrix, Actions };

struct KeyboardMemory {
    // The three areas back to back: settings, matrix, actions (the host's mirror order).
    static constexpr std::size_t kSize =
        kSettingsBlockBytes + kMatrixBlockBytes + kActionCount * kActionBlockBytes;  // 1154
    static constexpr std::size_t kSettingsOffset = 0;
    static constexpr std::size_t kMatrixOffset = kSettingsBlockBytes;
    static constexpr std::size_t kActionsOffset = kMatrixOffset + kMatrixBlockBytes;

    std::array<std::uint8_t, kSize> bytes{};

    // The factory state (factory_memory.h): factory settings, the factory custom layout and
    // the firmware's factory actions, each block with a right sum.
    static KeyboardMemory Factory();

    // Writes the bytes that fall into `area` at the given address and ignores the rest
    // (bytes between the areas or past the end have no memory behind them). Returns the
    // number of bytes stored.
    std::size_t write(std::uint16_t address, ByteSpan data, MemoryArea area);
    // Reads `out.size()` bytes from `address`; bytes without memory behind them read as 0.
    void read(std::uint16_t address, MutableByteSpan out) const;

    std::uint8_t setting(std::size_t index) const { return bytes[kSettingsOffset + index]; }
    // Changes one settings byte and, as the firmware does for changes of its own, its sum.
    void changeSetting(std::size_t index, std::uint8_t value);
    std::uint8_t matrixColour(std::size_t index) const { return bytes[kMatrixOffset + index]; }
    KeyAction action(int key) const;

    ByteSpan settingsBlock() const { return {&bytes[kSettingsOffset], kSettingsBlockBytes}; }
    ByteSpan matrixBlock() const { return {&bytes[kMatrixOffset], kMatrixBlockBytes}; }
    ByteSpan actionBlock(int key) const {
        return {&bytes[kActionsOffset + static_cast<std::size_t>(key) * kActionBlockBytes],
                kActionBlockBytes};
    }
    // Stores a block as given (sum included), for tests and the command line.
    void setSettingsBlock(ByteSpan block24);
    void setMatrixData(ByteSpan matrix104);  // the 104 colours; the stored sum stays

    // The blocks whose stored sum does not match their data.
    std::uint32_t blocksWithWrongSums() const;
    // Makes the stored sums of the given blocks wrong (a fault of a damaged keyboard).
    void breakSums(std::uint32_t blocks);

    bool operator==(const KeyboardMemory&) const = default;
};
static_assert(KeyboardMemory::kSize == 1154);

// The saved memory image ("emulated_keyboard.bin"): the keyboard's flash across runs.
//   0   4     magic "Z4EM"
//   4   2     format 1
//   6   2     firmware version (bcdDevice)
//   8   1154  memory (settings, matrix, actions)
//   1162 2    Sum16(0x8032) of bytes 0..1161
struct MemoryImage {
    static constexpr std::size_t kMagicOffset = 0;
    static constexpr std::size_t kFormatOffset = 4;
    static constexpr std::size_t kVersionOffset = 6;
    static constexpr std::size_t kMemoryOffset = 8;
    static constexpr std::size_t kSumOffset = kMemoryOffset + KeyboardMemory::kSize;
    static constexpr std::size_t kSize = kSumOffset + 2;  // 1164
    static constexpr std::uint16_t kFormat = 1;

    KeyboardMemory memory;
    std::uint16_t version = 0;
};

inline constexpr const char* kMemoryImageFileName = "emulated_keyboard.bin";

std::vector<std::uint8_t> SerializeMemoryImage(const MemoryImage& image);
// Accepts exactly kSize bytes with the magic, format 1 and a right sum; otherwise nullopt
// and the reason.
std::optional<MemoryImage> ParseMemoryImage(ByteSpan bytes, std::string* why);

}  // namespace z472::emulator
