#include "core/macro_file.h"

#include <cstring>
#include <vector>

#include "core/checksum.h"
#include "core/file_io.h"
#include "core/macro_store.h"

namespace z472 {
namespace {

// The candidate name for an imported macro: the file's name, or name + "#N" with the name
// part cut so that the whole has at most 15 characters, for the first N no macro carries.
// With n macros stored a free candidate turns up by N = n at the latest.
std::u16string UniqueImportName(const MacroStore& store, const std::u16string& name) {
    std::u16string candidate = name;
    for (int n = 1; store.FindMacroByName(candidate) >= 0 && n <= MacroStore::kMaxMacros + 1; ++n)
        candidate = NameWithNumber(name, n);
    return candidate;
}

}  // namespace

bool ParseMacroFile(ByteSpan bytes, MacroRecord& record, std::string* why) {
    if (bytes.size() != MacroFile::kSize) {
        if (why)
            *why = std::to_string(bytes.size()) + " bytes, expected " +
                   std::to_string(MacroFile::kSize);
        return false;
    }
    if (!CheckStoredSum16(kSeedMacroFile, bytes.first(MacroFile::kChecksumOffset),
                          &bytes[MacroFile::kChecksumOffset], "macro file", why))
        return false;
    std::memcpy(record.bytes.data(), bytes.data() + MacroFile::kRecordOffset, MacroRecord::kSize);
    return true;
}

std::array<std::uint8_t, MacroFile::kSize> SerializeMacroFile(const MacroRecord& record) {
    std::array<std::uint8_t, MacroFile::kSize> out{};
    std::memcpy(out.data() + MacroFile::kRecordOffset, record.bytes.data(), MacroRecord::kSize);
    PutU16(&out[MacroFile::kChecksumOffset], Sum16(kSeedMacroFile, record.bytes));
    return out;
}

bool ExportMacro(const MacroStore& store, const std::string& path, std::string* why) {
    auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (store.count() == 0) return refuse("the store holds no macro");
    if (store.selected() < 0 || store.selected() >= store.count())
        return refuse("no macro is selected");
    if (store.working().action().wordCount() == 0) return refuse("the macro has no events");
    if (MacroName(store.working()).empty()) return refuse("the macro has no name");
    const auto bytes = SerializeMacroFile(store.working());
    return SaveFileAtomic(path, bytes, why);
}

int ImportMacro(MacroStore& store, const std::string& path, std::string* why) {
    if (store.full()) {
        if (why) *why = "the store is full";
        return -1;
    }
    // Read one byte more than a macro file has, so a longer file is seen as too long.
    FileContents file = ReadFileLimited(path, MacroFile::kSize);
    if (file.status == ReadStatus::TooLarge) {
        if (why) *why = path + ": longer than " + std::to_string(MacroFile::kSize) + " bytes";
        return -1;
    }
    if (file.status != ReadStatus::Ok) {
        if (why) *why = file.error;
        return -1;
    }
    std::string reason;
    const int index = ImportMacroBytes(store, file.bytes, &reason);
    if (index < 0 && why) *why = path + ": " + reason;
    return index;
}

int ImportMacroBytes(MacroStore& store, ByteSpan bytes, std::string* why) {
    if (store.full()) {
        if (why) *why = "the store is full";
        return -1;
    }
    MacroRecord imported;
    if (!ParseMacroFile(bytes, imported, why)) return -1;

    const std::u16string name = UniqueImportName(store, MacroName(imported));
    MacroRecord header = store.working();  // offsets 0..45 are put back below

    int index = store.FindMacroByName(u"");  // an unnamed macro is filled first
    if (index < 0) index = store.AddMacro(name);
    if (index < 0) {
        if (why) *why = "no free slot in the store";
        return -1;
    }

    MacroRecord& working = store.working();
    working = imported;
    std::memcpy(working.bytes.data(), header.bytes.data(), MacroRecord::kHeaderSize);
    if (!name.empty()) {
        store.RenameMacro(index, name);
    } else {
        // A file without a name: store it unnamed, so NameUnnamedMacros below names it,
        // instead of leaving the slot without the imported events.
        working.setName(name);
        store.StoreWorkingRecord(index);
    }

    store.NameUnnamedMacros(true);
    store.RebuildPopupList();
    store.SelectMacro(index);
    return index;
}

}  // namespace z472
