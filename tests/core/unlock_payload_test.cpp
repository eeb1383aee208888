// The unlock payload setting: the file's format, and the file installed with the program.
#include <gtest/gtest.h>

#include <fstream>

#include "core/unlock_payload.h"
#include "test_util.h"

namespace z472 {
namespace {

std::string Bytes(int count, const char* separator = " ") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", (i * 7) & 0xFF);
        text += std::string(hex) + separator;
    }
    return text;
}

TEST(UnlockPayload, FileFormat) {
    struct Case {
        const char* what;
        std::string text;
        const char* why;  // empty: valid
    };
    const std::vector<Case> cases = {
        {"63 bytes on one line", Bytes(63), ""},
        {"lines, tabs, CRLF and comments",
         "# header\r\n" + Bytes(7, "\t") + "# block 0\r\n" + Bytes(56, "\n"), ""},
        {"lower case", "ab " + Bytes(62), ""},
        {"62 bytes", Bytes(62), "62 bytes, expected 63"},
        {"64 bytes", Bytes(64), "more than 63 bytes"},
        {"empty", "", "0 bytes, expected 63"},
        {"three digits", "ABC " + Bytes(62), "line 1: 'ABC' is not a hexadecimal byte"},
        {"one digit", Bytes(10) + "\nA", "line 2: 'A' is not a hexadecimal byte"},
        {"not hex", "0x " + Bytes(62), "line 1: '0x' is not a hexadecimal byte"},
        {"comment glued to a byte", "AB#x\n" + Bytes(62), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        const auto payload = ParseUnlockPayload(c.text, &why);
        EXPECT_EQ(payload.has_value(), std::string(c.why).empty()) << why;
        if (!payload) {
            EXPECT_EQ(why, c.why);
        }
    }
    const auto payload = ParseUnlockPayload(Bytes(63));
    ASSERT_TRUE(payload);
    EXPECT_EQ((*payload)[0], 0x00);
    EXPECT_EQ((*payload)[1], 0x07);
    EXPECT_EQ((*payload)[62], (62 * 7) & 0xFF);
}

// The file installed with the program is valid, and the test binaries (inside the build
// tree) find the build tree's copy.
TEST(UnlockPayload, TheInstalledFileIsFoundAndValid) {
    std::string why, path;
    const auto payload = LoadUnlockPayload(&why, &path);
    ASSERT_TRUE(payload) << why;
    EXPECT_NE(path.find("flash-unlock.txt"), std::string::npos) << path;
}

TEST(UnlockPayload, TheEnvironmentNamesAnOverride) {
    test::TempDir dir;
    const std::string path = dir.file("mine.txt");
    std::ofstream(path) << Bytes(63);
    ::setenv("Z472_FLASH_UNLOCK", path.c_str(), 1);
    std::string why, used;
    const auto payload = LoadUnlockPayload(&why, &used);
    EXPECT_EQ(used, path);
    ASSERT_TRUE(payload) << why;
    EXPECT_EQ((*payload)[1], 0x07);
    // Named but missing: an error that names it, never a fallback to another file.
    ::setenv("Z472_FLASH_UNLOCK", dir.file("missing.txt").c_str(), 1);
    EXPECT_FALSE(LoadUnlockPayload(&why, &used));
    EXPECT_NE(why.find("missing.txt"), std::string::npos) << why;
    ::unsetenv("Z472_FLASH_UNLOCK");
}

}  // namespace
}  // namespace z472
