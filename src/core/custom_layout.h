// The custom colour layout, key by key. The keyboard reports a key map (for each of the 126
// key names 0 when the key does not exist, else 1 + its matrix code, row = code & 7,
// column = code >> 3) and the counts of its key rows and columns; the profile holds the
// layout as 104 colour bytes at row x 13 + column (0 unlit, 1..8 basic colour 0..7). These
// functions join the two: the colour of a key and the change of one.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace z472 {

struct KeyMatrixLayout {
    ByteSpan keyMap;  // one value per key index
    int rows = 0;     // the keyboard's key rows and columns: a code outside them is invalid
    int columns = 0;
};

inline constexpr int kCustomMatrixColumns = 13;
inline constexpr int kCustomMatrixRows = 8;
inline constexpr std::size_t kCustomMatrixBytes = 104;
inline constexpr std::uint8_t kMaxCustomColour = 8;

// Flags the keyboard takes with the end of a live preview when the custom colour of one of
// three particular keys changed (key-map values 2, 5 and 87).
inline constexpr std::uint8_t kPreviewKeyFlagKeyMap2 = 0x08;
inline constexpr std::uint8_t kPreviewKeyFlagKeyMap5 = 0x02;
inline constexpr std::uint8_t kPreviewKeyFlagKeyMap87 = 0x04;

// The key exists on the keyboard (its key-map value is not 0).
bool KeyPresent(const KeyMatrixLayout& layout, int keyIndex);
// The byte of the key inside the matrix, or -1: an absent key, a code the keyboard marks
// as none (254, 255), a code outside its rows and columns, or outside the 8 x 13 matrix.
int CustomMatrixIndex(const KeyMatrixLayout& layout, int keyIndex);
// The key's custom colour 0..8: 0 for a key without a matrix byte and for a stored value
// above 8.
std::uint8_t KeyColour(const KeyMatrixLayout& layout, ByteSpan matrix, int keyIndex);
// Stores the key's custom colour (a value outside 0..8 as 0) and returns the preview key
// flags the change raises. Nothing for an absent key; a present key without a matrix byte
// still raises its flag.
std::uint8_t SetKeyColour(const KeyMatrixLayout& layout, MutableByteSpan matrix, int keyIndex,
                          int value);

}  // namespace z472
