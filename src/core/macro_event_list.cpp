/*
 * Implements the macro window's event list as a vector of entries, each with its own selection
 * flag, plus a current index and a scroll window that runs from topRow_ to topRow_ + visibleRows_
 * - 1. Apart from clear's reset, the top row changes only through setTopRow, which clamps it to
 * the list size. insert, removeSelected and moveSelected first change entries_ and the selection,
 * then call ensureVisible, scrollToEnd or setTopRow(topRow_) to pull the window back inside the
 * new size. current_ is never clamped here; validCurrent is what checks it.
 */
#include "core/macro_event_list.h"

#include <algorithm>

namespace z472 {

std::vector<std::uint16_t> MacroEventList::words() const {
    std::vector<std::uint16_t> out;
    out.reserve(entries_.size());
    for (const MacroEntry& e : entries_) out.push_back(e.word);
    return out;
}

void MacroEventList::setTopRow(int row) {
    // The largest top row is the size minus the visible rows, never below 0: 25 entries in 10 rows
    // allow tops 0..15, while 4 entries in 10 rows force top 0.
    const int maxTop = std::max(0, size() - visibleRows_);
    topRow_ = std::clamp(row, 0, maxTop);
}

void MacroEventList::setVisibleRows(int rows) {
    visibleRows_ = std::max(1, rows);
    // Re-clamps the current top, because a taller window lowers the largest allowed top row.
    setTopRow(topRow_);
}

void MacroEventList::setView(const MacroListView& view) {
    setTopRow(view.topRow);
    // A saved current at or past the end becomes -1; negative values pass through as they are.
    current_ = view.current < size() ? view.current : -1;
}

int MacroEventList::selectedCount() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const MacroEntry& e) { return e.selected; }));
}

std::vector<int> MacroEventList::selectedIndexes() const {
    std::vector<int> out;
    for (int i = 0; i < size(); ++i)
        if (entries_[static_cast<std::size_t>(i)].selected) out.push_back(i);
    return out;
}

void MacroEventList::setSelected(int index, bool selected) {
    if (index >= 0 && index < size()) entries_[static_cast<std::size_t>(index)].selected = selected;
}

void MacroEventList::selectOnly(int index) {
    for (MacroEntry& e : entries_) e.selected = false;
    // current_ is set even for an index outside the list, and setSelected then ignores it, so -1
    // leaves nothing selected.
    current_ = index;
    setSelected(index, true);
}

void MacroEventList::clear() {
    entries_.clear();
    current_ = -1;
    topRow_ = 0;
}

void MacroEventList::push(MacroEntry entry) {
    // Entries from a record always start unselected, whatever flag the caller passed.
    entry.selected = false;
    entries_.push_back(std::move(entry));
}

int MacroEventList::insert(int position, MacroEntry entry) {
    if (full()) return -1;
    entry.selected = false;
    int index;
    if (position < 0 || position >= size()) {
        entries_.push_back(std::move(entry));
        index = size() - 1;
        selectOnly(index);
        scrollToEnd();
    } else {
        entries_.insert(entries_.begin() + position, std::move(entry));
        index = position;
        selectOnly(index);
        ensureVisible(index);
    }
    return index;
}

void MacroEventList::replace(int index, MacroEntry entry) {
    if (index < 0 || index >= size()) return;
    // The replaced entry keeps the old entry's selection flag, so the selection stays the same.
    entry.selected = entries_[static_cast<std::size_t>(index)].selected;
    entries_[static_cast<std::size_t>(index)] = std::move(entry);
}

bool MacroEventList::removeSelected() {
    const std::vector<int> chosen = selectedIndexes();
    if (chosen.empty()) return false;
    std::erase_if(entries_, [](const MacroEntry& e) { return e.selected; });
    // With entries 3 and 4 of 5 selected, 3 entries remain and next 3 becomes 2; when everything
    // is removed, next is -1 and nothing stays selected.
    int next = chosen.front();
    if (next >= size()) next = size() - 1;
    selectOnly(next);
    // The list shrank, so the top row is clamped again.
    setTopRow(topRow_);
    return true;
}

bool MacroEventList::moveSelected(int direction) {
    if (direction != -1 && direction != 1) return false;
    const std::vector<int> chosen = selectedIndexes();
    if (size() < 2 || !validCurrent() || chosen.empty()) return false;
    if (direction < 0 && chosen.front() == 0) return false;
    if (direction > 0 && chosen.back() == size() - 1) return false;

    // Work from the far end of the selection so that neighbouring selected entries do not
    // swap with each other. `origin` follows the swaps so the current entry can follow its
    // entry, wherever a run of selected entries pushed it.
    std::vector<int> origin(entries_.size());
    // origin[i] holds the position, before the move, of the entry now at i.
    for (int i = 0; i < size(); ++i) origin[static_cast<std::size_t>(i)] = i;
    auto swapWithNeighbour = [&](int i) {
        const auto a = static_cast<std::size_t>(i);
        const auto b = static_cast<std::size_t>(i + direction);
        std::swap(entries_[a], entries_[b]);
        std::swap(origin[a], origin[b]);
    };
    if (direction < 0) {
        // Moving up works from the front: with A B C D and C, D selected, swapping 2 with 1 and
        // then 3 with 2 gives A C D B.
        for (int i : chosen) swapWithNeighbour(i);
    } else {
        for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) swapWithNeighbour(*it);
    }
    // Finds where the entry that was at current_ ended up; validCurrent was checked above, so it
    // is present.
    current_ = static_cast<int>(std::find(origin.begin(), origin.end(), current_) - origin.begin());
    const std::vector<int> moved = selectedIndexes();
    if (direction < 0)
        ensureVisible(moved.front());
    else
        ensureVisible(moved.back());
    return true;
}

void MacroEventList::scrollToEnd() {
    setTopRow(size() - visibleRows_);
}

void MacroEventList::ensureVisible(int index) {
    if (index < 0 || index >= size()) return;
    // Scrolls as little as possible: with top 5 and 10 rows, index 17 gives top 8, so index 17
    // sits on the bottom row.
    if (index < topRow_)
        setTopRow(index);
    else if (index >= topRow_ + visibleRows_)
        setTopRow(index - visibleRows_ + 1);
}

}  // namespace z472
