/*
 * Keeps the layout tables within their fixed array sizes: Clear resets every table, and CapCounts
 * clamps the reported counts.
 */
#include "device/keyboard_layout_tables.h"

#include <algorithm>

namespace z472::device {

void KeyboardLayoutTables::Clear() {
    info.fill(0);
    keyMap.fill(0);
    auxMap.fill(0xFF);
    liveColours.fill(0);
}

// For example, 12 reported rows become 8; any zero count makes it return false.
bool KeyboardLayoutTables::CapCounts() {
    auto cap = [this](std::size_t at, int limit) {
        info[at] = static_cast<std::uint8_t>(std::min<int>(info[at], limit));
    };
    cap(kRowsAt, kMaxRows);
    cap(kColumnsAt, kMaxColumns);
    cap(kAuxRowsAt, kMaxAuxRows);
    cap(kAuxColumnsAt, kMaxAuxColumns);
    return rows() && columns() && auxRows() && auxColumns();
}

}  // namespace z472::device
