// Small text and file helpers shared by every layer: printf formatting into a string of any
// length, the keyboard's BCD version words, menu captions that show "&" literally, and the
// size of an open stream.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace z472 {

// printf formatting into a string of any length (the length is measured first). An invalid
// format gives an empty string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, std::va_list args)
    __attribute__((format(printf, 1, 0)));

// A 16-bit version word as "X.YZ" from its four nibbles: the first is left out when it is 0,
// then the second, a '.', the third and the fourth, each as 0..9 or A..F.
// 0x0105 -> "1.05", 0x1234 -> "12.34", 0x00A1 -> "0.A1".
std::string FormatBcdVersion(std::uint16_t word);

// A text as a menu caption that shows it literally: every '&' doubled (a single one would
// underline the next letter), and the text "-" alone becomes "-&" (a caption of just "-" is
// drawn as a separator line).
std::u16string EscapeMenuText(std::u16string_view text);

// Size in bytes of an open stream, its position left unchanged (data still buffered for
// writing is counted); -1 for no stream or one that cannot seek.
std::int64_t FileSizeOf(std::FILE* file);

}  // namespace z472
