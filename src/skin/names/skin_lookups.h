// Every skin file the program's code opens, with the button names the code looks up in it.
// Each window keeps its names in one header of this folder (a constexpr array the window's
// code uses), and adds one line here; the skin lint test reads this table and fails when a
// shipped skin lacks a name its window looks up.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "skin/names/gallery_names.h"

namespace z472::names {

struct SkinLookups {
    std::string_view skinFile;  // relative to the skins folder ("Z472/skin_keyboard.ini")
    std::span<const std::string_view> names;
};

inline constexpr std::array kSkinLookups = {
    SkinLookups{gallery::kSkinFile, gallery::kLookedUp},
};

}  // namespace z472::names
