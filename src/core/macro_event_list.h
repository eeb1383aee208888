// The event list of the macro window as plain data: one entry per event of the macro being
// edited (its text, event word and display kind), a multi-selection, the current entry and
// the top row. The recorder and the editing operations work on this model; the window only
// draws it and forwards clicks. While editing, the list is the authority; a commit copies
// its words into the working record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace z472 {

// What the list's icons show; the numbers are those the window's drawing uses.
enum class MacroEntryKind : std::uint8_t {
    kKeyPress = 0,
    kKeyRelease = 1,
    kDelay = 2,
    kMousePress = 3,
    kMouseRelease = 4,
};

struct MacroEntry {
    std::u16string text;
    std::uint16_t word = 0;
    MacroEntryKind kind = MacroEntryKind::kKeyPress;
    bool selected = false;

    bool operator==(const MacroEntry&) const = default;
};

// The list's scroll position and focus as the insert page's Cancel restores them.
struct MacroListView {
    int topRow = 0;
    int current = -1;
    bool operator==(const MacroListView&) const = default;
};

class MacroEventList {
public:
    static constexpr int kMaxEntries = 125;

    int size() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    bool full() const { return size() >= kMaxEntries; }
    const MacroEntry& at(int index) const { return entries_[static_cast<std::size_t>(index)]; }
    const std::vector<MacroEntry>& entries() const { return entries_; }
    std::vector<std::uint16_t> words() const;

    // The current (focused) entry, -1 when none; validCurrent() says it is inside the list.
    int current() const { return current_; }
    bool validCurrent() const { return current_ >= 0 && current_ < size(); }
    void setCurrent(int index) { current_ = index; }

    int topRow() const { return topRow_; }
    void setTopRow(int row);
    // How many rows the window shows at once (at least 1); scrolling keeps to it.
    int visibleRows() const { return visibleRows_; }
    void setVisibleRows(int rows);
    MacroListView view() const { return {topRow_, current_}; }
    void setView(const MacroListView& view);

    int selectedCount() const;
    std::vector<int> selectedIndexes() const;
    void setSelected(int index, bool selected);
    // `index` becomes the current entry and the only selected one (nothing for -1).
    void selectOnly(int index);

    void clear();
    // Appends without touching selection or scroll (filling the list from a record).
    void push(MacroEntry entry);
    // Inserting a recorded or typed event: refused when the list holds 125 entries. At -1 or
    // a position outside the list the entry is appended and the list scrolls to its end;
    // otherwise it goes to `position` and is brought into view. Either way it becomes the
    // current and only selected entry. Returns the entry's index, or -1 when refused.
    int insert(int position, MacroEntry entry);
    void replace(int index, MacroEntry entry);
    // Removes every selected entry; the first removed position (or the last entry, when
    // that was past the end) becomes the current and only selected entry. False when
    // nothing was selected.
    bool removeSelected();
    // Moves every selected entry by one place (-1 up, +1 down). Refused with fewer than two
    // entries, without a current entry, or when the selection touches the end it moves
    // towards. Selections stay on their entries, the current entry follows its entry and
    // the top row keeps the moved entries in view.
    bool moveSelected(int direction);

    void scrollToEnd();
    void ensureVisible(int index);

private:
    std::vector<MacroEntry> entries_;
    int current_ = -1;
    int topRow_ = 0;
    int visibleRows_ = 10;
};

}  // namespace z472
