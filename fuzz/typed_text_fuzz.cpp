// A send-string text from a profile, turned into the keysyms that type it: whatever the
// UTF-16 units, every keysym has a name X11 reads and stands for one character, there are
// never more keysyms than units, and typing what the keysyms stand for gives them again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/typed_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace z472;
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

    const auto keysyms = KeysymsForText(text);
    if (keysyms.size() > text.size()) std::abort();
    std::u16string again;
    for (std::uint32_t k : keysyms) {
        if (KeysymName(k).empty()) std::abort();
        const char32_t c = CharacterOfKeysym(k);
        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) std::abort();
        if (c >= 0x10000) {
            again += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            again += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            again += static_cast<char16_t>(c);
        }
    }
    if (KeysymsForText(again) != keysyms) std::abort();
    return 0;
}
