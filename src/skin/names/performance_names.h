// The item names of the performance page (skins/Z472/skin_performance.ini): the key rollover
// radio pair, the key repeat sliders, the area where the page lays the edit to try the
// repeat on, and the captions. The radios are circles only: their texts (16 key, Full Key)
// go in the captions beside them. The skin lint checks that the page defines every name.
#pragma once

#include <array>
#include <string_view>

namespace z472::names::performance {

inline constexpr std::string_view kSkinFile = "Z472/skin_performance.ini";

inline constexpr std::string_view kKeyStdMode = "Key Std Mode";
inline constexpr std::string_view kKeyGameMode = "Key Game Mode";
inline constexpr std::string_view kRepeatDelay = "Repeat Delay";
inline constexpr std::string_view kRepeatSpeed = "Repeat Speed";
inline constexpr std::string_view kRepeatDelayTest = "Repeat Delay Test";

inline constexpr std::string_view kKeyModeCaption = "Key Mode Caption";
inline constexpr std::string_view kKeyStdModeCaption = "Key Std Mode Caption";
inline constexpr std::string_view kKeyGameModeCaption = "Key Game Mode Caption";
inline constexpr std::string_view kRepeatDelayCaption = "Repeat Delay Caption";
inline constexpr std::string_view kSlowCaption = "Slow Caption";
inline constexpr std::string_view kFastCaption = "Fast Caption";
inline constexpr std::string_view kRepeatSpeedCaption = "Repeat Speed Caption";
inline constexpr std::string_view kRepeatSpeedSlowCaption = "Repeat Speed Slow Caption";
inline constexpr std::string_view kRepeatSpeedFastCaption = "Repeat Speed Fast Caption";
inline constexpr std::string_view kTestRepeatCaption = "Test Repeat Caption";

// clang-format off
inline constexpr std::array kLookedUp = {
    kKeyStdMode, kKeyGameMode, kRepeatDelay, kRepeatSpeed, kRepeatDelayTest, kKeyModeCaption,
    kKeyStdModeCaption, kKeyGameModeCaption, kRepeatDelayCaption, kSlowCaption, kFastCaption,
    kRepeatSpeedCaption, kRepeatSpeedSlowCaption, kRepeatSpeedFastCaption, kTestRepeatCaption};
// clang-format on

}  // namespace z472::names::performance
