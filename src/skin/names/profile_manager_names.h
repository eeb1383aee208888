// The item names of the profile manager's skin ("skin_profile_manager.ini"): the five profile
// rows (the name, and the number linked to it), the two places of the edits, the file
// dialog button, APPLY, Import, Export, OK, CANCEL, the close button and the captions. The
// skin lint checks that the skin defines every name the dialog looks up.
#pragma once

#include <array>
#include <string_view>

namespace z472::names::profile_manager {

inline constexpr std::string_view kSkinFile = "skin_profile_manager.ini";

inline constexpr std::array<std::string_view, 5> kProfiles = {"Profile1", "Profile2", "Profile3",
                                                              "Profile4", "Profile5"};
inline constexpr std::array<std::string_view, 5> kProfileNumbers = {
    "Profile1_1", "Profile2_1", "Profile3_1", "Profile4_1", "Profile5_1"};
inline constexpr std::string_view kNameEdit = "Profile name";
inline constexpr std::string_view kPathEdit = "Gaming path to executeable";
inline constexpr std::string_view kBrowser = "browser";
inline constexpr std::string_view kApply = "Profile Apply";
inline constexpr std::string_view kImport = "Import";
inline constexpr std::string_view kExport = "Export";
inline constexpr std::string_view kOk = "Ok";
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kExit = "Exit";

inline constexpr std::string_view kCaptionTitle = "Caption Title";
inline constexpr std::string_view kCaptionProfileList = "Caption Profile List";
inline constexpr std::string_view kCaptionProfileItem = "Caption Profile Item";
inline constexpr std::string_view kCaptionProfileName = "Caption Profile Name";
inline constexpr std::string_view kCaptionHintProfileName = "Caption Hint Profile Name";
inline constexpr std::string_view kCaptionProfilePath = "Caption Profile Path";

// clang-format off
inline constexpr std::array kLookedUp = {
    kProfiles[0], kProfiles[1], kProfiles[2], kProfiles[3], kProfiles[4],
    kProfileNumbers[0], kProfileNumbers[1], kProfileNumbers[2], kProfileNumbers[3],
    kProfileNumbers[4], kNameEdit, kPathEdit, kBrowser, kApply, kImport, kExport, kOk, kCancel,
    kExit, kCaptionTitle, kCaptionProfileList, kCaptionProfileItem, kCaptionProfileName,
    kCaptionHintProfileName, kCaptionProfilePath};
// clang-format on

}  // namespace z472::names::profile_manager
