/*
 * Connects the macro window to MacroStore. ShowWorkingRecord turns the store's working record into
 * MacroEventList entries, the list is edited in place, and Commit writes the list and the playback
 * choice back into the record and the selected slot. MacroRecorder writes into the same list, and
 * StopRecording commits and then reloads the slot. Each action word is read from its top two bits
 * (11 delay with the ms in the low 14 bits, 01 release, 00 press, 10 skipped), and bits 12..13
 * pick key, consumer key or mouse button. The insert page keeps an InsertionBackup so that Cancel
 * can restore the macro.
 */
#include "core/macro_editor.h"

#include <algorithm>

#include "core/key_action.h"
#include "core/key_names.h"
#include "core/key_templates.h"
#include "core/macro_store.h"
#include "core/numeric_edit.h"

namespace z472 {

namespace {

// Both delay bits are cleared first and other option bits are kept. Off sets neither bit, measured
// sets RecordDelays, and fixed sets both.
std::uint8_t OptionsWithDelays(std::uint8_t options, DelayRecording mode) {
    options &=
        static_cast<std::uint8_t>(~(MacroRecord::kOptRecordDelays | MacroRecord::kOptFixedDelay));
    if (mode == DelayRecording::kMeasured) options |= MacroRecord::kOptRecordDelays;
    if (mode == DelayRecording::kFixed)
        options |= MacroRecord::kOptRecordDelays | MacroRecord::kOptFixedDelay;
    return options;
}

DelayRecording DelaysOf(std::uint8_t options) {
    // A FixedDelay bit without RecordDelays reads as off.
    if (!(options & MacroRecord::kOptRecordDelays)) return DelayRecording::kOff;
    return (options & MacroRecord::kOptFixedDelay) ? DelayRecording::kFixed
                                                   : DelayRecording::kMeasured;
}

// Only single-button masks have names, so a combined mask such as 3 gives an empty name and
// ShowWorkingRecord drops that word.
std::u16string MouseButtonName(int mask) {
    switch (mask) {
        case 1:
            return u"Left";
        case 2:
            return u"Right";
        case 4:
            return u"Middle";
        case 8:
            return u"Backward";
        case 16:
            return u"Forward";
        default:
            return {};
    }
}

MacroEntry DelayEntry(int ms) {
    // `ms` is ORed in without a mask. Callers pass a value clamped to 1..kMaxDelayMs, the 20 ms
    // constant, or the low 14 bits of a stored word.
    return {DelayText(ms), static_cast<std::uint16_t>(kEventDelay | ms), MacroEntryKind::kDelay};
}

}  // namespace

MacroEditor::MacroEditor(MacroStore& store, KeyNamer keyName,
                         MacroRecorder::KeyLookup recorderLookup)
    : store_(store), keyName_(std::move(keyName)), recorder_(list_, std::move(recorderLookup)) {
    if (!keyName_) keyName_ = [](int usage) { return KeyFromUsage(usage).name; };
}

MacroRecord& MacroEditor::working() {
    return store_.working();
}
const MacroRecord& MacroEditor::working() const {
    return store_.working();
}
bool MacroEditor::macroSelected() const {
    return store_.selected() >= 0 && store_.selected() < store_.count();
}

void MacroEditor::SetHookWanted(bool install, bool remember) {
    // With no setter provided yet, only the wish is remembered.
    if (hookSetter_) hookSetter_(install);
    if (remember) hookWanted_ = install;
    recorder_.resetCaptureState();
}

void MacroEditor::ShowWorkingRecord() {
    list_.clear();
    MacroRecord& record = working();
    const KeyAction action = record.action();
    // A stored count above kMaxWords is capped, so reads stay inside the action.
    const int n = std::min<int>(action.wordCount(), KeyAction::kMaxWords);
    for (int i = 0; i < n; ++i) {
        const std::uint16_t word = action.word(static_cast<std::size_t>(i));
        // Examples: 0xC014 is a 20 ms delay; 0x4004 is the release of key usage 4; 0x2001 is a
        // press of the left mouse button.
        const bool release = (word & 0xC000) == 0x4000;
        if ((word & 0xC000) == 0xC000) {
            list_.push(DelayEntry(word & 0x3FFF));
            // Showing a record that holds delays also changes that record: its delay recording is
            // switched on.
            record.bytes[MacroRecord::kRecordOptions] |= MacroRecord::kOptRecordDelays;
            continue;
        }
        if ((word & 0x8000) != 0) continue;  // 10xx: not an event
        std::u16string name;
        MacroEntryKind kind;
        switch (word & 0x3000) {
            case 0x0000:
                name = keyName_(word & 0x0FFF);
                kind = release ? MacroEntryKind::kKeyRelease : MacroEntryKind::kKeyPress;
                break;
            case 0x1000:
                name = keyName_((word & 0x0FFF) + kConsumerUsageBit);
                kind = release ? MacroEntryKind::kKeyRelease : MacroEntryKind::kKeyPress;
                break;
            case 0x2000:
                name = MouseButtonName(word & 0x0FFF);
                kind = release ? MacroEntryKind::kMouseRelease : MacroEntryKind::kMousePress;
                break;
            // Class 0x3000 has no meaning here and is skipped.
            default:
                continue;
        }
        if (name.empty()) continue;
        list_.push({std::move(name), word, kind});
    }
    list_.scrollToEnd();
    const int repeat = record.bytes[MacroRecord::kRepeatCount];
    // A stored repeat count of 0 is shown as 1.
    const std::string text = std::to_string(repeat == 0 ? 1 : repeat);
    repeatText_.assign(text.begin(), text.end());
}

void MacroEditor::SelectMacro(int index) {
    store_.SelectMacro(index);
    ShowWorkingRecord();
}

void MacroEditor::setDelayRecording(DelayRecording mode) {
    std::uint8_t& options = working().bytes[MacroRecord::kRecordOptions];
    options = OptionsWithDelays(options, mode);
}

DelayRecording MacroEditor::delayRecording() const {
    return DelaysOf(working().bytes[MacroRecord::kRecordOptions]);
}

void MacroEditor::setInsertDelayRecording(DelayRecording mode) {
    insertOptions_ = OptionsWithDelays(insertOptions_, mode);
}

DelayRecording MacroEditor::insertDelayRecording() const {
    return DelaysOf(insertOptions_);
}

void MacroEditor::setRecordAfter(bool after) {
    std::uint8_t& options = working().bytes[MacroRecord::kRecordOptions];
    if (after)
        options |= MacroRecord::kOptInsertAfter;
    else
        options &= static_cast<std::uint8_t>(~MacroRecord::kOptInsertAfter);
}

void MacroEditor::setPlaybackMode(PlaybackMode mode) {
    MacroRecord& r = working();
    r.bytes[MacroRecord::kRepeatTimesMode] = mode == PlaybackMode::kRepeatTimes;
    r.bytes[MacroRecord::kUntilPressMode] = mode == PlaybackMode::kUntilPressed;
    r.bytes[MacroRecord::kUntilReleaseMode] = mode == PlaybackMode::kWhileHeld;
}

PlaybackMode MacroEditor::playbackMode() const {
    const MacroRecord& r = working();
    if (r.bytes[MacroRecord::kRepeatTimesMode] == 1) return PlaybackMode::kRepeatTimes;
    if (r.bytes[MacroRecord::kUntilPressMode] == 1) return PlaybackMode::kUntilPressed;
    return PlaybackMode::kWhileHeld;  // also a record with no mode set
}

bool MacroEditor::Commit() {
    if (list_.size() > MacroEventList::kMaxEntries || !macroSelected()) return false;
    MacroRecord& r = working();
    KeyAction action = r.action();
    const std::vector<std::uint16_t> words = list_.words();
    for (std::size_t i = 0; i < words.size(); ++i) action.setWord(i, words[i]);
    action.setWordCount(static_cast<std::uint8_t>(words.size()));
    // Bit 7 of the class byte marks until-pressed. It is cleared here and set again below only in
    // that mode.
    action.bytes[KeyAction::kClassByte] &= 0x7F;

    const std::optional<int> typed = ParseEditNumber(repeatText_);
    // "5" gives 5; "0", "300" or text that is not a number give 1. The value is stored as the
    // repeat count and, in repeat mode, as the action's mode.
    const int repeat = typed && *typed >= 1 && *typed <= 255 ? *typed : 1;
    r.bytes[MacroRecord::kRepeatCount] = static_cast<std::uint8_t>(repeat);
    switch (playbackMode()) {
        case PlaybackMode::kRepeatTimes:
            action.setMode(static_cast<std::uint8_t>(repeat));
            break;
        case PlaybackMode::kUntilPressed:
            action.bytes[KeyAction::kClassByte] |= 0x80;
            break;
        case PlaybackMode::kWhileHeld:
            action.setMode(0);
            break;
    }
    r.setAction(action);
    return store_.StoreWorkingRecord(store_.selected());
}

bool MacroEditor::CommitAndSave() {
    const bool committed = Commit();
    // Naming and saving run even when the commit was refused.
    store_.NameUnnamedMacros(true);
    store_.SaveStore();
    return committed;
}

bool MacroEditor::StartRecording(int insertPosition) {
    if (!macroSelected()) return false;
    // Naming an unnamed macro reloads it from its slot, so it comes before the list is
    // emptied for a fresh recording.
    store_.NameUnnamedMacros(false);
    // A negative position replaces the action with MacroTemplate and empties the list. Any other
    // position makes the recorder insert into the existing list.
    if (insertPosition < 0) {
        MacroRecord& r = working();
        r.setAction(MacroTemplate());
        list_.clear();
    }
    recorder_.setInsertPosition(insertPosition);
    recorder_.setRecording(true);
    SetHookWanted(true, true);
    return true;
}

void MacroEditor::StopRecording() {
    if (!recorder_.recording()) return;
    // The view is taken before SelectMacro rebuilds the list from the slot, so scrolling and the
    // current entry can be put back afterwards.
    const MacroListView view = list_.view();
    recorder_.setRecording(false);
    SetHookWanted(false, true);
    // An empty list is not committed, so SelectMacro reloads the slot unchanged.
    if (!list_.empty()) Commit();
    SelectMacro(store_.selected());
    list_.setView(view);
    list_.selectOnly(list_.current());
}

CaptureOutcome MacroEditor::CaptureKeyEvent(int virtualKey, int scanCode, std::uint32_t hookFlags,
                                            std::uint32_t timeMs, bool windowActive,
                                            bool editCapture) {
    CaptureContext context;
    context.windowActive = windowActive;
    context.editCapture = editCapture;
    // Recordings made from the insert page use the page's own options and fixed delay, never the
    // macro's.
    if (inserting_) {
        context.recordOptions = insertOptions_;
        context.fixedDelay = insertFixedDelay_;
    } else {
        context.recordOptions = working().bytes[MacroRecord::kRecordOptions];
        context.fixedDelay = working().fixedDelay();
    }
    CaptureOutcome out =
        recorder_.CaptureKeyEvent(virtualKey, scanCode, hookFlags, timeMs, context);
    // The stop goes through StopRecording, so the commit and reload happen here as well.
    if (out.stopRecording) StopRecording();
    return out;
}

EventMenuItems MacroEditor::menuItems() const {
    EventMenuItems items;
    const int selected = list_.selectedCount();
    const bool one = selected == 1;
    // Recording and inserting a delay need exactly one selected entry and room left in the list.
    items.record = one && !list_.full();
    items.insertDelay = items.record;
    items.editDelay =
        one && list_.at(list_.selectedIndexes().front()).kind == MacroEntryKind::kDelay;
    items.remove = selected >= 1;
    return items;
}

EventButtons MacroEditor::buttons(bool haveInsertSkins) const {
    EventButtons b;
    const bool busy = !macroSelected() || recording();
    b.removeAll = !busy && !list_.empty();
    // While busy, or when a non-empty list has no valid current entry, at most removeAll is
    // enabled.
    if (busy || (!list_.empty() && !list_.validCurrent())) return b;
    const EventMenuItems items = menuItems();
    b.insertDelay = items.insertDelay;
    b.remove = items.remove;
    const std::vector<int> chosen = list_.selectedIndexes();
    // Up is enabled if any selected entry is not the first; down if any is not the last.
    b.up = std::any_of(chosen.begin(), chosen.end(), [](int i) { return i > 0; });
    b.down =
        std::any_of(chosen.begin(), chosen.end(), [this](int i) { return i < list_.size() - 1; });
    b.insertPage = haveInsertSkins && chosen.size() == 1 && !list_.full();
    return b;
}

int MacroEditor::entryIndexOrZero() const {
    return list_.validCurrent() ? list_.current() : 0;
}

bool MacroEditor::StartRecordAt(bool after) {
    // Without a valid current entry the position is -1, which re-records the whole macro.
    const int index = list_.validCurrent() ? list_.current() + (after ? 1 : 0) : -1;
    return StartRecording(index);
}

int MacroEditor::InsertDelay(bool after) {
    // Without a valid current entry the delay goes to index 0, or 1 when inserting after.
    const int index = entryIndexOrZero() + (after ? 1 : 0);
    const int inserted = list_.insert(index, DelayEntry(kDefaultInsertedDelayMs));
    // A refused insert commits nothing and opens no editor.
    if (inserted < 0) return -1;
    Commit();
    OpenDelayEditor(inserted);
    return inserted;
}

void MacroEditor::RemoveSelected() {
    if (list_.removeSelected()) Commit();
}

void MacroEditor::RemoveAll() {
    list_.clear();
    Commit();
}

bool MacroEditor::MoveSelected(int direction) {
    if (!list_.moveSelected(direction)) return false;
    Commit();
    return true;
}

bool MacroEditor::OpenDelayEditor(int index) {
    if (index < 0 || index >= list_.size() || list_.at(index).kind != MacroEntryKind::kDelay)
        return false;
    delayEditor_ = index;
    return true;
}

void MacroEditor::CloseDelayEditor(std::u16string_view text, bool accept) {
    const int index = delayEditor_;
    delayEditor_ = -1;
    if (!accept || index < 0 || index >= list_.size()) return;
    // Examples: "250ms" gives 250, "abc" gives 10, "0" gives 1, and "20000" gives 16383.
    const std::size_t ms = text.find(u"ms");
    if (ms != std::u16string_view::npos) text = text.substr(0, ms);
    const std::optional<int> typed = ParseEditNumber(text);
    const int value = std::clamp(typed.value_or(kUnreadableDelayMs), 1, kMaxDelayMs);
    MacroEntry entry = list_.at(index);
    entry.word = static_cast<std::uint16_t>(kEventDelay | value);
    entry.text = DelayText(value);
    // The top row is saved and restored around the replacement and commit so the visible rows stay
    // where they were.
    const int top = list_.topRow();
    list_.replace(index, std::move(entry));
    Commit();
    list_.setTopRow(top);
}

void MacroEditor::OpenInsertPage(InsertMode mode) {
    insertMode_ = mode;
    insertPageOpen_ = true;
}

void MacroEditor::InsertPageToggleRecording() {
    if (!insertPageOpen_ || !insertPageRecordMode()) return;
    // inserting_ is set before the selection check, so the page's options govern any capture from
    // now on.
    inserting_ = true;
    // The backup is taken only on the first press, while nothing is recording. Its entry count
    // lets insertPageOkEnabled tell whether anything was added.
    if (!recording() && !backup_) backup_ = InsertionBackup{working(), list_.view(), list_.size()};
    if (!macroSelected()) return;
    if (recording()) {
        StopRecording();
        return;
    }
    const bool after = insertMode_ == InsertMode::kRecordAfter;
    int position;
    // With a current entry, recording goes before or after it. An empty list records afresh (-1).
    // Otherwise it goes to the start, or to the end when inserting after.
    if (list_.validCurrent())
        position = list_.current() + (after ? 1 : 0);
    else if (list_.empty())
        position = -1;
    else
        position = after ? list_.size() : 0;
    StartRecording(position);
}

bool MacroEditor::insertPageOkEnabled() const {
    if (!insertPageRecordMode()) return true;
    // In record mode OK needs a running recording, or an entry count that differs from the
    // backup's.
    return recording() || (backup_ && list_.size() != backup_->count);
}

void MacroEditor::InsertPageOk(int delayMs) {
    StopRecording();
    if (!insertPageRecordMode()) {
        const bool after = insertMode_ == InsertMode::kDelayAfter;
        // Examples: 0 becomes 1 and 20000 becomes 16383.
        const int value = std::clamp(delayMs, 1, kMaxDelayMs);
        list_.insert(entryIndexOrZero() + (after ? 1 : 0), DelayEntry(value));
    }
    Commit();
    backup_.reset();
    closeInsertPage();
}

void MacroEditor::InsertPageCancel() {
    StopRecording();
    if (backup_) {
        // The recording already committed into the slot: put the slot back as well, so the
        // store holds what it held before the insertion started.
        working() = backup_->record;
        // Restores both the working record and the slot, then rebuilds the list from the record.
        if (macroSelected()) store_.StoreWorkingRecord(store_.selected());
        ShowWorkingRecord();
        list_.setView(backup_->view);
        list_.selectOnly(list_.current());
        backup_.reset();
    }
    closeInsertPage();
}

void MacroEditor::closeInsertPage() {
    insertPageOpen_ = false;
    // Cleared so that later captures go back to the macro's own options.
    inserting_ = false;
}

}  // namespace z472
