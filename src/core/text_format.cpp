/*
 * Formatting and stream helpers with no shared state. FormatText only gathers its arguments and
 * leaves the work to FormatTextV.
 */
#include "core/text_format.h"

#include <sys/types.h>

namespace z472 {

std::string FormatText(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

std::string FormatTextV(const char* format, std::va_list args) {
    if (format == nullptr) return {};
    std::va_list measure;
    // vsnprintf consumes the list it is given, so the measuring pass works on a copy and args
    // stays unread for the real write.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative result marks a formatting error and zero means nothing to write; both give an
    // empty string.
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    // vsnprintf writes the terminating zero too; std::string keeps room for it at size().
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string FormatBcdVersion(std::uint16_t word) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto nibble = [word](int shift) { return kDigits[(word >> shift) & 0xF]; };
    std::string text;
    // Only a zero top nibble is dropped: 0xA00F gives "A0.0F".
    if ((word >> 12) != 0) text += nibble(12);
    text += nibble(8);
    text += '.';
    text += nibble(4);
    text += nibble(0);
    return text;
}

std::u16string EscapeMenuText(std::u16string_view text) {
    if (text == u"-") return u"-&";
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        out += c;
        if (c == u'&') out += u'&';
    }
    return out;
}

std::int64_t FileSizeOf(std::FILE* file) {
    if (file == nullptr) return -1;
    // ftello and fseeko work in off_t, so where off_t is 64 bits, streams past 2 GiB still report
    // their size.
    const off_t position = ::ftello(file);
    if (position < 0) return -1;
    if (::fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t size = ::ftello(file);
    // Back to where the caller was, whatever the size query gave.
    if (::fseeko(file, position, SEEK_SET) != 0) return -1;
    return size < 0 ? -1 : static_cast<std::int64_t>(size);
}

}  // namespace z472
