// Wide text. Names, paths and texts stored in records are UTF-16LE inside fixed,
// NUL-terminated fields; in memory they are std::u16string. Conversions to and from UTF-8
// (file names, the command line, the terminal) replace broken sequences with U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace z472 {

std::u16string Utf8ToUtf16(std::string_view text);
// Appends one code point as UTF-8 (no check: a surrogate or a value over U+10FFFF is written
// as its bit pattern).
void AppendUtf8(std::string& out, char32_t c);
std::string Utf16ToUtf8(std::u16string_view text);

// The text of a fixed field of `fieldBytes` bytes at `p`: UTF-16LE code units up to the
// first zero unit or the end of the field.
std::u16string ReadUtf16Field(const std::uint8_t* p, std::size_t fieldBytes);

// Zeroes the field, then stores at most `maxChars` code units of `text` (and never more than
// fit before a terminating zero unit).
void WriteUtf16Field(std::uint8_t* p, std::size_t fieldBytes, std::u16string_view text,
                     std::size_t maxChars);

}  // namespace z472
