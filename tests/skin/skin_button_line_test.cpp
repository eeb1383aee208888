// The [BUTTONPOS] line scanner and the TransparentColor triple: the scan pattern's
// consequences, the edge cuts, text rectangles and slants.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/skin_button_line.h"

namespace z472 {
namespace {

struct LineCase {
    const char* value;
    std::optional<SkinRect> rect;  // nullopt: no button
};

// On a 400 x 300 picture without file offsets.
TEST(SkinButtonLine, ScanPatternDecidesWhichLinesAreButtons) {
    const LineCase cases[] = {
        {"BUTTON_New,,10,20,30,40", SkinRect{10, 20, 40, 60}},
        // FLAGS is empty, so the numbers are never read and W stays 0.
        {"BUTTON_New,10,20,30,40", std::nullopt},
        // The minus sign belongs to FLAGS: X cannot be negative.
        {"A,,-5,0,10,10", SkinRect{5, 0, 15, 10}},
        {"A,,+5,0,10,10", SkinRect{5, 0, 15, 10}},
        // Blanks before a number are allowed, before a comma they end the scan.
        {"A,, 10, 20, 30, 40", SkinRect{10, 20, 40, 60}},
        {"A,,10 ,20,30,40", std::nullopt},
        {"A,,10,20,30 ,40", std::nullopt},
        {",,10,20,30,40", std::nullopt},
        {"A,,10,20,30", std::nullopt},
        {"A,,10,20,0,40", std::nullopt},
        {"A,,10,20,30,-1", std::nullopt},
        {"A,,10,20,30,40garbage", SkinRect{10, 20, 40, 60}},
        {"Caption Title,,1,2,3,4", SkinRect{1, 2, 4, 6}},
        // Right and bottom edges that reach or pass the picture are cut to size - 1.
        {"A,,380,0,20,10", SkinRect{380, 0, 399, 10}},
        {"A,,390,0,50,10", SkinRect{390, 0, 399, 10}},
        {"A,,370,0,20,10", SkinRect{370, 0, 390, 10}},
        {"A,,0,280,10,20", SkinRect{0, 280, 10, 299}},
        // Wholly outside the picture, or numbers beyond int: nothing to draw or click.
        {"A,,399,0,10,10", std::nullopt},
        {"A,,99999999999,0,10,10", std::nullopt},
        {"A,,0,0,2147483647,2147483647", SkinRect{0, 0, 399, 299}},
    };
    for (const LineCase& c : cases) {
        const auto button = ParseSkinButtonLine(c.value, 0, 0, 400, 300);
        ASSERT_EQ(button.has_value(), c.rect.has_value()) << c.value;
        if (!button) continue;
        EXPECT_EQ(button->rect, *c.rect) << c.value;
        EXPECT_EQ(button->textRect, *c.rect) << c.value;
    }
}

TEST(SkinButtonLine, NulEndsTheValue) {
    EXPECT_FALSE(ParseSkinButtonLine(std::string("A,,1,2,3\0,4", 11), 0, 0, 400, 300));
    EXPECT_TRUE(ParseSkinButtonLine(std::string("A,,1,2,3,4\0,x", 13), 0, 0, 400, 300));
}

TEST(SkinButtonLine, NameAndOnceOption) {
    const auto once = ParseSkinButtonLine("BUTTON_New,ONCE,10,20,30,40", 0, 0, 400, 300);
    ASSERT_TRUE(once);
    EXPECT_EQ(once->name, "BUTTON_New");
    EXPECT_TRUE(once->once);
    // "ONCE," is compared with case and needs its comma.
    EXPECT_FALSE(ParseSkinButtonLine("BUTTON_New,once,10,20,30,40", 0, 0, 400, 300)->once);
    EXPECT_FALSE(ParseSkinButtonLine("BUTTON_New,ONCE 10,20,30,40", 0, 0, 400, 300)->once);
    EXPECT_TRUE(ParseSkinButtonLine("BUTTON_New,,ONCE,10,20,30,40", 0, 0, 400, 300)->once);
}

TEST(SkinButtonLine, NameAndFlagsHoldAtMost259Characters) {
    const std::string n259(259, 'n'), n260(260, 'n'), f259(259, 'f'), f260(260, 'f');
    EXPECT_TRUE(ParseSkinButtonLine(n259 + ",,1,2,3,4", 0, 0, 400, 300));
    EXPECT_FALSE(ParseSkinButtonLine(n260 + ",,1,2,3,4", 0, 0, 400, 300));
    EXPECT_TRUE(ParseSkinButtonLine("A," + f259 + "1,2,3,4", 0, 0, 400, 300));
    EXPECT_FALSE(ParseSkinButtonLine("A," + f260 + "1,2,3,4", 0, 0, 400, 300));
}

struct GeometryCase {
    const char* value;
    int offsetX, offsetY;
    SkinRect rect, textRect;
    int skewLeft, skewRight;
};

TEST(SkinButtonLine, OffsetsTextRectanglesAndSlants) {
    const GeometryCase cases[] = {
        // Offsets move the button, not the text rectangle (given in final coordinates):
        // the span 12..20 does not lie within 15..35, so the button rectangle stays.
        {"A,,10,0,20,10,12,0,8,10", 5, 0, {15, 0, 35, 10}, {15, 0, 35, 10}, 0, 0},
        {"A,,10,0,20,10,16,2,8,6", 5, 0, {15, 0, 35, 10}, {16, 2, 24, 8}, 0, 0},
        {"A,,10,10,20,10,16,12,8,6", 0, 2, {10, 12, 30, 22}, {16, 12, 24, 18}, 0, 0},
        // Each span is taken on its own.
        {"A,,10,0,20,10,16,0,8,0", 5, 0, {15, 0, 35, 10}, {16, 0, 24, 10}, 0, 0},
        {"A,,10,0,20,10,0,2,0,6", 5, 0, {15, 0, 35, 10}, {15, 2, 35, 8}, 0, 0},
        {"A,,0,0,40,20,5,3,-1,10", 0, 0, {0, 0, 40, 20}, {0, 3, 40, 13}, 0, 0},
        // A span reaching exactly the button's edge lies within it.
        {"A,,0,0,40,20,30,0,10,20", 0, 0, {0, 0, 40, 20}, {30, 0, 40, 20}, 0, 0},
        {"A,,0,0,40,20,31,0,10,20", 0, 0, {0, 0, 40, 20}, {0, 0, 40, 20}, 0, 0},
        // Slants: E2 absent takes E1; the caption keeps clear of a positive left and a
        // negative right shift.
        {"A,,0,0,40,20,6", 0, 0, {0, 0, 40, 20}, {6, 0, 40, 20}, 6, 6},
        {"A,,0,0,40,20,6,-4", 0, 0, {0, 0, 40, 20}, {6, 0, 36, 20}, 6, -4},
        {"A,,0,0,40,20,-3", 0, 0, {0, 0, 40, 20}, {0, 0, 37, 20}, -3, -3},
        {"A,,0,0,40,20,6,8,-1,-1", 0, 0, {0, 0, 40, 20}, {6, 0, 40, 20}, 6, 8},
        // A shift wider than the button leaves an empty text rectangle, not an inverted one.
        {"A,,0,0,40,20,100", 0, 0, {0, 0, 40, 20}, {40, 0, 40, 20}, 100, 100},
        // Negative offsets: the part left of the picture is cut.
        {"A,,10,10,20,10", -15, 0, {0, 10, 15, 20}, {0, 10, 15, 20}, 0, 0},
    };
    for (const GeometryCase& c : cases) {
        const auto b = ParseSkinButtonLine(c.value, c.offsetX, c.offsetY, 400, 300);
        ASSERT_TRUE(b) << c.value;
        EXPECT_EQ(b->rect, c.rect) << c.value;
        EXPECT_EQ(b->textRect, c.textRect) << c.value;
        EXPECT_EQ(b->skewLeft, c.skewLeft) << c.value;
        EXPECT_EQ(b->skewRight, c.skewRight) << c.value;
    }
}

TEST(SkinButtonLine, ScanStopsAtTheFirstMismatch) {
    const SkinButtonFields f = ScanSkinButtonFields("A,x,1,2,3,4,5;6,7,8");
    EXPECT_EQ(f.name, "A");
    EXPECT_EQ(f.flags, "x,");
    EXPECT_EQ(f.scanned, 7);
    EXPECT_EQ(f.e1, 5);
    EXPECT_EQ(f.e2, SkinButtonFields::kAbsent);
    EXPECT_EQ(f.e3, -1);
    EXPECT_EQ(f.e4, -1);
}

TEST(SkinButtonLine, TransparentColourTriple) {
    const struct {
        const char* value;
        std::optional<std::uint32_t> colour;
    } cases[] = {
        {"255,0,255", 0xFF00FFu}, {"1,2,3", 0x030201u},      {" 1, 2, 3", 0x030201u},
        {"1,2,3,4", 0x030201u},   {"256,0,0", std::nullopt}, {"-1,0,0", std::nullopt},
        {"1,2", std::nullopt},    {"1 ,2,3", std::nullopt},  {"", std::nullopt},
        {"red", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSkinColourTriple(c.value), c.colour) << c.value;
}

}  // namespace
}  // namespace z472
