/*
 * Tests the editors that turn a key combination or a repeated mouse or key press into a macro
 * record's action words. Each case starts from a fresh record, commits an editor state, and on
 * refusal requires the record to be byte for byte unchanged. On success it checks the words, the
 * byte after the action offset and the window caption. It also checks that showing the record
 * again gives back the committed state. Names supplies a key-code namer built on fixed platform
 * key names, and UiText gives the captions of the three mouse buttons.
 */
#include "core/assignment_editors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/key_names.h"
#include "core/key_templates.h"
#include "core/macro_store.h"

namespace z472 {
namespace {

using Words = std::vector<std::uint16_t>;

// The namer captures `this`, so a copied Names keeps reading the original's `fixed`; use each
// Names where it was built.
struct Names {
    PlatformKeyNameSource fixed;
    // Turns a usage code into its key's display name, as the caption and show functions need.
    KeyCodeNamer namer = [this](int code) { return KeyFromUsage(code, fixed).name; };
};

// Text ids 102 to 104 are the captions the mouse-fire windows expect for left, right and middle
// clicks; any other id reads "?".
std::u16string UiText(int id) {
    switch (id) {
        case 102:
            return u"LB Click";
        case 103:
            return u"RB Click";
        case 104:
            return u"MB Click";
        default:
            return u"?";
    }
}

// Copies the action's words in order so a whole action can be compared with one expectation.
Words WordsOf(const MacroRecord& r) {
    const KeyAction a = r.action();
    Words out;
    for (std::size_t i = 0; i < a.wordCount(); ++i) out.push_back(a.word(i));
    return out;
}

TEST(AssignmentEditors, KeyCombinationWritesModifierWordsAndTheKey) {
    struct Case {
        const char* what;
        bool none;
        // Modifier order is Ctrl, Shift, Alt, Win, as the captions and the words 0x0100, 0x0200,
        // 0x0400, 0x0800 show.
        std::array<bool, 4> mods;
        std::uint16_t key;
        bool ok;
        Words words;
        const char16_t* caption;
    };
    // Each modifier owns a fixed word slot that holds 0 when unchosen, and the key comes last. For
    // example, Ctrl and Alt with A give 0x0100, 0, 0x0400, 0, 0x0004. None clears all four slots
    // whatever was ticked. A commit is refused only when there is no key and either None is set or
    // no modifier is chosen.
    const Case cases[] = {
        {"Ctrl and Alt with A",
         false,
         {true, false, true, false},
         0x0004,
         true,
         {0x0100, 0, 0x0400, 0, 0x0004},
         u"Ctrl+Alt+A"},
        {"all four, Volume+",
         false,
         {true, true, true, true},
         0x10E9,
         true,
         {0x0100, 0x0200, 0x0400, 0x0800, 0x10E9},
         u"Ctrl+Shift+Alt+Win+Volume+"},
        {"None with a key",
         true,
         {true, true, false, false},
         0x0005,
         true,
         {0, 0, 0, 0, 0x0005},
         u"B"},
        {"modifiers alone",
         false,
         {false, true, false, false},
         0,
         true,
         {0, 0x0200, 0, 0, 0},
         u"Shift"},
        {"no modifier chosen, a key",
         false,
         {false, false, false, false},
         0x0006,
         true,
         {0, 0, 0, 0, 0x0006},
         u"C"},
        {"None without a key", true, {false, false, false, false}, 0, false, {}, u""},
        {"nothing at all", false, {false, false, false, false}, 0, false, {}, u""},
    };
    Names names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MacroRecord record = DefaultMacroRecord();
        // Starts from the HotKey template when it exists and from the plain macro template
        // otherwise.
        record.setAction(ActionTemplateByName("HotKey") ? ActionTemplateByName("HotKey")->action
                                                        : MacroTemplate());
        const MacroRecord before = record;
        KeyComboState state{c.none, c.mods, c.key, {}};
        ASSERT_EQ(CommitKeyCombo(state, record), c.ok);
        if (!c.ok) {
            EXPECT_EQ(record, before);
            continue;
        }
        EXPECT_EQ(WordsOf(record), c.words);
        // A key combination leaves this byte at 0, whereas the fire editors store their repeat
        // count there.
        EXPECT_EQ(record.bytes[MacroRecord::kActionOffset + 2], 0);
        // The None choice is kept in its own byte as 1 or 0, apart from the modifier words.
        EXPECT_EQ(record.bytes[MacroRecord::kNoModifier], c.none ? 1 : 0);
        EXPECT_EQ(MacroWindowCaption(kMacroWindowHotKey, record, names.namer, UiText), c.caption);
        // Shown again, the editor holds what was committed.
        const KeyComboState shown = ShowKeyCombo(record, names.namer);
        EXPECT_EQ(shown.none, c.none);
        EXPECT_EQ(shown.keyWord, c.key);
        // Modifiers are compared only without None, because with None the shown modifiers come
        // back all false (see the next test).
        if (!c.none) {
            EXPECT_EQ(shown.modifiers, c.mods);
        }
    }
}

// After None is committed, the earlier Ctrl and Win choices stay in the modifier state bytes 0 and
// 3. Showing the record still reports no modifiers.
TEST(AssignmentEditors, NoneKeepsTheModifiersForWhenItIsCleared) {
    MacroRecord record = DefaultMacroRecord();
    ASSERT_TRUE(CommitKeyCombo({false, {true, false, false, true}, 0x0004, {}}, record));
    ASSERT_TRUE(CommitKeyCombo({true, {false, false, false, false}, 0x0004, {}}, record));
    EXPECT_EQ(record.bytes[MacroRecord::kModifierStates + 0], 1);
    EXPECT_EQ(record.bytes[MacroRecord::kModifierStates + 3], 1);
    KeyComboState shown = ShowKeyCombo(record, Names().namer);
    EXPECT_TRUE(shown.none);
    EXPECT_EQ(shown.modifiers, (std::array<bool, 4>{}));
}

TEST(AssignmentEditors, FireEditorsWritePressDelayReleaseDelay) {
    struct Case {
        const char* what;
        int mode;
        FireButton button;
        std::uint16_t key;
        const char16_t* speed;
        const char16_t* times;
        bool ok;
        Words words;
        std::uint8_t byte2;
        const char16_t* caption;
    };
    // Each action is press, delay, release, delay. The delay word is 0xC000 plus the speed,
    // clamped to 255, and a non-number reads 0. The count goes to byte 2, also clamped to 255,
    // with 0 meaning while held. Mouse buttons press as 0x2000 plus the button bit and release as
    // 0x6000 plus it. A key presses as its own word and releases with 0x4000 added. For example, A
    // gives 0x0004 and 0x4004, and consumer 0x10E2 gives 0x50E2.
    const Case cases[] = {
        {"left, speed 30, while held",
         1,
         FireButton::kLeft,
         0,
         u"30",
         u"0",
         true,
         {0x2001, 0xC01E, 0x6001, 0xC01E},
         0,
         u"LB Click"},
        {"right, 5 times",
         1,
         FireButton::kRight,
         0,
         u"255",
         u"5",
         true,
         {0x2002, 0xC0FF, 0x6002, 0xC0FF},
         5,
         u"RB Click"},
        {"middle, speed too large, times too large",
         1,
         FireButton::kMiddle,
         0,
         u"900",
         u"999",
         true,
         {0x2004, 0xC0FF, 0x6004, 0xC0FF},
         255,
         u"MB Click"},
        {"speed not a number",
         1,
         FireButton::kLeft,
         0,
         u"",
         u"1",
         true,
         {0x2001, 0xC000, 0x6001, 0xC000},
         1,
         u"LB Click"},
        {"key A",
         2,
         FireButton::kLeft,
         0x0004,
         u"40",
         u"3",
         true,
         {0x0004, 0xC028, 0x4004, 0xC028},
         3,
         u"A"},
        {"consumer key",
         2,
         FireButton::kLeft,
         0x10E2,
         u"10",
         u"0",
         true,
         {0x10E2, 0xC00A, 0x50E2, 0xC00A},
         0,
         u"Mute"},
        {"key fire without a key", 2, FireButton::kLeft, 0, u"10", u"1", false, {}, 0, u""},
    };
    Names names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MacroRecord record;  // a zeroed header with the key action, as the window gets it
        record.setAction(MacroTemplate());
        const MacroRecord before = record;
        FireState state{c.button, c.key, {}, c.speed, c.times};
        // Mode 1 is mouse fire and mode 2 is key fire; the same number picks the caption's window
        // kind below.
        const bool ok = c.mode == 1 ? CommitMouseFire(state, record) : CommitKeyFire(state, record);
        ASSERT_EQ(ok, c.ok);
        if (!ok) {
            EXPECT_EQ(record, before);
            continue;
        }
        EXPECT_EQ(WordsOf(record), c.words);
        EXPECT_EQ(record.bytes[MacroRecord::kActionOffset + 2], c.byte2);
        EXPECT_EQ(MacroWindowCaption(c.mode, record, names.namer, UiText), c.caption);
        const FireState shown = ShowFire(record, names.namer);
        if (c.mode == 1) EXPECT_EQ(shown.button, c.button);
        if (c.mode == 2) EXPECT_EQ(shown.keyWord, c.key);
        // Shown again: the speed as the delay word holds it, the times as byte 2.
        const std::string speed = std::to_string(c.words[1] & 0xFF);
        // Shown text is the stored value, so "900" comes back as "255" and an empty speed as "0".
        const std::string times = std::to_string(c.byte2);
        EXPECT_EQ(shown.speedText, std::u16string(speed.begin(), speed.end()));
        EXPECT_EQ(shown.timesText, std::u16string(times.begin(), times.end()));
    }
}

// For the select and manager windows the caption is the record's name, not its action.
TEST(AssignmentEditors, MacroCaptionIsTheRecordsName) {
    MacroRecord record = DefaultMacroRecord();
    record.setName(u"Fire");
    Names names;
    EXPECT_EQ(MacroWindowCaption(kMacroWindowSelect, record, names.namer, UiText), u"Fire");
    EXPECT_EQ(MacroWindowCaption(kMacroWindowManager, record, names.namer, UiText), u"Fire");
}

}  // namespace
}  // namespace z472
