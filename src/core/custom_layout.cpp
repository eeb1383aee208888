/*
 * Maps a key index through the keyboard's key map to its byte in the 8 x 13 custom colour matrix.
 * KeyColour and SetKeyColour both go through CustomMatrixIndex, and every bound is checked, so a
 * bad index reads as 0 and changes nothing.
 */
#include "core/custom_layout.h"

namespace z472 {
namespace {

constexpr std::uint8_t kNoMatrixCode = 254;
constexpr std::uint8_t kNoMatrixCode2 = 255;

// An index outside the key map reads as 0, the same as an absent key.
int KeyMapValue(const KeyMatrixLayout& layout, int keyIndex) {
    if (keyIndex < 0 || static_cast<std::size_t>(keyIndex) >= layout.keyMap.size()) return 0;
    return layout.keyMap[static_cast<std::size_t>(keyIndex)];
}

}  // namespace

bool KeyPresent(const KeyMatrixLayout& layout, int keyIndex) {
    return KeyMapValue(layout, keyIndex) != 0;
}

int CustomMatrixIndex(const KeyMatrixLayout& layout, int keyIndex) {
    const int value = KeyMapValue(layout, keyIndex);
    if (value == 0) return -1;
    // Example: a map value of 20 gives code 19, row 19 & 7 = 3, column 19 >> 3 = 2, byte 3 x 13 +
    // 2 = 41.
    const int code = value - 1;
    if (code == kNoMatrixCode || code == kNoMatrixCode2) return -1;
    const int row = code & 7;
    const int column = code >> 3;
    if (row >= layout.rows || column >= layout.columns) return -1;
    if (row >= kCustomMatrixRows || column >= kCustomMatrixColumns) return -1;
    return row * kCustomMatrixColumns + column;
}

std::uint8_t KeyColour(const KeyMatrixLayout& layout, ByteSpan matrix, int keyIndex) {
    const int i = CustomMatrixIndex(layout, keyIndex);
    if (i < 0 || static_cast<std::size_t>(i) >= matrix.size()) return 0;
    const std::uint8_t v = matrix[static_cast<std::size_t>(i)];
    return v <= kMaxCustomColour ? v : 0;
}

std::uint8_t SetKeyColour(const KeyMatrixLayout& layout, MutableByteSpan matrix, int keyIndex,
                          int value) {
    const int mapValue = KeyMapValue(layout, keyIndex);
    if (mapValue == 0) return 0;
    std::uint8_t flags = 0;
    // The flag comes from the map value alone, so it is returned even when no byte is written.
    if (mapValue == 2) flags = kPreviewKeyFlagKeyMap2;
    if (mapValue == 5) flags = kPreviewKeyFlagKeyMap5;
    if (mapValue == 87) flags = kPreviewKeyFlagKeyMap87;
    const int i = CustomMatrixIndex(layout, keyIndex);
    if (i >= 0 && static_cast<std::size_t>(i) < matrix.size())
        matrix[static_cast<std::size_t>(i)] =
            value >= 0 && value <= kMaxCustomColour ? static_cast<std::uint8_t>(value) : 0;
    return flags;
}

}  // namespace z472
