/*
 * Keeps the macro store file in memory as its exact byte image: loading checks size, count and
 * checksum, and replaces a rejected file with an empty store. Saving recomputes the checksum and
 * writes atomically. The list operations change slots in the image and move names and events
 * between the slots and the working record. SelectMacro loads the chosen slot into the working
 * record. Adoption reconciles a key record from the keyboard or a profile with the store, adding a
 * macro when needed. Hooks tell the window when names, the selection or the whole store changed.
 */
#include "core/macro_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/checksum.h"
#include "core/config_folder.h"
#include "core/file_io.h"
#include "core/utf16.h"

namespace z472 {
namespace {

// Only 15 characters fit before the name field's terminating zero word.
constexpr std::size_t kListedNameBytes = 2 * MacroRecord::kMaxNameChars;
constexpr std::size_t kLastNameWord = kListedNameBytes;  // offset 30

// The key action every new macro starts from (the macro template of the key action menu).
constexpr std::uint8_t kMacroTemplateLabel = 7;  // "Assign Macro"
constexpr std::uint16_t kTemplateFirstWord = kEventDelay + 10;

// snprintf cuts anything past 31 characters; "New-%05d" with 3 gives "New-00003".
std::u16string Numbered(const char* format, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, n);
    return Utf8ToUtf16(buf);
}

// Only the event count byte and the event words are compared; the class, label and mode bytes of
// the two actions may differ.
bool SameEvents(const std::uint8_t* a, const std::uint8_t* b) {
    const std::uint8_t n = a[KeyAction::kCountByte];
    if (n != b[KeyAction::kCountByte]) return false;
    // A count above 125 in foreign data still compares only the 125 words that exist.
    const std::size_t words = std::min<std::size_t>(n, KeyAction::kMaxWords);
    return std::memcmp(a + KeyAction::kWordsOffset, b + KeyAction::kWordsOffset, 2 * words) == 0;
}

}  // namespace

MacroRecord MacroStoreImage::slot(std::size_t i) const {
    MacroRecord r;
    std::memcpy(r.bytes.data(), slotBytes(i), kSlotSize);
    return r;
}

void MacroStoreImage::setSlot(std::size_t i, const MacroRecord& record) {
    std::memcpy(slotBytes(i), record.bytes.data(), kSlotSize);
}

// The sum covers the count and all 100 slots (bytes 0..30001), including unused slots, which is
// why freed slots are zeroed.
std::uint16_t MacroStoreImage::computeChecksum() const {
    return Sum16(kSeedMacroStore, ByteSpan(bytes.data(), kChecksumOffset));
}

void MacroStoreImage::updateChecksum() {
    PutU16(&bytes[kChecksumOffset], computeChecksum());
}

// The checks run in the order size, count, checksum, and `why` gets only the first failure.
bool ValidateStoreImage(ByteSpan bytes, std::string* why) {
    if (bytes.size() != MacroStoreImage::kSize) {
        if (why)
            *why = std::to_string(bytes.size()) + " bytes, expected " +
                   std::to_string(MacroStoreImage::kSize);
        return false;
    }
    const std::uint16_t count = GetU16(&bytes[MacroStoreImage::kCountOffset]);
    if (count > MacroStoreImage::kMaxMacros) {
        if (why) *why = "count " + std::to_string(count) + " above 100";
        return false;
    }
    return CheckStoredSum16(kSeedMacroStore, bytes.first(MacroStoreImage::kChecksumOffset),
                            &bytes[MacroStoreImage::kChecksumOffset], "macro store", why);
}

bool ParseStoreImage(ByteSpan bytes, MacroStoreImage& out, std::string* why) {
    if (!ValidateStoreImage(bytes, why)) return false;
    std::memcpy(out.bytes.data(), bytes.data(), MacroStoreImage::kSize);
    return true;
}

// Works on a copy, so the caller's image keeps its stored checksum.
std::array<std::uint8_t, MacroStoreImage::kSize> SerializeStoreImage(const MacroStoreImage& image) {
    MacroStoreImage copy = image;
    copy.updateChecksum();
    return copy.bytes;
}

// The number is kept whole and the name is cut to make room: "LongMacroName12" with 12 gives
// suffix "#12", room 12, and "LongMacroNam#12".
std::u16string NameWithNumber(std::u16string_view name, int n) {
    const std::u16string suffix = u"#" + Utf8ToUtf16(std::to_string(n));
    const std::size_t room = MacroRecord::kMaxNameChars - suffix.size();
    return std::u16string(name.substr(0, std::min(name.size(), room))) + suffix;
}

// Reads only the first 30 name bytes, so a name without a terminating zero in word 15 still stops
// at 15 characters.
std::u16string MacroName(const MacroRecord& record) {
    return ReadUtf16Field(&record.bytes[MacroRecord::kNameOffset], kListedNameBytes);
}

// The word count is 0 while word 0 already holds the template word, so the template lists no
// events.
MacroRecord DefaultMacroRecord() {
    MacroRecord r;
    KeyAction a;
    a.setClass(kClassMacro);
    a.setLabel(kMacroTemplateLabel);
    a.setMode(1);
    a.setWordCount(0);
    a.setWord(0, kTemplateFirstWord);
    r.setAction(a);
    r.bytes[MacroRecord::kRepeatCount] = 1;
    r.bytes[MacroRecord::kRecordOptions] =
        MacroRecord::kOptRecordDelays | MacroRecord::kOptInsertAfter;
    r.setFixedDelay(20);
    r.bytes[MacroRecord::kRepeatTimesMode] = 1;
    return r;
}

// The path is a plain concatenation, so the folder must already end with '/'.
MacroStore::MacroStore(std::string configFolder)
    : folder_(std::move(configFolder)),
      path_(folder_ + kFileName),
      working_(DefaultMacroRecord()) {}

// A zeroed image has count 0; its checksum field is wrong until the next save recomputes it.
void MacroStore::clear() {
    image_.bytes.fill(0);
    selected_ = -1;
}

// Existence is checked before reading because a missing file and a rejected file both fail the
// read, but only an existing one is moved aside.
bool MacroStore::LoadStore(bool fillList, std::string* why) {
    std::vector<std::uint8_t> bytes;
    std::string reason;
    bool accepted = false;
    const bool exists = FileExists(path_);
    if (ReadExactSizeFile(path_, MacroStoreImage::kSize, bytes, &reason)) {
        accepted = ParseStoreImage(bytes, image_, &reason);
        if (!accepted) reason = path_ + ": " + reason;
    }
    if (!accepted) {
        if (why) *why = reason;
        // Nothing the user made is destroyed: a file that is there but unusable moves aside
        // before the empty store takes its place.
        if (exists) KeepDamagedFile(path_);
        // The empty store is written at once, so the next load finds a valid file.
        clear();
        SaveStore();
    }
    // Zeroing word 30 of each listed slot makes every stored name end within 15 characters. The
    // list then starts unselected; otherwise a selection survives only while it is still inside
    // the list.
    if (fillList) {
        for (int i = 0; i < count(); ++i)
            PutU16(image_.slotBytes(static_cast<std::size_t>(i)) + kLastNameWord, 0);
        selected_ = -1;
    } else if (!validIndex(selected_)) {
        selected_ = -1;
    }
    return accepted;
}

bool MacroStore::SaveStore(std::string* why) {
    std::string reason;
    const auto bytes = SerializeStoreImage(image_);
    // The folder is created before the write because the first save may happen before the
    // configuration folder exists.
    if (!EnsureConfigFolder(folder_, &reason) || !SaveFileAtomic(path_, bytes, &reason)) {
        if (why) *why = reason;
        if (saveFailed_) saveFailed_(reason);
        return false;
    }
    // Only a successful write updates the image, so afterwards memory holds the checksum the file
    // carries.
    image_.bytes = bytes;
    return true;
}

std::u16string MacroStore::slotName(int index) const {
    return ReadUtf16Field(image_.slotBytes(static_cast<std::size_t>(index)), kListedNameBytes);
}

int MacroStore::FindMacroByName(std::u16string_view name) const {
    for (int i = 0; i < count(); ++i)
        if (slotName(i) == name) return i;
    return -1;
}

int MacroStore::FindMacroByEvents(const KeyAction& action, int start) const {
    for (int i = std::max(start, 0); i < count(); ++i)
        if (SameEvents(image_.slotBytes(static_cast<std::size_t>(i)) + MacroRecord::kActionOffset,
                       action.bytes.data()))
            return i;
    return -1;
}

// The count is raised before the store because StoreWorkingRecord rejects an index at or past the
// count. If storing fails, the count goes back down.
int MacroStore::AddMacro(std::u16string_view name) {
    if (full()) return -1;
    ResetWorkingRecord();
    const int index = count();
    image_.setCount(static_cast<std::uint16_t>(index + 1));
    working_.setName(name);
    if (!StoreWorkingRecord(index)) {
        image_.setCount(static_cast<std::uint16_t>(index));
        return -1;
    }
    return index;
}

bool MacroStore::StoreWorkingRecord(int index) {
    if (!validIndex(index)) return false;
    image_.setSlot(static_cast<std::size_t>(index), working_);
    return true;
}

// The whole working record is stored, so the slot also takes the working record's options and
// events, not just the name.
bool MacroStore::RenameMacro(int index, std::u16string_view text) {
    if (!validIndex(index) || text.empty()) return false;
    working_.setName(text);
    return StoreWorkingRecord(index);
}

// Unlike RenameMacro this changes only the 32 name bytes of the slot; its options and events stay.
bool MacroStore::RenameSlot(int index, std::u16string_view text, bool alsoWorking) {
    if (!validIndex(index) || text.empty()) return false;
    std::uint8_t* slotName = image_.slotBytes(static_cast<std::size_t>(index));
    WriteUtf16Field(slotName, MacroRecord::kNameBytes, text, MacroRecord::kMaxNameChars);
    if (alsoWorking)
        std::memcpy(&working_.bytes[MacroRecord::kNameOffset], slotName, MacroRecord::kNameBytes);
    return true;
}

// The selection keeps its position rather than following its macro. With 6 macros, selection 4 and
// index 2 deleted, entry 4 now shows the former slot 5. With 5 macros and selection 4, it becomes
// 3. When the last macro goes, SelectMacro(-1) resets the working record.
int MacroStore::DeleteMacro(int index) {
    if (!validIndex(index)) return -1;
    const int n = count();
    for (int i = index; i + 1 < n; ++i)
        std::memcpy(image_.slotBytes(static_cast<std::size_t>(i)),
                    image_.slotBytes(static_cast<std::size_t>(i + 1)), MacroStoreImage::kSlotSize);
    // The freed slot holds no macro any more; leave no stale copy of the last one in the file.
    std::memset(image_.slotBytes(static_cast<std::size_t>(n - 1)), 0, MacroStoreImage::kSlotSize);
    image_.setCount(static_cast<std::uint16_t>(n - 1));
    int selection = selected_;
    if (selection >= count()) selection = count() - 1;
    SelectMacro(selection);
    return selected_;
}

std::optional<std::u16string> MacroStore::freeNumberedName(const char* format, int first,
                                                           int last) const {
    for (int n = first; n <= last; ++n) {
        std::u16string name = Numbered(format, n);
        if (!nameTaken(name)) return name;
    }
    return std::nullopt;
}

// With `all` false and no selection, first and last are both -1 and nothing is named. The do-while
// stops at number 100 even if that name is taken, and the check after it then skips the entry.
void MacroStore::NameUnnamedMacros(bool all) {
    bool named = false;
    int n = 0;  // a running number shared by all entries of this call
    const int first = all ? 0 : selected_;
    const int last = all ? count() - 1 : selected_;
    for (int i = std::max(first, 0); i <= last && i < count(); ++i) {
        if (!entry(i).empty()) continue;
        std::u16string name;
        do {
            ++n;
            name = Numbered("New-%05d", n);
        } while (nameTaken(name) && n < kMaxMacros);
        // With at most 99 other macros one of New-00001..New-00100 is always free; the check
        // keeps a name from ever being given twice.
        if (!nameTaken(name)) {
            RenameSlot(i, name, i == selected_);
            named = true;
        }
        // Stepping back means the next entry retries the number just given, finds it taken and
        // moves on. Two unnamed macros get New-00001 and New-00002.
        --n;  // the next unnamed entry starts its search at the same number
    }
    if (named) {
        // Reselecting reloads the working record, so a newly named selected macro shows its name.
        notify(hooks_.popupListRebuild);
        SelectMacro(selected_);
    }
}

// Neither the working record nor the selection is touched, and the new slot is written before the
// count covers it.
int MacroStore::AddMacroDirect(std::u16string_view name, const MacroRecord& record) {
    if (full()) return -1;
    MacroRecord r = DefaultMacroRecord();
    r.setName(name);
    std::memcpy(&r.bytes[MacroRecord::kActionOffset], &record.bytes[MacroRecord::kActionOffset],
                KeyAction::kSize);
    const int index = count();
    image_.setSlot(static_cast<std::size_t>(index), r);
    image_.setCount(static_cast<std::uint16_t>(index + 1));
    return index;
}

// The keyboard record is rebuilt from its key action. Bytes 0..40 (name, repeat count, options,
// fixed delay, modes) are zeroed; the modifier bytes 41..45 and the action stay.
bool MacroStore::AdoptMacroByEvents(MacroRecord& record) {
    const KeyAction action = record.action();
    if (action.wordCount() == 0) return false;
    // The reload picks up changes made elsewhere and keeps the selection only if it is still
    // inside the list.
    LoadStore(false);
    const MacroRecord untouched = record;

    // The keyboard keeps only the key action; the header is rebuilt from what it implies.
    std::memset(record.bytes.data(), 0, MacroRecord::kUntilReleaseMode + 1);
    record.bytes[MacroRecord::kRecordOptions] =
        MacroRecord::kOptRecordDelays | MacroRecord::kOptInsertAfter;
    record.setFixedDelay(20);
    const std::uint8_t playback = action.mode();
    // Playback count 3 gives repeat count 3 in repeat-times mode. A count of 0 gives repeat count
    // 1 and until-release mode, unless the action repeats until pressed.
    record.bytes[MacroRecord::kRepeatCount] = playback != 0 ? playback : 1;
    if (action.repeatUntilPressed())
        record.bytes[MacroRecord::kUntilPressMode] = 1;
    else if (playback != 0)
        record.bytes[MacroRecord::kRepeatTimesMode] = 1;
    else
        record.bytes[MacroRecord::kUntilReleaseMode] = 1;

    int index = FindMacroByEvents(action, 0);
    if (index < 0) {
        if (const auto name = freeNumberedName("[%05d]", 0, kMaxMacros - 1)) {
            // The untouched record is passed, but AddMacroDirect takes only its key action, so the
            // new slot gets the default header.
            index = AddMacroDirect(*name, untouched);
            if (index >= 0) SaveStore();
        }
    }
    // The record takes the store's name; when no macro matches and no bracket name was free, the
    // zeroed name stays.
    if (index >= 0) record.setName(entry(index));
    notify(hooks_.storeChanged);
    return record != untouched;
}

bool MacroStore::AdoptMacroByName(MacroRecord& record) {
    const KeyAction action = record.action();
    if (action.wordCount() == 0) return false;
    LoadStore(false);
    const MacroRecord original = record;
    const std::u16string name = MacroName(record);

    auto copyNameFrom = [&](int index) { record.setName(entry(index)); };

    std::optional<std::u16string> newName;
    const int named = FindMacroByName(name);
    if (named < 0) {
        newName = name;
    } else {
        // The search starts at the named slot. A result equal to it means that name already holds
        // these events; a later slot means the events exist under another name.
        const int same = FindMacroByEvents(action, named);
        if (same == named) {
            notify(hooks_.storeChanged);
            return false;  // the store already has this macro under this name
        }
        for (int n = 1; n <= kMaxMacros && !newName; ++n) {
            std::u16string candidate = NameWithNumber(name, n);
            // A macro with these events that already carries the candidate name is reused before
            // any free candidate is taken. With "Fire" holding other events and a later "Fire#1"
            // holding these, the record is renamed "Fire#1" and nothing is added.
            if (same >= 0 && slotName(same) == candidate) {
                copyNameFrom(same);
                notify(hooks_.storeChanged);
                return record != original;
            }
            if (!nameTaken(candidate)) newName = std::move(candidate);
        }
        if (!newName) {
            // Every candidate is taken: point at the macro with these events if there is one,
            // else keep the record's own name.
            if (same >= 0) copyNameFrom(same);
            notify(hooks_.storeChanged);
            return record != original;
        }
    }

    const int index = AddMacroDirect(*newName, record);
    if (index >= 0) {
        // The name must be copied into the record before the header copy below, so the slot's
        // header carries the new name together with the profile's options.
        copyNameFrom(index);
        // The slot takes the profile's playback options with the name it was given.
        std::memcpy(image_.slotBytes(static_cast<std::size_t>(index)), record.bytes.data(),
                    MacroRecord::kHeaderSize);
        SaveStore();
    }
    notify(hooks_.storeChanged);
    return record != original;
}

std::optional<std::u16string> MacroStore::FreeCopyName() const {
    return freeNumberedName("Copy-%05d", 0, kMaxMacros - 1);
}

std::u16string MacroStore::entry(int index) const {
    return validIndex(index) ? slotName(index) : std::u16string();
}

std::vector<std::u16string> MacroStore::entries() const {
    std::vector<std::u16string> names;
    names.reserve(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i) names.push_back(slotName(i));
    return names;
}

// Notifies even for an invalid index, so the window always redraws after a selection attempt.
void MacroStore::SelectMacro(int index) {
    if (!validIndex(index)) {
        selected_ = -1;
        ResetWorkingRecord();
    } else {
        selected_ = index;
        const std::uint8_t* s = image_.slotBytes(static_cast<std::size_t>(index));
        // Only the name and the events come from the slot; the playback and record options
        // shown in the window stay as they are.
        std::memcpy(&working_.bytes[MacroRecord::kNameOffset], s, MacroRecord::kNameBytes);
        std::memcpy(&working_.bytes[MacroRecord::kActionOffset], s + MacroRecord::kActionOffset,
                    KeyAction::kSize);
    }
    notify(hooks_.selectedMacroLoaded);
}

}  // namespace z472
