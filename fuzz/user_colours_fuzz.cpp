// customDefineColor.txt from memory: whatever the text, the table ends with 16 colours of 24
// bits, every line in the canonical form, and its text form reads back to the same table
// without any entry taking its default.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/user_colours.h"

namespace {

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace z472;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    UserColourTable table;
    const int defaulted = table.LoadUserColoursFromText(text);
    if (defaulted < 0 || defaulted > UserColourTable::kEntries) std::abort();

    const auto lines = table.lines();
    if (lines.size() != UserColourTable::kEntries) std::abort();
    for (int j = 0; j < UserColourTable::kEntries; ++j) {
        const std::int32_t v = table.entry(j);
        if (v < 0 || v > 0xFFFFFF) std::abort();
        const std::string& line = lines[static_cast<std::size_t>(j)];
        if (line.size() != 13 || line.compare(0, 5, "Color") != 0 || line[5] != 'A' + j ||
            line[6] != '=')
            std::abort();
        for (std::size_t k = 7; k < 13; ++k)
            if (!IsUpperHex(line[k])) std::abort();
        if (UserColourFromLine(line, j) != v) std::abort();
    }
    // The canonical text gives no entry its default (so a file the program wrote is never
    // taken for a damaged one and kept aside).
    UserColourTable again;
    if (again.LoadUserColoursFromText(table.UserColoursText()) != 0) std::abort();
    if (!(again == table)) std::abort();

    // The whole input as one line: a scanned name is everything before the first '='.
    std::string_view name;
    std::uint32_t value = 0;
    if (ScanUserColourLine(text, name, value)) {
        if (name.empty() || name.find('=') != std::string_view::npos ||
            text.substr(0, name.size() + 1) != std::string(name) + "=")
            std::abort();
    }
    return 0;
}
