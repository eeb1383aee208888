// The item names of the update window's two skins: the list page ("skin_update_hint.ini":
// the ten rows, "Update", "Download", "Cancel") and the progress page
// ("skin_update_exe.ini": the path edit's place, "Borwse", the progress bar, the status and
// hint captions, "Close", "Exit"). The skin lint checks that the skins define every name the
// window looks up.
#pragma once

#include <array>
#include <string_view>

namespace z472::names::update {

inline constexpr std::string_view kListSkinFile = "skin_update_hint.ini";
inline constexpr std::string_view kProgressSkinFile = "skin_update_exe.ini";

inline constexpr int kRowCount = 10;
inline constexpr std::array<std::string_view, kRowCount> kRows = {
    "DeviceSel1", "DeviceSel2", "DeviceSel3", "DeviceSel4", "DeviceSel5",
    "DeviceSel6", "DeviceSel7", "DeviceSel8", "DeviceSel9", "DeviceSel10"};
inline constexpr std::string_view kCaptionTitle = "Caption Title";
inline constexpr std::string_view kUpdate = "Update";
inline constexpr std::string_view kDownload = "Download";
inline constexpr std::string_view kCancel = "Cancel";

inline constexpr std::string_view kCaptionPath = "Caption Path";
inline constexpr std::string_view kClose = "Close";
inline constexpr std::string_view kExit = "Exit";
// (sic: the item's name in every skin of the program)
inline constexpr std::string_view kBrowse = "Borwse";
inline constexpr std::string_view kLocalFileName = "local file name";
inline constexpr std::string_view kProgressBar = "ProgressBar";
inline constexpr std::string_view kCaptionState = "Caption State";
inline constexpr std::string_view kCaptionDownloadFileName = "Caption Download FileName";
inline constexpr std::string_view kCaptionHint = "Caption Hint";

// clang-format off
inline constexpr std::array kListLookedUp = {
    kRows[0], kRows[1], kRows[2], kRows[3], kRows[4], kRows[5], kRows[6], kRows[7], kRows[8],
    kRows[9], kCaptionTitle, kUpdate, kDownload, kCancel};
inline constexpr std::array kProgressLookedUp = {
    kCaptionTitle, kCaptionPath, kClose, kExit, kBrowse, kLocalFileName, kProgressBar,
    kCaptionState, kCaptionDownloadFileName, kCaptionHint};
// clang-format on

}  // namespace z472::names::update
