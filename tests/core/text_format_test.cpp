/*
 * Checks the core text helpers against fixed expectations: printf-style formatting that has no
 * length limit, a 16-bit version word printed as "X.YZ", menu text escaping, and FileSizeOf on
 * stdio streams. Each test compares results with literal strings or sizes; the FileSizeOf test
 * works on a file in a fresh temporary folder and on a pipe.
 */
#include "core/text_format.h"

#include <cstdio>
#include <string>

#include "test_util.h"

namespace z472 {
namespace {

TEST(FormatText, PrintfRulesAtAnyLength) {
    EXPECT_EQ(FormatText("%d-%s-%04X", 42, "ab", 0xBEEFu), "42-ab-BEEF");
    EXPECT_EQ(FormatText("%s", ""), "");
    EXPECT_EQ(FormatText("100%%"), "100%");
    // Longer than any fixed buffer a caller might have guessed.
    const std::string big(100000, 'x');
    EXPECT_EQ(FormatText("[%s]", big.c_str()), "[" + big + "]");
    // "%*d" takes its width from the argument list, so the result is 4999 spaces followed by '7',
    // 5000 characters in all.
    EXPECT_EQ(FormatText("%*d", 5000, 7).size(), 5000u);
    // A NUL produced by %c ends nothing: the measured length is kept.
    EXPECT_EQ(FormatText("a%cb", 0), std::string("a\0b", 3));
}

TEST(FormatBcdVersion, FourNibblesAsXDotYZ) {
    const struct {
        std::uint16_t word;
        const char* text;
    } cases[] = {
        {0x0105, "1.05"}, {0x1234, "12.34"}, {0x0099, "0.99"},  {0x00A1, "0.A1"},
        {0x0000, "0.00"}, {0xFFFF, "FF.FF"}, {0x1000, "10.00"}, {0x0F0E, "F.0E"},
    };
    // The high byte is printed in hex without a leading zero and the low byte always as two
    // digits, e.g. 0x0F0E gives "F" and "0E", so "F.0E".
    for (const auto& c : cases) EXPECT_EQ(FormatBcdVersion(c.word), c.text) << c.word;
}

TEST(EscapeMenuText, AmpersandsDoubledAndLoneMinusKept) {
    const struct {
        std::u16string text;
        std::u16string escaped;
    } cases[] = {
        {u"R&D", u"R&&D"}, {u"-", u"-&"},    {u"--", u"--"},
        {u"&&", u"&&&&"},  {u"&", u"&&"},    {u"", u""},
        {u"-&", u"-&&"},   {u"a-b", u"a-b"}, {u"\u00C4&\u4E2D", u"\u00C4&&\u4E2D"},
    };
    // The cases show that a text made of exactly one '-' gets a '&' appended, while "--", "-&" and
    // "a-b" keep their minus as it is.
    for (const auto& c : cases) EXPECT_EQ(EscapeMenuText(c.text), c.escaped);
}

TEST(FileSizeOf, SizeWithoutMovingThePosition) {
    test::TempDir dir;
    const std::string path = dir.file("f");
    test::WriteText(path, "0123456789");
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // Moving to offset 3 first lets the test prove that FileSizeOf puts the position back
    // afterwards.
    ASSERT_EQ(std::fseek(f, 3, SEEK_SET), 0);
    EXPECT_EQ(FileSizeOf(f), 10);
    EXPECT_EQ(std::ftell(f), 3);
    EXPECT_EQ(std::fgetc(f), '3');
    // Data still in the stream's buffer counts.
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    std::fputs("abc", f);
    // The three bytes written after seeking to the end may still sit unflushed in the buffer, yet
    // the size is 13.
    EXPECT_EQ(FileSizeOf(f), 13);
    EXPECT_EQ(std::ftell(f), 13);
    std::fclose(f);

    EXPECT_EQ(FileSizeOf(nullptr), -1);
    // "true" prints nothing, and a pipe cannot seek, so its size is reported as -1.
    std::FILE* pipe = ::popen("true", "r");
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(FileSizeOf(pipe), -1);
    ::pclose(pipe);
}

}  // namespace
}  // namespace z472
