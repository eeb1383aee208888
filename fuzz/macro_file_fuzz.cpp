// Exported macro files: the parser must accept exactly the files it can write back byte for
// byte, and importing an accepted file must leave the store consistent: the imported macro
// selected, carrying the file's events under a name no other macro has.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/macro_file.h"
#include "core/macro_store.h"

using namespace z472;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckImport(const MacroRecord& file, ByteSpan bytes, int prefill) {
    // Nothing is read or written here: the import works on the store in memory.
    MacroStore store("/nonexistent-z472-fuzz/");
    const std::u16string name = MacroName(file);
    // Macros that collide with the imported name, and (for odd prefill) one unnamed macro.
    for (int i = 0; i < prefill; ++i) {
        const int index =
            store.AddMacro(i == 0 ? name : name.substr(0, 12) + u"#" + std::u16string(1, u'0' + i));
        Check(index == i);
    }
    if (prefill % 2) store.AddMacro(u"");
    store.SelectMacro(0);
    const MacroRecord shown = store.working();

    std::string why;
    const int index = ImportMacroBytes(store, bytes, &why);
    Check(index >= 0);
    Check(store.selected() == index);
    const MacroRecord slot = store.slot(index);
    Check(std::memcmp(&slot.bytes[MacroRecord::kActionOffset],
                      &file.bytes[MacroRecord::kActionOffset], 254) == 0);
    // The options shown before the import stay.
    Check(std::memcmp(&slot.bytes[MacroRecord::kRepeatCount],
                      &shown.bytes[MacroRecord::kRepeatCount],
                      MacroRecord::kHeaderSize - MacroRecord::kRepeatCount) == 0);
    const std::u16string imported = store.entry(index);
    Check(!imported.empty() && imported.size() <= MacroRecord::kMaxNameChars);
    for (int i = 0; i < store.count(); ++i) {
        Check(store.entry(i).size() <= MacroRecord::kMaxNameChars);
        Check(!store.entry(i).empty());  // unnamed macros were named
        if (i != index) Check(store.entry(i) != imported);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan bytes(data, size);
    MacroRecord record;
    std::string why;
    if (ParseMacroFile(bytes, record, &why)) {
        const auto again = SerializeMacroFile(record);
        Check(size == again.size() && std::memcmp(again.data(), data, size) == 0);
        Check(MacroName(record).size() <= MacroRecord::kMaxNameChars);
        CheckImport(record, bytes, 0);
    } else {
        Check(!why.empty());
    }

    // Whatever the sum says, the first 300 bytes as a well-formed file exercise the import.
    if (size >= MacroRecord::kSize) {
        std::memcpy(record.bytes.data(), data, MacroRecord::kSize);
        const auto file = SerializeMacroFile(record);
        MacroRecord parsed;
        Check(ParseMacroFile(file, parsed, nullptr) && parsed == record);
        const int prefill = size > MacroRecord::kSize ? data[MacroRecord::kSize] % 6 : 0;
        CheckImport(record, file, prefill);
    }
    return 0;
}
