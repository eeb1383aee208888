// The item names of the main window's skin (skins/skin_main.ini). The first 21 are the click
// targets in the order of the click dispatch; the page tabs follow; the rest are captions
// and the image frame the window writes to. The skin lint checks that the skin defines every
// one of them.
#pragma once

#include <array>
#include <string_view>

namespace z472::names::main_window {

inline constexpr std::string_view kSkinFile = "skin_main.ini";

inline constexpr std::string_view kMin = "Min";
inline constexpr std::string_view kExit = "Exit";
inline constexpr std::string_view kOk = "Ok";
inline constexpr std::string_view kApply = "Apply";
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kHelp = "Help";
inline constexpr std::string_view kWeb = "Web";
inline constexpr std::string_view kPagePos = "Page Pos";
inline constexpr std::string_view kLanguage = "Language";
inline constexpr std::string_view kPrevDevicePage = "Prev Device Page";
inline constexpr std::string_view kNextDevicePage = "Next Device Page";
inline constexpr std::string_view kProfileSelect = "Profile Select";
inline constexpr std::string_view kProfileManagement = "Profile Management";
inline constexpr std::string_view kUpdateTool = "Update Tool";
inline constexpr std::string_view kDeviceSelectPopup = "Device Select Popup";
inline constexpr std::string_view kResetDefault = "RESET DEFAULT";
inline constexpr std::string_view kReset = "Reset";
inline constexpr std::string_view kImport = "Import";
inline constexpr std::string_view kExport = "Export";
inline constexpr std::string_view kLightSync = "Light Sync";
inline constexpr std::string_view kUpdateButton = "Update Button";

// The click targets, in dispatch order (the index is the action).
inline constexpr std::array<std::string_view, 21> kClickTargets = {
    kMin,      kExit,           kOk,           kApply,         kCancel,
    kHelp,     kWeb,            kPagePos,      kLanguage,      kPrevDevicePage,
    kNextDevicePage, kProfileSelect, kProfileManagement, kUpdateTool, kDeviceSelectPopup,
    kResetDefault,   kReset,         kImport,        kExport,        kLightSync,
    kUpdateButton};

inline constexpr std::array<std::string_view, 4> kPageTabs = {"Page1", "Page2", "Page3",
                                                              "Page4"};

inline constexpr std::string_view kDeviceCaption1 = "Device Caption1";
inline constexpr std::string_view kDeviceCaption = "Device Caption";
inline constexpr std::string_view kPageCaption = "Page Caption";
inline constexpr std::string_view kSwFwVersion = "SW/FW Version";
inline constexpr std::string_view kSwVersion = "SW Version";
inline constexpr std::string_view kHwVersion = "HW Version";
inline constexpr std::string_view kDeviceImage = "Device Image";
inline constexpr std::string_view kNotSupportCaption = "Not Support Caption";

inline constexpr std::array kLookedUp = {
    kMin,          kExit,          kOk,           kApply,          kCancel,        kHelp,
    kWeb,          kPagePos,       kLanguage,     kPrevDevicePage, kNextDevicePage,
    kProfileSelect, kProfileManagement, kUpdateTool, kDeviceSelectPopup, kResetDefault,
    kReset,        kImport,        kExport,       kLightSync,      kUpdateButton,
    kPageTabs[0],  kPageTabs[1],   kPageTabs[2],  kPageTabs[3],    kDeviceCaption1,
    kDeviceCaption, kPageCaption,  kSwFwVersion,  kSwVersion,      kHwVersion,
    kDeviceImage,  kNotSupportCaption};

}  // namespace z472::names::main_window
