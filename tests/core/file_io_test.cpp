/*
 * Exercises the file helpers: 16-bit byte sums and the check of a stored sum, size-bounded
 * reading, and replacing a file through a temporary one. It also covers moving a damaged file
 * aside, sweeping stale temporaries, locating and creating the configuration folder, and
 * UTF-8/UTF-16 conversion with fixed-size fields. Files are created inside TempDir folders, while
 * the ConfigFolder test sets and removes process environment variables directly.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/checksum.h"
#include "core/config_folder.h"
#include "core/utf16.h"
#include "test_util.h"

namespace z472 {
namespace {

using test::ReadAll;
using test::TempDir;

// Sum16 adds each byte as an unsigned value to the seed and keeps the low 16 bits: 0x9999 + 76500
// = 115821, minus 65536 gives 50285, i.e. 0xC46D; with no bytes the seed comes back unchanged.
TEST(Sum16, SeedPlusUnsignedBytesWrapsAt16Bits) {
    const std::vector<std::uint8_t> bytes(300, 0xFF);  // 300 * 255 = 76500
    EXPECT_EQ(Sum16(0x9999, bytes), static_cast<std::uint16_t>((0x9999 + 76500) & 0xFFFF));
    EXPECT_EQ(Sum16(0xDBDB, {}), 0xDBDB);
}

// Seed 0x8032 plus 1, 2 and 3 is 0x8038; after one stored bit is flipped the check fails and its
// reason names that computed value as the expected one.
TEST(Sum16, CheckStoredSumNamesBothValues) {
    std::vector<std::uint8_t> data = {1, 2, 3};
    std::uint8_t stored[2];
    PutU16(stored, Sum16(0x8032, data));
    std::string why;
    EXPECT_TRUE(CheckStoredSum16(0x8032, data, stored, "block", &why));
    stored[0] ^= 1;
    EXPECT_FALSE(CheckStoredSum16(0x8032, data, stored, "block", &why));
    EXPECT_NE(why.find("expected 0x8038"), std::string::npos) << why;
}

// Only a file of exactly the requested size is read into out; one byte short or one byte over is
// refused, and the short case's reason gives both the actual and the required size.
TEST(ReadFile, ExactSizeRejectsShortLongAndMissing) {
    TempDir dir;
    std::vector<std::uint8_t> out;
    std::string why;
    EXPECT_FALSE(ReadExactSizeFile(dir.file("none"), 4, out, &why));
    EXPECT_NE(why.find("no such file"), std::string::npos);
    test::WriteAll(dir.file("short"), {1, 2, 3});
    EXPECT_FALSE(ReadExactSizeFile(dir.file("short"), 4, out, &why));
    EXPECT_NE(why.find("3 bytes, expected 4"), std::string::npos) << why;
    test::WriteAll(dir.file("long"), {1, 2, 3, 4, 5});
    EXPECT_FALSE(ReadExactSizeFile(dir.file("long"), 4, out, &why));
    test::WriteAll(dir.file("ok"), {1, 2, 3, 4});
    ASSERT_TRUE(ReadExactSizeFile(dir.file("ok"), 4, out, &why));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// The limit is inclusive: a 10000-byte file is TooLarge with a limit of 9999 but reads whole with
// 10000, and a folder gives ReadStatus::Error instead of being read.
TEST(ReadFile, LimitIsNeverExceededAndFoldersAreRefused) {
    TempDir dir;
    test::WriteAll(dir.file("big"), std::vector<std::uint8_t>(10000, 7));
    EXPECT_EQ(ReadFileLimited(dir.file("big"), 9999).status, ReadStatus::TooLarge);
    EXPECT_EQ(ReadFileLimited(dir.file("big"), 10000).bytes.size(), 10000u);
    EXPECT_EQ(ReadFileLimited(dir.folder(), 100).status, ReadStatus::Error);
}

// After the save the folder holds exactly one entry, so the temporary written beside the file has
// been renamed onto it and no copy is left behind.
TEST(SaveFileAtomic, ReplacesContentKeepsModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("f.bin");
    test::WriteAll(path, {9, 9, 9, 9, 9, 9});
    ::chmod(path.c_str(), 0640);
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    std::string why;
    ASSERT_TRUE(SaveFileAtomic(path, bytes, &why)) << why;
    EXPECT_EQ(ReadAll(path), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.folder())) ++files;
    EXPECT_EQ(files, 1);
}

// Saving through a symbolic link changes the target's bytes and leaves the link itself a link, and
// a null reason pointer is accepted; in a folder that does not exist the save returns false with a
// non-empty reason.
TEST(SaveFileAtomic, FollowsSymbolicLinksAndFailsCleanlyInMissingFolder) {
    TempDir dir;
    const std::string target = dir.file("real.bin");
    test::WriteAll(target, {1});
    ASSERT_EQ(::symlink(target.c_str(), dir.file("link.bin").c_str()), 0);
    const std::vector<std::uint8_t> bytes = {4, 5};
    ASSERT_TRUE(SaveFileAtomic(dir.file("link.bin"), bytes, nullptr));
    EXPECT_EQ(ReadAll(target), bytes);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.bin")));
    std::string why;
    EXPECT_FALSE(SaveFileAtomic(dir.file("no/such/f.bin"), bytes, &why));
    EXPECT_FALSE(why.empty());
}

// KeepDamagedFile renames the file to its name plus .bad. A second call replaces the earlier .bad,
// so only the newest damaged copy ({2}) survives, and a call with no file present leaves the
// existing .bad in place.
TEST(KeepDamagedFile, MovesTheFileAsideKeepingTheNewest) {
    TempDir dir;
    const std::string path = dir.file("Default3.Z472");
    test::WriteAll(path, {1});
    KeepDamagedFile(path);
    test::WriteAll(path, {2});
    KeepDamagedFile(path);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(ReadAll(path + ".bad"), (std::vector<std::uint8_t>{2}));
    KeepDamagedFile(path);  // a missing file is no error
    EXPECT_TRUE(FileExists(path + ".bad"));
}

// Only stale temporary files of killed saves go: a fresh one may belong to a save running
// now, and anything else named alike (links, folders, other names) is not ours to remove.
TEST(RemoveSaveLeftovers, RemovesOnlyStaleTemporaryFilesOfSaves) {
    TempDir dir;
    // outside holds the target of the symbolic-link entry, so the test can show the sweep leaves
    // both the link and what it points to alone.
    TempDir outside;
    test::WriteAll(outside.file("keep"), {9});
    // old marks entries backdated past the 60-second age limit used below, and removed is the
    // expected outcome; the two removed entries are old regular files with a name, then .tmp-,
    // then six letters or digits.
    struct Entry {
        const char* name;
        enum Kind { File, Link, Folder } kind;
        bool old;
        bool removed;
    };
    const Entry entries[] = {
        {"Default1.Z472.tmp-a1B2c3", Entry::File, true, true},
        {"config_Z472.ini.tmp-ZZZZZZ", Entry::File, true, true},
        {"macro.zep.tmp-000000", Entry::File, false, false},  // a save running now
        {"Default2.Z472.tmp-abc", Entry::File, true, false},   // five letters: not mkstemp's
        {".tmp-abcdef", Entry::File, true, false},             // no name before the mark
        {"Default3.Z472.tmp-ab.def", Entry::File, true, false},
        {"Default4.Z472", Entry::File, true, false},
        {"link.tmp-abcdef", Entry::Link, true, false},
        {"folder.tmp-abcdef", Entry::Folder, true, false},
    };
    // 10^9 seconds after the epoch is far older than the 60-second limit; AT_SYMLINK_NOFOLLOW
    // backdates the link itself rather than the file it points to.
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const Entry& e : entries) {
        const std::string path = dir.file(e.name);
        if (e.kind == Entry::File) test::WriteAll(path, {1});
        if (e.kind == Entry::Link) ASSERT_EQ(::symlink(outside.file("keep").c_str(), path.c_str()), 0);
        if (e.kind == Entry::Folder) ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        if (e.old) ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, AT_SYMLINK_NOFOLLOW), 0);
    }
    // The return value counts removed files: two here, the only old regular files whose suffix
    // fits.
    EXPECT_EQ(RemoveSaveLeftovers(dir.folder(), 60), 2);
    for (const Entry& e : entries) {
        struct stat st {};
        EXPECT_EQ(::lstat(dir.file(e.name).c_str(), &st) != 0, e.removed) << e.name;
    }
    EXPECT_TRUE(FileExists(outside.file("keep")));
    // A folder that does not exist removes nothing and returns 0 instead of failing.
    EXPECT_EQ(RemoveSaveLeftovers(dir.file("missing"), 60), 0);
}

// Sources are tried in turn: the explicit argument, then Z472_CONFIG_DIR, then XDG_CONFIG_HOME
// plus the program's folder name, then HOME plus .config and that name; every result ends in a
// slash.
TEST(ConfigFolder, ExplicitThenEnvironmentThenXdgThenHome) {
    TempDir dir;
    ::setenv("Z472_CONFIG_DIR", "/env/dir", 1);
    ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(ResolveConfigFolder("/cli"), "/cli/");
    EXPECT_EQ(ResolveConfigFolder(""), "/env/dir/");
    ::unsetenv("Z472_CONFIG_DIR");
    EXPECT_EQ(ResolveConfigFolder(""), "/xdg/brimvale-z472/");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    EXPECT_EQ(ResolveConfigFolder(""), "/home/u/.config/brimvale-z472/");
    ::unsetenv("XDG_CONFIG_HOME");
    const std::string folder = dir.folder() + "a/b/";
    // EnsureConfigFolder creates the missing intermediate folder a as well, and the last folder
    // gets mode 0700, open to its owner only.
    ASSERT_TRUE(EnsureConfigFolder(folder, nullptr));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Broken UTF-8 becomes U+FFFD: a cut-off lead byte gives one replacement, each byte of an overlong
// form gives one, and a lone surrogate turns into EF BF BD, the UTF-8 encoding of U+FFFD.
TEST(Utf16, RoundTripsAndRepairsBrokenSequences) {
    const std::string text = "ü€中😀";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");          // cut sequence
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong slash
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf16, FixedFieldsKeepTheirTerminator) {
    std::uint8_t field[32];
    // 0xAA marks bytes not written, so zeros at 30 and 31 must have been written as the
    // terminator.
    std::memset(field, 0xAA, sizeof field);
    // 32 bytes hold 16 UTF-16 units; the 15-character limit leaves the last unit for the
    // terminating zero, so 19 input characters become 15.
    WriteUtf16Field(field, sizeof field, u"ABCDEFGHIJKLMNOPQRS", 15);
    EXPECT_EQ(ReadUtf16Field(field, sizeof field), u"ABCDEFGHIJKLMNO");
    EXPECT_EQ(field[30], 0);
    EXPECT_EQ(field[31], 0);
    WriteUtf16Field(field, 6, u"ABCDEF", 100);  // room for two characters and the zero
    EXPECT_EQ(ReadUtf16Field(field, 6), u"AB");
}

}  // namespace
}  // namespace z472
