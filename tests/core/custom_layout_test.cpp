// The custom colour layout key by key: which matrix byte a key's key-map value leads to,
// what an absent or unplaceable key reads and writes, repaired values, and the preview key
// flags of the three particular keys.
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/custom_layout.h"

namespace z472 {
namespace {

// Key-map value of a key at (row, column): 1 + the matrix code (column << 3 | row).
constexpr std::uint8_t At(int row, int column) {
    return static_cast<std::uint8_t>(1 + (column << 3 | row));
}

struct Fixture {
    // Key index -> key-map value of a keyboard that reports 6 rows and 13 columns, so rows 6
    // and 7 and columns beyond 12 are outside it.
    std::array<std::uint8_t, 12> keyMap = {
        At(0, 0),   // 0: first byte
        At(5, 12),  // 1: last byte the keyboard has: 5 x 13 + 12 = 77
        0,          // 2: absent
        255,        // 3: code 254, "no key"
        At(6, 0),   // 4: row beyond the keyboard's rows
        At(0, 13),  // 5: column beyond the keyboard's columns
        2,          // 6: key-map value 2 (code 1: row 1, column 0) raises 0x08
        5,          // 7: value 5 (row 4, column 0) raises 0x02
        87,         // 8: value 87 (code 86: row 6, column 10): outside 6 rows, still 0x04
        At(2, 3),   // 9: byte 29
        At(3, 1),   // 10: byte 40
        At(1, 7),   // 11: byte 20
    };
    std::array<std::uint8_t, kCustomMatrixBytes> matrix{};
    KeyMatrixLayout layout() const { return {keyMap, 6, 13}; }
};

TEST(CustomLayout, KeysFindTheirMatrixByteOnlyWhenTheKeyboardHasThem) {
    const Fixture f;
    struct Case {
        int key;
        int index;
    };
    const Case cases[] = {{0, 0},   {1, 77},  {2, -1},  {3, -1},  {4, -1},
                          {5, -1},  {6, 13},  {7, 52},  {8, -1},  {9, 29},
                          {10, 40}, {11, 20}, {12, -1}, {-1, -1}, {126, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CustomMatrixIndex(f.layout(), c.key), c.index) << "key " << c.key;
    // With a wider keyboard a column beyond the 13 of the stored layout still has no byte.
    const std::array<std::uint8_t, 1> wide = {At(0, 20)};
    EXPECT_EQ(CustomMatrixIndex({wide, 8, 32}, 0), -1);
}

TEST(CustomLayout, ColoursReadAsStoredUpToEightElseUnlit) {
    Fixture f;
    f.matrix[29] = 3;
    f.matrix[40] = 8;
    f.matrix[20] = 9;    // above 8: unlit
    f.matrix[0] = 0xFF;  // likewise
    f.matrix[13] = 1;
    struct Case {
        int key;
        std::uint8_t colour;
    };
    const Case cases[] = {{9, 3}, {10, 8}, {11, 0}, {0, 0}, {6, 1}, {2, 0}, {3, 0}, {200, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KeyColour(f.layout(), f.matrix, c.key), c.colour) << "key " << c.key;
}

TEST(CustomLayout, SettingAColourStoresItRepairedAndRaisesTheKeyFlags) {
    struct Case {
        int key;
        int value;
        int changedByte;  // -1: the matrix stays as it was
        std::uint8_t stored;
        std::uint8_t flags;
    };
    const Case cases[] = {
        {9, 3, 29, 3, 0},
        {9, 8, 29, 8, 0},
        {9, 9, 29, 0, 0},
        {9, -1, 29, 0, 0},
        {9, 300, 29, 0, 0},
        {6, 4, 13, 4, kPreviewKeyFlagKeyMap2},
        {7, 2, 52, 2, kPreviewKeyFlagKeyMap5},
        // A present key without a matrix byte: nothing stored, the flag still raised.
        {8, 5, -1, 0, kPreviewKeyFlagKeyMap87},
        {2, 5, -1, 0, 0},  // absent key: nothing at all
        {3, 5, -1, 0, 0},
        {4, 5, -1, 0, 0},
        {-3, 5, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " value " << c.value);
        Fixture f;
        f.matrix.fill(7);
        const auto before = f.matrix;
        EXPECT_EQ(SetKeyColour(f.layout(), f.matrix, c.key, c.value), c.flags);
        auto expected = before;
        if (c.changedByte >= 0) expected[static_cast<std::size_t>(c.changedByte)] = c.stored;
        EXPECT_EQ(f.matrix, expected);
        if (c.changedByte >= 0) {
            EXPECT_EQ(KeyColour(f.layout(), f.matrix, c.key), c.stored);
        }
    }
}

TEST(CustomLayout, AShortMatrixIsNeverWrittenOrReadPastItsEnd) {
    Fixture f;
    std::vector<std::uint8_t> shortMatrix(20, 6);  // byte 29 of key 9 lies beyond it
    EXPECT_EQ(KeyColour(f.layout(), shortMatrix, 9), 0);
    SetKeyColour(f.layout(), shortMatrix, 9, 2);
    EXPECT_EQ(shortMatrix, std::vector<std::uint8_t>(20, 6));
}

}  // namespace
}  // namespace z472
