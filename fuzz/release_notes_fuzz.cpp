// The version information text: any text and any file name give notes (maybe empty) that
// are made of the text's own lines, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/release_notes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // The first line names the file, the rest is the text.
    const std::size_t nl = all.find('\n');
    const std::string_view name = all.substr(0, nl);
    const std::string_view text =
        nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
    for (const char* code : {"EN", "ZH-CN", "ZH-TW"}) {
        const std::string notes = z472::ReleaseNotes(text, name, code);
        if (notes.size() > text.size()) std::abort();
        if (!notes.empty() && (notes.front() == '\n' || notes.back() == '\n')) std::abort();
    }
    return 0;
}
