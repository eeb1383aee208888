/*
 * Converts between UTF-16 text and UTF-7 with a modified base64 alphabet. EncodeUtf7 copies ASCII
 * units as they are and packs each run of other units into one "+...-" run. DecodeUtf7 reverses
 * this and returns nullopt for input it cannot read back.
 */
#include "core/texts/utf7.h"

#include <cstdint>

namespace z472 {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a modified-base64 character, or -1.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string EncodeUtf7(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            out += static_cast<char>(unit);
            // A literal '+' is written as "+-", which the decoder reads back as '+'.
            if (unit == u'+') out += '-';
            ++i;
            continue;
        }
        // One base64 run over all consecutive non-ASCII code units.
        out += '+';
        std::uint32_t bits = 0;
        int bitCount = 0;
        for (; i < text.size() && text[i] >= 0x80; ++i) {
            bits = (bits << 16) | text[i];
            bitCount += 16;
            while (bitCount >= 6) {
                bitCount -= 6;
                out += kBase64[(bits >> bitCount) & 0x3F];
            }
            // At most four bits remain after each unit, so bits never grows past 20.
            bits &= (1u << bitCount) - 1;
        }
        // Leftover bits are padded with zeros: U+00E9 alone gives "AO" plus "k" from its last four
        // bits, so "+AOk-".
        if (bitCount > 0) out += kBase64[(bits << (6 - bitCount)) & 0x3F];
        out += '-';
    }
    return out;
}

std::optional<std::u16string> DecodeUtf7(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) return std::nullopt;
        if (c != '+') {
            out += static_cast<char16_t>(c);
            ++i;
            continue;
        }
        ++i;
        if (i < text.size() && text[i] == '-') {
            out += u'+';
            ++i;
            continue;
        }
        std::uint32_t bits = 0;
        int bitCount = 0;
        std::size_t sextets = 0;
        for (int v; i < text.size() && (v = Base64Value(text[i])) >= 0; ++i, ++sextets) {
            bits = (bits << 6) | static_cast<std::uint32_t>(v);
            bitCount += 6;
            if (bitCount >= 16) {
                bitCount -= 16;
                out += static_cast<char16_t>((bits >> bitCount) & 0xFFFF);
                bits &= (1u << bitCount) - 1;
            }
        }
        // This rejects a "+" with no base64 after it, a whole unused sextet and nonzero padding
        // bits; "+AOk-" leaves two zero bits and decodes to U+00E9.
        if (sextets == 0 || bitCount >= 6 || bits != 0) return std::nullopt;
        // The closing '-' is optional; without it, the next character is outside the base64
        // alphabet.
        if (i < text.size() && text[i] == '-') ++i;
    }
    return out;
}

}  // namespace z472
