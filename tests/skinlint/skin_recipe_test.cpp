// The [PAINT] recipe reader of the skin builder: the item syntax (quotes, flags, options,
// "|" lists, colours), the refusals with their reasons, and the checks of a whole skin
// source (names that exist, painted once, file names that stay inside the skins folder).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ini_file.h"
#include "paint_recipe.h"

namespace z472::skinbuild {
namespace {

// Items are split on commas and trimmed, so "Caption Title " becomes "Caption Title". A known flag
// word such as primary is kept out of args, and name=value items become options whose "|"
// separates list entries.
TEST(PaintRecipe, ReadsItemsFlagsOptionsAndQuotes) {
    std::string why;
    auto step = ParsePaintStep(
        "7", "button: BUTTON_Apply, Caption Title , primary, text=Apply|Cancel", &why);
    ASSERT_TRUE(step) << why;
    EXPECT_EQ(step->verb, PaintVerb::Button);
    EXPECT_EQ(step->args, (std::vector<std::string>{"BUTTON_Apply", "Caption Title"}));
    EXPECT_TRUE(step->flag("primary"));
    EXPECT_FALSE(step->flag("checked"));
    EXPECT_EQ(step->listItem("text", 0), "Apply");
    EXPECT_EQ(step->listItem("text", 1), "Cancel");
    EXPECT_EQ(step->listItem("text", 5), "Cancel");  // a short list repeats its last item

    // Quotes keep commas and make a flag word a name; "" is a quote.
    step = ParsePaintStep("8", R"(label: "bold", text="a, ""b""", bold)", &why);
    ASSERT_TRUE(step) << why;
    // The quoted "bold" stays an argument, while the bare bold at the end is still read as the
    // flag.
    EXPECT_EQ(step->args, std::vector<std::string>{"bold"});
    EXPECT_TRUE(step->flag("bold"));
    // Trace: inside the quotes each doubled "" gives one quote and the comma is kept, so the value
    // is a, "b".
    EXPECT_EQ(*step->option("text"), R"(a, "b")");

    // Plain numbers are read by their position with number(i). intOption returns its second
    // argument when the option is absent, as the -3 case shows.
    step = ParsePaintStep("9", "window: 860, 620, radius=10, title=44", &why);
    ASSERT_TRUE(step) << why;
    EXPECT_EQ(step->number(0), 860);
    EXPECT_EQ(step->number(1), 620);
    EXPECT_EQ(step->intOption("radius", 0), 10);
    EXPECT_EQ(step->intOption("missing", -3), -3);

    step = ParsePaintStep("10", "slider: S, range=-5..5, value=2", &why);
    ASSERT_TRUE(step) << why;
    // A range is written low..high and its low end may be negative, giving the pair (-5, 5).
    EXPECT_EQ(step->rangeOption("range", {0, 0}), std::make_pair(-5, 5));
}

TEST(PaintRecipe, ColoursAreTheSkinEncoding) {
    std::string why;
    // Trace for #102030: 0x10 + 0x20 x 256 + 0x30 x 65536 = 0x302010.
    const auto step = ParsePaintStep("k", "key: A, B, colour=#102030|#FF0000", &why);
    ASSERT_TRUE(step) << why;
    // red + green x 256 + blue x 65536, as the engine takes colours.
    EXPECT_EQ(step->colourItem("colour", 0, 0), 0x302010u);
    // #FF0000 is pure red, so only the lowest byte is set.
    EXPECT_EQ(step->colourItem("colour", 1, 0), 0x0000FFu);
    EXPECT_EQ(step->colourItem("alpha", 0, 0x80000000u), 0x80000000u);  // absent: the default
}

TEST(PaintRecipe, RefusesBadStepsWithAReason) {
    struct Case {
        const char* value;
        const char* reason;
    };
    // Each reason is matched as a substring, so a case may give only its start, such as "bad
    // value". The cases cover unknown verbs, a missing colon, empty items, options the verb lacks,
    // malformed values, repeated options, open quotes, argument counts, sizes and paths leaving
    // the folder.
    const Case cases[] = {
        {"buton: A", "unknown verb 'buton'"},
        {"button A", "no ':'"},
        {"button:", "an item is empty"},
        {"button: A,,B", "an item is empty"},
        {"button: A, colour=#FF0000", "button has no option 'colour'"},
        {"swatch: A, colour=#GG0000", "bad value '#GG0000' for 'colour'"},
        {"swatch: A, colour=#FF0000|red", "bad value"},
        {"slider: A, range=5..1", "bad value '5..1' for 'range'"},
        {"progress: A, threshold=101", "bad value"},
        {"flat: A, glyph=star", "bad value"},
        {"label: A, text=a, text=b", "option 'text' given twice"},
        {R"(label: A, text="open)", "a quote is not closed"},
        {"window: 10", "window takes 2 arguments, not 1"},
        {"window: 0, 10", "a size must be positive"},
        {"window: 10, 9000", "not a number within"},
        {"panel: 1, 2, 3, x", "'x' is not a number"},
        {"line: 1, 2, 3", "line takes 4 arguments"},
        {"devicepicture: ../escape.bmp, 10, 10", "must stay inside the folder"},
        {"devicepicture: /tmp/x.bmp, 10, 10", "must stay inside the folder"},
        {"frame: F, show=a/../../x.bmp", "must stay inside the folder"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(ParsePaintStep("5", c.value, &why)) << c.value;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.value << " -> " << why;
        // Every refusal must start with "[PAINT] ", then the key passed as the first argument
        // ("5"), then ": ". rfind at position 0 tests for that prefix.
        EXPECT_EQ(why.rfind("[PAINT] 5: ", 0), 0u) << why;
    }
}

// An empty list is refused. The window step must come first and appear once. It supplies width and
// height and is itself counted in steps, hence the size of 2.
TEST(PaintRecipe, NeedsOneWindowStepFirst) {
    std::string why;
    EXPECT_FALSE(ParsePaintRecipe({}, &why));
    EXPECT_NE(why.find("missing or empty"), std::string::npos);
    EXPECT_FALSE(ParsePaintRecipe({{"1", "button: A"}, {"2", "window: 10, 10"}}, &why));
    EXPECT_NE(why.find("the first step must be window"), std::string::npos);
    EXPECT_FALSE(ParsePaintRecipe({{"1", "window: 10, 10"}, {"2", "window: 10, 10"}}, &why));
    EXPECT_NE(why.find("only one window step"), std::string::npos);
    const auto recipe = ParsePaintRecipe({{"1", "window: 30, 20"}, {"2", "button: A"}}, &why);
    ASSERT_TRUE(recipe) << why;
    EXPECT_EQ(recipe->width, 30);
    EXPECT_EQ(recipe->height, 20);
    EXPECT_EQ(recipe->steps.size(), 2u);
}

IniFile Skin(const std::string& screen, const std::string& buttons, const std::string& paint) {
    // Each section's lines must end with "\n", because the next header is appended directly after
    // them.
    return IniFile::Parse("[SCREEN]\n" + screen + "[BUTTONPOS]\n" + buttons + "[PAINT]\n" + paint);
}

// Trace for A (x 10, y 0, width 20, height 10) with OffsetX 5 gives left 15, right 35, bottom 10.
// For B the right edge is 5 + 100 = 105, which is cut to 99, and the bottom is 10 + 5 = 15.
TEST(SkinSource, PlacesButtonsAsTheEngineDoesAndChecksTheirNames) {
    std::string why;
    // OffsetX moves the button; a right edge reaching the picture's is cut to width - 1.
    auto source = ReadSkinSource(Skin("Normal=n.bmp\nMask=m.bmp\nOffsetX=5\n",
                                      "1=A,,10,0,20,10\n2=B,,0,10,100,5\n3=Bad,10,20,30,40\n",
                                      "1=window: 100, 40\n2=button: A, B\n"),
                                 &why);
    ASSERT_TRUE(source) << why;
    ASSERT_EQ(source->buttons.size(), 2u);  // "Bad" has no FLAGS, so it defines nothing
    EXPECT_EQ(source->buttons[0].rect, (SkinRect{15, 0, 35, 10}));
    EXPECT_EQ(source->buttons[1].rect, (SkinRect{5, 10, 99, 15}));
    // pictures maps the [SCREEN] key to its file name. A picture that is not named, such as Over,
    // has no entry.
    EXPECT_EQ(source->pictures.at("Mask"), "m.bmp");
    EXPECT_FALSE(source->pictures.count("Over"));

    struct Case {
        std::string screen, buttons, paint, reason;
    };
    const std::vector<Case> cases = {
        {"Over=o.bmp\n", "1=A,,0,0,5,5\n", "1=window: 10, 10\n", "names no Normal picture"},
        {"Normal=n.bmp\n", "1=A,,0,0,5,5\n", "", "[PAINT] is missing"},
        {"Normal=n.bmp\n", "1=A,,0,0,5,5\n", "1=window: 10, 10\n2=button: a\n",
         "no button 'a' in [BUTTONPOS]"},  // names compare with case
        {"Normal=n.bmp\n", "1=A,,0,0,5,5\n", "1=window: 10, 10\n2=button: A\n3=check: A\n",
         "button 'A' is painted twice"},
        {"Normal=../n.bmp\n", "", "1=window: 10, 10\n", "[SCREEN] Normal: the file name must stay"},
        {"Normal=n.bmp\nDown=sub\\..\\..\\d.bmp\n", "", "1=window: 10, 10\n", "[SCREEN] Down"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ReadSkinSource(Skin(c.screen, c.buttons, c.paint), &why)) << c.reason;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.reason << " -> " << why;
    }
}

}  // namespace
}  // namespace z472::skinbuild
