// The ini reader/writer on arbitrary text: it must never crash or hang, and writing a key
// must keep every other line exactly as it was.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ini_file.h"

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    z472::IniFile ini = z472::IniFile::Parse(text);
    const bool utf16 = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    // Parsing and printing again changes nothing (UTF-16 input is printed as UTF-8).
    if (!utf16 && ini.text() != text) std::abort();
    for (const std::string& section : ini.sections())
        for (const auto& [key, value] : ini.entries(section))
            if (ini.value(section, key) != value) std::abort();

    // Set a key in the input's first section (or a new one): it reads back, and every
    // other key of every section keeps its value, also after printing and parsing again.
    const auto sections = ini.sections();
    const std::string target = sections.empty() ? "Setting" : sections.front();
    ini.setValue(target, "Fuzz Key", "12");
    const z472::IniFile again = z472::IniFile::Parse(ini.text());
    if (again.value(target, "fuzz key") != "12") std::abort();
    const z472::IniFile original = z472::IniFile::Parse(text);
    for (const std::string& section : original.sections())
        for (const auto& [key, value] : original.entries(section)) {
            const bool isTarget = SameNoCase(section, target) && SameNoCase(key, "Fuzz Key");
            if (!isTarget && again.value(section, key) != value) std::abort();
        }
    z472::ParseIniInteger(text.substr(0, 24));
    return 0;
}
