// The numeric edits of the macro window and its editors hold digits only and force their
// value into range as soon as they change: a text that is not a number, or below the
// minimum, becomes the minimum; above the maximum, the maximum.
#pragma once

#include <optional>
#include <string_view>

namespace z472 {

// The number a text holds (an optional sign, then digits, nothing else; surrounding spaces
// are ignored); none otherwise. Numbers too large for an int come back as INT_MAX/INT_MIN
// so that clamping still gives the right end of the range.
std::optional<int> ParseEditNumber(std::u16string_view text);

// The value a numeric edit shows after the change.
int ClampEditNumber(std::u16string_view text, int minimum, int maximum);

}  // namespace z472
