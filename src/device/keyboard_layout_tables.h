// The keyboard's layout as it reports it on attach: the layout info (key rows and columns,
// auxiliary-map rows and columns), the key map (for each of the 126 key names 0 when the key
// does not exist, else 1 + its matrix code), the auxiliary map and the last live colours.
// Cleared on detach and whenever a read fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace z472::device {

struct KeyboardLayoutTables {
    static constexpr std::size_t kInfoBytes = 7;
    static constexpr std::size_t kKeyMapBytes = 256;
    static constexpr std::size_t kAuxMapBytes = 256;
    static constexpr int kMaxRows = 8;
    static constexpr int kMaxColumns = 32;
    static constexpr int kMaxAuxRows = 8;
    static constexpr int kMaxAuxColumns = 32;
    // Per key red, green and blue planes, then 5 state lights and 16 side lights x 3.
    static constexpr std::size_t kLiveTrailerBytes = 53;
    static constexpr std::size_t kLiveColoursBytes =
        kMaxRows * kMaxColumns * 3 + kLiveTrailerBytes;  // 821
    static constexpr std::size_t kRowsAt = 2, kColumnsAt = 3, kAuxRowsAt = 4, kAuxColumnsAt = 5;
    static constexpr std::uint8_t kNoMatrixCode = 254, kNoMatrixCode2 = 255;

    std::array<std::uint8_t, kInfoBytes> info{};
    std::array<std::uint8_t, kKeyMapBytes> keyMap{};
    std::array<std::uint8_t, kAuxMapBytes> auxMap{};
    std::array<std::uint8_t, kLiveColoursBytes> liveColours{};

    KeyboardLayoutTables() { Clear(); }
    void Clear();

    // The four counts, capped when the layout info is read.
    int rows() const { return info[kRowsAt]; }
    int columns() const { return info[kColumnsAt]; }
    int auxRows() const { return info[kAuxRowsAt]; }
    int auxColumns() const { return info[kAuxColumnsAt]; }
    // Caps the counts to the table sizes; true when all four are nonzero.
    bool CapCounts();
    std::size_t liveColoursLength() const {
        return static_cast<std::size_t>(rows() * columns()) * 3 + kLiveTrailerBytes;
    }
    std::size_t auxMapLength() const { return static_cast<std::size_t>(auxRows() * auxColumns()); }

    // A matrix code c is row c & 7, column c >> 3; valid when neither 254 nor 255 and inside
    // the reported rows and columns.
    bool MatrixCodeValid(std::uint8_t code) const {
        return code != kNoMatrixCode && code != kNoMatrixCode2 && (code >> 3) < columns() &&
               (code & 7) < rows();
    }
};

}  // namespace z472::device
