// Exported macros: a ".macro" file holds one 300-byte MacroRecord followed by its 16-bit
// sum (seed 0x9999), so macros can move between installations. Export writes the macro
// window's working record; import turns a file into a new (or reused unnamed) store slot
// under a name no other macro carries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bytes.h"
#include "core/macro_record.h"

namespace z472 {

class MacroStore;

struct MacroFile {
    static constexpr std::size_t kSize = 302;
    static constexpr std::size_t kRecordOffset = 0;
    static constexpr std::size_t kChecksumOffset = MacroRecord::kSize;
    static_assert(kChecksumOffset + 2 == kSize);
};

// Accepts exactly 302 bytes whose last two hold 0x9999 plus the sum of the 300 before them.
// `record` is left untouched on failure; `why` says what is wrong.
[[nodiscard]] bool ParseMacroFile(ByteSpan bytes, MacroRecord& record, std::string* why);
std::array<std::uint8_t, MacroFile::kSize> SerializeMacroFile(const MacroRecord& record);

// Writes the working record of `store` to `path` (atomically). Refused when the list is
// empty, no macro is selected, the macro has no events or no name. False with `why` when
// refused or when the file cannot be written.
bool ExportMacro(const MacroStore& store, const std::string& path, std::string* why);

// Reads a .macro file and imports it (ImportMacroBytes). -1 with `why` when the store is
// full, the file is unreadable or not a macro file.
int ImportMacro(MacroStore& store, const std::string& path, std::string* why);

// Imports the bytes of a .macro file: the macro keeps its events under the file's name made
// unique with "#N" (cut to 15 characters), takes a store slot without a name or a new one,
// keeps the playback and record options of the working record, and becomes the selected
// macro. Unnamed macros are named afterwards. Returns the slot, or -1 (store unchanged).
int ImportMacroBytes(MacroStore& store, ByteSpan bytes, std::string* why);

}  // namespace z472
