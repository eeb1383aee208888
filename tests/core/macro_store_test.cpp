/*
 * Tests MacroStore and its file image. The file is 30004 bytes: a macro count, 100 slots of
 * 300-byte MacroRecords, and a 16-bit checksum at offset 30002 summed over everything before it.
 * Helpers build records, correct or deliberately damaged images, and a StoreFixture whose store
 * loads from a file written into a temporary folder. The tests cover validation and the fallback
 * to an empty store with a .bad copy, the editing calls, and the adoption of macros read from a
 * keyboard or profile, which re-reads the file and saves what it adds. Hooks and the save-failure
 * handler are counted to check which notifications each call sends.
 */
#include "core/macro_store.h"

#include <sys/resource.h>

#include <csignal>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "core/file_io.h"
#include "core/key_templates.h"
#include "core/utf16.h"
#include "test_util.h"

namespace z472 {
namespace {

using test::ReadAll;
using test::TempDir;
using test::WriteAll;

// Starts from the default record and sets the name, the playback mode and the event words; the
// word count is taken from the list size.
MacroRecord Macro(std::u16string_view name, std::initializer_list<std::uint16_t> words,
                  std::uint8_t playback = 1) {
    MacroRecord r = DefaultMacroRecord();
    r.setName(name);
    KeyAction a = r.action();
    a.setMode(playback);
    a.setWordCount(static_cast<std::uint8_t>(words.size()));
    std::size_t i = 0;
    for (std::uint16_t w : words) a.setWord(i++, w);
    r.setAction(a);
    return r;
}

// A store file image with the given macros in slots 0.. and a correct checksum.
std::vector<std::uint8_t> StoreFile(const std::vector<MacroRecord>& macros) {
    MacroStoreImage image;
    image.setCount(static_cast<std::uint16_t>(macros.size()));
    for (std::size_t i = 0; i < macros.size(); ++i) image.setSlot(i, macros[i]);
    const auto bytes = SerializeStoreImage(image);
    return {bytes.begin(), bytes.end()};
}

// The bytes with their checksum made right again after a deliberate change.
std::vector<std::uint8_t> Resummed(std::vector<std::uint8_t> bytes) {
    // Recomputes the seeded sum over the 30002 bytes before the checksum and stores it in the last
    // two bytes, so only the intended change makes the image invalid.
    PutU16(&bytes[30002], Sum16(kSeedMacroStore, ByteSpan(bytes.data(), 30002)));
    return bytes;
}

// An all-zero image whose checksum bytes are 0xDB 0xDB, the same bytes the empty-store save test
// expects a fresh store to write.
std::vector<std::uint8_t> EmptyStoreFile() {
    std::vector<std::uint8_t> bytes(MacroStoreImage::kSize, 0);
    bytes[30002] = 0xDB;
    bytes[30003] = 0xDB;
    return bytes;
}

// A loaded store whose file holds `macros`.
struct StoreFixture {
    TempDir dir;
    MacroStore store{dir.folder()};
    // Writes the file, then loads with the flag true, which also trims stored names (see the
    // sixteen-word name test); a failed load fails the calling test.
    explicit StoreFixture(const std::vector<MacroRecord>& macros = {}) {
        WriteAll(dir.file("macro.zep"), StoreFile(macros));
        EXPECT_TRUE(store.LoadStore(true));
    }
};

// Turns name literals into a vector that can be compared with entries().
std::vector<std::u16string> Names(std::initializer_list<const char16_t*> names) {
    return {names.begin(), names.end()};
}

// Each accepted image must serialize back to the same bytes, and each rejected one must name its
// reason. Count 101 is re-summed so that the count check is the one that fails. Offset 2 lies in
// the first slot's name, 30001 is the last byte before the checksum, and 30003 is a checksum byte.
TEST(MacroStoreImage, ValidatesSizeCountAndChecksum) {
    const auto valid = StoreFile({Macro(u"A", {0x0004, 0x4004})});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;  // part of the reason, empty when accepted
    };
    // Copies the valid image and adds delta to one byte, wrapping at 256.
    auto changed = [&](std::size_t offset, std::uint8_t delta) {
        auto b = valid;
        b[offset] = static_cast<std::uint8_t>(b[offset] + delta);
        return b;
    };
    auto count101 = EmptyStoreFile();
    count101[0] = 101;
    count101 = Resummed(count101);  // the sum itself is right
    auto longer = valid;
    longer.push_back(0);
    const Case cases[] = {
        {"valid", valid, ""},
        {"empty store", EmptyStoreFile(), ""},
        {"count 101", count101, "count 101 above 100"},
        {"name byte changed", changed(2, 1), "checksum 0x"},
        {"last data byte changed", changed(30001, 1), "checksum 0x"},
        {"checksum changed", changed(30003, 1), "checksum 0x"},
        {"one byte short", {valid.begin(), valid.end() - 1}, "30003 bytes, expected 30004"},
        {"one byte long", longer, "30005 bytes, expected 30004"},
        {"nothing", {}, "0 bytes"},
    };
    for (const Case& c : cases) {
        std::string why;
        MacroStoreImage image;
        const bool ok = ParseStoreImage(c.bytes, image, &why);
        // An empty reason means the case must be accepted.
        EXPECT_EQ(ok, c.reason[0] == 0) << c.what << ": " << why;
        if (ok) {
            EXPECT_EQ(SerializeStoreImage(image), image.bytes) << c.what;
        } else {
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        }
    }
}

TEST(MacroStoreImage, ChecksumMismatchNamesBothValues) {
    // Setting one zero byte to 1 changes the data but not the stored 0xDBDB, so the message gives
    // the stored value first and the value computed from the data, 0xDBDC, as expected.
    auto bytes = EmptyStoreFile();
    bytes[100] = 1;
    std::string why;
    EXPECT_FALSE(ValidateStoreImage(bytes, &why));
    EXPECT_NE(why.find("checksum 0xDBDB, expected 0xDBDC"), std::string::npos) << why;
}

TEST(MacroStore, EmptyStoreSavesAsCountZeroZerosAndSeed) {
    TempDir dir;
    MacroStore store(dir.folder() + "config/");  // the folder is created by the save
    // Saving without a load writes an empty store: count zero, zero slots and the checksum bytes
    // of EmptyStoreFile.
    ASSERT_TRUE(store.SaveStore());
    EXPECT_EQ(ReadAll(dir.file("config/macro.zep")), EmptyStoreFile());
    EXPECT_EQ(store.image().storedChecksum(), 0xDBDB);  // memory holds what the file holds
}

// A missing file makes LoadStore return false and write an empty store; there is nothing to keep,
// so no .bad copy appears.
TEST(MacroStore, MissingFileBecomesEmptyStoreWithoutBadCopy) {
    TempDir dir;
    MacroStore store(dir.folder());
    std::string why;
    EXPECT_FALSE(store.LoadStore(true, &why));
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(ReadAll(dir.file("macro.zep")), EmptyStoreFile());
    EXPECT_FALSE(FileExists(dir.file("macro.zep.bad")));
}

TEST(MacroStore, DamagedFileIsKeptAsBadAndReplacedByEmptyStore) {
    // Four kinds of damage (bad count, flipped bit, extra byte, truncation) each leave the store
    // empty, keep the original bytes as macro.zep.bad and replace macro.zep with an empty store.
    const auto valid = StoreFile({Macro(u"Fire", {0x2001, 0x6001}), Macro(u"B", {0x0005})});
    auto count101 = valid;
    count101[0] = 101;
    count101 = Resummed(count101);
    auto oneByteChanged = valid;
    oneByteChanged[1234] ^= 0x40;
    auto longer = valid;
    longer.push_back(7);
    const std::vector<std::uint8_t> damaged[] = {
        count101, oneByteChanged, longer, {valid.begin(), valid.begin() + 300}};
    for (const auto& bytes : damaged) {
        TempDir dir;
        WriteAll(dir.file("macro.zep"), bytes);
        MacroStore store(dir.folder());
        ASSERT_EQ(store.count(), 0);
        EXPECT_FALSE(store.LoadStore(true));
        EXPECT_EQ(store.count(), 0);
        EXPECT_TRUE(store.entries().empty());
        EXPECT_EQ(ReadAll(dir.file("macro.zep")), EmptyStoreFile());
        EXPECT_EQ(ReadAll(dir.file("macro.zep.bad")), bytes);
    }
}

// Slots keep file order rather than sorted order, an empty name stays in its place, and nothing is
// selected after a load.
TEST(MacroStore, LoadKeepsSlotsAndListsNamesInSlotOrder) {
    StoreFixture f({Macro(u"Zeta", {0x0004}), Macro(u"alpha", {0x0005}), Macro(u"", {0x0006})});
    EXPECT_EQ(f.store.entries(), Names({u"Zeta", u"alpha", u""}));
    EXPECT_EQ(f.store.slot(1), Macro(u"alpha", {0x0005}));
    EXPECT_EQ(f.store.selected(), -1);
    // Saving what was loaded gives the same file.
    const auto before = ReadAll(f.dir.file("macro.zep"));
    ASSERT_TRUE(f.store.SaveStore());
    EXPECT_EQ(ReadAll(f.dir.file("macro.zep")), before);
}

// Names take 16 UTF-16 words at offsets 0..31; a name filling all 16 with no zero is read as its
// first 15 characters.
TEST(MacroStore, SixteenWordNameListsAsFifteenCharacters) {
    MacroRecord r = Macro(u"", {0x0004});
    for (int i = 0; i < 16; ++i) PutU16(&r.bytes[2 * i], u'a' + i);  // no terminating zero
    TempDir dir;
    WriteAll(dir.file("macro.zep"), StoreFile({r}));
    MacroStore store(dir.folder());

    // Loading with false leaves the 16th stored word in place but still lists and finds the
    // 15-character name.
    ASSERT_TRUE(store.LoadStore(false));
    EXPECT_EQ(store.entry(0), u"abcdefghijklmno");  // read as 15 even before trimming
    EXPECT_EQ(store.FindMacroByName(u"abcdefghijklmno"), 0);

    ASSERT_TRUE(store.LoadStore(true));
    EXPECT_EQ(GetU16(&store.slot(0).bytes[30]), 0);  // listing trims the stored name
    EXPECT_EQ(store.slot(0).name(), u"abcdefghijklmno");
}

// AddMacro returns the new slot index and cuts the name to 15 characters. It replaces the working
// record with the default one bearing that name and stores it in the slot. At 100 macros both
// AddMacro and AddMacroDirect refuse with -1.
TEST(MacroStore, AddMacroAppendsDefaultRecordAndStopsAt100) {
    StoreFixture f;
    f.store.working() = Macro(u"old", {0x0004, 0x4004});
    EXPECT_EQ(f.store.AddMacro(u"A name longer than fifteen"), 0);
    MacroRecord expected = DefaultMacroRecord();
    expected.setName(u"A name longer t");
    EXPECT_EQ(f.store.working(), expected);
    EXPECT_EQ(f.store.slot(0), expected);
    EXPECT_EQ(f.store.AddMacro(u""), 1);
    EXPECT_EQ(f.store.entries(), Names({u"A name longer t", u""}));

    for (int i = 2; i < 100; ++i)
        ASSERT_EQ(f.store.AddMacro(u"m" + Utf8ToUtf16(std::to_string(i))), i);
    EXPECT_TRUE(f.store.full());
    EXPECT_EQ(f.store.AddMacro(u"one too many"), -1);
    EXPECT_EQ(f.store.count(), 100);
    EXPECT_EQ(f.store.AddMacroDirect(u"direct", Macro(u"x", {1})), -1);
    EXPECT_EQ(f.store.count(), 100);
}

TEST(MacroStore, DefaultRecordFollowsTheMacroTemplate) {
    const MacroRecord r = DefaultMacroRecord();
    // The array starts all zero, so every byte not set below must also be zero in the default
    // record.
    std::array<std::uint8_t, 300> expected{};
    expected[32] = 1;     // repeat count
    expected[33] = 0x05;  // record delays, insert after
    expected[34] = 20;    // fixed delay
    expected[38] = 1;     // repeat-times mode
    expected[46] = 8;     // class macro
    expected[47] = 7;     // label "Assign Macro"
    expected[48] = 1;     // playback count
    expected[49] = 0;     // no events
    expected[50] = 0x0A;  // 0xC00A in the first word position
    expected[51] = 0xC0;
    EXPECT_EQ(r.bytes, expected);
    EXPECT_EQ(r.action(), MacroTemplate());  // the key action menu's macro item agrees
}

// Indexes outside 0..count-1 and empty names are refused and leave the list as it was.
TEST(MacroStore, StoreRenameAndRenameSlotCheckIndexAndText) {
    StoreFixture f({Macro(u"A", {0x0004}), Macro(u"B", {0x0005})});
    f.store.working() = Macro(u"W", {0x0006});

    EXPECT_FALSE(f.store.StoreWorkingRecord(2));
    EXPECT_FALSE(f.store.StoreWorkingRecord(-1));
    EXPECT_FALSE(f.store.RenameMacro(1, u""));
    EXPECT_FALSE(f.store.RenameMacro(2, u"X"));
    EXPECT_FALSE(f.store.RenameSlot(-1, u"X", true));
    EXPECT_FALSE(f.store.RenameSlot(0, u"", true));
    EXPECT_EQ(f.store.entries(), Names({u"A", u"B"}));

    // RenameMacro writes the whole working record, events included, into the slot under the new
    // name.
    ASSERT_TRUE(f.store.RenameMacro(1, u"Renamed"));
    EXPECT_EQ(f.store.slot(1), Macro(u"Renamed", {0x0006}));  // the whole working record

    // With false only the slot is renamed; with true the working record takes the name too but
    // keeps its own events.
    ASSERT_TRUE(f.store.RenameSlot(0, u"Slot only", false));
    EXPECT_EQ(f.store.slot(0), Macro(u"Slot only", {0x0004}));
    EXPECT_EQ(f.store.working().name(), u"Renamed");
    ASSERT_TRUE(f.store.RenameSlot(0, u"Both", true));
    EXPECT_EQ(f.store.working(), Macro(u"Both", {0x0006}));
}

// Selecting copies the slot's name and action, including playback mode 5, into the working record.
// The working record's own repeat count and mode bytes stay as they were.
TEST(MacroStore, SelectingLoadsNameAndEventsButKeepsShownOptions) {
    StoreFixture f({Macro(u"A", {0x0004, 0x4004}, 5)});
    MacroRecord& w = f.store.working();
    w = DefaultMacroRecord();
    w.bytes[MacroRecord::kRepeatCount] = 9;
    w.bytes[MacroRecord::kRepeatTimesMode] = 0;
    w.bytes[MacroRecord::kUntilPressMode] = 1;
    const MacroRecord shown = w;

    f.store.SelectMacro(0);
    EXPECT_EQ(f.store.selected(), 0);
    MacroRecord expected = shown;
    expected.setName(u"A");
    expected.setAction(f.store.slot(0).action());
    EXPECT_EQ(w, expected);

    f.store.SelectMacro(1);  // not a macro: nothing selected, default record
    EXPECT_EQ(f.store.selected(), -1);
    EXPECT_EQ(w, DefaultMacroRecord());
}

TEST(MacroStore, DeleteMovesLaterSlotsDownAndKeepsSelectionPosition) {
    struct Case {
        int selected, deleted;
        std::vector<std::u16string> remaining;
        int newSelection;
    };
    // Each case gives the selection, the deleted index, the names left and the expected new
    // selection. Every delete fires selectedMacroLoaded once, even with nothing selected, and the
    // working record then holds the newly selected slot's action.
    const Case cases[] = {
        {1, 0, Names({u"B", u"C", u"D"}), 1},  // stays at position 1, now C
        {3, 3, Names({u"A", u"B", u"C"}), 2},  // past the end: the last entry
        {0, 2, Names({u"A", u"B", u"D"}), 0},
        {-1, 1, Names({u"A", u"C", u"D"}), -1},
    };
    for (const Case& c : cases) {
        StoreFixture f({Macro(u"A", {1}), Macro(u"B", {2}), Macro(u"C", {3}), Macro(u"D", {4})});
        f.store.SelectMacro(c.selected);
        int loaded = 0;
        // Set after selecting so that only the delete's notification is counted.
        f.store.setHooks({.selectedMacroLoaded = [&] { ++loaded; }});
        EXPECT_EQ(f.store.DeleteMacro(c.deleted), c.newSelection) << c.deleted;
        EXPECT_EQ(f.store.entries(), c.remaining);
        EXPECT_EQ(f.store.selected(), c.newSelection);
        EXPECT_EQ(loaded, 1);
        if (c.newSelection >= 0) {
            EXPECT_EQ(f.store.working().action(), f.store.slot(c.newSelection).action());
        }
        EXPECT_EQ(f.store.slot(3), MacroRecord{});  // the freed slot keeps no stale copy
    }
}

// Deleting the only macro returns -1 and resets the working record to the default.
TEST(MacroStore, DeletingTheLastMacroLeavesNoSelection) {
    StoreFixture f({Macro(u"A", {1})});
    f.store.SelectMacro(0);
    EXPECT_EQ(f.store.DeleteMacro(0), -1);
    EXPECT_EQ(f.store.count(), 0);
    EXPECT_EQ(f.store.working(), DefaultMacroRecord());
    EXPECT_EQ(f.store.DeleteMacro(0), -1);  // ignored on an empty list
    EXPECT_EQ(f.store.count(), 0);
}

// Unnamed macros get New-NNNNN names in slot order, each the lowest unused number from 00001. In
// the third case New-00001 is taken by slot 2, so slot 1 gets New-00002.
TEST(MacroStore, UnnamedMacrosGetTheFirstFreeNewNames) {
    struct Case {
        std::vector<MacroRecord> macros;
        std::vector<std::u16string> named;
    };
    const Case cases[] = {
        {{Macro(u"", {1}), Macro(u"", {2}), Macro(u"", {3})},
         Names({u"New-00001", u"New-00002", u"New-00003"})},
        {{Macro(u"", {1}), Macro(u"New-00002", {2}), Macro(u"", {3}), Macro(u"", {4})},
         Names({u"New-00001", u"New-00002", u"New-00003", u"New-00004"})},
        {{Macro(u"X", {1}), Macro(u"", {2}), Macro(u"New-00001", {3})},
         Names({u"X", u"New-00002", u"New-00001"})},
    };
    for (const Case& c : cases) {
        StoreFixture f(c.macros);
        f.store.NameUnnamedMacros(true);
        EXPECT_EQ(f.store.entries(), c.named);
    }
}

// With false only the selected macro is named. Slot 0 stays unnamed although it comes first, and
// New-00001 is still free, so it is the name used.
TEST(MacroStore, NamingOnlyTheSelectedMacroAlsoNamesTheWorkingRecordAndTellsTheWindow) {
    StoreFixture f({Macro(u"", {1}), Macro(u"", {2})});
    int rebuilt = 0, loaded = 0;
    f.store.setHooks(
        {.popupListRebuild = [&] { ++rebuilt; }, .selectedMacroLoaded = [&] { ++loaded; }});
    f.store.SelectMacro(1);
    // Cleared so that only the naming's notification is counted.
    loaded = 0;
    f.store.NameUnnamedMacros(false);
    EXPECT_EQ(f.store.entries(), Names({u"", u"New-00001"}));
    EXPECT_EQ(f.store.working().name(), u"New-00001");
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(loaded, 1);

    f.store.NameUnnamedMacros(false);  // nothing left to name: the window is not bothered
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(loaded, 1);
}

// The search starts at the given index and treats a negative start as 0. It returns the first slot
// from there whose word count and words match, or -1.
TEST(MacroStore, FindMacroByEventsComparesCountAndWordsFromStart) {
    StoreFixture f({Macro(u"A", {0x0004, 0xC014, 0x4004}), Macro(u"B", {0x0004}),
                    Macro(u"C", {0x0004, 0xC014, 0x4004})});
    const KeyAction events = Macro(u"", {0x0004, 0xC014, 0x4004}).action();
    EXPECT_EQ(f.store.FindMacroByEvents(events, 0), 0);
    EXPECT_EQ(f.store.FindMacroByEvents(events, -5), 0);
    EXPECT_EQ(f.store.FindMacroByEvents(events, 1), 2);
    EXPECT_EQ(f.store.FindMacroByEvents(events, 3), -1);

    // Words past the count do not matter; the count does.
    KeyAction oneWord = Macro(u"", {0x0004}).action();
    oneWord.setWord(1, 0x1234);
    // B stores one word, so it matches only while the count is 1, whatever follows in word 1.
    EXPECT_EQ(f.store.FindMacroByEvents(oneWord, 0), 1);
    oneWord.setWordCount(2);
    EXPECT_EQ(f.store.FindMacroByEvents(oneWord, 0), -1);

    // A count above 125 from foreign data compares the 125 words there are, even in the
    // last slot, where nothing follows but the checksum.
    KeyAction tooMany = events;
    tooMany.setWordCount(255);
    EXPECT_EQ(f.store.FindMacroByEvents(tooMany, 0), -1);
    // The default record puts the first word at offset 50, so 125 words end exactly at byte 300.
    // In slot 99 that is file offset 2 + 100 * 300 = 30002, where the checksum starts.
    std::vector<MacroRecord> macros(100, Macro(u"x", {1}));
    MacroRecord last;
    last.setAction(tooMany);
    macros[99] = last;
    StoreFixture g(macros);
    EXPECT_EQ(g.store.FindMacroByEvents(tooMany, 0), 99);
}

// Copy names run from Copy-00000 to Copy-00099; the lowest unused one is returned, or nullopt when
// all 100 are taken.
TEST(MacroStore, CopyNamesAreTheFirstFreeOfHundred) {
    StoreFixture f({Macro(u"Copy-00000", {1}), Macro(u"Copy-00002", {2})});
    EXPECT_EQ(f.store.FreeCopyName(), u"Copy-00001");
    // 98 more macros make 100, and then every slot is renamed to a different copy name.
    for (int i = 0; i < 98; ++i) f.store.AddMacro(u"");
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Copy-%05d", i);
        f.store.RenameSlot(i, Utf8ToUtf16(name), false);
    }
    EXPECT_EQ(f.store.FreeCopyName(), std::nullopt);
}

// An unnamed key action not found in the store is added under the name [00000] and the record gets
// that name. storeChanged fires once and the store is saved.
TEST(MacroStore, AdoptingTheSameKeyboardMacroTwiceAddsItOnce) {
    StoreFixture f({Macro(u"Other", {0x0005})});
    int changed = 0;
    f.store.setHooks({.storeChanged = [&] { ++changed; }});
    MacroRecord key;  // a key action read from the keyboard has no header
    key.setAction(Macro(u"", {0x0104, 0xC014, 0x4104}, 3).action());

    MacroRecord first = key;
    EXPECT_TRUE(f.store.AdoptMacroByEvents(first));
    EXPECT_EQ(f.store.entries(), Names({u"Other", u"[00000]"}));
    EXPECT_EQ(first.name(), u"[00000]");
    EXPECT_EQ(first.action(), key.action());
    EXPECT_EQ(changed, 1);

    // It was saved: a store opened afterwards finds it by content.
    MacroStore later(f.dir.folder());
    MacroRecord second = key;
    // The events now match the saved macro, so nothing is added and the record comes back equal to
    // the first one.
    EXPECT_TRUE(later.AdoptMacroByEvents(second));
    EXPECT_EQ(later.count(), 2);
    EXPECT_EQ(second, first);
}

TEST(MacroStore, AdoptionByEventsRebuildsTheHeaderFromThePlayback) {
    struct Case {
        std::uint8_t classByte, playback;
        std::uint8_t repeatCount, times, press, release;
    };
    // Each case pairs a class byte and playback count with the expected repeat count and the one
    // mode flag set. Record options and fixed delay come out as the default record's 0x05 and 20.
    const Case cases[] = {
        {0x08, 3, 3, 1, 0, 0},  // repeat-times, 3 times
        {0x08, 0, 1, 0, 0, 1},  // until-release
        {0x88, 2, 2, 0, 1, 0},  // until-press wins over the playback count
    };
    for (const Case& c : cases) {
        StoreFixture f;
        MacroRecord key;
        key.setAction(Macro(u"", {0x0004}, c.playback).action());
        key.bytes[MacroRecord::kActionOffset] = c.classByte;
        key.bytes[MacroRecord::kUntilReleaseMode] = 1;  // stale header bytes are cleared
        key.bytes[MacroRecord::kModifierStates] = 1;    // offsets 41..45 are left alone
        ASSERT_TRUE(f.store.AdoptMacroByEvents(key));
        EXPECT_EQ(key.bytes[MacroRecord::kRepeatCount], c.repeatCount);
        EXPECT_EQ(key.bytes[MacroRecord::kRecordOptions], 0x05);
        EXPECT_EQ(key.fixedDelay(), 20);
        EXPECT_EQ(key.bytes[MacroRecord::kRepeatTimesMode], c.times);
        EXPECT_EQ(key.bytes[MacroRecord::kUntilPressMode], c.press);
        EXPECT_EQ(key.bytes[MacroRecord::kUntilReleaseMode], c.release);
        EXPECT_EQ(key.bytes[MacroRecord::kModifierStates], 1);
    }
}

// A record with no event words is adopted neither way and is left unchanged.
TEST(MacroStore, AdoptionIgnoresActionsWithoutEvents) {
    TempDir dir;
    MacroStore store(dir.folder());
    MacroRecord key = Macro(u"Keep", {});
    const MacroRecord before = key;
    EXPECT_FALSE(store.AdoptMacroByEvents(key));
    EXPECT_FALSE(store.AdoptMacroByName(key));
    EXPECT_EQ(key, before);
    EXPECT_FALSE(FileExists(dir.file("macro.zep")));  // not even loaded
}

// With 100 macros the unknown events are not added, the record stays unnamed and the file keeps
// its exact bytes.
TEST(MacroStore, AdoptionByEventsInAFullStoreAddsNothing) {
    std::vector<MacroRecord> full;
    for (int i = 0; i < 100; ++i) full.push_back(Macro(u"m" + Utf8ToUtf16(std::to_string(i)), {1}));
    StoreFixture f(full);
    MacroRecord key;
    key.setAction(Macro(u"", {0x0004, 0x4004}).action());
    f.store.AdoptMacroByEvents(key);
    EXPECT_EQ(f.store.count(), 100);
    EXPECT_EQ(key.name(), u"");
    EXPECT_EQ(ReadAll(f.dir.file("macro.zep")), StoreFile(full));
}

// A return of false means the record itself was not changed. The new macro is stored under its own
// name with the record's own header, such as repeat count 4 and the no-modifier byte, and it
// survives a reload.
TEST(MacroStore, AdoptionByNameAddsAnUnknownMacroWithTheProfilesOptions) {
    StoreFixture f({Macro(u"Other", {0x0005})});
    MacroRecord key = Macro(u"Fire", {0x2001, 0x6001}, 4);
    key.bytes[MacroRecord::kRepeatCount] = 4;
    key.bytes[MacroRecord::kNoModifier] = 1;
    const MacroRecord before = key;
    EXPECT_FALSE(f.store.AdoptMacroByName(key));  // the record already carries the name
    EXPECT_EQ(key, before);
    EXPECT_EQ(f.store.entries(), Names({u"Other", u"Fire"}));
    EXPECT_EQ(f.store.slot(1), key);  // header from the profile, not the default one

    MacroStore reloaded(f.dir.folder());
    reloaded.LoadStore(true);
    EXPECT_EQ(reloaded.slot(1), key);
}

// A stored macro with the same name and events counts as present although the playback mode
// differs (0 against 1). Nothing is added and the file is not rewritten.
TEST(MacroStore, AdoptionByNameKeepsAMacroThatIsAlreadyStored) {
    StoreFixture f({Macro(u"Fire", {0x2001, 0x6001})});
    const auto file = ReadAll(f.dir.file("macro.zep"));
    MacroRecord key = Macro(u"Fire", {0x2001, 0x6001}, 0);
    EXPECT_FALSE(f.store.AdoptMacroByName(key));
    EXPECT_EQ(f.store.count(), 1);
    EXPECT_EQ(ReadAll(f.dir.file("macro.zep")), file);
}

// With the same name but different events, the record is renamed with #1 and stored. The name is
// cut so that the suffix fits in 15 characters: 13 letters plus #1.
TEST(MacroStore, AdoptionByNameStoresOtherEventsUnderNumberedName) {
    struct Case {
        std::u16string name, expected;
    };
    const Case cases[] = {
        {u"Fire", u"Fire#1"},
        {u"ABCDEFGHIJKLMNO", u"ABCDEFGHIJKLM#1"},
    };
    for (const Case& c : cases) {
        StoreFixture f({Macro(c.name, {0x2001, 0x6001})});
        int changed = 0;
        f.store.setHooks({.storeChanged = [&] { ++changed; }});
        MacroRecord key = Macro(c.name, {0x2002, 0x6002});
        EXPECT_TRUE(f.store.AdoptMacroByName(key));
        EXPECT_EQ(key.name(), c.expected);
        EXPECT_EQ(f.store.entries(), (std::vector<std::u16string>{c.name, c.expected}));
        EXPECT_EQ(f.store.slot(1).action(), key.action());
        EXPECT_EQ(changed, 1);

        // The same profile imported again finds its macro under the numbered name.
        MacroRecord again = Macro(c.name, {0x2002, 0x6002});
        EXPECT_TRUE(f.store.AdoptMacroByName(again));
        EXPECT_EQ(again.name(), c.expected);
        EXPECT_EQ(f.store.count(), 2);
    }
}

// Fire#1 is taken, so the next number, 2, is used.
TEST(MacroStore, AdoptionByNameSkipsTakenNumberedNames) {
    StoreFixture f({Macro(u"Fire", {1}), Macro(u"Fire#1", {2})});
    MacroRecord key = Macro(u"Fire", {3});
    EXPECT_TRUE(f.store.AdoptMacroByName(key));
    EXPECT_EQ(key.name(), u"Fire#2");
    EXPECT_EQ(f.store.count(), 3);
}

// In a full store neither a known name with other events nor an unknown name is added; the record
// keeps its name and the file is unchanged.
TEST(MacroStore, AdoptionByNameInAFullStoreKeepsTheRecordsName) {
    std::vector<MacroRecord> full{Macro(u"Fire", {1})};
    for (int i = 1; i < 100; ++i) full.push_back(Macro(u"m" + Utf8ToUtf16(std::to_string(i)), {1}));
    StoreFixture f(full);
    for (const char16_t* name : {u"Fire", u"Unknown"}) {
        MacroRecord key = Macro(name, {0x0004, 0x4004});
        const MacroRecord before = key;
        EXPECT_FALSE(f.store.AdoptMacroByName(key));
        EXPECT_EQ(key, before);
        EXPECT_EQ(f.store.count(), 100);
    }
    EXPECT_EQ(ReadAll(f.dir.file("macro.zep")), StoreFile(full));
}

// The file is re-read before matching, so the unsaved AddMacro is lost and the events {3} match
// slot C of the new file.
TEST(MacroStore, AdoptionReloadsTheFileFirst) {
    StoreFixture f({Macro(u"A", {1})});
    f.store.AddMacro(u"unsaved");
    WriteAll(f.dir.file("macro.zep"), StoreFile({Macro(u"B", {2}), Macro(u"C", {3})}));
    MacroRecord key;
    key.setAction(Macro(u"", {3}).action());
    f.store.AdoptMacroByEvents(key);
    EXPECT_EQ(f.store.entries(), Names({u"B", u"C"}));
    EXPECT_EQ(key.name(), u"C");
}

TEST(MacroStore, FailedSaveReportsAndLeavesMemoryAlone) {
    // A plain file sits where a folder is needed, so every save under it fails.
    TempDir dir;
    test::WriteText(dir.file("not-a-folder"), "x");
    MacroStore store(dir.folder() + "not-a-folder/config/");
    // Every failed save is told, also those the store makes itself with no caller to
    // return the reason to (here: the empty store the load falls back to).
    std::vector<std::string> told;
    store.setSaveFailureHandler([&](const std::string& reason) { told.push_back(reason); });
    EXPECT_FALSE(store.LoadStore(true));  // the empty store cannot be written either
    EXPECT_EQ(told.size(), 1u);
    ASSERT_EQ(store.AddMacro(u"A"), 0);
    ASSERT_EQ(store.AddMacro(u"B"), 1);
    // The failed save must leave the image bytes and the listed names as they were.
    const MacroStoreImage before = store.image();
    std::string why;
    EXPECT_FALSE(store.SaveStore(&why));
    EXPECT_FALSE(why.empty());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], why);
    EXPECT_EQ(store.image().bytes, before.bytes);
    EXPECT_EQ(store.entries(), Names({u"A", u"B"}));
}

// A 1000-byte file-size limit makes writing the 30004-byte store fail. SIGXFSZ is ignored so the
// write returns an error instead of ending the process, and both the limit and the handler are
// restored right after the save.
TEST(MacroStore, FailedSaveKeepsTheOldFile) {
    StoreFixture f({Macro(u"A", {1})});
    const auto file = ReadAll(f.dir.file("macro.zep"));
    ASSERT_EQ(f.store.AddMacro(u"B"), 1);
    // A file-size limit makes the write fail the way a full disk does, even for root.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string why;
    const bool saved = f.store.SaveStore(&why);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_FALSE(why.empty());
    // The previous file content survives the failed write.
    EXPECT_EQ(ReadAll(f.dir.file("macro.zep")), file);
    EXPECT_EQ(f.store.entries(), Names({u"A", u"B"}));
}

}  // namespace
}  // namespace z472
