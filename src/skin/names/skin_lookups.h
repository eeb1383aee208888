// Every skin file the program's code opens, with the button names the code looks up in it.
// Each window keeps its names in one header of this folder (a constexpr array the window's
// code uses), and adds one line here; the skin lint test reads this table and fails when a
// shipped skin lacks a name its window looks up.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "skin/names/assignment_names.h"
#include "skin/names/backlight_names.h"
#include "skin/names/gallery_names.h"
#include "skin/names/keyboard_names.h"
#include "skin/names/light_sync_names.h"
#include "skin/names/macro_manager_names.h"
#include "skin/names/macro_window_names.h"
#include "skin/names/main_names.h"
#include "skin/names/message_names.h"
#include "skin/names/performance_names.h"
#include "skin/names/profile_manager_names.h"
#include "skin/names/text_editor_names.h"
#include "skin/names/update_names.h"

namespace z472::names {

struct SkinLookups {
    std::string_view skinFile;  // relative to the skins folder ("Z472/skin_keyboard.ini")
    std::span<const std::string_view> names;
};

inline constexpr std::array kSkinLookups = {
    SkinLookups{gallery::kSkinFile, gallery::kLookedUp},
    SkinLookups{main_window::kSkinFile, main_window::kLookedUp},
    SkinLookups{message_box::kSkinFile, message_box::kLookedUp},
    SkinLookups{message_box::kHintSkinFile, message_box::kHintLookedUp},
    SkinLookups{keyboard::kSkinFile, keyboard::kLookedUp},
    SkinLookups{performance::kSkinFile, performance::kLookedUp},
    SkinLookups{backlight::kSkinFile, backlight::kLookedUp},
    SkinLookups{assignment::kSkinFile, assignment::kLookedUp},
    SkinLookups{text_editor::kLaunchSkinFile, text_editor::kLaunchLookedUp},
    SkinLookups{text_editor::kStringSkinFile, text_editor::kStringLookedUp},
    SkinLookups{profile_manager::kSkinFile, profile_manager::kLookedUp},
    SkinLookups{light_sync::kSkinFile, light_sync::kLookedUp},
    SkinLookups{macro_manager::kSkinFile, macro_manager::kLookedUp},
    SkinLookups{macro_insert::kRecordSkinFile, macro_insert::kRecordLookedUp},
    SkinLookups{macro_insert::kDelaySkinFile, macro_insert::kDelayLookedUp},
    SkinLookups{select_macro::kSkinFile, select_macro::kLookedUp},
    SkinLookups{macro_window::kShortcutSkinFile, macro_window::kShortcutLookedUp},
    SkinLookups{macro_window::kFireButtonSkinFile, macro_window::kFireLookedUp},
    SkinLookups{macro_window::kFireKeyboardSkinFile, macro_window::kFireLookedUp},
    SkinLookups{update::kListSkinFile, update::kListLookedUp},
    SkinLookups{update::kProgressSkinFile, update::kProgressLookedUp},
};

}  // namespace z472::names
