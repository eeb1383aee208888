// The item names of the assignment page (skins/Z472/skin_assignment.ini): the ten
// programmable-key slots ("Macro Button" N, linked to "MacroExtRect" N, labelled by
// "MacroLabel" N), the game-mode radio pair, its five option toggles and the captions. The
// game-mode radios are circles only: their texts (ON, OFF) go in the captions beside them.
// The skin lint checks that the page defines every name.
#pragma once

#include <array>
#include <string_view>

#include "skin/names/join_names.h"

namespace z472::names::assignment {

inline constexpr std::string_view kSkinFile = "Z472/skin_assignment.ini";

// Slot N (1..10) is index N - 1; the keyboard's programmable keys are slots 1..4.
inline constexpr std::array<std::string_view, 10> kMacroButtons = {
    "Macro Button1", "Macro Button2", "Macro Button3", "Macro Button4", "Macro Button5",
    "Macro Button6", "Macro Button7", "Macro Button8", "Macro Button9", "Macro Button10"};
inline constexpr std::array<std::string_view, 10> kMacroExtRects = {
    "MacroExtRect1", "MacroExtRect2", "MacroExtRect3", "MacroExtRect4", "MacroExtRect5",
    "MacroExtRect6", "MacroExtRect7", "MacroExtRect8", "MacroExtRect9", "MacroExtRect10"};
inline constexpr std::array<std::string_view, 10> kMacroLabels = {
    "MacroLabel1", "MacroLabel2", "MacroLabel3", "MacroLabel4", "MacroLabel5",
    "MacroLabel6", "MacroLabel7", "MacroLabel8", "MacroLabel9", "MacroLabel10"};

inline constexpr std::string_view kGModeOn = "G Mode On";
inline constexpr std::string_view kGModeOff = "G Mode Off";
inline constexpr std::string_view kDisAltTab = "G Mode Option Dis Alt_Tab";
inline constexpr std::string_view kDisAltF4 = "G Mode Option Dis Alt_F4";
inline constexpr std::string_view kDisShiftTab = "G Mode Option Dis Shift_Tab";
inline constexpr std::string_view kDisWin = "G Mode Option Dis win";
inline constexpr std::string_view kSwapWasd = "G Mode Option Swap WASD";

inline constexpr std::string_view kGModeFunctionCaption = "G Mode Function Caption";
inline constexpr std::string_view kGModeOnCaption = "G Mode On Caption";
inline constexpr std::string_view kGModeOffCaption = "G Mode Off Caption";
inline constexpr std::string_view kMacroButtonCaption = "Macro Button Caption";

inline constexpr auto kLookedUp = JoinNames(
    kMacroButtons, kMacroExtRects, kMacroLabels,
    std::array{kGModeOn, kGModeOff, kDisAltTab, kDisAltF4, kDisShiftTab, kDisWin, kSwapWasd,
               kGModeFunctionCaption, kGModeOnCaption, kGModeOffCaption, kMacroButtonCaption});

}  // namespace z472::names::assignment
