/*
 * Turns a text into the X keysyms that type it, and maps those keysyms back to characters and to
 * the names XStringToKeysym reads. KeysymsForText combines surrogate pairs, folds every line end
 * into Return and drops controls and lone surrogates. CharacterOfKeysym accepts only the keysyms
 * KeysymsForText can give, and KeysymName builds on it, so a keysym that has no character also has
 * no name.
 */
#include "core/typed_text.h"

#include <cstdio>

namespace z472 {
namespace {

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// C0 and C1 controls and DEL have no key that types them (tab and line ends aside).
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::vector<std::uint32_t> KeysymsForText(std::u16string_view text) {
    std::vector<std::uint32_t> keysyms;
    keysyms.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(text[i])) {
            // A high surrogate without a low one after it types nothing.
            if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) continue;
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) +
                (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (IsLowSurrogate(text[i])) {
            continue;
        }
        if (c == u'\r') {
            // A Windows line end is one Return, like a lone CR or LF.
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            keysyms.push_back(kKeysymReturn);
        } else if (c == u'\n') {
            keysyms.push_back(kKeysymReturn);
        } else if (c == u'\t') {
            keysyms.push_back(kKeysymTab);
        } else if (IsControl(c)) {
            continue;
        } else if (c <= 0xFF) {
            keysyms.push_back(c);  // Latin-1 keysyms are the code points
        } else {
            // For example, U+20AC gives 0x010020AC.
            keysyms.push_back(kKeysymUnicodeBase + c);
        }
    }
    return keysyms;
}

char32_t CharacterOfKeysym(std::uint32_t keysym) {
    if (keysym == kKeysymReturn) return U'\n';
    if (keysym == kKeysymTab) return U'\t';
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
    // Unicode keysyms at or below base + 0xFF are refused, because KeysymsForText writes those
    // characters as Latin-1 keysyms.
    if (keysym > kKeysymUnicodeBase + 0xFF && keysym <= kKeysymUnicodeBase + 0x10FFFF) {
        const char32_t c = keysym - kKeysymUnicodeBase;
        if (c >= 0xD800 && c <= 0xDFFF) return 0;
        return c;
    }
    return 0;
}

std::string KeysymName(std::uint32_t keysym) {
    if (keysym == kKeysymReturn) return "Return";
    if (keysym == kKeysymTab) return "Tab";
    const char32_t c = CharacterOfKeysym(keysym);
    if (c == 0) return {};
    char name[16];
    // %04X pads to at least four digits, so this gives "U0041" but "U1F600".
    std::snprintf(name, sizeof name, "U%04X", static_cast<unsigned>(c));
    return name;
}

}  // namespace z472
