/*
 * Lays out the emulated board's 104 keys from a row table in quarter-key units, giving each key a
 * normalised centre and a scan-matrix code, and builds the feature reports that describe that
 * layout. Build walks the rows to place the keys, sorts them by key index, pins the keys listed in
 * kFixedCodes to their codes and hands the remaining codes out in ascending order. KeyboardKeys
 * builds that list once and keeps it, and MatrixCodeOf and KeyMapReport read from it. The layout
 * and auxiliary reports come from the matrix dimensions alone.
 */
#include "emulator/keyboard_layout.h"

#include <algorithm>
#include <bitset>

#include "core/key_actions.h"

namespace z472::emulator {
namespace {

// The board, row by row, in quarter-key units: each key's gap before it and its width.
struct PhysicalKey {
    std::string_view name;
    int gap;
    int width;
    bool tall = false;  // numeric-keypad + and Enter span two rows
};

// clang-format off
const std::vector<std::vector<PhysicalKey>>& Rows() {
    // Built on the first call and shared by every later call, so Build's nested loops read the
    // same table without rebuilding it.
    static const std::vector<std::vector<PhysicalKey>> rows = {
        {{"KEY_ESC", 0, 4}, {"KEY_F1", 4, 4}, {"KEY_F2", 0, 4}, {"KEY_F3", 0, 4},
         {"KEY_F4", 0, 4}, {"KEY_F5", 2, 4}, {"KEY_F6", 0, 4}, {"KEY_F7", 0, 4},
         {"KEY_F8", 0, 4}, {"KEY_F9", 2, 4}, {"KEY_F10", 0, 4}, {"KEY_F11", 0, 4},
         {"KEY_F12", 0, 4}, {"KEY_PRINTSCREEN", 1, 4}, {"KEY_SCROLLLOCK", 0, 4},
         {"KEY_PAUSEBREAK", 0, 4}},
        {{"KEY_GRAVE_ACCENT", 0, 4}, {"KEY_1", 0, 4}, {"KEY_2", 0, 4}, {"KEY_3", 0, 4},
         {"KEY_4", 0, 4}, {"KEY_5", 0, 4}, {"KEY_6", 0, 4}, {"KEY_7", 0, 4}, {"KEY_8", 0, 4},
         {"KEY_9", 0, 4}, {"KEY_0", 0, 4}, {"KEY_DASH", 0, 4}, {"KEY_EQU", 0, 4},
         {"KEY_BACKSPACE", 0, 8}, {"KEY_INSERT", 1, 4}, {"KEY_HOME", 0, 4},
         {"KEY_PAGEUP", 0, 4}, {"KEY_NUMLOCK", 1, 4}, {"KEY_NDIV", 0, 4}, {"KEY_NMUL", 0, 4},
         {"KEY_NSUB", 0, 4}},
        {{"KEY_TAB", 0, 6}, {"KEY_Q", 0, 4}, {"KEY_W", 0, 4}, {"KEY_E", 0, 4}, {"KEY_R", 0, 4},
         {"KEY_T", 0, 4}, {"KEY_Y", 0, 4}, {"KEY_U", 0, 4}, {"KEY_I", 0, 4}, {"KEY_O", 0, 4},
         {"KEY_P", 0, 4}, {"KEY_LBRACKETS", 0, 4}, {"KEY_RBRACKETS", 0, 4},
         {"KEY_BACK_OBLIQUELINE", 0, 6}, {"KEY_DELETE", 1, 4}, {"KEY_END", 0, 4},
         {"KEY_PAGEDOWN", 0, 4}, {"KEY_N7", 1, 4}, {"KEY_N8", 0, 4}, {"KEY_N9", 0, 4},
         {"KEY_NADD", 0, 4, true}},
        {{"KEY_CAPSLOCK", 0, 7}, {"KEY_A", 0, 4}, {"KEY_S", 0, 4}, {"KEY_D", 0, 4},
         {"KEY_F", 0, 4}, {"KEY_G", 0, 4}, {"KEY_H", 0, 4}, {"KEY_J", 0, 4}, {"KEY_K", 0, 4},
         {"KEY_L", 0, 4}, {"KEY_SEMICOLON", 0, 4}, {"KEY_QUOTATION_MARK", 0, 4},
         {"KEY_ENTER", 0, 9}, {"KEY_N4", 14, 4}, {"KEY_N5", 0, 4}, {"KEY_N6", 0, 4}},
        {{"KEY_LSHIFT", 0, 9}, {"KEY_Z", 0, 4}, {"KEY_X", 0, 4}, {"KEY_C", 0, 4},
         {"KEY_V", 0, 4}, {"KEY_B", 0, 4}, {"KEY_N", 0, 4}, {"KEY_M", 0, 4},
         {"KEY_COMMA", 0, 4}, {"KEY_DOT", 0, 4}, {"KEY_OBLIQUELINE", 0, 4},
         {"KEY_RSHIFT", 0, 11}, {"KEY_UP", 5, 4}, {"KEY_N1", 5, 4}, {"KEY_N2", 0, 4},
         {"KEY_N3", 0, 4}, {"KEY_NENTER", 0, 4, true}},
        {{"KEY_LCTRL", 0, 5}, {"KEY_LWIN", 0, 5}, {"KEY_LALT", 0, 5}, {"KEY_SPACE", 0, 25},
         {"KEY_RALT", 0, 5}, {"KEY_FN", 0, 5}, {"KEY_APP", 0, 5}, {"KEY_RCTRL", 0, 5},
         {"KEY_LEFT", 1, 4}, {"KEY_DOWN", 0, 4}, {"KEY_RIGHT", 0, 4}, {"KEY_N0", 1, 8},
         {"KEY_NDOT", 0, 4}},
    };
    return rows;
}

// Keys wired to fixed matrix codes; every other key takes the free codes in ascending
// order, in the order of the key names.
constexpr std::pair<std::string_view, std::uint8_t> kFixedCodes[] = {
    {"KEY_W", 0x0A},      {"KEY_A", 0x0B},     {"KEY_S", 0x0C},     {"KEY_D", 0x0D},
    {"KEY_Q", 0x0E},      {"KEY_E", 0x0F},     {"KEY_R", 0x12},     {"KEY_F", 0x13},
    {"KEY_TAB", 0x14},    {"KEY_LSHIFT", 0x18}, {"KEY_LCTRL", 0x1A}, {"KEY_SPACE", 0x1C},
    {"KEY_UP", 0x1D},     {"KEY_DOWN", 0x25},  {"KEY_LEFT", 0x26},  {"KEY_RIGHT", 0x3C},
    {"KEY_SCROLLLOCK", 0x01}, {"KEY_NUMLOCK", 0x04}, {"KEY_CAPSLOCK", 0x56},
};
// clang-format on

constexpr float kBoardWidth = 90;  // quarter keys: main block, navigation block, keypad
// Row indexes run 0..5, so dividing by 5 puts the function-key row at y 0 and the bottom row at y
// 1; a tall key in row 2 lands at (2 + 0.5) / 5 = 0.5, halfway between its two rows.
constexpr float kLastRow = 5;

std::vector<KeyPlace> Build() {
    std::vector<KeyPlace> keys;
    for (std::size_t r = 0; r < Rows().size(); ++r) {
        int x = 0;
        for (const PhysicalKey& k : Rows()[r]) {
            // x is the key's left edge in quarter keys: Esc spans 0..4, then F1's gap of 4 puts
            // its edge at 8, so its centre is (8 + 2) / 90.
            x += k.gap;
            KeyPlace place;
            place.keyIndex = KeyIndexByName(k.name);
            place.x = (static_cast<float>(x) + static_cast<float>(k.width) / 2) / kBoardWidth;
            place.y = (static_cast<float>(r) + (k.tall ? 0.5f : 0.0f)) / kLastRow;
            keys.push_back(place);
            x += k.width;
        }
    }
    // Sorting by key index gives the name order that KeyboardKeys promises, and it decides which
    // unpinned key takes which free code below.
    std::sort(keys.begin(), keys.end(),
              [](const KeyPlace& a, const KeyPlace& b) { return a.keyIndex < b.keyIndex; });

    std::bitset<kKeyRows * kKeyColumns> used;
    std::vector<bool> fixed(keys.size(), false);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // A key matching a fixed name takes that code and marks it used, so the free-code pass
        // below never hands it out again.
        for (const auto& [name, code] : kFixedCodes) {
            if (KeyIndexByName(name) != keys[i].keyIndex) continue;
            keys[i].code = code;
            used.set(code);
            fixed[i] = true;
        }
    }
    // The board has 104 keys and the matrix 104 codes, so the 19 fixed codes plus the free ones
    // use every code once; the first unfixed key gets 0, the next 2, then 3 and 5, skipping the
    // pinned 1 and 4.
    std::size_t next = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (fixed[i]) continue;
        while (used.test(next)) ++next;
        keys[i].code = static_cast<std::uint8_t>(next);
        used.set(next);
    }
    return keys;
}

}  // namespace

const std::vector<KeyPlace>& KeyboardKeys() {
    // Built on the first call and kept for the program's life, so the references handed out stay
    // valid.
    static const std::vector<KeyPlace> keys = Build();
    return keys;
}

// Scans the key list linearly; -1 when no board key has the name's index.
int MatrixCodeOf(std::string_view keyName) {
    const int index = KeyIndexByName(keyName);
    for (const KeyPlace& k : KeyboardKeys())
        if (k.keyIndex == index) return k.code;
    return -1;
}

std::array<std::uint8_t, 7> LayoutInfoReport() {
    // With the header's constants this reads 1, 0, 8, 13, 1, 16, 0.
    return {1, 0, kKeyRows, kKeyColumns, kAuxRows, kAuxColumns, 0};
}

std::array<std::uint8_t, 256> KeyMapReport() {
    std::array<std::uint8_t, 256> map{};
    // Slots of key names absent from the board stay 0; a present key stores its code plus 1, so
    // code 0 becomes 1 and the highest code, 103, becomes 104.
    for (const KeyPlace& k : KeyboardKeys())
        map[static_cast<std::size_t>(k.keyIndex)] = static_cast<std::uint8_t>(1 + k.code);
    return map;
}

std::vector<std::uint8_t> AuxMapReport() {
    std::vector<std::uint8_t> map(kAuxRows * kAuxColumns);
    // Place i holds zone i, an identity map over the 16 zones.
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint8_t>(i);
    return map;
}

}  // namespace z472::emulator
