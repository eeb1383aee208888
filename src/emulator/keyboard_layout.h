// The emulated keyboard's key layout: a full-size ANSI board (104 keys, Fn in place of the
// right Windows key) wired to a scan matrix of 8 rows by 13 columns. A key's matrix code is
// row | column << 3; the key map (feature report 16/17) gives, for each of the 126 key names
// of the keyboard picture, 0 when the key does not exist, else 1 + its matrix code.
//
// The wiring puts the gaming cluster where the factory custom layout lights it: the 16
// matrix codes lit in colour 1 by default are W, A, S, D, Q, E, R, F, Tab, Left Shift,
// Left Ctrl, Space and the four arrow keys. The lock keys sit at codes 1 (Scroll Lock),
// 4 (Num Lock) and 86 (Caps Lock), the three keys whose custom colour changes the host
// announces with the EndPreview key flags (0x08, 0x02, 0x04). The full table is in
// docs/emulator.md.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace z472::emulator {

inline constexpr int kKeyRows = 8;
inline constexpr int kKeyColumns = 13;
inline constexpr int kAuxRows = 1;
inline constexpr int kAuxColumns = 16;  // the sixteen side-light zones
inline constexpr int kSideLightCount = 16;
inline constexpr int kStateLightCount = 5;

struct KeyPlace {
    int keyIndex = 0;       // index into the 126 key names
    std::uint8_t code = 0;  // matrix code: row | column << 3
    float x = 0;            // centre of the key on the board, 0 (left) .. 1 (right)
    float y = 0;            // 0 (function-key row) .. 1 (bottom row)
    int row() const { return code & 7; }
    int column() const { return code >> 3; }
    int matrixIndex() const { return row() * kKeyColumns + column(); }
};

// The 104 keys of the board, in the order of the key names.
const std::vector<KeyPlace>& KeyboardKeys();
// The matrix code of a key name ("KEY_W"), or -1 when the board has no such key.
int MatrixCodeOf(std::string_view keyName);

// Feature report 16 (7 bytes): format 1, layout 0 (ANSI), key rows, key columns, auxiliary
// rows, auxiliary columns, 0.
std::array<std::uint8_t, 7> LayoutInfoReport();
// Feature report 17 (256 bytes): the key map.
std::array<std::uint8_t, 256> KeyMapReport();
// Feature report 18 (auxiliary rows x columns bytes): the side-light zone at each place
// of the auxiliary map, zones 0..15 from the front left corner clockwise.
std::vector<std::uint8_t> AuxMapReport();

}  // namespace z472::emulator
