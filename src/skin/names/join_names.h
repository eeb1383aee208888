// Joins lists of item names into one constexpr array, for the kLookedUp lists of windows
// whose names come in groups (the keys of the keyboard picture, the ten key slots).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace z472::names {

template <std::size_t... N>
constexpr auto JoinNames(const std::array<std::string_view, N>&... parts) {
    std::array<std::string_view, (N + ...)> all{};
    std::size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + at), at += N), ...);
    return all;
}

}  // namespace z472::names
