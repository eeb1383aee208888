/*
 * Exercises the store that keeps five profile records in a folder, together with its device
 * settings file config_Z472.ini. It covers file names, loading with validation and replacement of
 * damaged files, saving with checksum refresh, export and import of single records, and the active
 * profile, shown profile and page read from and written to the [Setting] section. Index -1 means
 * all five profiles when loading or saving, and the shown profile for the other calls; indices
 * outside 0..4 give no result or a failure. Loading, saving, import and sync copy each profile's
 * program path into a list shared with a program watch, which must be paused while the list is
 * touched. Loading also fills the device mirror from the active profile.
 */
#include "core/profile_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ini_file.h"
#include "test_util.h"

namespace z472 {
namespace {

using test::ReadAll;
using test::ReadText;
using test::TempDir;
using test::WriteAll;
using test::WriteText;
using Bytes = std::vector<std::uint8_t>;

// Copies a record's bytes into a vector so that whole records compare with EXPECT_EQ and with file
// contents.
Bytes Of(const ProfileRecord& r) {
    return {r.bytes.begin(), r.bytes.end()};
}

// A profile the user made: differs from the defaults everywhere that matters.
ProfileRecord Custom(int index) {
    // Each index differs: name "Mine N", program "/usr/bin/gameN", key 0 label 40 + index and
    // repeat speed 10 + index, so records of different profiles cannot be mistaken for each other.
    ProfileRecord r = BuildDefaultProfile(index);
    r.setName(u"Mine " + std::u16string(1, static_cast<char16_t>(u'0' + index)));
    r.setProgram(u"/usr/bin/game" + std::u16string(1, static_cast<char16_t>(u'0' + index)));
    r.setSetting(kSettingBrightness, 3);
    r.setSetting(kSettingGameMode, 1);
    r.setMatrixColour(0, 0, 5);
    KeyAction a = DisabledKeyAction();
    a.setLabel(static_cast<std::uint8_t>(40 + index));
    r.setKeyAction(0, a);
    r.setRepeatDelay(2);
    r.setRepeatSpeed(10 + index);
    // Without this refresh the key and settings edits would leave the record checksum stale, and
    // the record would load as damaged.
    RefreshDerivedParts(r);
    return r;
}

// The same wrapping 16-bit seed-plus-bytes sum as in the record test, kept apart from the code
// under test.
std::uint16_t Sum(std::uint16_t seed, const std::uint8_t* p, std::size_t n) {
    std::uint32_t s = seed;
    for (std::size_t i = 0; i < n; ++i) s += p[i];
    return static_cast<std::uint16_t>(s);
}

TEST(ProfilePaths, FileNamesAndFolderForOtherIndices) {
    TempDir dir;
    ProfileStore store(dir.folder());
    // Indices 0..4 map to Default1..Default5; any other index returns only the folder, which names
    // no profile file.
    EXPECT_EQ(store.ProfileFilePath(0), dir.folder() + "Default1.Z472");
    EXPECT_EQ(store.ProfileFilePath(4), dir.folder() + "Default5.Z472");
    EXPECT_EQ(store.ProfileFilePath(5), dir.folder());
    EXPECT_EQ(store.ProfileFilePath(-1), dir.folder());
    EXPECT_EQ(store.DeviceSettingsPath(), dir.folder() + "config_Z472.ini");
}

TEST(LoadProfiles, ValidatesEachFileAndReplacesDamagedOnes) {
    struct Case {
        const char* what;
        bool write;     // false: the file is missing
        Bytes content;  // what the file holds
        bool valid;
    };
    const Bytes good = Of(Custom(2));
    Bytes shorter = good;
    shorter.pop_back();
    Bytes longer = good;  // 11786 bytes, checksum right over bytes 0..11782
    longer.push_back(0);
    Bytes changed = good;
    // Settings byte 2 holds the custom brightness 3; flipping bit 2 makes it 7 and breaks the
    // record checksum.
    changed[11644 + 2] ^= 0x04;
    const Case cases[] = {
        {"valid 11785 bytes", true, good, true},
        {"11784 bytes", true, shorter, false},
        {"11786 bytes with a right checksum", true, longer, false},
        {"one changed byte", true, changed, false},
        {"missing", false, {}, false},
        {"empty", true, {}, false},
    };
    const Bytes defaults = Of(BuildDefaultProfile(2));
    for (const Case& c : cases) {
        // A fresh folder per case, so files left by one case cannot affect the next.
        TempDir dir;
        ProfileStore store(dir.folder());
        const std::string path = store.ProfileFilePath(2);
        if (c.write) WriteAll(path, c.content);
        std::string why;
        // Only index 2 is loaded; the check at the end of the loop confirms that no file appeared
        // for index 1.
        store.LoadProfiles(2, &why);
        if (c.valid) {
            // A valid file is taken as it is: memory matches it, the file is not rewritten, no
            // reason is given and no .bad copy appears.
            EXPECT_EQ(Of(*store.Profile(2)), good) << c.what;
            EXPECT_EQ(ReadAll(path), good) << c.what;
            EXPECT_TRUE(why.empty()) << c.what << ": " << why;
            EXPECT_FALSE(std::filesystem::exists(path + ".bad")) << c.what;
        } else {
            EXPECT_EQ(Of(*store.Profile(2)), defaults) << c.what;
            // A damaged or missing file is replaced by defaults both in memory and on disk during
            // the same call, and the reason names the path.
            EXPECT_EQ(ReadAll(path), defaults) << c.what << ": defaults saved at once";
            EXPECT_NE(why.find(path), std::string::npos) << c.what << ": " << why;
            // A file that was there is kept aside, not destroyed.
            EXPECT_EQ(std::filesystem::exists(path + ".bad"), c.write) << c.what;
            if (c.write) {
                EXPECT_EQ(ReadAll(path + ".bad"), c.content) << c.what;
            }
        }
        // Only profile 2 was loaded.
        EXPECT_FALSE(std::filesystem::exists(store.ProfileFilePath(1))) << c.what;
    }
}

TEST(LoadProfiles, AllFiveFillMirrorProgramsAndRepeatFromActiveProfile) {
    TempDir dir;
    WriteText(dir.file("config_Z472.ini"), "[Setting]\nActiveProfile=3\nActivePage=1\n");
    // j takes only 0 and 3, so Default1 and Default4 hold custom records and the other three files
    // are missing.
    for (int j = 0; j < 5; j += 3)
        WriteAll(dir.folder() + "Default" + std::to_string(j + 1) + ".Z472", Of(Custom(j)));
    ProfileStore store(dir.folder());
    ASSERT_EQ(store.ActiveProfile(), 3);
    // Before any load the saved repeat delay reads -1.
    EXPECT_EQ(store.SavedRepeatDelay(), -1);

    // -1 loads all five; the three missing files are written with defaults.
    store.LoadProfiles(-1);
    for (int j = 0; j < 5; ++j) {
        const Bytes expected = (j == 0 || j == 3) ? Of(Custom(j)) : Of(BuildDefaultProfile(j));
        EXPECT_EQ(Of(*store.Profile(j)), expected) << j;
        EXPECT_EQ(ReadAll(store.ProfileFilePath(j)), expected) << j;
    }
    // The device mirror holds profile 3's settings block, matrix and action images.
    const ProfileRecord& active = *store.Profile(3);
    const DeviceMirror& mirror = store.Mirror();
    EXPECT_TRUE(std::equal(mirror.settingsBlock().begin(), mirror.settingsBlock().end(),
                           active.settingsBlock().begin()));
    EXPECT_TRUE(std::equal(mirror.matrixBlock().begin(), mirror.matrixBlock().end(),
                           active.matrixBlock().begin()));
    EXPECT_TRUE(std::equal(mirror.actionImages().begin(), mirror.actionImages().end(),
                           active.actionImages().begin()));
    // The offsets checked are 2 for brightness, 24 for matrix (0, 0) and 131 for key 0's label,
    // whose value 43 is 40 + 3 from Custom(3).
    EXPECT_EQ(mirror.bytes[2], 3);         // brightness of the custom profile
    EXPECT_EQ(mirror.bytes[24], 5);        // matrix (0, 0)
    EXPECT_EQ(mirror.bytes[130 + 1], 43);  // label of key 0
    // The repeat values come from active profile 3: delay 2 and speed 10 + 3 = 13.
    EXPECT_EQ(store.SavedRepeatDelay(), 2);
    EXPECT_EQ(store.SavedRepeatSpeed(), 13);

    // The program watch's list has each profile's path.
    const auto& programs = store.Programs();
    EXPECT_EQ(ReadUtf16Field(programs[3].data(), programs[3].size()), u"/usr/bin/game3");
    // Profile 1 kept the default empty path.
    EXPECT_EQ(ReadUtf16Field(programs[1].data(), programs[1].size()), u"");

    // Nothing for an index above 4.
    store.Profile(0)->setName(u"edited");
    // 5 is out of range, so the call neither reloads nor overwrites the edited profile 0 in
    // memory.
    store.LoadProfiles(5);
    EXPECT_EQ(store.Profile(0)->name(), u"edited");
}

TEST(SaveProfiles, UpdatesChecksumAndKeepsGoingPastAFileThatCannotBeSaved) {
    TempDir dir;
    // The folder is given without a trailing slash and does not exist yet; saving creates it with
    // mode 0700, which is checked below.
    ProfileStore store(dir.folder() + "sub/config");  // created on save, no trailing '/'
    store.Profile(1)->setName(u"Racing");             // record checksum now stale
    // -1 saves all five; the stale checksum is recomputed before writing, so the saved file
    // parses.
    ASSERT_TRUE(store.SaveProfiles(-1));
    std::string why;
    const Bytes saved = ReadAll(dir.folder() + "sub/config/Default2.Z472");
    const auto parsed = ParseProfileRecord(saved, &why);
    ASSERT_TRUE(parsed) << why;
    EXPECT_EQ(parsed->name(), u"Racing");
    struct stat st {};
    ASSERT_EQ(::stat((dir.folder() + "sub/config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder where Default1.Z472 should be: that save fails, the others go on, memory
    // stays as it was.
    TempDir other;
    // A directory at the file's path makes writing Default1.Z472 fail.
    std::filesystem::create_directory(other.file("Default1.Z472"));
    ProfileStore blocked(other.folder());
    blocked.Profile(0)->setName(u"kept");
    blocked.Profile(4)->setName(u"five");
    why.clear();
    // The failure on profile 0 does not stop the loop: profile 4 is still written, and the reason
    // names the failing file.
    EXPECT_FALSE(blocked.SaveProfiles(-1, &why));
    EXPECT_NE(why.find("Default1.Z472"), std::string::npos) << why;
    EXPECT_EQ(blocked.Profile(0)->name(), u"kept");
    // The checksum in memory is refreshed even though that file could not be written.
    EXPECT_TRUE(ParseProfileRecord(blocked.Profile(0)->bytes, nullptr));
    EXPECT_EQ(ReadAll(other.file("Default5.Z472")), Of(*blocked.Profile(4)));
    // Index 7 is out of range and fails.
    EXPECT_FALSE(blocked.SaveProfiles(7));
}

TEST(ExportImport, ExportWritesExactlyTheRecord) {
    TempDir dir;
    ProfileStore store(dir.folder());
    store.Profile(1)->setName(u"Export me");
    // Shown profile 1 is the one export picks for -1.
    store.SetShownProfile(1);
    const std::string out = dir.file("out.Z472");
    ASSERT_TRUE(store.ExportProfile(-1, out));
    const Bytes bytes = ReadAll(out);
    ASSERT_EQ(bytes.size(), 11785u);
    // The exported bytes equal memory and carry a valid checksum although setName had left it
    // stale, so export refreshes the record in memory before writing.
    EXPECT_EQ(bytes, Of(*store.Profile(1)));
    EXPECT_EQ(bytes[11783] | (bytes[11784] << 8), Sum(0x8B90, bytes.data(), 11783));
    EXPECT_TRUE(ParseProfileRecord(bytes, nullptr));
    // Export does not touch the profile files.
    EXPECT_FALSE(std::filesystem::exists(store.ProfileFilePath(1)));

    std::string why;
    // Two failures: index 5 is out of range, and the second path's folders do not exist.
    EXPECT_FALSE(store.ExportProfile(5, dir.file("x.Z472"), &why));
    EXPECT_FALSE(store.ExportProfile(0, dir.file("no/such/folder/x.Z472"), &why));
    EXPECT_FALSE(why.empty());
    // A failed export leaves an existing file as it was.
    ::chmod(dir.folder().c_str(), 0500);
    if (::access(dir.folder().c_str(), W_OK) != 0) {  // not when running as root
        store.Profile(1)->setName(u"changed");
        EXPECT_FALSE(store.ExportProfile(1, out));
        // The file from the earlier export stays byte for byte.
        EXPECT_EQ(ReadAll(out), bytes);
    }
    ::chmod(dir.folder().c_str(), 0700);
}

TEST(ExportImport, ImportTakesValidFilesOnlyAndNeverSaves) {
    TempDir dir;
    ProfileStore store(dir.folder());
    // With no files present this writes all five defaults, giving a baseline to compare against.
    store.LoadProfiles(-1);
    const Bytes onDisk = ReadAll(store.ProfileFilePath(2));
    const Bytes mine = Of(Custom(2));

    Bytes damaged = mine;
    damaged[100] ^= 1;
    Bytes longer = mine;
    longer.push_back(0);
    // Three rejected files: one flipped data byte (checksum mismatch), one byte too many and one
    // byte too few.
    const struct {
        const char* what;
        const char* file;
        Bytes content;
    } bad[] = {{"checksum", "bad.Z472", damaged},
               {"long", "long.Z472", longer},
               {"short", "short.Z472", Bytes(mine.begin(), mine.end() - 1)}};
    for (const auto& c : bad) {
        WriteAll(dir.file(c.file), c.content);
        std::string why;
        EXPECT_FALSE(store.ImportProfile(2, dir.file(c.file), &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        // A rejected import leaves the profile in memory at its defaults.
        EXPECT_EQ(Of(*store.Profile(2)), Of(BuildDefaultProfile(2))) << c.what;
    }
    EXPECT_FALSE(store.ImportProfile(2, dir.file("missing.Z472")));
    // -2 is no valid index; only -1 stands for the shown profile.
    EXPECT_FALSE(store.ImportProfile(-2, dir.file("bad.Z472")));

    WriteAll(dir.file("mine.Z472"), mine);
    store.SetShownProfile(2);
    // -1 resolves to shown profile 2; the program watch list is updated for it as well.
    ASSERT_TRUE(store.ImportProfile(-1, dir.file("mine.Z472")));
    EXPECT_EQ(Of(*store.Profile(2)), mine);
    EXPECT_EQ(ReadUtf16Field(store.Programs()[2].data(), 1042), u"/usr/bin/game2");
    EXPECT_EQ(ReadAll(store.ProfileFilePath(2)), onDisk) << "import must not save";
}

TEST(DeviceSettings, StartUpReadsIniByTheRules) {
    struct Case {
        const char* what;
        const char* ini;  // nullptr: no file
        int profile;
        int page;
    };
    // The rules the cases show: ActiveProfile falls back to 0 outside 0..4, ActivePage to 2
    // outside 0..2, non-numeric values take the defaults, and keys outside [Setting] are ignored.
    const Case cases[] = {
        {"no file", nullptr, 0, 2},
        {"both keys", "[Setting]\nActiveProfile=4\nActivePage=0\n", 4, 0},
        {"profile out of range", "[Setting]\nActiveProfile=7\nActivePage=1\n", 0, 1},
        {"negative profile", "[Setting]\nActiveProfile=-1\nActivePage=1\n", 0, 1},
        {"page 3", "[Setting]\nActiveProfile=1\nActivePage=3\n", 1, 2},
        {"negative page", "[Setting]\nActiveProfile=1\nActivePage=-1\n", 1, 2},
        {"not numbers", "[Setting]\nActiveProfile=two\nActivePage=x1\n", 0, 2},
        {"other section", "[Other]\nActiveProfile=3\n", 0, 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.ini) WriteText(dir.file("config_Z472.ini"), c.ini);
        ProfileStore store(dir.folder());
        EXPECT_EQ(store.ActiveProfile(), c.profile) << c.what;
        EXPECT_EQ(store.ShownProfile(), c.profile) << c.what;
        // At start the shown profile and the saved profile both equal the active one.
        EXPECT_EQ(store.SavedProfile(), c.profile) << c.what;
        EXPECT_EQ(store.ActivePage(), c.page) << c.what;
        // Reading never creates the file.
        EXPECT_EQ(std::filesystem::exists(dir.file("config_Z472.ini")), c.ini != nullptr) << c.what;
    }
}

TEST(DeviceSettings, MissingKeyIsWrittenIntoAnExistingFile) {
    TempDir dir;
    const std::string ini = dir.file("config_Z472.ini");
    WriteText(ini, "[Setting]\nActiveProfile=3\n");
    ProfileStore store(dir.folder());
    EXPECT_EQ(store.ActiveProfile(), 3);
    // The missing ActivePage defaults to 2, and that value is written back into the existing file
    // next to the kept ActiveProfile.
    EXPECT_EQ(store.ActivePage(), 2);
    const auto file = IniFile::Load(ini);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->value("Setting", "ActivePage"), "2");
    EXPECT_EQ(file->value("Setting", "ActiveProfile"), "3");
}

TEST(DeviceSettings, SetActiveProfileWritesBothKeys) {
    TempDir dir;
    const std::string folder = dir.folder() + "cfg/";
    const std::string ini = folder + "config_Z472.ini";
    ProfileStore store(folder);
    store.SetActivePage(1);
    store.SetShownProfile(3);

    // Out of range: nothing is written, the ini is not created and the active profile stays 0.
    EXPECT_FALSE(store.SetActiveProfile(5));
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_EQ(store.ActiveProfile(), 0);

    // -1 takes shown profile 3. Both keys are written, ActivePage with the 1 set earlier, and the
    // cfg/ folder is created for the file.
    ASSERT_TRUE(store.SetActiveProfile(-1));  // the shown profile
    EXPECT_EQ(store.ActiveProfile(), 3);
    auto file = IniFile::Load(ini);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->value("Setting", "ActiveProfile"), "3");
    EXPECT_EQ(file->value("Setting", "ActivePage"), "1");

    ASSERT_TRUE(store.SetActiveProfile(0));
    // A new store on the same folder reads back what the previous one wrote.
    ProfileStore next(folder);  // the next start
    EXPECT_EQ(next.ActiveProfile(), 0);
    EXPECT_EQ(next.ActivePage(), 1);
}

TEST(ProfilePaths, IsFreeProfilePathSeesThroughOtherSpellingsOfTheSameFile) {
    TempDir dir;
    ProfileStore store(dir.folder() + "cfg/");
    // Saving creates cfg/ and the five files, so the spellings below point at an existing file.
    store.SaveProfiles(-1);
    const std::string own = dir.folder() + "cfg/Default3.Z472";
    EXPECT_FALSE(store.IsFreeProfilePath(own));
    EXPECT_FALSE(store.IsFreeProfilePath(dir.folder() + "cfg/./Default3.Z472"));
    EXPECT_FALSE(store.IsFreeProfilePath(dir.folder() + "cfg//Default3.Z472"));
    // Every other spelling of the same path must count as taken.
    EXPECT_FALSE(store.IsFreeProfilePath(dir.folder() + "x/../cfg/Default3.Z472"));
    std::filesystem::create_symlink(own, dir.file("link.Z472"));
    EXPECT_FALSE(store.IsFreeProfilePath(dir.file("link.Z472")));
    std::filesystem::create_hard_link(own, dir.file("hard.Z472"));
    // A hard link shares the file but no path with it, so the check compares the files themselves,
    // not only normalised names.
    EXPECT_FALSE(store.IsFreeProfilePath(dir.file("hard.Z472")));

    std::filesystem::copy_file(own, dir.file("Default3.Z472"));
    // A copy is a different file with the same name and counts as free.
    EXPECT_TRUE(store.IsFreeProfilePath(dir.file("Default3.Z472")));
    // Default6 matches no profile index, and the folder itself is no profile file; both are free.
    EXPECT_TRUE(store.IsFreeProfilePath(dir.folder() + "cfg/Default6.Z472"));
    EXPECT_TRUE(store.IsFreeProfilePath(dir.folder() + "cfg/"));
}

TEST(DeleteSettingsFiles, RemovesIniProfilesAndTheirKeptCopiesOnly) {
    TempDir dir;
    // The damaged file makes LoadProfiles keep it as Default2.Z472.bad and write defaults in its
    // place.
    WriteText(dir.file("Default2.Z472"), "damaged");
    ProfileStore store(dir.folder());
    store.LoadProfiles(-1);  // keeps Default2.Z472.bad
    // This writes the ini.
    ASSERT_TRUE(store.SetActiveProfile(1));
    WriteText(dir.file("macro.zep"), "not mine");
    ASSERT_TRUE(std::filesystem::exists(dir.file("Default2.Z472.bad")));

    store.DeleteSettingsFiles();
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.folder()))
        left.push_back(e.path().filename().string());
    // Only the unrelated file survives: the ini, all five Default*.Z472 files and the .bad copy
    // are gone.
    EXPECT_EQ(left, std::vector<std::string>{"macro.zep"});
}

// Checks that the list is only touched while the watch is paused.
class RecordingWatch : public ProgramWatchLink {
public:
    void SuspendWatch() override {
        suspended = true;
        ++suspends;
    }
    void ResumeWatch() override {
        suspended = false;
        ++resumes;
    }
    ProfilePrograms& Programs() override {
        // Counts every access to the list made while the watch is running; the sync test expects
        // none.
        if (!suspended) ++unpausedUses;
        return list;
    }
    ProfilePrograms list{};
    bool suspended = false;
    int suspends = 0, resumes = 0, unpausedUses = 0;
};

TEST(SyncProfilePrograms, CopiesPathsWhileTheWatchIsPaused) {
    TempDir dir;
    RecordingWatch watch;
    ProfileStore store(dir.folder(), &watch);
    // A leftover in the last character position is cleared even when nothing else differs.
    watch.list[0][1040] = 'Z';
    // Outside data may fill a record's program field to the end; the list still ends in 0,
    // also when it already held the same bytes.
    std::memset(&store.Profile(1)->bytes[ProfileRecord::kProgramOffset], 'q', 1042);
    // The list already holds the same 'q' bytes as the record, yet its last position must still
    // end up zero.
    watch.list[1].fill('q');
    store.Profile(2)->setProgram(u"/opt/game/bin");

    // The sync pauses the watch once, copies the paths and resumes once.
    store.SyncProfilePrograms();
    EXPECT_EQ(watch.suspends, 1);
    EXPECT_EQ(watch.resumes, 1);
    EXPECT_EQ(watch.unpausedUses, 0);
    // Bytes 1040..1041 are unit 520, the last position of the 1042-byte field; it is cleared for
    // profile 0 although the path itself is unchanged.
    EXPECT_EQ(watch.list[0][1040], 0);
    // The record's 'q' bytes are copied up to byte 1039, and bytes 1040 and 1041 are forced to
    // zero.
    EXPECT_EQ(watch.list[1][1039], 'q');
    EXPECT_EQ(watch.list[1][1040], 0);
    EXPECT_EQ(watch.list[1][1041], 0);
    EXPECT_EQ(ReadUtf16Field(watch.list[2].data(), 1042), u"/opt/game/bin");

    // Save and import synchronise too.
    store.Profile(4)->setProgram(u"/usr/bin/x");
    // Saving profile 4 also synchronises the list, and every suspend has a matching resume.
    store.SaveProfiles(4);
    EXPECT_EQ(ReadUtf16Field(watch.list[4].data(), 1042), u"/usr/bin/x");
    EXPECT_EQ(watch.suspends, watch.resumes);
}

TEST(ProfileAccessors, ShownProfileByDefaultAndNoneOutOfRange) {
    TempDir dir;
    ProfileStore store(dir.folder());
    *store.Profile(3) = Custom(3);
    store.Profile(3)->setLaunchProgram(2, u"/usr/bin/calc");
    store.Profile(3)->setSendString(1, u"gg wp");
    store.SetShownProfile(3);

    // Without a profile argument the shown profile 3 is used; its key 0 label is 40 + 3 = 43 from
    // Custom(3).
    const auto key = store.GetKeyAssignment(0);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->action().label(), 43);
    EXPECT_EQ(store.GetKeyAssignment(0, 1)->action(), DisabledKeyAction());
    // Key 4 and profiles 5 and -2 give empty results.
    EXPECT_FALSE(store.GetKeyAssignment(4));
    EXPECT_FALSE(store.GetKeyAssignment(0, 5));
    EXPECT_FALSE(store.GetKeyAssignment(0, -2));

    std::uint8_t slot = 0xFF;
    // The out parameter receives the slot number of the entry read.
    EXPECT_EQ(store.GetLaunchProgram(2, &slot), u"/usr/bin/calc");
    EXPECT_EQ(slot, 2);
    // The third argument picks profile 3 explicitly.
    EXPECT_EQ(store.GetSendString(1, &slot, 3), u"gg wp");
    EXPECT_EQ(slot, 1);
    EXPECT_FALSE(store.GetSendString(4, &slot));
    EXPECT_FALSE(store.GetLaunchProgram(-1));

    std::u16string program = u"stale";
    // Returns the name and writes the profile's program path into the out parameter, replacing
    // what it held.
    EXPECT_EQ(store.GetProfileName(-1, &program), u"Mine 3");
    EXPECT_EQ(program, u"/usr/bin/game3");
    EXPECT_EQ(store.GetProfileName(0, &program), u"PROFILE1");
    EXPECT_EQ(program, u"");
    program = u"stale";
    EXPECT_FALSE(store.GetProfileName(5, &program));
    // An out-of-range index fails and still clears the out parameter.
    EXPECT_EQ(program, u"");
}

TEST(ResetShownProfile, RebuildsDefaultsAndSavesThatFileOnly) {
    TempDir dir;
    ProfileStore store(dir.folder());
    *store.Profile(1) = Custom(1);
    *store.Profile(2) = Custom(2);
    store.SetShownProfile(1);
    // Shown profile 1 is rebuilt from defaults and written. Profile 2 keeps its custom record in
    // memory, and no file is written for it.
    ASSERT_TRUE(store.ResetShownProfileFile());
    EXPECT_EQ(Of(*store.Profile(1)), Of(BuildDefaultProfile(1)));
    EXPECT_EQ(ReadAll(store.ProfileFilePath(1)), Of(BuildDefaultProfile(1)));
    EXPECT_EQ(Of(*store.Profile(2)), Of(Custom(2)));
    EXPECT_FALSE(std::filesystem::exists(store.ProfileFilePath(2)));
}

TEST(RefreshDerivedParts, CoversAllFiveProfiles) {
    TempDir dir;
    ProfileStore store(dir.folder());
    KeyAction a = DisabledKeyAction();
    a.setLabel(50);
    for (int j = 0; j < 5; ++j) store.Profile(j)->setKeyAction(3, a);
    // The store-level refresh covers all five profiles, so each record's image of key 3 matches
    // and each record parses again.
    store.RefreshDerivedParts();
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(store.Profile(j)->actionImage(3), a) << j;
        EXPECT_TRUE(ParseProfileRecord(store.Profile(j)->bytes, nullptr)) << j;
    }
}

}  // namespace
}  // namespace z472
