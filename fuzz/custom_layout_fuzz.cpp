// The custom layout over a key map and layout counts as the keyboard reports them: whatever
// the keyboard says, no key reads or writes outside the 104 colour bytes, a colour read is
// 0..8, a stored colour reads back repaired, absent keys change nothing, and the key flags
// are only the three known ones.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "core/custom_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace z472;
    // Byte 0, 1: rows and columns (any value); byte 2: the value to store; then the key map
    // (at most 256 bytes); the matrix starts as the key map's bytes repeated.
    if (size < 3) return 0;
    const int rows = data[0];
    const int columns = data[1];
    const int value = static_cast<std::int8_t>(data[2]) * 3;  // also outside 0..8
    const std::size_t mapSize = std::min<std::size_t>(size - 3, 256);
    const ByteSpan keyMap(data + 3, mapSize);
    const KeyMatrixLayout layout{keyMap, rows, columns};

    std::array<std::uint8_t, kCustomMatrixBytes> matrix{};
    for (std::size_t i = 0; i < matrix.size(); ++i) matrix[i] = mapSize ? keyMap[i % mapSize] : 0;

    for (int k = -1; k <= static_cast<int>(mapSize); ++k) {
        const int index = CustomMatrixIndex(layout, k);
        if (index < -1 || index >= static_cast<int>(kCustomMatrixBytes)) std::abort();
        if (KeyColour(layout, matrix, k) > kMaxCustomColour) std::abort();
        const auto before = matrix;
        const std::uint8_t flags = SetKeyColour(layout, matrix, k, value);
        if (flags != 0 && flags != kPreviewKeyFlagKeyMap2 && flags != kPreviewKeyFlagKeyMap5 &&
            flags != kPreviewKeyFlagKeyMap87)
            std::abort();
        if (!KeyPresent(layout, k) && (flags != 0 || matrix != before)) std::abort();
        if (index < 0) {
            if (matrix != before) std::abort();
            continue;
        }
        const std::uint8_t expected =
            value >= 0 && value <= kMaxCustomColour ? static_cast<std::uint8_t>(value) : 0;
        if (KeyColour(layout, matrix, k) != expected) std::abort();
        for (std::size_t i = 0; i < matrix.size(); ++i)
            if (static_cast<int>(i) != index && matrix[i] != before[i]) std::abort();
    }
    return 0;
}
