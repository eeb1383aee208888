// The item names of the light sync editor's skin ("skin_synchronize.ini"): the effect
// button, the RGB / single-colour pair, the speed and brightness sliders, the eight device
// type icons, OK, CANCEL, the close button and the captions; and the colour picker's items
// (channel sliders, number boxes and the places of the channel edits, the colour field and
// its bar, the current colour and its hexadecimal text, the nine user colours and the button
// that stores one). The skin lint checks that the skin defines every name the editor looks
// up.
#pragma once

#include <array>
#include <string_view>

namespace z472::names::colour_picker {

inline constexpr std::array<std::string_view, 3> kSliders = {"red", "green", "blue"};
inline constexpr std::array<std::string_view, 3> kNumberBoxes = {"red_caption", "green_caption",
                                                                 "blue_caption"};
inline constexpr std::array<std::string_view, 3> kEditPlaces = {"red_edit", "green_edit",
                                                                "blue_edit"};
inline constexpr std::string_view kField = "color_select";
inline constexpr std::string_view kFieldBar = "color_select_bar";
inline constexpr std::string_view kCurrentColour = "current color";
inline constexpr std::string_view kHexText = "rgb_edit";
inline constexpr std::array<std::string_view, 9> kUserSwatches = {
    "UserDef1", "UserDef2", "UserDef3", "UserDef4", "UserDef5",
    "UserDef6", "UserDef7", "UserDef8", "UserDef9"};
inline constexpr std::string_view kAppendToUser = "AppendToUser";
inline constexpr std::array<std::string_view, 3> kChannelCaptions = {
    "Color Preview R Caption", "Color Preview G Caption", "Color Preview B Caption"};
inline constexpr std::string_view kCaptionUserDef = "Caption UserDef";
inline constexpr std::string_view kCaptionCurrentColour = "Caption current color";

}  // namespace z472::names::colour_picker

namespace z472::names::light_sync {

inline constexpr std::string_view kSkinFile = "skin_synchronize.ini";

inline constexpr std::string_view kEffectSelect = "Light Effect Select";
inline constexpr std::string_view kRgbMode = "Led RGB Mode";
inline constexpr std::string_view kSingleMode = "Led Single Mode";
inline constexpr std::string_view kSpeed = "Light Speed TrackBar";
inline constexpr std::string_view kBrightness = "Light Bright TrackBar";
// Device type n (bit n of the record's device mask).
inline constexpr std::array<std::string_view, 8> kDeviceIcons = {
    "Device Icon Keyboard", "Device Icon Mouse",   "Device Icon MousePad", "Device Icon Headset",
    "Device Icon Speaker",  "Device Icon Chassis", "Device Icon Fan",      "Device Icon Hub"};
inline constexpr std::string_view kCaptionTitle = "Caption Title";
inline constexpr std::string_view kOk = "Ok";
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kExit = "Exit";

inline constexpr std::string_view kEffectCaption = "Light Effect Caption";
inline constexpr std::string_view kSetupCaption = "Led Setup Caption";
inline constexpr std::string_view kRgbModeCaption = "Led RGB Mode Caption";
inline constexpr std::string_view kSingleModeCaption = "Led Single Mode Caption";
inline constexpr std::string_view kSpeedCaption = "Light Speed Caption";
inline constexpr std::string_view kSpeedSlowCaption = "Light Speed Slow Caption";
inline constexpr std::string_view kSpeedFastCaption = "Light Speed Fast Caption";
inline constexpr std::string_view kBrightCaption = "Light Bright Caption";
inline constexpr std::string_view kBrightOffCaption = "Light Bright Off Caption";
inline constexpr std::string_view kBrightBrightCaption = "Light Bright Bright Caption";

namespace cp = colour_picker;
// clang-format off
inline constexpr std::array kLookedUp = {
    kEffectSelect, kRgbMode, kSingleMode, kSpeed, kBrightness,
    kDeviceIcons[0], kDeviceIcons[1], kDeviceIcons[2], kDeviceIcons[3], kDeviceIcons[4],
    kDeviceIcons[5], kDeviceIcons[6], kDeviceIcons[7], kCaptionTitle, kOk, kCancel, kExit,
    kEffectCaption, kSetupCaption, kRgbModeCaption, kSingleModeCaption, kSpeedCaption,
    kSpeedSlowCaption, kSpeedFastCaption, kBrightCaption, kBrightOffCaption, kBrightBrightCaption,
    cp::kSliders[0], cp::kSliders[1], cp::kSliders[2], cp::kNumberBoxes[0], cp::kNumberBoxes[1],
    cp::kNumberBoxes[2], cp::kEditPlaces[0], cp::kEditPlaces[1], cp::kEditPlaces[2], cp::kField,
    cp::kFieldBar, cp::kCurrentColour, cp::kHexText, cp::kUserSwatches[0], cp::kUserSwatches[1],
    cp::kUserSwatches[2], cp::kUserSwatches[3], cp::kUserSwatches[4], cp::kUserSwatches[5],
    cp::kUserSwatches[6], cp::kUserSwatches[7], cp::kUserSwatches[8], cp::kAppendToUser,
    cp::kChannelCaptions[0], cp::kChannelCaptions[1], cp::kChannelCaptions[2], cp::kCaptionUserDef,
    cp::kCaptionCurrentColour};
// clang-format on

}  // namespace z472::names::light_sync
