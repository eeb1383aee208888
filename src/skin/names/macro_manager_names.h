// The item names of the macro manager ("skin_macro_manager.ini"), its insert page
// ("skin_macro_insert.ini" for recording an insertion, "skin_macro_insert_delay.ini" for
// inserting a delay) and the macro selection ("skin_select_macro.ini"). The skin lint checks
// that each shipped skin defines every name of its kLookedUp list; the names in kOptional
// are looked up too, but a skin may leave them out (the window then does without them).
#pragma once

#include <array>
#include <string_view>

namespace z472::names::macro_manager {

// The lint pairs this file with kLookedUp only; kOptional has no entry in the lint table, so a
// skin that lacks one of those three names still passes.
inline constexpr std::string_view kSkinFile = "skin_macro_manager.ini";

// The macros of the store.
inline constexpr std::string_view kNew = "BUTTON_New";
inline constexpr std::string_view kDelete = "BUTTON_Delete";
inline constexpr std::string_view kCopy = "BUTTON_Copy";
inline constexpr std::string_view kExport = "BUTTON_ExportMacro";
inline constexpr std::string_view kImport = "BUTTON_ImportMacro";
// FindButton matches the whole name with ==, case and spaces included, so each string here must
// match its key in the skin's BUTTONPOS section exactly.
inline constexpr std::string_view kMacroList = "BUTTON_List_MacroName";
// Its height is the macro list's row height.
inline constexpr std::string_view kMacroListItemHeight = "BUTTON_List_MacroName ItemHeight";
// The entry stays in kLookedUp, so the lint still requires this name in every shipped skin.
inline constexpr std::string_view kNameEdit = "Edit_Macro_Name";  // optional
// This is spelt with an underscore, while select_macro::kMacroSelect in skin_select_macro.ini has
// a space; each constant must follow its own skin file.
inline constexpr std::string_view kMacroSelect = "Macro_Select";

// Recording.
inline constexpr std::string_view kStartRecord = "BUTTON_Start_Record";  // a toggle
// This and the next two names are listed in kOptional, not in kLookedUp.
inline constexpr std::string_view kRecordStart = "BUTTON_Record_Start";  // optional
inline constexpr std::string_view kRecordStop = "BUTTON_Record_Stop";    // optional
inline constexpr std::string_view kDelayOnOff = "BUTTON_Delay_ON_OFF";   // optional toggle
inline constexpr std::string_view kDelayOn = "BUTTON_Delay_ON";
inline constexpr std::string_view kDelayOff = "BUTTON_Delay_OFF";
inline constexpr std::string_view kDelayFixed = "BUTTON_Delay_ON_FIXED";
// Some names here use spaces and others underscores; each keeps the exact spelling its skin uses,
// because lookups compare the whole string.
inline constexpr std::string_view kRecordBefore = "Record Before";
inline constexpr std::string_view kRecordAfter = "Record After";

// Playback.
inline constexpr std::string_view kLoopTimes = "BUTTON_LoopTimes";
inline constexpr std::string_view kLoopUntilPress = "BUTTON_LoopTimes_Until_Press";
inline constexpr std::string_view kLoopUntilRelease = "BUTTON_LoopTimes_Until_Release";
inline constexpr std::string_view kRepeatEdit = "Edit_Times";
inline constexpr std::string_view kFixedDelayEdit = "Edit_Fixed_Delay";

// Editing the events.
inline constexpr std::string_view kInsertDelay = "Insert_Delay";
inline constexpr std::string_view kItemDelete = "Macro_Item_Delete";
inline constexpr std::string_view kItemDeleteAll = "Macro_Item_Delete_All";
inline constexpr std::string_view kItemUp = "Macro_Item_Up";
inline constexpr std::string_view kItemDown = "Macro_Item_Down";
inline constexpr std::string_view kItemInsert = "Macro_Item_Insert";  // a toggle
inline constexpr std::string_view kEventList = "BUTTON_List_key_sequence_ex";
// Each column name is kEventList's name with a suffix added, so renaming the list in a skin means
// renaming its four columns too.
inline constexpr std::string_view kColumnNo = "BUTTON_List_key_sequence_ex_No";
inline constexpr std::string_view kColumnDevice = "BUTTON_List_key_sequence_ex_Device";
inline constexpr std::string_view kColumnAction = "BUTTON_List_key_sequence_ex_Action";
inline constexpr std::string_view kColumnKey = "BUTTON_List_key_sequence_ex_Key";
inline constexpr std::string_view kInsertPageArea = "Page Insert Option";

// The same strings appear in other namespaces of this folder. Each window looks them up in its own
// skin only, so the repeats do not clash.
inline constexpr std::string_view kOk = "Ok";
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kExit = "Exit";

// Captions.
inline constexpr std::string_view kCaptionTitle = "Caption Title";
inline constexpr std::string_view kCaptionMacroSelect = "Caption Macro Select";
inline constexpr std::string_view kCaptionMacroName = "Caption Macro Name";
inline constexpr std::string_view kCaptionMacroData = "Caption Macro Data";
inline constexpr std::string_view kCaptionInsertOption = "Caption Insert Option";
inline constexpr std::string_view kCaptionDelayTime = "Caption Delay Time";
inline constexpr std::string_view kCaptionRecordMode = "Caption Record Mode";
inline constexpr std::string_view kCaptionEditTimes = "Caption Edit Times";
// This caption's name is the button's name with "Caption " in front, unlike the shorter caption
// names around it.
inline constexpr std::string_view kCaptionUntilPress = "Caption BUTTON_LoopTimes_Until_Press";
inline constexpr std::string_view kCaptionUntilRelease = "Caption BUTTON_LoopTimes_Until_Release";
inline constexpr std::string_view kCaptionDelayOn = "Caption Delay On";
inline constexpr std::string_view kCaptionDelayOff = "Caption Delay Off";
inline constexpr std::string_view kCaptionDelayFixed = "Caption Delay Fixed";
inline constexpr std::string_view kCaptionRecordBefore = "Caption Record Before";
inline constexpr std::string_view kCaptionRecordAfter = "Caption Record After";
inline constexpr std::string_view kCaptionColumnNo = "Caption Key SeqEx NO";
inline constexpr std::string_view kCaptionColumnDevice = "Caption Key SeqEx Device";
inline constexpr std::string_view kCaptionColumnAction = "Caption Key SeqEx Action";
inline constexpr std::string_view kCaptionColumnKey = "Caption Key SeqEx Key";

// clang-format off
inline constexpr std::array kLookedUp = {
    kNew, kDelete, kCopy, kExport, kImport, kMacroList, kMacroListItemHeight, kNameEdit,
    kMacroSelect, kStartRecord, kDelayOn, kDelayOff, kDelayFixed, kRecordBefore, kRecordAfter,
    kLoopTimes, kLoopUntilPress, kLoopUntilRelease, kRepeatEdit, kFixedDelayEdit, kInsertDelay,
    kItemDelete, kItemDeleteAll, kItemUp, kItemDown, kItemInsert, kEventList, kColumnNo,
    kColumnDevice, kColumnAction, kColumnKey, kInsertPageArea, kOk, kCancel, kExit,
    kCaptionTitle, kCaptionMacroSelect, kCaptionMacroName, kCaptionMacroData,
    kCaptionInsertOption, kCaptionDelayTime, kCaptionRecordMode, kCaptionEditTimes,
    kCaptionUntilPress, kCaptionUntilRelease, kCaptionDelayOn, kCaptionDelayOff,
    kCaptionDelayFixed, kCaptionRecordBefore, kCaptionRecordAfter, kCaptionColumnNo,
    kCaptionColumnDevice, kCaptionColumnAction, kCaptionColumnKey};
// clang-format on

// Looked up, but a skin may do without them.
inline constexpr std::array kOptional = {kRecordStart, kRecordStop, kDelayOnOff};

}  // namespace z472::names::macro_manager

namespace z472::names::macro_insert {

// Both insert pages share these constants but have separate lists in the lint table, one for each
// file.
inline constexpr std::string_view kRecordSkinFile = "skin_macro_insert.ini";
inline constexpr std::string_view kDelaySkinFile = "skin_macro_insert_delay.ini";

inline constexpr std::string_view kModeSelect = "Insert Mode Select";
// These strings equal the macro manager's, yet they are separate constants: changing one set
// leaves the other and its skin as they are.
inline constexpr std::string_view kStartRecord = "BUTTON_Start_Record";
inline constexpr std::string_view kDelayOn = "BUTTON_Delay_ON";
inline constexpr std::string_view kDelayOff = "BUTTON_Delay_OFF";
inline constexpr std::string_view kDelayFixed = "BUTTON_Delay_ON_FIXED";
// The place of the fixed delay (recording) or of the delay to insert (delay page).
inline constexpr std::string_view kDelayEdit = "Edit_Fixed_Delay";
inline constexpr std::string_view kOk = "Ok";
inline constexpr std::string_view kCancel = "Cancel";

inline constexpr std::string_view kCaptionDelayTime = "Caption Delay Time";
inline constexpr std::string_view kCaptionDelayOn = "Caption Delay On";
inline constexpr std::string_view kCaptionDelayOff = "Caption Delay Off";
inline constexpr std::string_view kCaptionDelayFixed = "Caption Delay Fixed";
// Only the delay page's list requires this caption; the recording page's list leaves it out.
inline constexpr std::string_view kCaptionDelayUnit = "Caption Delay Unit";

// clang-format off
inline constexpr std::array kRecordLookedUp = {
    kModeSelect, kStartRecord, kDelayOn, kDelayOff, kDelayFixed, kDelayEdit, kOk, kCancel,
    kCaptionDelayTime, kCaptionDelayOn, kCaptionDelayOff, kCaptionDelayFixed};
// The delay page lists no recording or delay-mode buttons, so a skin of that page that lacks them
// still passes the lint.
inline constexpr std::array kDelayLookedUp = {
    kModeSelect, kDelayEdit, kOk, kCancel, kCaptionDelayTime, kCaptionDelayUnit};
// clang-format on

}  // namespace z472::names::macro_insert

namespace z472::names::select_macro {

inline constexpr std::string_view kSkinFile = "skin_select_macro.ini";

// This is spelt with a space, unlike macro_manager::kMacroSelect; it has to match the name used in
// skin_select_macro.ini.
inline constexpr std::string_view kMacroSelect = "Macro Select";
inline constexpr std::string_view kRepeatTimes = "Repeat Times";
inline constexpr std::string_view kRepeatAlways = "Repeat Always";
inline constexpr std::string_view kRepeatBreak = "Repeat Break";
// Ok, Cancel and Exit are all in kLookedUp, so the lint requires all three in the selection skin.
inline constexpr std::string_view kOk = "Ok";
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kExit = "Exit";

inline constexpr std::string_view kCaptionTitle = "Caption Title";
inline constexpr std::string_view kCaptionMacroSelect = "Caption Macro Select";
inline constexpr std::string_view kCaptionRepeatTimes = "Caption Repeat Times";
inline constexpr std::string_view kCaptionRepeatAlways = "Caption Repeat Always";
inline constexpr std::string_view kCaptionRepeatBreak = "Caption Repeat Break";

// clang-format off
inline constexpr std::array kLookedUp = {
    kMacroSelect, kRepeatTimes, kRepeatAlways, kRepeatBreak, kOk, kCancel, kExit, kCaptionTitle,
    kCaptionMacroSelect, kCaptionRepeatTimes, kCaptionRepeatAlways, kCaptionRepeatBreak};
// clang-format on

}  // namespace z472::names::select_macro
