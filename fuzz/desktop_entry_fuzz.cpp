// A .desktop file as any program may install it: the [Desktop Entry] group is read and its
// Exec line split into the program. Whatever the bytes: no crash, no hang, and a program that
// is a non-empty word without the quoting it was written with.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/desktop_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace z472;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto entry = ParseDesktopEntry(text)) {
        if (entry->exec.size() > text.size()) std::abort();  // unescaping never grows a value
        if (const auto program = ExecProgram(entry->exec)) {
            if (program->empty() || program->size() > entry->exec.size()) std::abort();
        }
    }
    // The bytes as an Exec value themselves.
    if (const auto program = ExecProgram(text)) {
        if (program->empty() || program->size() > text.size()) std::abort();
    }
    return 0;
}
