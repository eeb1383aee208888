// The macro store: up to 100 named macros in one fixed-size file, "macro.zep" in the
// configuration folder, held in memory with the same bytes as on disk. Besides the block
// itself the store keeps what the macro window edits through it: the macro list (the names
// of slots 0..count-1, list position = slot index), the selected entry and the working
// record. Everything here is plain data; the window listens through MacroStoreHooks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/key_action.h"
#include "core/macro_record.h"

namespace z472 {

// The 30004-byte image of macro.zep: count, 100 slots, checksum over everything before it.
struct MacroStoreImage {
    static constexpr std::size_t kSize = 30004;
    static constexpr std::size_t kMaxMacros = 100;
    static constexpr std::size_t kCountOffset = 0;
    static constexpr std::size_t kSlotsOffset = 2;
    static constexpr std::size_t kSlotSize = MacroRecord::kSize;
    static constexpr std::size_t kChecksumOffset = kSlotsOffset + kMaxMacros * kSlotSize;
    static_assert(kChecksumOffset + 2 == kSize);

    std::array<std::uint8_t, kSize> bytes{};

    std::uint16_t count() const { return GetU16(&bytes[kCountOffset]); }
    void setCount(std::uint16_t n) { PutU16(&bytes[kCountOffset], n); }
    std::uint16_t storedChecksum() const { return GetU16(&bytes[kChecksumOffset]); }

    std::uint8_t* slotBytes(std::size_t i) { return &bytes[kSlotsOffset + i * kSlotSize]; }
    const std::uint8_t* slotBytes(std::size_t i) const {
        return &bytes[kSlotsOffset + i * kSlotSize];
    }
    MacroRecord slot(std::size_t i) const;
    void setSlot(std::size_t i, const MacroRecord& record);

    // The sum the file carries: 0xDBDB plus every byte before the checksum.
    std::uint16_t computeChecksum() const;
    void updateChecksum();
};
static_assert(sizeof(MacroStoreImage) == MacroStoreImage::kSize);

// Checks bytes read from macro.zep: exactly 30004 bytes, a count of at most 100 and a
// matching checksum. On failure `why` says which ("30005 bytes, expected 30004",
// "count 101 above 100", "macro store: checksum 0x...., expected 0x....").
[[nodiscard]] bool ValidateStoreImage(ByteSpan bytes, std::string* why);
// ValidateStoreImage, then copies the bytes into `out` (left untouched on failure).
[[nodiscard]] bool ParseStoreImage(ByteSpan bytes, MacroStoreImage& out, std::string* why);
// The bytes to write: the image with its checksum recomputed.
std::array<std::uint8_t, MacroStoreImage::kSize> SerializeStoreImage(const MacroStoreImage& image);

// A macro's name as every list shows and compares it: at most 15 characters, even when a
// damaged or foreign record has no terminating zero in its 16th word.
std::u16string MacroName(const MacroRecord& record);

// name + "#" + n with the name part cut so that the whole has at most 15 characters: how
// an imported or adopted macro gets a name no other macro carries ("Fire#1").
std::u16string NameWithNumber(std::u16string_view name, int n);

// The record a new macro starts from: zero, the macro template as key action (class 8,
// label 7 "Assign Macro", playback count 1, no events, 0xC00A in the first word position),
// repeat count 1, record delays + insert after, fixed delay 20 ms, repeat-times mode.
MacroRecord DefaultMacroRecord();

// Callbacks for the macro window. Each may be empty.
struct MacroStoreHooks {
    // Names changed in a way the window's popup list of macro names has to be rebuilt.
    std::function<void()> popupListRebuild;
    // The working record was loaded from the selected slot (or reset when none is
    // selected); the window shows it again.
    std::function<void()> selectedMacroLoaded;
    // An adoption reloaded and changed the store behind the window's back; an open window
    // reloads its lists, stops recording and looks its macro up again.
    std::function<void()> storeChanged;
};

class MacroStore {
public:
    static constexpr int kMaxMacros = static_cast<int>(MacroStoreImage::kMaxMacros);
    static constexpr const char* kFileName = "macro.zep";

    // `configFolder` ends with '/'; the store file is configFolder + "macro.zep". Nothing
    // is read or written until LoadStore or SaveStore.
    explicit MacroStore(std::string configFolder);

    const std::string& path() const { return path_; }
    void setHooks(MacroStoreHooks hooks) { hooks_ = std::move(hooks); }
    // Told the reason whenever a save of the store fails, whoever asked for the save (most
    // saves follow a change the user made and return nothing to a caller that could say it).
    void setSaveFailureHandler(std::function<void(const std::string& why)> handler) {
        saveFailed_ = std::move(handler);
    }
    // Asks the window to rebuild its popup list of macro names (after an import, a delete).
    void RebuildPopupList() const { notify(hooks_.popupListRebuild); }

    // Reads and checks macro.zep. A missing or rejected file empties the store, which is
    // saved at once; a rejected file is first kept aside as macro.zep.bad. With `fillList`
    // the names are trimmed to 15 characters in memory (word 30 zeroed) and the list
    // starts without a selection. Returns true when the file was accepted; `why` gets the
    // reason otherwise.
    bool LoadStore(bool fillList, std::string* why = nullptr);
    // Writes the block with a fresh checksum (folder created when missing). A failure
    // leaves the file and the memory as they were; the result and `why` are for callers
    // that report it (the macro window does not).
    bool SaveStore(std::string* why = nullptr);

    // Slot of the first macro whose name equals `name` exactly (UTF-16, case matters), -1
    // when none; an empty name finds the first macro without a name.
    int FindMacroByName(std::u16string_view name) const;
    // First slot at or after `start` (negative = 0) whose event count and event words equal
    // those of `action`, -1 when none.
    int FindMacroByEvents(const KeyAction& action, int start) const;

    // Appends a macro made from the default record under `name` (empty: unnamed). The
    // working record becomes that default record. -1 when the store is full.
    int AddMacro(std::u16string_view name);
    // Copies the working record into slot `index` (0..count-1).
    bool StoreWorkingRecord(int index);
    // Names the working record `text` (at most 15 characters) and stores it into `index`.
    // False for an index outside the list or an empty text.
    bool RenameMacro(int index, std::u16string_view text);
    // Writes the name straight into slot `index`; with `alsoWorking` the working record
    // gets the same 32 name bytes.
    bool RenameSlot(int index, std::u16string_view text, bool alsoWorking);
    // Removes the macro, moving the later ones down. The selection stays at its position,
    // or moves to the last entry when it falls past the end, and that macro is loaded.
    // Returns the new selection (-1 when the list is empty or `index` was not a macro).
    int DeleteMacro(int index);
    // Gives every unnamed macro (`all`) or only the selected one the first free name
    // "New-%05d".
    void NameUnnamedMacros(bool all);
    // Appends `record` with the default header under `name` (at most 15 characters),
    // keeping its key action. -1 when the store is full. Used by adoption.
    int AddMacroDirect(std::u16string_view name, const MacroRecord& record);
    // Gives a key record read from the keyboard its macro header from the store, adding the
    // macro under a "[%05d]" name when the store does not have its events. Reloads the store
    // first; saves it when something was added. Returns whether `record` changed.
    bool AdoptMacroByEvents(MacroRecord& record);
    // Makes sure the macro of a key record from a profile file exists in the store under the
    // record's name, or under name + "#N" when that name is taken by other events. Reloads
    // the store first; saves it when something was added. Returns whether `record` changed.
    bool AdoptMacroByName(MacroRecord& record);
    // The first of "Copy-00000" .. "Copy-00099" that no macro carries; none when all are.
    std::optional<std::u16string> FreeCopyName() const;

    // The macro list: one entry per macro, in slot order.
    int count() const { return image_.count(); }
    bool full() const { return count() >= kMaxMacros; }
    std::u16string entry(int index) const;  // empty for an index outside the list
    std::vector<std::u16string> entries() const;
    MacroRecord slot(int index) const { return image_.slot(static_cast<std::size_t>(index)); }
    const MacroStoreImage& image() const { return image_; }

    // The selected entry, -1 when none.
    int selected() const { return selected_; }
    // Selects entry `index` (anything else selects nothing) and loads it: the working record
    // takes the slot's name and key action and keeps its own options (offsets 32..45); with
    // no selection it becomes the default record.
    void SelectMacro(int index);

    MacroRecord& working() { return working_; }
    const MacroRecord& working() const { return working_; }
    void ResetWorkingRecord() { working_ = DefaultMacroRecord(); }

private:
    bool validIndex(int index) const { return index >= 0 && index < count(); }
    std::u16string slotName(int index) const;  // as MacroName, without copying the slot
    bool nameTaken(std::u16string_view name) const { return FindMacroByName(name) >= 0; }
    // The first "<prefix>%05d<suffix>" with a number in [first, last] that no slot carries.
    std::optional<std::u16string> freeNumberedName(const char* format, int first, int last) const;
    void clear();
    void notify(const std::function<void()>& hook) const {
        if (hook) hook();
    }

    std::string folder_;
    std::string path_;
    MacroStoreImage image_;
    MacroRecord working_;
    int selected_ = -1;
    MacroStoreHooks hooks_;
    std::function<void(const std::string&)> saveFailed_;
};

}  // namespace z472
