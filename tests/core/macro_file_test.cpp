/*
 * Tests the single-macro file format and the export and import of it through a MacroStore.
 * SerializeMacroFile gives 302 bytes: the 300 record bytes followed by a 16-bit sum at offsets 300
 * and 301. Export needs a selected, named macro that has events. Import adds the file's name and
 * events, or fills an unnamed macro, with the shown playback options kept. StoreFixture fills a
 * store in memory through its working record, and each import test checks the returned index,
 * names and selection.
 */
#include "core/macro_file.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "core/file_io.h"
#include "core/macro_store.h"
#include "core/utf16.h"
#include "test_util.h"

namespace z472 {
namespace {

using test::ReadAll;
using test::TempDir;
using test::WriteAll;

// Builds a default record with the given name and words, setting the word count before the words
// are filled in.
MacroRecord Macro(std::u16string_view name, std::initializer_list<std::uint16_t> words) {
    MacroRecord r = DefaultMacroRecord();
    r.setName(name);
    KeyAction a = r.action();
    a.setWordCount(static_cast<std::uint8_t>(words.size()));
    std::size_t i = 0;
    for (std::uint16_t w : words) a.setWord(i++, w);
    r.setAction(a);
    return r;
}

std::vector<std::uint8_t> FileBytes(const MacroRecord& r) {
    const auto bytes = SerializeMacroFile(r);
    return {bytes.begin(), bytes.end()};
}

// A store in a temporary folder holding `macros` (in memory; nothing is written).
struct StoreFixture {
    TempDir dir;
    MacroStore store{dir.folder()};
    // Each macro is added under an empty name and then overwritten whole by the record, so the
    // record's own name, possibly empty, is the one stored. The working record is reset at the
    // end.
    explicit StoreFixture(const std::vector<MacroRecord>& macros = {}) {
        for (const MacroRecord& m : macros) {
            const int i = store.AddMacro(u"");
            store.working() = m;
            store.StoreWorkingRecord(i);
        }
        store.ResetWorkingRecord();
    }
};

// Parsing accepts only 302 bytes whose sum matches. A flipped bit in the record or in the sum
// gives a checksum reason, and any other length names the size. A failed parse leaves the output
// record exactly as it was.
TEST(MacroFile, ParsesOnlyExactSizeWithMatchingSum) {
    const MacroRecord fire = Macro(u"Fire", {0x2001, 0xC014, 0x6001});
    const auto valid = FileBytes(fire);
    auto changed = [&](std::size_t offset) {
        auto b = valid;
        b[offset] ^= 0x01;
        return b;
    };
    auto longer = valid;
    longer.push_back(0);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"valid", valid, ""},
        {"first byte changed", changed(0), "checksum 0x"},
        {"last record byte changed", changed(299), "checksum 0x"},
        {"last byte changed", changed(301), "checksum 0x"},
        {"303 bytes", longer, "303 bytes, expected 302"},
        {"301 bytes", {valid.begin(), valid.end() - 1}, "301 bytes, expected 302"},
    };
    for (const Case& c : cases) {
        MacroRecord out = Macro(u"untouched", {});
        const MacroRecord before = out;
        std::string why;
        const bool ok = ParseMacroFile(c.bytes, out, &why);
        EXPECT_EQ(ok, c.reason[0] == 0) << c.what << ": " << why;
        if (ok) {
            EXPECT_EQ(out, fire);
        } else {
            EXPECT_EQ(out, before) << c.what;
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        }
    }
}

// The sum starts at 0x9999 and adds the record bytes, so a default-constructed record gives the
// seed bytes 0x99 0x99.
TEST(MacroFile, SumIsSeed9999PlusTheRecordBytes) {
    MacroRecord zero;
    const auto bytes = SerializeMacroFile(zero);
    EXPECT_EQ(bytes[300], 0x99);
    EXPECT_EQ(bytes[301], 0x99);
    const MacroRecord r = Macro(u"A", {0x0004});
    EXPECT_EQ(GetU16(&SerializeMacroFile(r)[300]), Sum16(0x9999, r.bytes));
}

// Each failure gives its own reason and creates no file.
TEST(ExportMacro, NeedsASelectedNamedMacroWithEvents) {
    struct Case {
        const char* what;
        std::vector<MacroRecord> macros;
        int select;
        MacroRecord working;
        const char* reason;
    };
    const MacroRecord fire = Macro(u"Fire", {0x2001, 0x6001});
    const Case cases[] = {
        {"empty list", {}, -1, fire, "no macro"},
        {"nothing selected", {fire}, -1, fire, "no macro is selected"},
        {"no events", {fire}, 0, Macro(u"Fire", {}), "no events"},
        {"no name", {fire}, 0, Macro(u"", {0x2001}), "no name"},
    };
    for (const Case& c : cases) {
        StoreFixture f(c.macros);
        f.store.SelectMacro(c.select);
        f.store.working() = c.working;
        std::string why;
        EXPECT_FALSE(ExportMacro(f.store, f.dir.file("out.macro"), &why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_FALSE(FileExists(f.dir.file("out.macro"))) << c.what;
    }
}

// The repeat count is changed only in the working record, so the file matching FileBytes(working)
// shows that export writes the working record, not the stored slot.
TEST(ExportMacro, WritesTheWorkingRecordWithItsSum) {
    StoreFixture f({Macro(u"Fire", {0x2001, 0x6001})});
    f.store.SelectMacro(0);
    f.store.working().bytes[MacroRecord::kRepeatCount] = 7;
    ASSERT_TRUE(ExportMacro(f.store, f.dir.file("fire.macro"), nullptr));
    EXPECT_EQ(ReadAll(f.dir.file("fire.macro")), FileBytes(f.store.working()));

    std::string why;
    // Writing into a folder that does not exist fails with a reason.
    EXPECT_FALSE(ExportMacro(f.store, f.dir.file("missing/fire.macro"), &why));
    EXPECT_FALSE(why.empty());
}

// Importing a name the store already holds appends "#1", then "#2" on the next import. The import
// selects and loads the new macro and fires both hooks at least once.
TEST(ImportMacro, ExportThenImportInOneStoreGivesNameWithNumber) {
    StoreFixture f({Macro(u"Other", {1}), Macro(u"Fire", {0x2001, 0xC014, 0x6001})});
    f.store.SelectMacro(1);
    ASSERT_TRUE(ExportMacro(f.store, f.dir.file("fire.macro"), nullptr));

    int rebuilt = 0, loaded = 0;
    f.store.setHooks(
        {.popupListRebuild = [&] { ++rebuilt; }, .selectedMacroLoaded = [&] { ++loaded; }});
    EXPECT_EQ(ImportMacro(f.store, f.dir.file("fire.macro"), nullptr), 2);
    EXPECT_EQ(f.store.entry(2), u"Fire#1");
    EXPECT_EQ(f.store.slot(2).action(), f.store.slot(1).action());
    EXPECT_EQ(f.store.selected(), 2);
    EXPECT_EQ(f.store.working().name(), u"Fire#1");
    EXPECT_GE(rebuilt, 1);
    EXPECT_GE(loaded, 1);

    EXPECT_EQ(ImportMacro(f.store, f.dir.file("fire.macro"), nullptr), 3);
    EXPECT_EQ(f.store.entry(3), u"Fire#2");
}

// The file's repeat count 99 and until-press byte are ignored: the result is the shown working
// record (repeat count 3) with only the name and action taken from the file.
TEST(ImportMacro, KeepsTheShownOptionsAndTakesTheFilesEvents) {
    MacroRecord file = Macro(u"Combo", {0x0104, 0x4104});
    file.bytes[MacroRecord::kRepeatCount] = 99;
    file.bytes[MacroRecord::kUntilPressMode] = 1;
    StoreFixture f({Macro(u"A", {1})});
    WriteAll(f.dir.file("combo.macro"), FileBytes(file));
    f.store.SelectMacro(0);
    f.store.working().bytes[MacroRecord::kRepeatCount] = 3;
    const MacroRecord shown = f.store.working();

    ASSERT_EQ(ImportMacro(f.store, f.dir.file("combo.macro"), nullptr), 1);
    MacroRecord expected = shown;
    expected.setName(u"Combo");
    expected.setAction(file.action());
    EXPECT_EQ(f.store.slot(1), expected);
    EXPECT_EQ(f.store.working(), expected);
}

// A suffix is cut to fit 15 characters and names compare case-sensitively. Once #1 to #9 are
// taken, "#10" needs three characters, so the base shrinks to 12 and gives "ABCDEFGHIJKL#10".
TEST(ImportMacro, NameIsMadeUniqueWithinFifteenCharacters) {
    struct Case {
        std::vector<std::u16string> stored;
        std::u16string fileName, expected;
    };
    std::vector<std::u16string> nineTaken{u"ABCDEFGHIJKLMNO"};
    for (int n = 1; n <= 9; ++n)
        nineTaken.push_back(u"ABCDEFGHIJKLM#" + Utf8ToUtf16(std::to_string(n)));
    const Case cases[] = {
        {{u"Other"}, u"Fire", u"Fire"},
        {{u"fire"}, u"Fire", u"Fire"},  // case matters
        {{u"ABCDEFGHIJKLMNO"}, u"ABCDEFGHIJKLMNO", u"ABCDEFGHIJKLM#1"},
        {nineTaken, u"ABCDEFGHIJKLMNO", u"ABCDEFGHIJKL#10"},
    };
    for (const Case& c : cases) {
        std::vector<MacroRecord> macros;
        for (const auto& name : c.stored) macros.push_back(Macro(name, {1}));
        StoreFixture f(macros);
        WriteAll(f.dir.file("m.macro"), FileBytes(Macro(c.fileName, {0x0004})));
        const int index = ImportMacro(f.store, f.dir.file("m.macro"), nullptr);
        ASSERT_EQ(index, static_cast<int>(c.stored.size()));
        EXPECT_EQ(f.store.entry(index), c.expected);
    }
}

// The first unnamed macro (index 1) is filled instead of a new one being added, and the other
// unnamed macro is given the name "New-00001".
TEST(ImportMacro, FillsAnUnnamedMacroInsteadOfAddingOne) {
    StoreFixture f({Macro(u"A", {1}), Macro(u"", {2}), Macro(u"", {3})});
    WriteAll(f.dir.file("m.macro"), FileBytes(Macro(u"Imported", {0x0004, 0x4004})));
    EXPECT_EQ(ImportMacro(f.store, f.dir.file("m.macro"), nullptr), 1);
    EXPECT_EQ(f.store.count(), 3);
    EXPECT_EQ(f.store.entry(1), u"Imported");
    EXPECT_EQ(f.store.slot(1).action(), Macro(u"", {0x0004, 0x4004}).action());
    EXPECT_EQ(f.store.entry(2), u"New-00001");  // the other unnamed macro gets its name
}

TEST(ImportMacro, RejectedFilesLeaveTheStoreUnchanged) {
    const auto valid = FileBytes(Macro(u"Fire", {0x2001, 0x6001}));
    auto lastByte = valid;
    lastByte[301] ^= 0x80;
    auto longer = valid;
    longer.push_back(0);
    // A corrupted sum byte, one extra byte and an empty file must each return -1, set a reason,
    // and leave the store bytes, the working record and the selection as they were.
    const std::vector<std::uint8_t> rejected[] = {lastByte, longer, {}};
    for (const auto& bytes : rejected) {
        StoreFixture f({Macro(u"A", {1})});
        f.store.SelectMacro(0);
        WriteAll(f.dir.file("bad.macro"), bytes);
        const MacroStoreImage before = f.store.image();
        const MacroRecord working = f.store.working();
        std::string why;
        EXPECT_EQ(ImportMacro(f.store, f.dir.file("bad.macro"), &why), -1);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(f.store.image().bytes, before.bytes);
        EXPECT_EQ(f.store.working(), working);
        EXPECT_EQ(f.store.selected(), 0);
    }
    StoreFixture f;
    std::string why;
    EXPECT_EQ(ImportMacro(f.store, f.dir.file("missing.macro"), &why), -1);
    EXPECT_NE(why.find("no such file"), std::string::npos) << why;
}

// 100 macros fill the store, so the import returns -1 with that exact reason and adds nothing.
TEST(ImportMacro, FullStoreImportsNothing) {
    std::vector<MacroRecord> full;
    for (int i = 0; i < 100; ++i) full.push_back(Macro(u"m" + Utf8ToUtf16(std::to_string(i)), {1}));
    StoreFixture f(full);
    WriteAll(f.dir.file("m.macro"), FileBytes(Macro(u"Fire", {0x2001})));
    std::string why;
    EXPECT_EQ(ImportMacro(f.store, f.dir.file("m.macro"), &why), -1);
    EXPECT_EQ(why, "the store is full");
    EXPECT_EQ(f.store.count(), 100);
}

// A file record with an empty name still brings its events, stored under the generated name
// "New-00001".
TEST(ImportMacro, FileWithoutNameKeepsItsEventsUnderANewName) {
    StoreFixture f({Macro(u"A", {1})});
    WriteAll(f.dir.file("m.macro"), FileBytes(Macro(u"", {0x0004, 0x4004})));
    const int index = ImportMacro(f.store, f.dir.file("m.macro"), nullptr);
    ASSERT_EQ(index, 1);
    EXPECT_EQ(f.store.entry(1), u"New-00001");
    EXPECT_EQ(f.store.slot(1).action(), Macro(u"", {0x0004, 0x4004}).action());
    EXPECT_EQ(f.store.working().action(), f.store.slot(1).action());
}

}  // namespace
}  // namespace z472
