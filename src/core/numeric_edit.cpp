/*
 * Turns the text of a numeric edit into an int. ParseEditNumber reads a signed decimal that
 * saturates at the int range, and ClampEditNumber forces the result between a minimum and a
 * maximum.
 */
#include "core/numeric_edit.h"

#include <algorithm>
#include <climits>

namespace z472 {

std::optional<int> ParseEditNumber(std::u16string_view text) {
    auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        // Capping at INT_MAX + 1 keeps `value` from overflowing however many digits follow, and
        // still lets "-2147483648" reach INT_MIN after negation. "99999999999" ends as INT_MAX.
        value = std::min<long long>(value * 10 + (c - u'0'), static_cast<long long>(INT_MAX) + 1);
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int ClampEditNumber(std::u16string_view text, int minimum, int maximum) {
    const std::optional<int> value = ParseEditNumber(text);
    // An empty or sign-only text is not a number and shows the minimum.
    if (!value || *value < minimum) return minimum;
    return std::min(*value, maximum);
}

}  // namespace z472
