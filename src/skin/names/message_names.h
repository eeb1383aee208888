// The item names of the message box's skins: "skin_message.ini" (a question with OK and
// Cancel) and "skin_message_hint.ini" (a notice with OK only). The box writes the title,
// the message and the second line into the captions and closes on "Ok", "Cancel" and
// "Exit". The skin lint checks that each skin defines every name the box looks up in it.
#pragma once

#include <array>
#include <string_view>

namespace z472::names::message_box {

inline constexpr std::string_view kSkinFile = "skin_message.ini";
inline constexpr std::string_view kHintSkinFile = "skin_message_hint.ini";

inline constexpr std::string_view kCaptionTitle = "Caption Title";
inline constexpr std::string_view kCaptionMessage = "Caption Message";
inline constexpr std::string_view kCaptionMessage1 = "Caption Message1";
inline constexpr std::string_view kOk = "Ok";
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kExit = "Exit";

inline constexpr std::array kLookedUp = {kCaptionTitle, kCaptionMessage, kCaptionMessage1,
                                         kOk,           kCancel,         kExit};
// A notice offers no Cancel (the box works without it: "Exit" still answers 2).
inline constexpr std::array kHintLookedUp = {kCaptionTitle, kCaptionMessage, kCaptionMessage1, kOk,
                                             kExit};

}  // namespace z472::names::message_box
