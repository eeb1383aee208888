/*
 * Turns the compact template rows into KeyAction objects and builds the key action menu tree whose
 * items point into that template table. Both tables are function-local statics built on first use.
 * The menu is built by BuildMenu, which looks templates up by name, so the first call to
 * KeyActionMenu also builds the templates. Lookups by name walk the table or tree linearly, and
 * the tree is searched depth-first. OfferedMenu never changes the stored tree: it returns a
 * filtered copy for one device's capabilities, judged item by item by IsMenuItemOffered.
 */
#include "core/key_templates.h"

#include <array>
#include <cstddef>

namespace z472 {
namespace {

// One row of the template table. `words` holds the listed event words; for the macro,
// repeat and key-combination templates the word count is 0 but the first word position
// still holds a 10 ms delay (0xC00A), which the editors pick up as their default delay.
struct TemplateRow {
    // The menu item name the template is stored under, matched exactly by ActionTemplateByName.
    std::string_view name;
    std::uint8_t actionClass;
    std::uint8_t label;
    std::uint8_t mode;
    // Copied to the action as its word count; it can be smaller than the number of non-zero
    // entries in `words` (the parked 10 ms delay).
    std::uint8_t wordCount;
    // Nine positions cover the longest rows ("Max", "Min"); shorter initialisers leave the
    // remaining positions zero, and "KeyDisabled" has all nine zero, so it has no parked delay.
    std::array<std::uint16_t, 9> words;
};

// Marks rows whose words are not events even when `words` is not empty, so a reader of the table
// can tell them from a forgotten count.
constexpr std::uint8_t kNoWords = 0;

// clang-format off
constexpr TemplateRow kTemplateRows[] = {
    // name                class label mode  n   words
    {"MacroManagement",    8,    7,   1, kNoWords, {0xC00A}},
    {"KeyboardRepeat",     4,   17,   0, kNoWords, {0xC00A}},
    {"MouseBtnRepeat",     2,   18,   0, kNoWords, {0xC00A}},
    {"HotKey",             3,   19,   0, kNoWords, {0xC00A}},
    {"MouseBtnLeft",       0,   13,   0, 1, {0x2001}},
    {"MouseBtnRight",      0,   14,   0, 1, {0x2002}},
    {"MouseBtnMid",        0,   15,   0, 1, {0x2004}},
    {"MouseBtn4B",         0,   20,   0, 1, {0x2008}},
    {"MouseBtn5F",         0,   21,   0, 1, {0x2010}},
    {"MouseBtnLDBClick",   0,   16,   2, 4, {0x2001, 0xC014, 0x6001, 0xC014}},
    {"TiltLeft",           0,   57,   0, 1, {0x2080}},
    {"TiltRight",          0,   58,   0, 1, {0x2040}},
    {"FireButton",         0,   61,   0, 2, {0x2001, 0x6001}},
    {"ScrollUp",           0,   59,   1, 1, {0x2100}},
    {"ScrollDown",         0,   60,   1, 1, {0x2F00}},
    {"MediaCenter",        5,   22,   0, 1, {0x1183}},
    {"PreviousTrack",      5,   23,   0, 1, {0x10B6}},
    {"NextTrack",          5,   24,   0, 1, {0x10B5}},
    {"PlayPause",          5,   25,   0, 1, {0x10CD}},
    {"Stop",               5,   26,   0, 1, {0x10B7}},
    {"Mute",               5,   27,   0, 1, {0x10E2}},
    {"VolInc",             5,   28,   0, 1, {0x10E9}},
    {"VolDec",             5,   29,   0, 1, {0x10EA}},
    {"Copy",               6,   36,   0, 2, {0x0100, 0x0006}},
    {"Cut",                6,   37,   0, 2, {0x0100, 0x001B}},
    {"New",                6,   38,   0, 2, {0x0100, 0x0011}},
    {"Open",               6,   39,   0, 2, {0x0100, 0x0012}},
    {"Paste",              6,   40,   0, 2, {0x0100, 0x0019}},
    {"Print",              6,   41,   0, 2, {0x0100, 0x0013}},
    {"Repeat",             6,   42,   0, 2, {0x0100, 0x001C}},
    {"Save",               6,   43,   0, 2, {0x0100, 0x0016}},
    {"SelectAll",          6,   44,   0, 2, {0x0100, 0x0004}},
    {"Cancel",             6,   45,   0, 2, {0x0100, 0x001D}},
    {"Search",             7,   49,   0, 2, {0x0100, 0x0009}},
    {"MyComputer",         7,   46,   0, 1, {0x1194}},
    {"ACHome",             7,   47,   0, 1, {0x1223}},
    {"CloseWindow",        7,   48,   1, 5, {0x0400, 0x003D, 0xC00A, 0x403D, 0x4400}},
    {"Max",                7,   50,   1, 9, {0x0400, 0x002C, 0xC00A, 0x402C, 0x4400, 0xC00A,
                                              0x001B, 0xC00A, 0x401B}},
    {"Min",                7,   51,   1, 9, {0x0400, 0x002C, 0xC00A, 0x402C, 0x4400, 0xC00A,
                                              0x0011, 0xC00A, 0x4011}},
    {"Desktop",            7,   52,   0, 2, {0x0800, 0x0007}},
    {"Execute",            7,   53,   0, 2, {0x0800, 0x0015}},
    {"Calculator",         7,   63,   0, 1, {0x1192}},
    {"Email",              7,   64,   0, 1, {0x118A}},
    {"Favorites",          7,   65,   0, 1, {0x122A}},
    {"WebForward",         7,   66,   0, 1, {0x1225}},
    {"WebBackward",        7,   67,   0, 1, {0x1224}},
    {"WebStop",            7,   68,   0, 1, {0x1226}},
    {"WebRefresh",         7,   69,   0, 1, {0x1227}},
    {"WebSearch",          7,   70,   0, 1, {0x1221}},
    {"DpiCycle",           9,   30,   1, 1, {0x3004}},
    {"DpiInc",             9,   31,   1, 1, {0x3005}},
    {"DpiDec",             9,   32,   1, 1, {0x3006}},
    {"ReportRateCycle",    9,   33,   1, 1, {0x3001}},
    {"ReportRateInc",      9,   34,   1, 1, {0x3002}},
    {"ReportRateDec",      9,   35,   1, 1, {0x3003}},
    {"Shift",              9,   56,   1, 1, {0x3007}},
    {"KeyDisabled",        7,   77,   1, kNoWords, {}},
    {"WindowsKey",         7,   62,   0, 1, {0x0800}},
    {"OpenDriver",         9,   71,   1, 1, {0x30F0}},
    {"ProfileCycle",       9,   73,   1, 1, {0x30F1}},
    {"ProfileUp",          9,   74,   1, 1, {0x30F2}},
    {"ProfileDown",        9,   75,   1, 1, {0x30F3}},
    {"AssignLaunch",       9,   76,   1, 1, {0x3080}},  // + launch slot
    {"AssignString",       9,  101,   1, 1, {0x30C0}},  // + string slot
    // Actions without a menu item: the keyboard's factory actions for lone modifiers.
    {"AltOnly",            7,  106,   0, 1, {0x0400}},
    {"CtrlOnly",           7,  105,   0, 1, {0x0100}},
    {"ShiftOnly",          7,  107,   0, 1, {0x0200}},
};
// clang-format on

constexpr std::size_t kTemplateCount = std::size(kTemplateRows);
// Adding or removing a row means updating this count and the header's 64 + 3 description together.
static_assert(kTemplateCount == 67, "64 menu templates and 3 without a menu item");

using TemplateTable = std::array<ActionTemplate, kTemplateCount>;

// Each row is copied field by field through the KeyAction setters, in table order, so
// ActionTemplates() lists templates in the same order as kTemplateRows.
TemplateTable BuildTemplates() {
    TemplateTable table;
    for (std::size_t i = 0; i < kTemplateCount; ++i) {
        const TemplateRow& row = kTemplateRows[i];
        ActionTemplate& t = table[i];
        t.name = row.name;
        t.action.setClass(row.actionClass);
        t.action.setLabel(row.label);
        t.action.setMode(row.mode);
        t.action.setWordCount(row.wordCount);
        // All nine positions are written regardless of wordCount; this is what carries the 0xC00A
        // delay into the macro, repeat and hot-key templates whose count is 0.
        for (std::size_t w = 0; w < row.words.size(); ++w) t.action.setWord(w, row.words[w]);
    }
    return table;
}

const TemplateTable& Templates() {
    static const TemplateTable table = BuildTemplates();  // built once, thread-safe
    return table;
}

// The template is found by the leaf's own name; a name without a row ("MacroSelect") gets null
// here and must be given one by the caller.
KeyMenuItem Leaf(std::string_view name, int caption, bool visible,
                 MenuVisibilityRule rule = MenuVisibilityRule::kByDesign) {
    KeyMenuItem item;
    item.name = name;
    item.captionTextId = caption;
    item.visibleByDesign = visible;
    item.visibility = rule;
    item.choice = MenuChoice::kCopyTemplate;
    // A leaf carries the template of its own name (the menu tests check every leaf has one).
    item.actionTemplate = ActionTemplateByName(name);
    return item;
}

// Overrides the pointer Leaf found with `templateName`'s, so "MacroSelect" gets the macro
// template, and "MouseBtnRepeat" gets the template of the same name.
KeyMenuItem MacroWindowItem(std::string_view name, int caption, bool visible,
                            std::string_view templateName, int mode, std::string_view skin,
                            MenuVisibilityRule rule = MenuVisibilityRule::kByDesign) {
    KeyMenuItem item = Leaf(name, caption, visible, rule);
    item.choice = MenuChoice::kMacroWindow;
    item.actionTemplate = ActionTemplateByName(templateName);
    item.macroWindowMode = mode;
    item.skinFile = skin;
    return item;
}

// Always shown by design and ruled by its design flag; the skin and prompt id tell the text editor
// which window and prompt text to use.
KeyMenuItem TextEditorItem(std::string_view name, int caption, std::string_view skin, int prompt) {
    KeyMenuItem item = Leaf(name, caption, true);
    item.choice = MenuChoice::kTextEditor;
    item.skinFile = skin;
    item.promptTextId = prompt;
    return item;
}

// Headings keep a null actionTemplate, and their choice kSubMenu means choosing them does nothing.
KeyMenuItem SubMenu(std::string_view name, int caption, bool visible,
                    std::vector<KeyMenuItem> subItems,
                    MenuVisibilityRule rule = MenuVisibilityRule::kByDesign) {
    KeyMenuItem item;
    item.name = name;
    item.captionTextId = caption;
    item.visibleByDesign = visible;
    item.visibility = rule;
    item.choice = MenuChoice::kSubMenu;
    item.subItems = std::move(subItems);
    return item;
}

// The push order is the display order; BuildMenu runs inside a static initialiser, so it must not
// call KeyActionMenu or FindMenuItem itself.
std::vector<KeyMenuItem> BuildMenu() {
    using R = MenuVisibilityRule;
    constexpr bool kShown = true;
    constexpr bool kHidden = false;
    std::vector<KeyMenuItem> menu;
    // Hidden by design, so OfferedItems drops the heading and with it "MacroSelect", which then
    // appears only under a search of the full tree.
    menu.push_back(SubMenu("Macro", 7, kHidden,
                           {MacroWindowItem("MacroSelect", 55, kShown, "MacroManagement",
                                            kMacroWindowSelect, "skin_select_macro.ini")}));
    menu.push_back(MacroWindowItem("MacroManagement", 54, kShown, "MacroManagement",
                                   kMacroWindowManager, "skin_macro_manager.ini"));
    menu.push_back(TextEditorItem("AssignLaunch", 76, "skin_lanuch_program.ini", 169));
    menu.push_back(TextEditorItem("AssignString", 101, "skin_send_string.ini", 170));
    menu.push_back(SubMenu(
        "MultiMedia", 8, kShown,
        {Leaf("MediaCenter", 22, kShown), Leaf("PreviousTrack", 23, kShown),
         Leaf("NextTrack", 24, kShown), Leaf("PlayPause", 25, kShown), Leaf("Stop", 26, kShown),
         Leaf("Mute", 27, kShown), Leaf("VolInc", 28, kShown), Leaf("VolDec", 29, kShown)}));
    menu.push_back(SubMenu("Profile", 72, kHidden,
                           {Leaf("ProfileCycle", 73, kShown), Leaf("ProfileUp", 74, kShown),
                            Leaf("ProfileDown", 75, kShown)}));
    menu.push_back(SubMenu(
        "Dpi", 9, kShown,
        {Leaf("DpiCycle", 30, kShown), Leaf("DpiInc", 31, kShown), Leaf("DpiDec", 32, kShown)},
        R::kMouseDpi));
    // The kHidden flag is ignored under kMouseReportRate: IsMenuItemOffered reads only the device
    // caps, so a mouse with report rate actions still shows this heading.
    menu.push_back(SubMenu("ReportRate", 10, kHidden,
                           {Leaf("ReportRateCycle", 33, kShown), Leaf("ReportRateInc", 34, kShown),
                            Leaf("ReportRateDec", 35, kShown)},
                           R::kMouseReportRate));
    menu.push_back(SubMenu(
        "Window", 12, kShown,
        {Leaf("Calculator", 63, kShown), Leaf("Email", 64, kShown), Leaf("Favorites", 65, kShown),
         Leaf("WebForward", 66, kShown), Leaf("WebBackward", 67, kShown),
         Leaf("WebStop", 68, kShown), Leaf("MyComputer", 46, kShown),
         Leaf("WebRefresh", 69, kShown), Leaf("ACHome", 47, kShown), Leaf("WebSearch", 70, kShown),
         Leaf("Desktop", 52, kShown), Leaf("Execute", 53, kHidden),
         Leaf("CloseWindow", 48, kHidden), Leaf("Max", 50, kHidden), Leaf("Min", 51, kHidden)}));
    menu.push_back(
        SubMenu("Editor", 11, kShown,
                {Leaf("Cut", 37, kShown), Leaf("Copy", 36, kShown), Leaf("Paste", 40, kShown),
                 Leaf("Cancel", 45, kShown), Leaf("Repeat", 42, kHidden),
                 Leaf("SelectAll", 44, kShown), Leaf("Search", 49, kShown), Leaf("New", 38, kShown),
                 Leaf("Save", 43, kShown), Leaf("Open", 39, kShown), Leaf("Print", 41, kHidden)}));
    // Shown by design, but rule kMouse hands the decision to caps.mouseActions, so with all caps
    // false (a keyboard) these seven leaves and "MouseBtnRepeat" are not offered.
    menu.push_back(Leaf("MouseBtnLeft", 13, kShown, R::kMouse));
    menu.push_back(Leaf("MouseBtnRight", 14, kShown, R::kMouse));
    menu.push_back(Leaf("MouseBtnMid", 15, kShown, R::kMouse));
    menu.push_back(Leaf("MouseBtn4B", 20, kShown, R::kMouse));
    menu.push_back(Leaf("MouseBtn5F", 21, kShown, R::kMouse));
    menu.push_back(Leaf("MouseBtnLDBClick", 16, kShown, R::kMouse));
    menu.push_back(Leaf("FireButton", 61, kShown, R::kMouse));
    menu.push_back(MacroWindowItem("MouseBtnRepeat", 18, kShown, "MouseBtnRepeat",
                                   kMacroWindowMouseFire, "skin_fire_button.ini", R::kMouse));
    menu.push_back(MacroWindowItem("KeyboardRepeat", 17, kShown, "KeyboardRepeat",
                                   kMacroWindowKeyboardFire, "skin_fire_keyboard.ini"));
    menu.push_back(
        MacroWindowItem("HotKey", 19, kShown, "HotKey", kMacroWindowHotKey, "skin_shortcut.ini"));
    menu.push_back(Leaf("ScrollUp", 59, kHidden));
    menu.push_back(Leaf("ScrollDown", 60, kHidden));
    menu.push_back(Leaf("TiltLeft", 57, kHidden));
    menu.push_back(Leaf("TiltRight", 58, kHidden));
    menu.push_back(Leaf("WindowsKey", 62, kHidden));
    // Same as "ReportRate": the hidden design flag does not matter, only mouseActions and
    // shiftAction.
    menu.push_back(Leaf("Shift", 56, kHidden, R::kMouseShift));
    menu.push_back(Leaf("OpenDriver", 71, kHidden));
    menu.push_back(Leaf("KeyDisabled", 77, kShown));
    return menu;
}

// Pre-order depth-first search: an item is compared before its sub-items, and the first match in
// display order is returned.
const KeyMenuItem* FindIn(const std::vector<KeyMenuItem>& items, std::string_view name) {
    for (const KeyMenuItem& item : items) {
        if (item.name == name) return &item;
        if (const KeyMenuItem* found = FindIn(item.subItems, name)) return found;
    }
    return nullptr;
}

// An item that is not offered is skipped together with its whole subtree; an offered heading is
// kept even if all its sub-items are filtered out, leaving it with an empty subItems.
std::vector<KeyMenuItem> OfferedItems(const std::vector<KeyMenuItem>& items,
                                      const MenuDeviceCaps& caps) {
    std::vector<KeyMenuItem> offered;
    for (const KeyMenuItem& item : items) {
        if (!IsMenuItemOffered(item, caps)) continue;
        // The copy takes every field, then its sub-items are replaced by their own filtered list,
        // one level per recursion.
        KeyMenuItem copy = item;
        copy.subItems = OfferedItems(item.subItems, caps);
        offered.push_back(std::move(copy));
    }
    return offered;
}

}  // namespace

// The span views the static table, so it stays valid for the rest of the program.
std::span<const ActionTemplate> ActionTemplates() {
    return Templates();
}

// Linear scan in table order; returns null for an unknown name, and the pointer stays valid
// because the table is static.
const ActionTemplate* ActionTemplateByName(std::string_view name) {
    for (const ActionTemplate& t : Templates()) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

const KeyAction& MacroTemplate() {
    // "MacroManagement" is a row of kTemplateRows, so this lookup finds it.
    return ActionTemplateByName("MacroManagement")->action;
}

const std::vector<KeyMenuItem>& KeyActionMenu() {
    static const std::vector<KeyMenuItem> menu = BuildMenu();  // built once, thread-safe
    return menu;
}

// Searches the full tree, not the offered menu, so items hidden for the current device are found
// too.
const KeyMenuItem* FindMenuItem(std::string_view name) {
    return FindIn(KeyActionMenu(), name);
}

// Example: "Dpi" with mouseActions true but dpiActions false is not offered, even though its
// design flag says shown.
bool IsMenuItemOffered(const KeyMenuItem& item, const MenuDeviceCaps& caps) {
    // The device decides the mouse-related items whatever their design flag says; for the
    // keyboard (no mouse actions) all of them are hidden.
    switch (item.visibility) {
        case MenuVisibilityRule::kByDesign:
            return item.visibleByDesign;
        case MenuVisibilityRule::kMouse:
            return caps.mouseActions;
        case MenuVisibilityRule::kMouseDpi:
            return caps.mouseActions && caps.dpiActions;
        case MenuVisibilityRule::kMouseReportRate:
            return caps.mouseActions && caps.reportRateActions;
        case MenuVisibilityRule::kMouseShift:
            return caps.mouseActions && caps.shiftAction;
    }
    // Reached only for a value outside the enumerators listed in the switch; such an item is not
    // offered.
    return false;
}

// Builds a new filtered copy on each call; the result owns its items, but their actionTemplate
// pointers still point into the static template table.
std::vector<KeyMenuItem> OfferedMenu(const MenuDeviceCaps& caps) {
    return OfferedItems(KeyActionMenu(), caps);
}

}  // namespace z472
