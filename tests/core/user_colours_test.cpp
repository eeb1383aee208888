#include "core/user_colours.h"

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace z472 {
namespace {

using test::TempDir;

// The 16 default lines in file order.
const std::vector<std::string> kDefaultLines = {
    "ColorA=0000FF", "ColorB=007FFF", "ColorC=00FFFF", "ColorD=00FF00",
    "ColorE=FF0000", "ColorF=FFFF00", "ColorG=FF00FF", "ColorH=FFFFFF",
    "ColorI=000000", "ColorJ=000000", "ColorK=000000", "ColorL=000000",
    "ColorM=000000", "ColorN=000000", "ColorO=000000", "ColorP=000000",
};

UserColourTable Loaded(std::string_view text) {
    UserColourTable table;
    table.LoadUserColoursFromText(text);
    return table;
}

TEST(UserColourLine, ScansLikeTheWindowsFormat) {
    struct Case {
        const char* line;
        bool scans;
        const char* name;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"ColorA=0000FF", true, "ColorA", 0xFF},
        {"ColorA=  ff", true, "ColorA", 0xFF},  // white space before the number
        {"ColorA=\t0x00ff00", true, "ColorA", 0xFF00},
        {"ColorA=0X1", true, "ColorA", 1},
        {"ColorA=0xg", true, "ColorA", 0},  // no digit after 0x: the 0 is the number
        {"ColorA=+12", true, "ColorA", 0x12},
        {"ColorA=-1", true, "ColorA", 0xFFFFFFFF},
        {"ColorA=-0x10", true, "ColorA", 0xFFFFFFF0},
        {"ColorA=12zz", true, "ColorA", 0x12},  // nothing after the digits is checked
        {"ColorA=12 34", true, "ColorA", 0x12},
        {"ColorA=FFFFFFFF", true, "ColorA", 0xFFFFFFFF},
        {"ColorA=00000000000000000FF", true, "ColorA", 0xFF},  // leading zeros cost nothing
        {"Color A=1=2", true, "Color A", 1},                   // the name ends at the first '='
        {"ColorA=100000000", false, "", 0},                    // needs 33 bits
        {"ColorA=FFFFFFFFFFFFFFFFFFFF", false, "", 0},
        {"ColorA=", false, "", 0},
        {"ColorA=zz", false, "", 0},
        {"ColorA==1", false, "", 0},
        {"ColorA=- 1", false, "", 0},
        {"ColorA=-", false, "", 0},
        {"=00FF00", false, "", 0},  // the name needs one character
        {"ColorA 00FF00", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string_view name = "untouched";
        std::uint32_t value = 12345;
        ASSERT_EQ(ScanUserColourLine(c.line, name, value), c.scans);
        if (c.scans) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(value, c.value);
        } else {
            EXPECT_EQ(name, "untouched");
            EXPECT_EQ(value, 12345u);
        }
    }
}

TEST(UserColourLine, NameMustBeColorAndTheEntrysLetter) {
    struct Case {
        const char* line;
        int index;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"ColorA=0000FF", 0, 0x0000FF}, {"ColorP=123456", 15, 0x123456},
        {"ColorA=FFFFFF", 0, 0xFFFFFF}, {"ColorA=-0", 0, 0},
        {"ColorB=0000FF", 0, -1},   // another entry's letter
        {"colorA=0000FF", 0, -1},   // case matters
        {" ColorA=0000FF", 0, -1},  // the name keeps its spaces
        {"ColorA =0000FF", 0, -1},      {"ColorAA=0000FF", 0, -1},
        {"ColorA=1000000", 0, -1},  // wider than 24 bits: no colour
        {"ColorA=-1", 0, -1},           {"ColorA=FFFFFFFF", 0, -1},
        {"ColorA=xyz", 0, -1},          {"ColorQ=000000", 16, -1},  // no such entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(UserColourFromLine(c.line, c.index), c.expected);
    }
}

TEST(UserColourTable, WrongLetterOnThirdLineTakesDefaultAndIsRewritten) {
    const auto table = Loaded("ColorA=112233\r\nColorB=445566\r\nColorX=123456\r\n");
    EXPECT_EQ(table.entry(0), 0x112233);
    EXPECT_EQ(table.entry(1), 0x445566);
    EXPECT_EQ(table.entry(2), 0x00FFFF);  // yellow
    EXPECT_EQ(table.line(2), "ColorC=00FFFF");
    std::vector<std::string> expected = kDefaultLines;
    expected[0] = "ColorA=112233";
    expected[1] = "ColorB=445566";
    EXPECT_EQ(table.lines(), expected);
}

TEST(UserColourTable, LineEndsAndLayoutsOfTheFile) {
    struct Case {
        const char* name;
        std::string text;
        std::int32_t a, b, c;  // entries A, B, C after loading
    };
    const Case cases[] = {
        {"LF", "ColorA=000001\nColorB=000002\nColorC=000003\n", 1, 2, 3},
        {"CRLF", "ColorA=000001\r\nColorB=000002\r\nColorC=000003\r\n", 1, 2, 3},
        {"CR", "ColorA=000001\rColorB=000002\rColorC=000003\r", 1, 2, 3},
        {"mixed, no final line end", "ColorA=000001\r\nColorB=000002\nColorC=000003", 1, 2, 3},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "ColorA=000001\nColorB=000002\n",
         1, 2, 0x00FFFF},
        {"empty line is a line", "ColorA=000001\n\nColorC=000003\n", 1, 0x007FFF, 3},
        {"CR CR is two lines", "ColorA=000001\r\rColorC=000003\r", 1, 0x007FFF, 3},
        {"LF CR is two lines", "ColorA=000001\n\rColorC=000003", 1, 0x007FFF, 3},
        {"lines in the wrong order", "ColorB=000002\nColorA=000001\n", 0x0000FF, 0x007FFF,
         0x00FFFF},
        {"NUL inside a line",
         std::string("ColorA=0000\0"
                     "11\nColorB=000002\n",
                     29),
         0, 2, 0x00FFFF},
        {"empty file", "", 0x0000FF, 0x007FFF, 0x00FFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto table = Loaded(c.text);
        EXPECT_EQ(table.entry(0), c.a);
        EXPECT_EQ(table.entry(1), c.b);
        EXPECT_EQ(table.entry(2), c.c);
        EXPECT_EQ(table.entry(3), 0x00FF00);  // absent: its default
        EXPECT_EQ(table.lines().size(), 16u);
    }
}

TEST(UserColourTable, OnlyTheFirstSixteenLinesCount) {
    std::string text;
    for (int j = 0; j < 16; ++j)
        text += "Color" + std::string(1, char('A' + j)) + "=00000" +
                std::string(1, "0123456789ABCDEF"[j]) + "\n";
    text += "ColorA=ABCDEF\nColorQ=123456\n";
    const auto table = Loaded(text);
    for (int j = 0; j < 16; ++j) EXPECT_EQ(table.entry(j), j) << j;
    EXPECT_EQ(table.UserColoursText().size(), 16u * 15u);  // 16 lines of 13 + CRLF
}

TEST(UserColourTable, MissingUnreadableOrOversizedFileGivesDefaults) {
    TempDir dir;
    const std::string big = dir.file("big.txt");
    std::string bigText = "ColorA=123456\n";
    bigText.resize(UserColourTable::kMaxFileBytes + 1, '\n');
    test::WriteText(big, bigText);
    std::filesystem::create_directory(dir.file("folder.txt"));
    for (const std::string& path : {dir.file("missing.txt"), big, dir.file("folder.txt")}) {
        SCOPED_TRACE(path);
        UserColourTable table;
        table.SetUserColour(0, 0x111111);
        std::string why;
        EXPECT_FALSE(table.LoadUserColours(path, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(table.lines(), kDefaultLines);
    }
    // At the limit the file is still read.
    bigText.resize(UserColourTable::kMaxFileBytes);
    test::WriteText(big, bigText);
    UserColourTable table;
    EXPECT_TRUE(table.LoadUserColours(big));
    EXPECT_EQ(table.entry(0), 0x123456);
}

TEST(UserColourTable, GetAndSetOutsideTheTable) {
    UserColourTable table;
    EXPECT_EQ(table.entry(4), UserColourTable::kEmpty);
    EXPECT_EQ(table.GetUserColour(4), 0);  // empty entry
    EXPECT_EQ(table.line(4), "ColorE=FFFFFFFF");
    table.SetUserColour(4, 0x123456);
    EXPECT_EQ(table.GetUserColour(4), 0x123456);
    // A colour set before any load lands on its own line, not at the end of the list.
    EXPECT_EQ(table.lines()[4], "ColorE=123456");
    EXPECT_EQ(table.lines().size(), 16u);

    const UserColourTable before = table;
    for (int index : {-1, 16, 100}) {
        table.SetUserColour(index, 0x00AA00);
        EXPECT_EQ(table.GetUserColour(index), 0) << index;
    }
    EXPECT_EQ(table, before);
    // An empty entry written out reads back as its default.
    EXPECT_EQ(Loaded(UserColourTable().UserColoursText()).lines(), kDefaultLines);
}

TEST(UserColourTable, SaveWritesSixteenCrlfLinesThatLoadBack) {
    TempDir dir;
    const std::string path = dir.file(UserColourTable::kFileName);
    test::WriteText(path, "ColorA=ABCDEF\nColorB=none\n");
    UserColourTable table;
    ASSERT_TRUE(table.LoadUserColours(path));
    table.SetUserColour(9, 0x010203);
    std::string why;
    ASSERT_TRUE(table.SaveUserColours(path, &why)) << why;

    std::string expected;
    for (int j = 0; j < 16; ++j) {
        std::string line = kDefaultLines[static_cast<std::size_t>(j)];
        if (j == 0) line = "ColorA=ABCDEF";
        if (j == 9) line = "ColorJ=010203";
        expected += line + "\r\n";
    }
    EXPECT_EQ(test::ReadText(path), expected);
    UserColourTable again;
    ASSERT_TRUE(again.LoadUserColours(path));
    EXPECT_EQ(again, table);

    // A file that cannot be replaced is reported and left as it was.
    std::filesystem::create_directories(dir.file("taken") + "/inside");
    EXPECT_FALSE(table.SaveUserColours(dir.file("taken"), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken") + "/inside"));
}

TEST(UserColourTable, OpenKeepsAFileThatGaveADefaultAsBad) {
    std::string full;
    for (const std::string& line : kDefaultLines) full += line + "\r\n";
    std::string bigText(UserColourTable::kMaxFileBytes + 1, '\n');
    struct Case {
        const char* name;
        const std::string* text;  // nullptr: no file
        UserColourTable::OpenOutcome outcome;
    };
    const std::string wrongLetter = "ColorA=0000FF\nColorB=007FFF\nColorX=123456\n";
    const Case cases[] = {
        {"missing", nullptr, UserColourTable::OpenOutcome::Missing},
        {"sixteen good lines", &full, UserColourTable::OpenOutcome::Loaded},
        {"a wrong letter and missing lines", &wrongLetter, UserColourTable::OpenOutcome::Damaged},
        {"too large to be this file", &bigText, UserColourTable::OpenOutcome::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(UserColourTable::kFileName);
        if (c.text) test::WriteText(path, *c.text);
        UserColourTable table;
        std::string why;
        EXPECT_EQ(table.OpenUserColours(path, &why), c.outcome);
        EXPECT_EQ(table.lines()[2], "ColorC=00FFFF");
        const bool kept = c.outcome == UserColourTable::OpenOutcome::Damaged;
        EXPECT_EQ(std::filesystem::exists(path + ".bad"), kept);
        if (kept) {
            EXPECT_EQ(test::ReadText(path + ".bad"), *c.text);
            EXPECT_FALSE(why.empty());
        }
    }
}

}  // namespace
}  // namespace z472
