/*
 * Tests MacroEditor and ClampEditNumber against a real MacroStore kept in a temporary folder.
 * EditorFixture builds each macro through the store's working record, selects the first one, and
 * records every capture install or removal in hookCalls. Each test drives the editor, then checks
 * both the editor's list and the stored slot. slotWords reads the committed slot rather than the
 * list, so it shows whether an edit was written through to the store. Recording tests feed key
 * events through key(), pairing each press with a kUp release, and the gap between their time
 * stamps becomes the measured delay.
 */
#include "core/macro_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/key_names.h"
#include "core/macro_store.h"
#include "core/numeric_edit.h"
#include "test_util.h"

namespace z472 {
namespace {

using Words = std::vector<std::uint16_t>;
// Flag bit passed to CaptureKeyEvent to mark a key release; the tests pair a press with flags 0
// and a release with kUp.
constexpr std::uint32_t kUp = 0x80;

// A store in a temporary folder with the given macros, the first one selected, and an
// editor on it that names keys with the fixed names and records what the capture would
// report. Counts the capture's installs and removals.
struct EditorFixture {
    test::TempDir dir;
    MacroStore store{dir.folder()};
    PlatformKeyNameSource fixedNames;
    MacroEditor editor{store, [this](int usage) { return KeyFromUsage(usage, fixedNames).name; },
                       [this](int vk, int scan, std::uint32_t flags) {
                           return KeyFromHookEvent(vk, scan, flags, fixedNames);
                       }};
    std::vector<bool> hookCalls;

    // The default macro is press A, a 20 ms delay, release A. Each macro is added under the name
    // M0, M1, and so on, and its words are written into the working record before
    // StoreWorkingRecord copies it into the new slot.
    explicit EditorFixture(std::initializer_list<Words> macros = {{0x0004, 0xC014, 0x4004}}) {
        store.LoadStore(true);
        int n = 0;
        for (const Words& words : macros) {
            const std::string name = "M" + std::to_string(n++);
            const int slot = store.AddMacro(std::u16string(name.begin(), name.end()));
            KeyAction a = store.working().action();
            for (std::size_t i = 0; i < words.size(); ++i) a.setWord(i, words[i]);
            a.setWordCount(static_cast<std::uint8_t>(words.size()));
            store.working().setAction(a);
            store.StoreWorkingRecord(slot);
        }
        // The hook setter is installed only after the store is built, so hookCalls holds nothing
        // but the editor's own install and remove calls.
        editor.setHookSetter([this](bool on) { hookCalls.push_back(on); });
        // An empty macro list selects -1, which leaves the editor with no macro.
        editor.SelectMacro(store.count() > 0 ? 0 : -1);
    }
    // Reads the committed slot in the store rather than the editor's list, so a mismatch shows an
    // edit that was never written through.
    Words slotWords(int index = 0) const {
        const KeyAction a = store.slot(index).action();
        Words out;
        for (std::size_t i = 0; i < a.wordCount(); ++i) out.push_back(a.word(i));
        return out;
    }
    void key(int scan, std::uint32_t flags, std::uint32_t time) {
        editor.CaptureKeyEvent(0, scan, flags, time, true, false);
    }
    // Clears the whole selection first, then sets current separately, so current may lie outside
    // the selected set.
    void select(std::initializer_list<int> indexes, int current) {
        editor.list().selectOnly(-1);
        for (int i : indexes) editor.list().setSelected(i, true);
        editor.list().setCurrent(current);
    }
};

// The cases cover each way the text is forced into range: empty, non-numeric or trailing-garbage
// text gives min, too large or overflowing text gives max, a negative number gives min, and
// surrounding spaces are accepted.
TEST(NumericEdit, ForcesTheValueIntoRange) {
    struct Case {
        const char16_t* text;
        int min, max, value;
    };
    const Case cases[] = {
        {u"20", 1, 1000, 20}, {u"", 1, 1000, 1},     {u"abc", 1, 255, 1},
        {u"0", 1, 255, 1},    {u"256", 1, 255, 255}, {u"99999999999999", 1, 1000, 1000},
        {u"-5", 0, 255, 0},   {u" 42 ", 1, 255, 42}, {u"4x", 1, 255, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(ClampEditNumber(c.text, c.min, c.max), c.value);
    }
}

// Of the 11 words, only 6 stay in the shown list. Commit writes the list's words, so the dropped
// words also vanish from the slot.
TEST(MacroEditor, ShowingDropsWordsWithoutNameAndTheCommitDropsThemToo) {
    EditorFixture f(
        {{0x0004, 0xC014, 0x10E9, 0x2001, 0x6001, 0x2003, 0x0100, 0x8004, 0x3005, 0x7001, 0x4004}});
    // Delay recording is set to off before showing, so the expected kMeasured can only come from
    // the delay word found in the macro.
    f.editor.setDelayRecording(DelayRecording::kOff);
    f.editor.ShowWorkingRecord();
    const MacroEventList& list = f.editor.list();
    ASSERT_EQ(list.words(), Words({0x0004, 0xC014, 0x10E9, 0x2001, 0x6001, 0x4004}));
    EXPECT_EQ(list.at(1).text, u"20 ms");
    EXPECT_EQ(list.at(2).text, u"Volume+");
    EXPECT_EQ(list.at(3).text, u"Left");
    EXPECT_EQ(list.at(4).kind, MacroEntryKind::kMouseRelease);
    // A delay in the macro switches delay recording on.
    EXPECT_EQ(f.editor.delayRecording(), DelayRecording::kMeasured);
    ASSERT_TRUE(f.editor.Commit());
    EXPECT_EQ(f.slotWords(), list.words());
}

// Class byte 0x08 becomes 0x88 for until-pressed. The playback byte takes the clamped repeat count
// ("x" gives 1) or 0 for while-held, and the repeat count byte always takes the clamped text. The
// words stay unchanged in every case.
TEST(MacroEditor, CommitWritesThePlaybackChoice) {
    struct Case {
        const char* what;
        PlaybackMode mode;
        const char16_t* repeat;
        std::uint8_t classByte, playback, repeatCount;
    };
    // The default record plays once; until-press leaves the playback byte as it was.
    const Case cases[] = {
        {"three times", PlaybackMode::kRepeatTimes, u"3", 0x08, 3, 3},
        {"unreadable count", PlaybackMode::kRepeatTimes, u"x", 0x08, 1, 1},
        {"until pressed again", PlaybackMode::kUntilPressed, u"7", 0x88, 1, 7},
        {"while held", PlaybackMode::kWhileHeld, u"5", 0x08, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture f;
        f.editor.setPlaybackMode(c.mode);
        f.editor.setRepeatText(c.repeat);
        ASSERT_TRUE(f.editor.Commit());
        const MacroRecord slot = f.store.slot(0);
        EXPECT_EQ(slot.bytes[MacroRecord::kActionOffset + 0], c.classByte);
        EXPECT_EQ(slot.bytes[MacroRecord::kActionOffset + 2], c.playback);
        EXPECT_EQ(slot.bytes[MacroRecord::kRepeatCount], c.repeatCount);
        EXPECT_EQ(f.slotWords(), Words({0x0004, 0xC014, 0x4004}));
    }
}

// Commit with no macro selected returns false and leaves every store byte as it was, even though
// the list holds an entry.
TEST(MacroEditor, CommitWithoutSelectedMacroStoresNothing) {
    EditorFixture f;
    const MacroStoreImage before = f.store.image();
    f.editor.SelectMacro(-1);
    f.editor.list().push({u"A", 0x0004, MacroEntryKind::kKeyPress});
    EXPECT_FALSE(f.editor.Commit());
    EXPECT_EQ(f.store.image().bytes, before.bytes);
}

// Each selected entry or run of adjacent selected entries swaps with its neighbour. In "up", entry
// 1 passes 0 and run 3,4 passes 2, giving {1,0,3,4,2,5}; the selection follows the entries to
// {0,2,3}, and current follows entry 3 to index 2. If any selected entry sits at the edge, nothing
// moves at all.
TEST(MacroEditor, MovingANonContiguousSelection) {
    struct Case {
        const char* what;
        std::initializer_list<int> selected;
        int current, direction;
        bool moved;
        Words order;  // the entries' words afterwards (word i = entry i at the start)
        std::vector<int> selectedAfter;
        int currentAfter;
    };
    const Case cases[] = {
        {"up", {1, 3, 4}, 3, -1, true, {1, 0, 3, 4, 2, 5}, {0, 2, 3}, 2},
        {"down", {0, 2, 3}, 0, +1, true, {1, 0, 4, 2, 3, 5}, {1, 3, 4}, 1},
        {"unselected current pushed past a run",
         {2, 3},
         1,
         -1,
         true,
         {0, 2, 3, 1, 4, 5},
         {1, 2},
         3},
        {"first entry cannot move up", {0, 3}, 3, -1, false, {0, 1, 2, 3, 4, 5}, {0, 3}, 3},
        {"last entry cannot move down", {2, 5}, 2, +1, false, {0, 1, 2, 3, 4, 5}, {2, 5}, 2},
        {"no current entry", {2}, -1, -1, false, {0, 1, 2, 3, 4, 5}, {2}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture f({{0, 1, 2, 3, 4, 5}});
        // Key words 0..5 partly have no name; build the list directly.
        f.editor.list().clear();
        for (std::uint16_t w = 0; w < 6; ++w)
            f.editor.list().push({u"k", w, MacroEntryKind::kKeyPress});
        f.select(c.selected, c.current);
        EXPECT_EQ(f.editor.MoveSelected(c.direction), c.moved);
        EXPECT_EQ(f.editor.list().words(), c.order);
        EXPECT_EQ(f.editor.list().selectedIndexes(), c.selectedAfter);
        EXPECT_EQ(f.editor.list().current(), c.currentAfter);
        // The slot is only checked when something moved, since a refused move is expected not to
        // commit.
        if (c.moved) EXPECT_EQ(f.slotWords(), c.order);
    }
}

// With 10 visible rows and row 10 at the top, moving entry 10 to row 9 must scroll the top row to
// 9 so the moved entry stays visible.
TEST(MacroEditor, MovingKeepsTheMovedEntriesInView) {
    EditorFixture f;
    f.editor.list().clear();
    for (std::uint16_t w = 0; w < 30; ++w)
        f.editor.list().push({u"k", w, MacroEntryKind::kKeyPress});
    f.editor.list().setVisibleRows(10);
    f.editor.list().setTopRow(10);
    f.select({10}, 10);
    f.editor.MoveSelected(-1);
    EXPECT_EQ(f.editor.list().topRow(), 9);
}

// Accepted text is clamped to 1..16383 ms, may carry a leading space or an "ms" suffix, and
// unreadable text gives 10 ms. Escape keeps the old 20 ms. Each close commits to the slot and
// resets delayEditorIndex to -1.
TEST(MacroEditor, DelayEditorClampsAndEscapeKeepsTheValue) {
    struct Case {
        const char16_t* typed;
        bool accept;
        std::uint16_t word;
        const char16_t* text;
    };
    const Case cases[] = {
        {u"0", true, 0xC001, u"1 ms"},      {u"20000", true, 0xC000 | 16383, u"16383 ms"},
        {u"35 ms", true, 0xC023, u"35 ms"}, {u" 7ms", true, 0xC007, u"7 ms"},
        {u"soon", true, 0xC00A, u"10 ms"},  {u"500", false, 0xC014, u"20 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        EditorFixture f;
        ASSERT_TRUE(f.editor.OpenDelayEditor(1));
        f.editor.CloseDelayEditor(c.typed, c.accept);
        EXPECT_EQ(f.editor.delayEditorIndex(), -1);
        EXPECT_EQ(f.editor.list().at(1).word, c.word);
        EXPECT_EQ(f.editor.list().at(1).text, c.text);
        EXPECT_EQ(f.editor.list().at(1).kind, MacroEntryKind::kDelay);
        EXPECT_EQ(f.slotWords(), Words({0x0004, c.word, 0x4004}));
    }
    EditorFixture f;
    // Entry 0 is a key press, so no delay editor opens on it.
    EXPECT_FALSE(f.editor.OpenDelayEditor(0));
}

// A new delay defaults to 20 ms (0xC014). Inserting after the last entry appends at index 3, opens
// the delay editor on it and makes it the only selected entry.
TEST(MacroEditor, InsertedDelaysGoBeforeOrAfterTheCurrentEntry) {
    {
        SCOPED_TRACE("after the last entry appends");
        EditorFixture f;
        f.select({2}, 2);
        EXPECT_EQ(f.editor.InsertDelay(true), 3);
        EXPECT_EQ(f.slotWords(), Words({0x0004, 0xC014, 0x4004, 0xC014}));
        EXPECT_EQ(f.editor.delayEditorIndex(), 3);
        EXPECT_EQ(f.editor.list().selectedIndexes(), std::vector<int>{3});
    }
    {
        SCOPED_TRACE("before the current entry");
        EditorFixture f;
        f.select({2}, 2);
        EXPECT_EQ(f.editor.InsertDelay(false), 2);
        EXPECT_EQ(f.slotWords(), Words({0x0004, 0xC014, 0xC014, 0x4004}));
    }
}

// Removing {1,3} drops the delay and the press of the second key; current then becomes 1.
TEST(MacroEditor, RemovingSelectedEntriesAndAll) {
    EditorFixture f({{0x0004, 0xC014, 0x4004, 0x0005, 0x4005}});
    f.select({1, 3}, 3);
    f.editor.RemoveSelected();
    EXPECT_EQ(f.slotWords(), Words({0x0004, 0x4004, 0x4005}));
    EXPECT_EQ(f.editor.list().current(), 1);
    f.select({2}, 2);
    f.editor.RemoveSelected();  // the last entry: its predecessor becomes current
    EXPECT_EQ(f.editor.list().current(), 1);
    // RemoveAll clears the events but keeps the macro and its name.
    f.editor.RemoveAll();
    EXPECT_TRUE(f.slotWords().empty());
    EXPECT_EQ(f.store.entry(0), u"M0");
}

// A fresh recording empties the list at the start. The delay word between press and release is the
// time gap, 190 - 100 = 90 ms. The capture is installed once and removed once.
TEST(MacroEditor, FreshRecordingReplacesTheEventsAndAnEmptyOneKeepsThem) {
    {
        EditorFixture f;
        ASSERT_TRUE(f.editor.StartRecording(-1));
        EXPECT_TRUE(f.editor.list().empty());
        f.key(0x30, 0, 100);  // B
        f.key(0x30, kUp, 190);
        f.editor.StopRecording();
        EXPECT_EQ(f.slotWords(), Words({0x0005, 0xC000 | 90, 0x4005}));
        EXPECT_EQ(f.hookCalls, std::vector<bool>({true, false}));
        EXPECT_FALSE(f.editor.hookWanted());
    }
    {
        // A recording that captures nothing leaves both the slot and the list with the old events.
        EditorFixture f;
        ASSERT_TRUE(f.editor.StartRecording(-1));
        f.editor.StopRecording();
        EXPECT_EQ(f.slotWords(), Words({0x0004, 0xC014, 0x4004}));
        EXPECT_EQ(f.editor.list().words(), Words({0x0004, 0xC014, 0x4004}));
    }
    {
        // With no macro, StartRecording fails before the capture is ever installed.
        EditorFixture f({});
        EXPECT_FALSE(f.editor.StartRecording(-1));  // no macro selected
        EXPECT_TRUE(f.hookCalls.empty());
    }
}

// Delays are off, so each of the 140 events would add one entry; recording stops by itself at 125
// and removes the capture exactly once.
TEST(MacroEditor, RecordingStopsItselfAt125EntriesAndReleasesTheCapture) {
    EditorFixture f;
    f.editor.setDelayRecording(DelayRecording::kOff);
    ASSERT_TRUE(f.editor.StartRecording(-1));
    std::uint32_t t = 0;
    for (int i = 0; i < 70; ++i) {
        f.key(0x1E, 0, t += 10);
        f.key(0x1E, kUp, t += 10);
    }
    EXPECT_FALSE(f.editor.recording());
    EXPECT_EQ(f.hookCalls, std::vector<bool>({true, false}));
    EXPECT_EQ(f.slotWords().size(), 125u);
}

// Snapshots the committed record, the store bytes, the scroll view, the selection and the repeat
// text, then checks that Cancel restores each one even after the insertion was committed.
TEST(MacroEditor, InsertPageCancelRestoresTheMacroExactly) {
    EditorFixture f({{0x0004, 0xC014, 0x4004}, {0x0005}});
    f.editor.setRepeatText(u"4");
    f.editor.setPlaybackMode(PlaybackMode::kWhileHeld);
    ASSERT_TRUE(f.editor.Commit());
    const MacroRecord working = f.editor.working();
    const MacroStoreImage store = f.store.image();
    f.editor.list().setVisibleRows(2);
    f.editor.list().setTopRow(1);
    f.select({1}, 1);
    const MacroListView view = f.editor.list().view();

    f.editor.OpenInsertPage(InsertMode::kRecordAfter);
    // OK stays disabled until a recording has started.
    EXPECT_FALSE(f.editor.insertPageOkEnabled());
    f.editor.InsertPageToggleRecording();
    EXPECT_TRUE(f.editor.insertPageOkEnabled());
    f.key(0x30, 0, 0);
    f.key(0x30, kUp, 40);
    f.editor.InsertPageToggleRecording();  // stops and commits the insertion
    // The press, a 40 ms delay (0xC028) and the release land after entry 1, and stopping the
    // recording already commits them to the slot.
    EXPECT_EQ(f.slotWords(), Words({0x0004, 0xC014, 0x0005, 0xC028, 0x4005, 0x4004}));
    EXPECT_TRUE(f.editor.insertPageOkEnabled());

    f.editor.InsertPageCancel();
    EXPECT_FALSE(f.editor.insertPageOpen());
    EXPECT_EQ(f.editor.working(), working);
    EXPECT_EQ(f.store.image().bytes, store.bytes);
    EXPECT_EQ(f.editor.list().words(), Words({0x0004, 0xC014, 0x4004}));
    EXPECT_EQ(f.editor.list().view(), view);
    EXPECT_EQ(f.editor.list().selectedIndexes(), std::vector<int>{1});
    EXPECT_EQ(f.editor.repeatText(), u"4");
}

// The page's own delay setting (off) replaces the macro's fixed one, so no delay lies between the
// inserted press and release.
TEST(MacroEditor, InsertPageOkKeepsTheInsertionAndTheMacrosOptions) {
    EditorFixture f;
    f.editor.setDelayRecording(DelayRecording::kFixed);
    f.editor.setPlaybackMode(PlaybackMode::kUntilPressed);
    const std::uint8_t options = f.editor.working().bytes[MacroRecord::kRecordOptions];
    f.select({0}, 0);
    f.editor.OpenInsertPage(InsertMode::kRecordBefore);
    f.editor.setInsertDelayRecording(DelayRecording::kOff);  // the page's own choice applies
    f.editor.InsertPageToggleRecording();
    f.key(0x30, 0, 0);
    f.key(0x30, kUp, 40);
    f.editor.InsertPageOk(0);
    EXPECT_FALSE(f.editor.insertPageOpen());
    EXPECT_FALSE(f.editor.recording());
    EXPECT_EQ(f.slotWords(), Words({0x0005, 0x4005, 0x0004, 0xC014, 0x4004}));
    // Inserting must not change the macro's record options byte or its playback mode.
    EXPECT_EQ(f.editor.working().bytes[MacroRecord::kRecordOptions], options);
    EXPECT_EQ(f.editor.playbackMode(), PlaybackMode::kUntilPressed);
}

// In delay mode OK is enabled at once, and its argument becomes the delay in ms: 250 gives 0xC000
// | 250 after entry 1, and the new entry becomes current.
TEST(MacroEditor, InsertPageDelayModeInsertsTheTypedDelay) {
    EditorFixture f;
    f.select({1}, 1);
    f.editor.OpenInsertPage(InsertMode::kDelayAfter);
    EXPECT_TRUE(f.editor.insertPageOkEnabled());
    f.editor.InsertPageOk(250);
    EXPECT_EQ(f.slotWords(), Words({0x0004, 0xC014, 0xC000 | 250, 0x4004}));
    EXPECT_EQ(f.editor.list().current(), 2);
}

// Buttons follow the selection: the first entry cannot move up, a multiple selection disables
// inserting, and editDelay needs the delay entry at index 1. While recording, every edit button is
// disabled.
TEST(MacroEditor, ButtonsFollowTheSelectionAndTheRecording) {
    EditorFixture f;
    f.select({0}, 0);
    EventButtons b = f.editor.buttons(true);
    EXPECT_TRUE(b.insertDelay && b.remove && b.down && b.insertPage && b.removeAll);
    EXPECT_FALSE(b.up);
    EXPECT_FALSE(f.editor.buttons(false).insertPage);
    f.select({0, 2}, 2);
    b = f.editor.buttons(true);
    EXPECT_FALSE(b.insertDelay || b.insertPage);
    EXPECT_TRUE(b.remove && b.up && b.down);
    EXPECT_TRUE(f.editor.menuItems().remove);
    EXPECT_FALSE(f.editor.menuItems().editDelay);
    f.select({1}, 1);
    EXPECT_TRUE(f.editor.menuItems().editDelay);
    f.editor.StartRecording(-1);
    b = f.editor.buttons(true);
    EXPECT_FALSE(b.insertDelay || b.remove || b.up || b.down || b.insertPage || b.removeAll);
}

}  // namespace
}  // namespace z472
