/*
 * Tests the key-assignment model: the action templates and the menu tree that offers them, how
 * device capabilities prune that menu, how a raw action read from a keyboard is matched back to a
 * template or normalised, how launch and send-string texts are written into a key's record and its
 * text slot, and how each key's caption is chosen. Small helpers build actions word by word, list
 * or find menu items by name, and fill text slots with the same writer the program uses. The
 * caption tests pass a text lookup whose output names the text id it was asked for.
 */
#include "core/key_actions.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/key_templates.h"
#include "core/utf16.h"

namespace z472 {
namespace {

// Sets class, label, mode and word count, then the listed words in order from position 0. The
// count always equals the list length, so tests that need a word beyond the counted ones (the
// macro's parked delay) set it afterwards with setWord.
KeyAction Action(std::uint8_t cls, std::uint8_t label, std::uint8_t mode,
                 std::initializer_list<std::uint16_t> words) {
    KeyAction a;
    a.setClass(cls);
    a.setLabel(label);
    a.setMode(mode);
    a.setWordCount(static_cast<std::uint8_t>(words.size()));
    std::size_t i = 0;
    for (std::uint16_t w : words) a.setWord(i++, w);
    return a;
}

// Flattens one menu level into its item names in order, so a whole level can be compared with one
// expectation.
std::vector<std::string> Names(const std::vector<KeyMenuItem>& items) {
    std::vector<std::string> names;
    for (const KeyMenuItem& item : items) names.emplace_back(item.name);
    return names;
}

// Searches only the given level, not sub-items, and returns null when no item has that name; the
// visibility tests rely on null to assert that an item is absent.
const KeyMenuItem* Child(const std::vector<KeyMenuItem>& items, std::string_view name) {
    for (const KeyMenuItem& item : items)
        if (item.name == name) return &item;
    return nullptr;
}

// UI texts for the tests: "T" + id, so a caption shows which text it came from.
std::u16string FakeText(int id) {
    return Utf8ToUtf16("T" + std::to_string(id));
}

using Slot = std::array<std::uint8_t, kTextSlotBytes>;

// Starts from an all-zero slot, so every byte after the written text stays zero.
Slot SlotWith(std::u16string_view text) {
    Slot slot{};
    WriteUtf16Field(slot.data(), slot.size(), text, kTextSlotMaxChars);
    return slot;
}

// --- templates and menu data -----------------------------------------------------------

TEST(KeyTemplates, EveryLeafCarriesTheTemplateFindTemplateNamesItBy) {
    // No two menu templates describe the same action, and no leaf lacks a template: the
    // template of every leaf is found again for its own action.
    int leaves = 0;
    // Holds template addresses, so a template shared by two leaves counts once; 65 leaves against
    // 64 distinct templates means exactly one pair of leaves shares a template.
    std::set<const ActionTemplate*> distinct;
    // The lambda receives itself as an argument because a lambda cannot name itself. A sub-menu
    // must carry no template and at least one child; a leaf must carry a template.
    auto walk = [&](auto&& self, const std::vector<KeyMenuItem>& items) -> void {
        for (const KeyMenuItem& item : items) {
            if (item.choice == MenuChoice::kSubMenu) {
                EXPECT_EQ(item.actionTemplate, nullptr) << item.name;
                EXPECT_FALSE(item.subItems.empty()) << item.name;
                self(self, item.subItems);
                continue;
            }
            ++leaves;
            ASSERT_NE(item.actionTemplate, nullptr) << item.name;
            distinct.insert(item.actionTemplate);
            // The one-argument FindTemplate searches the whole menu, so a leaf whose template is
            // shadowed by an earlier template with the same action fails here.
            EXPECT_EQ(FindTemplate(item.actionTemplate->action), item.actionTemplate) << item.name;
        }
    };
    walk(walk, KeyActionMenu());
    EXPECT_EQ(leaves, 65);  // MacroSelect and MacroManagement share one template
    EXPECT_EQ(distinct.size(), 64u);
    // 67 templates against 64 distinct ones on the menu leaves exactly three that are reachable
    // only by name.
    EXPECT_EQ(ActionTemplates().size(), 67u);  // plus Alt, Ctrl and Shift alone
}

TEST(KeyTemplates, BytesBeyondTheListedWordsAreZero) {
    for (const ActionTemplate& t : ActionTemplates()) {
        const KeyAction& a = t.action;
        // The editors' templates park a 10 ms delay in the first word position.
        const std::size_t used = std::max<std::size_t>(a.wordCount(), a.word(0) ? 1 : 0);
        if (a.wordCount() == 0 && a.word(0) != 0) {
            EXPECT_EQ(a.word(0), 0xC00A) << t.name;
        }
        // Every byte from the end of the used words up to kSize must be zero.
        for (std::size_t b = KeyAction::kWordsOffset + 2 * used; b < KeyAction::kSize; ++b)
            ASSERT_EQ(a.bytes[b], 0) << t.name << " byte " << b;
    }
}

TEST(KeyTemplates, SharedAndSpecialTemplates) {
    const KeyMenuItem* select = FindMenuItem("MacroSelect");
    const KeyMenuItem* manager = FindMenuItem("MacroManagement");
    ASSERT_TRUE(select && manager);
    EXPECT_EQ(select->actionTemplate, manager->actionTemplate);
    EXPECT_EQ(MacroTemplate(), manager->actionTemplate->action);
    // Class 8, label 7, mode 1 and no counted words.
    KeyAction macro = Action(8, 7, 1, {});
    macro.setWord(0, 0xC00A);  // the editors' default delay, outside the counted words
    EXPECT_EQ(MacroTemplate(), macro);
    EXPECT_EQ(FindMenuItem("KeyDisabled")->actionTemplate->action, DisabledKeyAction());
    // CtrlOnly is reachable only through ActionTemplateByName; an unknown name gives null.
    EXPECT_EQ(ActionTemplateByName("CtrlOnly")->action, Action(7, 105, 0, {0x0100}));
    EXPECT_EQ(FindMenuItem("CtrlOnly"), nullptr);  // no menu item carries it
    EXPECT_EQ(ActionTemplateByName("Nope"), nullptr);
}

// For each item: what choosing it does, which macro window mode and skin file open, and which
// prompt text is shown. -1 and an empty skin mean the item has none of these.
TEST(KeyTemplates, WhatChoosingAnItemLeadsTo) {
    struct Case {
        std::string_view item;
        MenuChoice choice;
        int macroWindowMode;
        std::string_view skin;
        int prompt;
    };
    const Case cases[] = {
        {"MacroSelect", MenuChoice::kMacroWindow, 4, "skin_select_macro.ini", -1},
        {"MacroManagement", MenuChoice::kMacroWindow, 3, "skin_macro_manager.ini", -1},
        {"MouseBtnRepeat", MenuChoice::kMacroWindow, 1, "skin_fire_button.ini", -1},
        {"KeyboardRepeat", MenuChoice::kMacroWindow, 2, "skin_fire_keyboard.ini", -1},
        {"HotKey", MenuChoice::kMacroWindow, 0, "skin_shortcut.ini", -1},
        {"AssignLaunch", MenuChoice::kTextEditor, -1, "skin_lanuch_program.ini", 169},
        {"AssignString", MenuChoice::kTextEditor, -1, "skin_send_string.ini", 170},
        {"VolInc", MenuChoice::kCopyTemplate, -1, "", -1},
        {"MultiMedia", MenuChoice::kSubMenu, -1, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item));
        const KeyMenuItem* item = FindMenuItem(c.item);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->choice, c.choice);
        EXPECT_EQ(item->macroWindowMode, c.macroWindowMode);
        EXPECT_EQ(item->skinFile, c.skin);
        EXPECT_EQ(item->promptTextId, c.prompt);
    }
    EXPECT_EQ(FindMenuItem("MultiMedia")->captionTextId, 8);
    EXPECT_EQ(FindMenuItem("Cancel")->captionTextId, 45);  // "Undo"
}

// --- visibility -------------------------------------------------------------------------

TEST(KeyMenu, TheKeyboardIsOfferedNoMouseDpiReportRateOrShiftItems) {
    // Default-constructed caps yield this exact top level and these three sub-menus, in order.
    const std::vector<KeyMenuItem> menu = OfferedMenu(MenuDeviceCaps{});
    EXPECT_EQ(Names(menu), (std::vector<std::string>{
                               "MacroManagement", "AssignLaunch", "AssignString", "MultiMedia",
                               "Window", "Editor", "KeyboardRepeat", "HotKey", "KeyDisabled"}));
    EXPECT_EQ(Names(Child(menu, "MultiMedia")->subItems),
              (std::vector<std::string>{"MediaCenter", "PreviousTrack", "NextTrack", "PlayPause",
                                        "Stop", "Mute", "VolInc", "VolDec"}));
    EXPECT_EQ(Names(Child(menu, "Window")->subItems),
              (std::vector<std::string>{"Calculator", "Email", "Favorites", "WebForward",
                                        "WebBackward", "WebStop", "MyComputer", "WebRefresh",
                                        "ACHome", "WebSearch", "Desktop"}));
    EXPECT_EQ(Names(Child(menu, "Editor")->subItems),
              (std::vector<std::string>{"Cut", "Copy", "Paste", "Cancel", "SelectAll", "Search",
                                        "New", "Save", "Open"}));
}

// The caps fields are, in order, mouse, DPI, report rate and shift. The keyboard row has the last
// three set and still shows none of those items, so they appear only when the device is a mouse
// and their own field is set.
TEST(KeyMenu, DeviceCapsDecideTheMouseItems) {
    const std::vector<std::string> mouseItems = {
        "MouseBtnLeft", "MouseBtnRight",    "MouseBtnMid", "MouseBtn4B",
        "MouseBtn5F",   "MouseBtnLDBClick", "FireButton",  "MouseBtnRepeat"};
    struct Case {
        const char* what;
        MenuDeviceCaps caps;
        bool mouse, dpi, reportRate, shift;
    };
    const Case cases[] = {
        {"keyboard", {false, true, true, true}, false, false, false, false},
        {"mouse without DPI", {true, false, true, true}, true, false, true, true},
        {"mouse with DPI only", {true, true, false, false}, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<KeyMenuItem> menu = OfferedMenu(c.caps);
        for (const std::string& name : mouseItems)
            EXPECT_EQ(Child(menu, name) != nullptr, c.mouse) << name;
        EXPECT_EQ(Child(menu, "Dpi") != nullptr, c.dpi);
        EXPECT_EQ(Child(menu, "ReportRate") != nullptr, c.reportRate);
        EXPECT_EQ(Child(menu, "Shift") != nullptr, c.shift);
        // Hidden by design whatever the device says.
        for (const char* hidden : {"Macro", "Profile", "ScrollUp", "ScrollDown", "TiltLeft",
                                   "TiltRight", "WindowsKey", "OpenDriver"})
            EXPECT_EQ(Child(menu, hidden), nullptr) << hidden;
        // When DPI is offered its sub-menu holds three entries.
        if (c.dpi) {
            EXPECT_EQ(Child(menu, "Dpi")->subItems.size(), 3u);
        }
    }
}

// --- FindTemplate and NormaliseAction -----------------------------------------------------

TEST(FindTemplate, SubItemsAreSearchedBeforeTheItemAndLaterItems) {
    // Three templates with the same words; only the search order tells them apart.
    const ActionTemplate inSub{"InSub", Action(6, 1, 0, {0x0100, 0x0006})};
    // Own sits on the heading itself, yet the search reaches the heading's sub-item first, so with
    // identical actions Own is never returned.
    const ActionTemplate own{"Own", Action(6, 2, 0, {0x0100, 0x0006})};
    const ActionTemplate later{"Later", Action(6, 3, 0, {0x0100, 0x0006})};
    const ActionTemplate macro{"Macro", Action(8, 7, 1, {})};

    KeyMenuItem sub;
    sub.actionTemplate = &inSub;
    KeyMenuItem heading;  // an item that has both sub-items and a template of its own
    heading.actionTemplate = &own;
    heading.subItems = {sub};
    KeyMenuItem laterItem;
    laterItem.actionTemplate = &later;
    KeyMenuItem macroItem;
    macroItem.actionTemplate = &macro;
    const std::vector<KeyMenuItem> menu = {heading, laterItem, macroItem};

    // Depth-first: InSub, inside the first item, wins over both the heading's own template and the
    // later item.
    EXPECT_EQ(FindTemplate(menu, Action(6, 0, 0, {0x0100, 0x0006})), &inSub);
    // Starting the search after the heading skips InSub and Own, leaving Later.
    EXPECT_EQ(FindTemplate(std::span(menu).subspan(1), Action(6, 0, 0, {0x0100, 0x0006})), &later);
    // Class compare ignores bit 7; mode, count and words must agree.
    EXPECT_EQ(FindTemplate(menu, Action(0x86, 0, 0, {0x0100, 0x0006})), &inSub);
    // Differs only in mode (1 instead of 0).
    EXPECT_EQ(FindTemplate(menu, Action(6, 0, 1, {0x0100, 0x0006})), nullptr);
    // Differs only in word count (one word instead of two).
    EXPECT_EQ(FindTemplate(menu, Action(6, 0, 0, {0x0100})), nullptr);
    // Differs only in the second word.
    EXPECT_EQ(FindTemplate(menu, Action(6, 0, 0, {0x0100, 0x0007})), nullptr);
    // Any macro is the macro template.
    EXPECT_EQ(FindTemplate(menu, Action(0x88, 0, 0, {0x0004, 0xC010, 0x4004})), &macro);
}

// NormaliseAction acts only on non-macro actions with label 0 and at least one word. It takes the
// label from the template whose action matches, or replaces the whole action with the disabled key
// when none matches or the word count is out of range. It returns whether anything changed. The
// hidden sub-menu case shows that templates under items never offered are still searched.
TEST(NormaliseAction, UnlabelledActionsFromTheKeyboard) {
    struct Case {
        const char* what;
        KeyAction in;
        bool changed;
        KeyAction out;
    };
    const KeyAction macro = Action(8, 0, 3, {0x0004, 0xC010, 0x4004});
    const KeyAction labelled = Action(6, 99, 0, {0x0100, 0x0007});
    const KeyAction noWords = Action(3, 0, 0, {});
    KeyAction garbageCount = Action(6, 0, 0, {0x0100, 0x0006});
    // 200 counted words is more than the action can hold, so no template lookup is attempted.
    garbageCount.setWordCount(200);
    const Case cases[] = {
        {"copy gets label 36", Action(6, 0, 0, {0x0100, 0x0006}), true,
         Action(6, 36, 0, {0x0100, 0x0006})},
        {"no template: disabled key", Action(6, 0, 0, {0x0100, 0x0007}), true, DisabledKeyAction()},
        {"macro unchanged", macro, false, macro},
        {"labelled unchanged", labelled, false, labelled},
        {"no words unchanged", noWords, false, noWords},
        {"hidden sub-menu still searched", Action(9, 0, 1, {0x30F2}), true,
         Action(9, 74, 1, {0x30F2})},
        {"double click", Action(0, 0, 2, {0x2001, 0xC014, 0x6001, 0xC014}), true,
         Action(0, 16, 2, {0x2001, 0xC014, 0x6001, 0xC014})},
        {"count past 125", garbageCount, true, DisabledKeyAction()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyAction a = c.in;
        EXPECT_EQ(NormaliseAction(a), c.changed);
        EXPECT_EQ(a, c.out);
    }
}

// --- assignments ----------------------------------------------------------------------------

TEST(AssignTextAction, LaunchToKeyTwoStoresPathAndSlotInFirstWord) {
    Slot slot;
    // Prefilled with 0xAB so that any byte not rewritten by the assignment would show.
    slot.fill(0xAB);  // an old, longer text must not survive
    MacroRecord record;
    record.setName(u"keep me");
    const KeyAction& launch = ActionTemplateByName("AssignLaunch")->action;

    // The key number goes into the low bits of the first word: a launch for key 2 gives 0x3082,
    // and a send string for key 0 gives 0x30C0.
    ASSERT_TRUE(AssignTextAction(u"/usr/bin/gimp", 2, launch, slot, record));
    EXPECT_EQ(record.action().word(0), 0x3082);
    EXPECT_EQ(record.action().label(), kLabelLaunch);
    EXPECT_EQ(record.name(), u"keep me");  // the 46-byte header stays
    EXPECT_EQ(TextSlotText(slot), u"/usr/bin/gimp");
    // The 13 characters of "/usr/bin/gimp" take 26 bytes, so from byte 26 on, terminator included,
    // every 0xAB must have been cleared.
    EXPECT_TRUE(std::all_of(slot.begin() + 26, slot.end(), [](std::uint8_t b) { return b == 0; }));

    const KeyAction& string = ActionTemplateByName("AssignString")->action;
    ASSERT_TRUE(AssignTextAction(u"hello", 0, string, slot, record));
    EXPECT_EQ(record.action().word(0), 0x30C0);
    EXPECT_EQ(record.action().label(), kLabelString);
}

// Empty text, text whose first unit is NUL, and a key outside 0 to 3 are refused before anything
// is written. Both the slot and the record must still equal their copies.
TEST(AssignTextAction, RefusedTextsLeaveKeyAndSlotUnchanged) {
    const KeyAction& launch = ActionTemplateByName("AssignLaunch")->action;
    struct Case {
        const char* what;
        std::u16string text;
        int key;
    };
    const Case cases[] = {
        {"empty text", u"", 1},
        {"text starting with NUL", std::u16string(u"\0abc", 4), 1},
        {"key beyond the four programmable keys", u"/bin/true", 4},
        {"negative key", u"/bin/true", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slot slot = SlotWith(u"/old/path");
        MacroRecord record;
        record.setAction(DisabledKeyAction());
        const Slot slotBefore = slot;
        const MacroRecord recordBefore = record;
        EXPECT_FALSE(AssignTextAction(c.text, c.key, launch, slot, record));
        EXPECT_EQ(slot, slotBefore);
        EXPECT_EQ(record, recordBefore);
    }
}

// 600 characters are cut to 520. The two bytes right after 520 UTF-16 units, 1040 and 1041, hold
// the zero terminator.
TEST(AssignTextAction, LongTextsAreCutAt520WholeCharacters) {
    const KeyAction& string = ActionTemplateByName("AssignString")->action;
    Slot slot{};
    MacroRecord record;
    ASSERT_TRUE(AssignTextAction(std::u16string(600, u'x'), 3, string, slot, record));
    EXPECT_EQ(TextSlotText(slot), std::u16string(520, u'x'));
    EXPECT_EQ(slot[1040], 0);
    EXPECT_EQ(slot[1041], 0);

    // A character outside the BMP straddling the limit is dropped whole.
    std::u16string text(519, u'y');
    // The surrogate pair would occupy units 520 and 521, crossing the limit, so it is dropped
    // whole and nothing after it is written.
    text += u"\U0001F600";
    text += u"zz";
    ASSERT_TRUE(AssignTextAction(text, 3, string, slot, record));
    EXPECT_EQ(TextSlotText(slot), std::u16string(519, u'y'));
}

// In a fire mode the window takes only the key's action, and only when its label matches the
// template's (17 here); the header comes back empty. In the other modes, and when the labels
// differ, the action comes from the template and the key's header is kept.
TEST(PrepareMacroWindowRecord, FireModesTakeOnlyTheActionOthersTheWholeRecord) {
    MacroRecord key;
    key.setName(u"MyMacro");
    // A non-zero header byte shows whether the header travels with the record into the window.
    key.bytes[MacroRecord::kRepeatCount] = 5;

    // Same label as the template: the key's action is kept.
    key.setAction(Action(4, 17, 0, {0x0004, 0x4004}));
    const KeyAction& keyboardRepeat = ActionTemplateByName("KeyboardRepeat")->action;
    MacroRecord w = PrepareMacroWindowRecord(kMacroWindowKeyboardFire, keyboardRepeat, key);
    EXPECT_EQ(w.action(), key.action());
    EXPECT_EQ(w.name(), u"");
    EXPECT_EQ(w.bytes[MacroRecord::kRepeatCount], 0);

    // A different label: the window starts from the template; the header comes along in the
    // whole-record modes.
    const KeyAction& hotKey = ActionTemplateByName("HotKey")->action;
    w = PrepareMacroWindowRecord(kMacroWindowHotKey, hotKey, key);
    EXPECT_EQ(w.action(), hotKey);
    EXPECT_EQ(w.name(), u"MyMacro");
    EXPECT_EQ(w.bytes[MacroRecord::kRepeatCount], 5);

    key.setAction(Action(8, 7, 0, {0x0004, 0x4004}));
    // The key's action is a macro and the mode is select, so the window record is the key's record
    // unchanged.
    w = PrepareMacroWindowRecord(kMacroWindowSelect, MacroTemplate(), key);
    EXPECT_EQ(w, key);
}

// --- captions -------------------------------------------------------------------------------

TEST(KeyCaption, FiveRules) {
    // Holds 521 units with no terminator, one more than the 520-character cap.
    std::u16string full(521, u'x');  // a slot whose terminator position was overwritten
    Slot unterminated{};
    for (std::size_t i = 0; i < full.size(); ++i) PutU16(&unterminated[2 * i], full[i]);

    struct Case {
        const char* what;
        KeyAction action;
        Slot launch;
        Slot send;
        std::u16string caption;
    };
    // Word 0x3081 reads the launch slot and 0x30C1 reads the send slot; labels 76 and 101 are the
    // fallback texts when those slots are empty.
    const KeyAction launch = Action(9, 76, 1, {0x3081});
    const KeyAction send = Action(9, 101, 1, {0x30C1});
    // The disabled key and an empty label-0 action both show text 77, and a template label shows
    // its own text. A launch shows the last component after '/' or '\', a send string shows the
    // slot text, and both fall back to their label's text when that is empty. An unterminated slot
    // is read only up to 520 characters.
    const Case cases[] = {
        {"disabled key", DisabledKeyAction(), {}, {}, u"T77"},
        {"label 0 without words", Action(0, 0, 0, {}), {}, {}, u"T77"},
        {"template label", Action(5, 28, 0, {0x10E9}), {}, {}, u"T28"},
        {"linux path", launch, SlotWith(u"/usr/bin/firefox"), {}, u"firefox"},
        {"windows path", launch, SlotWith(u"C:\\Games\\Quake\\quake.exe"), {}, u"quake.exe"},
        {"bare file name", launch, SlotWith(u"run.sh"), {}, u"run.sh"},
        {"empty launch path", launch, {}, {}, u"T76"},
        {"path ending in a separator", launch, SlotWith(u"/opt/"), {}, u"T76"},
        {"521st character ignored", launch, unterminated, {}, std::u16string(520, u'x')},
        {"send string", send, {}, SlotWith(u"gg wp"), u"gg wp"},
        {"empty send string", send, {}, {}, u"T101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MacroRecord record;
        record.setAction(c.action);
        EXPECT_EQ(KeyCaption(record, c.launch, c.send, FakeText), c.caption);
    }
}

// Classes 2, 3, 4 and 8 go to the macro caption callback with window modes 1, 0, 2 and 4. 0x88
// maps to mode 4 like class 8, so bit 7 is ignored here too.
TEST(KeyCaption, MacroWindowNamesFireButtonsCombinationsAndMacros) {
    struct Case {
        std::uint8_t cls;
        int mode;
    };
    const Case cases[] = {{2, 1}, {3, 0}, {4, 2}, {8, 4}, {0x88, 4}};
    const Slot empty{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        MacroRecord record;
        record.setName(u"Combo");
        record.setAction(Action(c.cls, 19, 0, {0x0004}));
        // Stays -1 if the callback is never called.
        int seenMode = -1;
        const auto macroCaption = [&](int mode, const MacroRecord& r) {
            seenMode = mode;
            return r.name();
        };
        EXPECT_EQ(KeyCaption(record, empty, empty, FakeText, macroCaption), u"Combo");
        EXPECT_EQ(seenMode, c.mode);
        // Until the macro window provides its captions, the label's text is shown.
        EXPECT_EQ(KeyCaption(record, empty, empty, FakeText), u"T19");
    }
}

// --- key list -------------------------------------------------------------------------------

TEST(KeyboardKeys, NamesAndIndices) {
    const auto names = KeyboardKeyNames();
    // 126 names, all distinct, so each name's position can serve as its index.
    ASSERT_EQ(names.size(), 126u);
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 126u);
    struct Case {
        std::string_view name;
        int index;
    };
    // KEY_ENTER_EXT resolves to KEY_ENTER's index 70 without being a listed name itself, since
    // every listed name must map back to its own position. Unknown and empty names give -1.
    const Case cases[] = {{"KEY_ESC", 0},          {"KEY_GRAVE_ACCENT", 16}, {"KEY_ENTER", 70},
                          {"KEY_ENTER_EXT", 70},   {"KEY_FN", 96},           {"KEY_G1", 112},
                          {"KEY_NEXT_TRACK", 125}, {"KEY_NOPE", -1},         {"", -1}};
    for (const Case& c : cases) EXPECT_EQ(KeyIndexByName(c.name), c.index) << c.name;
    // Each listed name maps back to its own position.
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(KeyIndexByName(names[i]), static_cast<int>(i));
}

}  // namespace
}  // namespace z472
