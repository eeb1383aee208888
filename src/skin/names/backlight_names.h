// The item names of the backlight page (skins/Z472/skin_backlight.ini): the effect radio pair
// and its two buttons, the side-light menu button and speed, the nine basic-colour swatches,
// the colour preview with its number boxes, the areas where the page lays the numeric edits
// (over the number boxes' fields), the colour field and bar, the brightness and speed
// sliders, "Keyboard Pos" (the place of the keyboard picture) and the captions. The skin
// lint checks that the page defines every name.
#pragma once

#include <array>
#include <string_view>

namespace z472::names::backlight {

inline constexpr std::string_view kSkinFile = "Z472/skin_backlight.ini";

inline constexpr std::string_view kLightEffect = "LightEffect";
inline constexpr std::string_view kLightEffectUserMode = "LightEffect UserMode";
inline constexpr std::string_view kBacklightEffect = "Backlight Effect";
inline constexpr std::string_view kBacklightEffectUserMode = "Backlight Effect UserMode";
inline constexpr std::string_view kSideBacklightEffect = "Side Backlight Effect";
inline constexpr std::string_view kSideSpeed = "SideSpeed";
// Swatch j shows basic colour j (0..7); the ninth shows the multicolour choice.
inline constexpr std::array<std::string_view, 9> kBasicColours = {
    "Basic Color1", "Basic Color2", "Basic Color3", "Basic Color4", "Basic Color5",
    "Basic Color6", "Basic Color7", "Basic Color8", "Basic Color9"};
inline constexpr std::string_view kColorPreview = "Color Preview";
inline constexpr std::string_view kColorPreviewR = "Color Preview R";
inline constexpr std::string_view kColorPreviewG = "Color Preview G";
inline constexpr std::string_view kColorPreviewB = "Color Preview B";
inline constexpr std::string_view kBrightness = "Brightness";
inline constexpr std::string_view kSpeed = "Speed";

// Placement areas: the colour field, its bar, the three numeric edits, the keyboard picture.
inline constexpr std::string_view kColorSelectPanel = "Color Select Panel";
inline constexpr std::string_view kColorSelectPanel1 = "Color Select Panel1";
inline constexpr std::string_view kColorPreviewEditR = "Color Preview Edit R";
inline constexpr std::string_view kColorPreviewEditG = "Color Preview Edit G";
inline constexpr std::string_view kColorPreviewEditB = "Color Preview Edit B";
inline constexpr std::string_view kKeyboardPos = "Keyboard Pos";

inline constexpr std::string_view kBacklightEffectCaption = "Backlight Effect Caption";
inline constexpr std::string_view kBasicColorCaption = "Basic Color Caption";
inline constexpr std::string_view kBrightnessCaption = "Brightness Caption";
inline constexpr std::string_view kBrightnessDarkCaption = "Brightness Dark Caption";
inline constexpr std::string_view kBrightnessLightCaption = "Brightness Light Caption";
inline constexpr std::string_view kSpeedCaption = "Speed Caption";
inline constexpr std::string_view kSpeedSlowCaption = "Speed Slow Caption";
inline constexpr std::string_view kSpeedFastCaption = "Speed Fast Caption";
inline constexpr std::string_view kColorPreviewCaption = "Color Preview Caption";
inline constexpr std::string_view kColorPreviewRCaption = "Color Preview R Caption";
inline constexpr std::string_view kColorPreviewGCaption = "Color Preview G Caption";
inline constexpr std::string_view kColorPreviewBCaption = "Color Preview B Caption";
inline constexpr std::string_view kSideLightEffectCaption = "SideLightEffectCaption";
inline constexpr std::string_view kSideSpeedCaption = "SideSpeedCaption";

// clang-format off
inline constexpr std::array kLookedUp = {
    kLightEffect, kLightEffectUserMode, kBacklightEffect, kBacklightEffectUserMode,
    kSideBacklightEffect, kSideSpeed, kBasicColours[0], kBasicColours[1], kBasicColours[2],
    kBasicColours[3], kBasicColours[4], kBasicColours[5], kBasicColours[6], kBasicColours[7],
    kBasicColours[8], kColorPreview, kColorPreviewR, kColorPreviewG, kColorPreviewB, kBrightness,
    kSpeed, kColorSelectPanel, kColorSelectPanel1, kColorPreviewEditR, kColorPreviewEditG,
    kColorPreviewEditB, kKeyboardPos, kBacklightEffectCaption, kBasicColorCaption,
    kBrightnessCaption, kBrightnessDarkCaption, kBrightnessLightCaption, kSpeedCaption,
    kSpeedSlowCaption, kSpeedFastCaption, kColorPreviewCaption, kColorPreviewRCaption,
    kColorPreviewGCaption, kColorPreviewBCaption, kSideLightEffectCaption, kSideSpeedCaption};
// clang-format on

}  // namespace z472::names::backlight
