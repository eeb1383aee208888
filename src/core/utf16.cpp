/*
 * Converts text between UTF-8 and UTF-16 and moves UTF-16 text in and out of fixed-size record
 * fields. Utf8ToUtf16 decodes one sequence at a time into a code point, checks it, and emits it
 * through AppendUtf16. Utf16ToUtf8 joins surrogate pairs and emits each code point through
 * AppendUtf8. The field functions move code units through GetU16 and PutU16.
 */
#include "core/utf16.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace z472 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// For example, U+1F600 minus 0x10000 is 0xF600. That gives the high unit 0xD800 + 0x3D = 0xD83D
// and the low unit 0xDC00 + 0x200 = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    // For example, U+00E9 takes the two-byte branch: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Each input byte yields at most one UTF-16 unit (a 4-byte sequence yields 2), so s.size() is
    // an upper bound.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        char32_t c;
        std::size_t len;
        if (b0 < 0x80) {
            c = b0;
            len = 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            c = b0 & 0x1F;
            len = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            c = b0 & 0x0F;
            len = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            c = b0 & 0x07;
            len = 4;
        } else {
            // A lone continuation byte or a byte of 0xF8 and above starts no sequence.
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text fails here.
        bool ok = i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by length. C0 80 decodes to 0, below 0x80, so it is overlong. ED A0 80
        // decodes to 0xD800, a surrogate.
        if (ok && (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        // Only one byte is skipped, so the bytes that follow are decoded afresh. E2 82 followed by
        // 'A' gives U+FFFD, U+FFFD, 'A'.
        if (!ok) {
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        AppendUtf16(out, c);
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate counts only when a low one follows. A lone surrogate of either kind
        // becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string ReadUtf16Field(const std::uint8_t* p, std::size_t fieldBytes) {
    std::u16string out;
    // An odd last byte of the field is never read.
    for (std::size_t i = 0; i + 1 < fieldBytes; i += 2) {
        const char16_t unit = GetU16(p + i);
        if (unit == 0) break;
        out += unit;
    }
    return out;
}

void WriteUtf16Field(std::uint8_t* p, std::size_t fieldBytes, std::u16string_view text,
                     std::size_t maxChars) {
    std::memset(p, 0, fieldBytes);
    // One unit is always left for the terminating zero. A 64-byte field holds at most 31 units,
    // and a field of 0 or 1 bytes holds none.
    const std::size_t room = fieldBytes / 2 == 0 ? 0 : fieldBytes / 2 - 1;
    const std::size_t n = std::min({text.size(), maxChars, room});
    for (std::size_t i = 0; i < n; ++i) PutU16(p + 2 * i, text[i]);
}

}  // namespace z472
