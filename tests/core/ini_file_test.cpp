/*
 * Checks IniFile parsing, lookup and in-place editing, plus the integer helpers built on it.
 * Lookups ignore case in sections and keys; the first of any duplicates wins, and listings keep
 * file order without repeats. setValue changes or adds a single line, keeping every other byte,
 * the file's line ending and any byte-order mark. ReadIniInt and WriteIniInt work on a path, with
 * a flag choosing hex form.
 */
#include "core/ini_file.h"

#include <climits>
#include <filesystem>

#include "test_util.h"

namespace z472 {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

// Keys and values are trimmed at both ends but keep inner spaces, as "KEY ESC = 1 , 2 " shows. The
// later duplicate key button_new and the second [screen] section are left out of the listings.
TEST(IniFile, SectionsAndKeysCompareWithoutCaseAndKeepFileOrder) {
    const IniFile ini = IniFile::Parse(
        "; comment line\r\n[SCREEN]\r\nWidth = 1000\r\nheight=700\r\n\r\n"
        "[ButtonPos]\r\nBUTTON_New=,10,20,30,40\r\nKEY ESC = 1 , 2 \r\nbutton_new=dup\r\n"
        "[screen]\r\nWidth=1\r\n");
    EXPECT_EQ(ini.value("screen", "WIDTH"), "1000");  // the first of two equal sections
    EXPECT_EQ(ini.value("BUTTONPOS", "key esc"), "1 , 2");
    EXPECT_EQ(ini.value("ButtonPos", "BUTTON_NEW"), ",10,20,30,40");  // the first key wins
    EXPECT_EQ(ini.value("ButtonPos", "missing"), std::nullopt);
    EXPECT_EQ(ini.value("Missing", "Width"), std::nullopt);
    EXPECT_EQ(ini.keys("buttonpos"), (std::vector<std::string>{"BUTTON_New", "KEY ESC"}));
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"SCREEN", "ButtonPos"}));
}

TEST(IniFile, WritingOneKeyKeepsEveryOtherLineByteForByte) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        std::string after;
    };
    // A replaced line keeps everything up to and including '=' and gets the new value straight
    // after it. New lines use the file's own line ending, and a new section goes at the end of the
    // file.
    const Case cases[] = {
        {"replace keeps key spelling and other lines", "x\r\n[Setting]\r\n  Language = 2\r\nA=1\r\n",
         "setting", "LANGUAGE", "x\r\n[Setting]\r\n  Language =5\r\nA=1\r\n"},
        {"add after the last key of the section", "[Setting]\nA=1\n\n[Other]\nB=2\n", "Setting",
         "Language", "[Setting]\nA=1\nLanguage=5\n\n[Other]\nB=2\n"},
        {"new section at the end, file without final newline", "[Other]\nB=2", "Setting",
         "Language", "[Other]\nB=2\n[Setting]\nLanguage=5\n"},
        {"empty file gets CRLF lines", "", "Setting", "Language", "[Setting]\r\nLanguage=5\r\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[Setting]\r\nLanguage=1\r\n", "Setting", "Language",
         "\xEF\xBB\xBF[Setting]\r\nLanguage=5\r\n"},
    };
    for (const Case& c : cases) {
        IniFile ini = IniFile::Parse(c.before);
        ini.setValue(c.section, c.key, "5");
        EXPECT_EQ(ini.text(), c.after) << c.name;
    }
}

TEST(IniFile, Utf16FilesAreReadAndWrittenBackAsUtf16) {
    TempDir dir;
    const std::string path = dir.file("u16.ini");
    std::string bytes = "\xFF\xFE";
    // "[S]\r\nK=ä\r\n" in UTF-16LE: every character here is below U+0100.
    for (char c : std::string("[S]\r\nK=\xE4\r\n")) bytes += {c, '\0'};
    WriteText(path, bytes);
    auto ini = IniFile::Load(path);
    ASSERT_TRUE(ini);
    // The value comes back as UTF-8, whatever the file's encoding.
    EXPECT_EQ(ini->value("S", "K"), "\xC3\xA4");
    ini->setValue("S", "L", "1");
    ASSERT_TRUE(ini->save(path));
    const std::string written = ReadText(path);
    EXPECT_EQ(written.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(IniFile::Load(path)->value("s", "l"), "1");
}

TEST(ParseIniInteger, AcceptsWhatTheWindowsReaderAccepts) {
    // Hex may start with "0x" or "$", and 0xFFFFFFFF wraps to -1. A decimal value outside the int
    // range, an empty string, trailing junk, a bare prefix or a leading space all give no value.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},           {"42", 42},         {"-7", -7},         {"+3", 3},
        {"0x1F", 31},       {"$ff", 255},       {"0xFFFFFFFF", -1}, {"2147483647", 2147483647},
        {"2147483648", {}}, {"-2147483648", INT_MIN},               {"", {}},
        {"abc", {}},        {"12a", {}},        {"0x", {}},         {" 1", {}},
        {"99999999999999999999", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseIniInteger(text), expected) << text;
}

TEST(ReadIniInt, MissingFileGivesDefaultAndIsNotCreated) {
    TempDir dir;
    const std::string path = dir.file("config_Z472.ini");
    // A missing file gives the default without being created.
    EXPECT_EQ(ReadIniInt(path, "Setting", "ActivePage", 2, false), 2);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A missing key and an empty value both give the default, and it is written back; a non-numeric
// value also gives the default but is left as it is. The missing key is appended after the
// section's last key.
TEST(ReadIniInt, MissingOrEmptyKeyIsWrittenBackAndNonNumbersGiveTheDefault) {
    TempDir dir;
    const std::string path = dir.file("config_Z472.ini");
    WriteText(path, "[Setting]\r\nActiveProfile=3\r\nEmpty=\r\nWord=three\r\n");
    EXPECT_EQ(ReadIniInt(path, "Setting", "ActiveProfile", 0, false), 3);
    EXPECT_EQ(ReadIniInt(path, "Setting", "ActivePage", 2, false), 2);
    EXPECT_EQ(ReadIniInt(path, "Setting", "Empty", 9, false), 9);
    EXPECT_EQ(ReadIniInt(path, "Setting", "Word", 4, false), 4);
    EXPECT_EQ(ReadText(path),
              "[Setting]\r\nActiveProfile=3\r\nEmpty=9\r\nWord=three\r\nActivePage=2\r\n");
}

TEST(WriteIniInt, DecimalAndHexForms) {
    TempDir dir;
    const std::string path = dir.file("a.ini");
    ASSERT_TRUE(WriteIniInt(path, "Setting", "Language", 1, false));
    ASSERT_TRUE(WriteIniInt(path, "Setting", "Colour", 0xAB, true));
    // With the hex flag, 0xAB is written as 00AB; a file that did not exist is created with CRLF
    // lines.
    EXPECT_EQ(ReadText(path), "[Setting]\r\nLanguage=1\r\nColour=00AB\r\n");
    EXPECT_EQ(ReadIniInt(path, "Setting", "Colour", 0, true), 0xAB);
}

}  // namespace
}  // namespace z472
