// The button names code looks up in the gallery skin (skins/gallery.ini): z472-skinview
// logs its events into the status caption and serves the title-bar buttons. The skin lint
// checks that the skin defines every one of them.
#pragma once

#include <array>
#include <string_view>

namespace z472::names::gallery {

inline constexpr std::string_view kSkinFile = "gallery.ini";

inline constexpr std::string_view kStatusCaption = "Caption Status";
inline constexpr std::string_view kCloseButton = "BUTTON_Close";
inline constexpr std::string_view kMinimiseButton = "BUTTON_Minimise";

inline constexpr std::array kLookedUp = {kStatusCaption, kCloseButton, kMinimiseButton};

}  // namespace z472::names::gallery
