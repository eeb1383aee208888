/*
 * Checks how UTF-16 text becomes X keysyms, one per typed character, and back. KeysymsForText
 * turns each character into a keysym, KeysymName gives the text name of a keysym, and
 * CharacterOfKeysym maps a keysym back to its character, so all three must agree on the same
 * numbering.
 */
#include "core/typed_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace z472 {
namespace {

using Keysyms = std::vector<std::uint32_t>;

TEST(TypedText, EveryCharacterBecomesOneKeysym) {
    struct Case {
        const char* what;
        std::u16string text;
        Keysyms keysyms;
    };
    // Code points up to 0xFF are their own keysym and any other character gets 0x01000000 added,
    // e.g. U+20AC becomes 0x010020AC and U+1F600 becomes 0x0101F600. In "a\r\nb\rc\nd\n\r" the
    // "\r\n" is one Return, and so are a lone '\r' or '\n', so the final "\n\r" gives two. A high
    // surrogate that a low one does not follow is dropped, and U+0085 is a control like the
    // others.
    const Case cases[] = {
        {"ASCII", u"aZ ~", {'a', 'Z', ' ', '~'}},
        {"Latin-1 keysyms are the code points", u"\u00FC\u00A0\u00DF", {0xFC, 0xA0, 0xDF}},
        {"everything else is a Unicode keysym",
         u"\u20AC\u4E2D\u0142",
         {0x010020AC, 0x01004E2D, 0x01000142}},
        {"a surrogate pair is one character", u"a\U0001F600b", {'a', 0x0101F600, 'b'}},
        {"line ends are one Return each",
         u"a\r\nb\rc\nd\n\r",
         {'a', kKeysymReturn, 'b', kKeysymReturn, 'c', kKeysymReturn, 'd', kKeysymReturn,
          kKeysymReturn}},
        {"tab", u"\tx", {kKeysymTab, 'x'}},
        {"controls and DEL type nothing",
         std::u16string(u"a\u0000\u0007\u001B\u007F\u0085b", 7),
         {'a', 'b'}},
        {"lone surrogates type nothing",
         std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00), u'c', char16_t(0xDBFF)},
         {'a', 'b', 'c'}},
        {"two high surrogates then a low one pair the second",
         std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
         {0x0101F600}},
        {"empty", u"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeysymsForText(c.text), c.keysyms) << c.what;
}

TEST(TypedText, NamesAreTheOnesXStringToKeysymReads) {
    // Character names are 'U' and the code point in upper-case hex with at least four digits: 'a'
    // gives "U0061", 0x0101F600 gives "U1F600".
    EXPECT_EQ(KeysymName('a'), "U0061");
    EXPECT_EQ(KeysymName(0xFC), "U00FC");
    EXPECT_EQ(KeysymName(0x010020AC), "U20AC");
    EXPECT_EQ(KeysymName(0x0101F600), "U1F600");
    EXPECT_EQ(KeysymName(0x0110FFFF), "U10FFFF");
    EXPECT_EQ(KeysymName(kKeysymReturn), "Return");
    EXPECT_EQ(KeysymName(kKeysymTab), "Tab");
    // Keysyms KeysymsForText never gives have no name rather than a wrong one.
    for (std::uint32_t other :
         {0u, 0x1Fu, 0x7Fu, 0x9Fu, 0x01000041u, 0x0100D800u, 0x01110000u, 0xFFE1u /* Shift_L */})
        EXPECT_EQ(KeysymName(other), "") << std::hex << other;
}

TEST(TypedText, CharactersComeBackFromTheirKeysyms) {
    const std::u16string text = u"a\u00FC\u20AC\U0001F600\t\n";
    std::u32string back;
    // The surrogate pair comes back as one char32_t, and the Return and Tab keysyms come back as
    // '\n' and '\t'.
    for (std::uint32_t k : KeysymsForText(text)) back += CharacterOfKeysym(k);
    EXPECT_EQ(back, U"a\u00FC\u20AC\U0001F600\t\n");
}

}  // namespace
}  // namespace z472
