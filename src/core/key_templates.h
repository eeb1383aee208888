// The ready-made key actions and the key action menu that offers them.
//
// Every leaf of the key action menu carries a 254-byte action template; choosing the leaf
// either copies the template into the key, or opens the text editor (launch program, send
// string) or the macro window, which start from the template. The menu tree lives here as
// plain data, independent of any toolkit: FindTemplate walks it in display order to name
// actions read back from the keyboard, and the window's popup only renders it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/key_action.h"

namespace z472 {

// A ready-made action. `name` is the menu item that carries it ("MediaCenter"); the macro
// template is shared by "MacroSelect" and "MacroManagement" and named after the latter; the
// three modifier-only actions have no menu item ("AltOnly", "CtrlOnly", "ShiftOnly").
struct ActionTemplate {
    std::string_view name;
    KeyAction action;  // bytes beyond the listed words are zero
};

// All templates: the 64 carried by menu items, then the three without a menu item.
std::span<const ActionTemplate> ActionTemplates();
const ActionTemplate* ActionTemplateByName(std::string_view name);

// The macro action (class 8, label 7, mode 1, no words, a 10 ms delay parked in the first
// word position): new macros and the macro window start from it.
const KeyAction& MacroTemplate();

// What choosing a menu item does.
enum class MenuChoice {
    kSubMenu,       // a heading: choosing it does nothing
    kCopyTemplate,  // the template becomes the key's action
    kTextEditor,    // launch path or send string: the text editor, then the template + slot
    kMacroWindow,   // key combination, fire buttons, macros: the macro window in `macroWindowMode`
};

// Which device property decides whether an item is offered (see IsMenuItemOffered).
enum class MenuVisibilityRule {
    kByDesign,         // the item's own design flag
    kMouse,            // mouse buttons, fire buttons: SupportsMouseActions
    kMouseDpi,         // "Dpi": mouse and SupportsDpiActions
    kMouseReportRate,  // "ReportRate": mouse and SupportsReportRateActions
    kMouseShift,       // "Shift": mouse and SupportsShiftAction
};

// Macro window modes.
inline constexpr int kMacroWindowHotKey = 0;
inline constexpr int kMacroWindowMouseFire = 1;
inline constexpr int kMacroWindowKeyboardFire = 2;
inline constexpr int kMacroWindowManager = 3;
inline constexpr int kMacroWindowSelect = 4;

// The text editor's note under the edit ("UI text 178") for both the launch and string items.
inline constexpr int kTextEditorHintTextId = 178;

struct KeyMenuItem {
    std::string_view name;        // the menu item's name ("MultiMedia", "VolInc")
    int captionTextId = 0;        // UI text id of the caption
    bool visibleByDesign = true;  // the visibility the menu is built with
    MenuVisibilityRule visibility = MenuVisibilityRule::kByDesign;
    MenuChoice choice = MenuChoice::kCopyTemplate;
    const ActionTemplate* actionTemplate = nullptr;  // none for sub-menu headings
    int macroWindowMode = -1;                        // 0..4 for kMacroWindow
    std::string_view skinFile;          // skin of the macro window or text editor it opens
    int promptTextId = -1;              // text editor prompt (169 launch, 170 string)
    std::vector<KeyMenuItem> subItems;  // in display order
};

// The key action menu, top-level items in display order.
const std::vector<KeyMenuItem>& KeyActionMenu();

// The item with this name anywhere in the tree, or none.
const KeyMenuItem* FindMenuItem(std::string_view name);

// What the current device supports (the device object's Supports... answers).
struct MenuDeviceCaps {
    bool mouseActions = false;
    bool dpiActions = false;
    bool reportRateActions = false;
    bool shiftAction = false;
};

// Whether the item itself is shown for the device (its parent's visibility aside).
bool IsMenuItemOffered(const KeyMenuItem& item, const MenuDeviceCaps& caps);

// The menu as offered to the device: only offered items, and only offered sub-items under
// offered headings, in display order. The popup renders exactly this.
std::vector<KeyMenuItem> OfferedMenu(const MenuDeviceCaps& caps);

}  // namespace z472
