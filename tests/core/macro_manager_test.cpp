/*
 * Tests MacroManager, which opens on a key's record, picks the macro whose name matches, and on Ok
 * either hands that macro back to the key or saves the store. ManagerFixture writes a store file
 * whose macros each hold one key word, starting at 0x04, so A holds 0x0004 and B holds 0x0005.
 * KeyRecord builds the key's record handed to Open and Ok. The tests check the store's entries and
 * selection in memory, and reread or compare the store file to see what Ok saved.
 */
#include "core/macro_manager.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/key_names.h"
#include "core/key_templates.h"
#include "core/macro_store.h"
#include "test_util.h"

namespace z472 {
namespace {

using Names = std::vector<std::u16string>;

// A store file with the given macros (each with one distinct event), and the manager on it.
struct ManagerFixture {
    test::TempDir dir;
    MacroStore store{dir.folder()};
    PlatformKeyNameSource fixedNames;
    MacroEditor editor{store, [this](int u) { return KeyFromUsage(u, fixedNames).name; }};
    MacroManager manager{store, editor};

    explicit ManagerFixture(std::initializer_list<const char16_t*> names) {
        store.LoadStore(true);
        std::uint16_t key = 0x04;
        for (const char16_t* name : names) {
            const int slot = store.AddMacro(name);
            KeyAction a = store.working().action();
            a.setWord(0, key++);
            a.setWordCount(1);
            store.working().setAction(a);
            store.StoreWorkingRecord(slot);
        }
        store.SaveStore();
    }
    MacroRecord KeyRecord(const char16_t* name) const {
        MacroRecord r = DefaultMacroRecord();
        r.setName(name);
        return r;
    }
    std::vector<std::uint8_t> File() const { return test::ReadAll(dir.file("macro.zep")); }
};

// Opening takes the playback options from the key's record: until-press set with repeat count 5
// gives kUntilPressed and repeat text "5".
TEST(MacroManager, OpeningSelectsTheKeysMacroAndKeepsItsPlaybackOptions) {
    ManagerFixture f({u"A", u"B"});
    MacroRecord key = f.KeyRecord(u"B");
    key.bytes[MacroRecord::kRepeatCount] = 5;
    key.bytes[MacroRecord::kRepeatTimesMode] = 0;
    key.bytes[MacroRecord::kUntilPressMode] = 1;
    ASSERT_TRUE(f.manager.Open(kMacroWindowManager, key));
    EXPECT_EQ(f.store.selected(), 1);
    EXPECT_EQ(f.store.working().action(), f.store.slot(1).action());
    EXPECT_EQ(f.editor.playbackMode(), PlaybackMode::kUntilPressed);
    EXPECT_EQ(f.editor.repeatText(), u"5");

    // A name the store does not have: nothing selected, default options.
    ASSERT_TRUE(f.manager.Open(kMacroWindowManager, f.KeyRecord(u"Gone")));
    EXPECT_EQ(f.store.selected(), -1);
    EXPECT_EQ(f.store.working(), DefaultMacroRecord());
}

// In the select window an empty store refuses to open, and an unnamed key record matches no macro,
// not even an unnamed one.
TEST(MacroManager, TheSelectionNeedsAStoredMacro) {
    ManagerFixture empty({});
    EXPECT_FALSE(empty.manager.Open(kMacroWindowSelect, empty.KeyRecord(u"A")));
    ManagerFixture f({u""});  // an unnamed macro is no match for an unnamed key record
    ASSERT_TRUE(f.manager.Open(kMacroWindowSelect, f.KeyRecord(u"")));
    EXPECT_EQ(f.store.selected(), -1);
}

// A second NewMacro reuses the unnamed macro at index 1 rather than adding another. Ok gives it
// the name "New-00001", writes that name into the key, and saves it to the file.
TEST(MacroManager, NewTwiceMakesOneUnnamedMacroThatOkNames) {
    ManagerFixture f({u"A"});
    ASSERT_TRUE(f.manager.Open(kMacroWindowManager, f.KeyRecord(u"A")));
    EXPECT_EQ(f.manager.NewMacro(u""), 1);
    EXPECT_EQ(f.manager.NewMacro(u""), 1);
    EXPECT_EQ(f.store.entries(), Names({u"A", u""}));
    MacroRecord key = f.KeyRecord(u"A");
    EXPECT_EQ(f.manager.Ok(key), MacroManager::kResultOk);
    EXPECT_EQ(key.name(), u"New-00001");
    MacroStore reread(f.dir.folder());
    reread.LoadStore(true);
    EXPECT_EQ(reread.entries(), Names({u"A", u"New-00001"}));
}

TEST(MacroManager, NewUnderATypedName) {
    ManagerFixture f({u"A", u""});
    ASSERT_TRUE(f.manager.Open(kMacroWindowManager, f.KeyRecord(u"A")));
    // The unnamed macro takes a new name; it starts from the default record.
    EXPECT_EQ(f.manager.NewMacro(u"Zed"), 1);
    EXPECT_EQ(f.store.entries(), Names({u"A", u"Zed"}));
    // The fixture gave this macro one word, so 0 words shows that it was reset to the default
    // record.
    EXPECT_EQ(f.store.slot(1).action().wordCount(), 0);
    EXPECT_EQ(f.manager.NewMacro(u"Other"), 2);
    // A typed name that exists already: an unnamed macro.
    EXPECT_EQ(f.manager.NewMacro(u"A"), 3);
    EXPECT_EQ(f.store.entries(), Names({u"A", u"Zed", u"Other", u""}));
}

TEST(MacroManager, TheNameEditShowsANameOfAnotherMacro) {
    ManagerFixture f({u"A", u"B"});
    ASSERT_TRUE(f.manager.Open(kMacroWindowManager, f.KeyRecord(u"A")));
    EXPECT_TRUE(f.manager.NameClashes(u"B"));
    EXPECT_FALSE(f.manager.NameClashes(u"A"));  // its own name
    EXPECT_FALSE(f.manager.NameClashes(u"b"));  // names are case-sensitive
    EXPECT_FALSE(f.manager.NameClashes(u""));
}

// Entering a name that already exists drops the new unnamed macro at index 1, so B moves from
// index 2 to 1 and becomes the selected macro.
TEST(MacroManager, EnterWithAnExistingNameDropsTheNewUnnamedMacroAndSelectsThatOne) {
    // The unnamed macro lies before B: B moves up when it goes.
    ManagerFixture f({u"A", u"", u"B"});
    ASSERT_TRUE(f.manager.Open(kMacroWindowManager, f.KeyRecord(u"A")));
    ASSERT_EQ(f.manager.NewMacro(u""), 1);
    EXPECT_TRUE(f.manager.NameClashes(u"B"));
    EXPECT_EQ(f.manager.RenameEnter(u"B"), 1);
    EXPECT_EQ(f.store.entries(), Names({u"A", u"B"}));
    EXPECT_EQ(f.store.working().name(), u"B");

    // A free name renames the selected macro.
    EXPECT_EQ(f.manager.RenameEnter(u"Bee"), 1);
    EXPECT_EQ(f.store.entries(), Names({u"A", u"Bee"}));
}

// Escape removes the unnamed macro at index 2 and returns to the previous selection, index 1.
TEST(MacroManager, EscapeDropsTheUnnamedMacroAndGoesBack) {
    ManagerFixture f({u"A", u"B"});
    ASSERT_TRUE(f.manager.Open(kMacroWindowManager, f.KeyRecord(u"B")));
    ASSERT_EQ(f.manager.NewMacro(u""), 2);
    EXPECT_EQ(f.manager.RenameEscape(), 1);
    EXPECT_EQ(f.store.entries(), Names({u"A", u"B"}));
    EXPECT_EQ(f.store.working().name(), u"B");
}

// The copy is appended with the name "Copy-00000" and selected. Deleting B then moves the copy
// down to index 1, where it stays selected and loaded.
TEST(MacroManager, CopyAndDelete) {
    ManagerFixture f({u"A", u"B"});
    ASSERT_TRUE(f.manager.Open(kMacroWindowManager, f.KeyRecord(u"A")));
    EXPECT_EQ(f.manager.CopyMacro(), 2);
    EXPECT_EQ(f.store.entry(2), u"Copy-00000");
    EXPECT_EQ(f.store.slot(2).action(), f.store.slot(0).action());
    EXPECT_EQ(f.store.selected(), 2);

    f.editor.SelectMacro(1);
    f.manager.DeleteSelected();
    EXPECT_EQ(f.store.entries(), Names({u"A", u"Copy-00000"}));
    EXPECT_EQ(f.store.selected(), 1);
    EXPECT_EQ(f.store.working().name(), u"Copy-00000");
}

// In the select window Ok copies B's name and action into the key, with mode 0 for while-held, and
// leaves the store file untouched. In the manager with no selection, Ok cancels and leaves the key
// as it was, yet still names and saves the unnamed macro.
TEST(MacroManager, OkWritesTheStoreOnlyInTheManager) {
    {
        SCOPED_TRACE("selection: the key takes the macro, the file stays");
        ManagerFixture f({u"A", u"B"});
        const auto before = f.File();
        ASSERT_TRUE(f.manager.Open(kMacroWindowSelect, f.KeyRecord(u"")));
        f.editor.SelectMacro(1);
        f.editor.setPlaybackMode(PlaybackMode::kWhileHeld);
        MacroRecord key = f.KeyRecord(u"");
        EXPECT_EQ(f.manager.Ok(key), MacroManager::kResultOk);
        EXPECT_EQ(key.name(), u"B");
        EXPECT_EQ(key.action().word(0), 0x0005);
        EXPECT_EQ(key.action().mode(), 0);  // while held
        EXPECT_EQ(f.File(), before);
    }
    {
        SCOPED_TRACE("manager without a selection: cancelled, but unnamed macros are named");
        ManagerFixture f({u"A", u""});
        ASSERT_TRUE(f.manager.Open(kMacroWindowManager, f.KeyRecord(u"Gone")));
        MacroRecord key = f.KeyRecord(u"Gone");
        const MacroRecord before = key;
        EXPECT_EQ(f.manager.Ok(key), MacroManager::kResultCancel);
        EXPECT_EQ(key, before);
        MacroStore reread(f.dir.folder());
        reread.LoadStore(true);
        EXPECT_EQ(reread.entries(), Names({u"A", u"New-00001"}));
    }
}

}  // namespace
}  // namespace z472
