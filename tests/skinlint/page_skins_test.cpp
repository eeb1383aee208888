// The device pages' skins and the recipe steps the builder gained for them.
// - Every page has the size of the main window's "Page Pos", and keeps the keyboard
//   picture's place free: "Keyboard Pos" lies at the same place on every page, has the
//   picture's size, and no other item of a page reaches into it.
// - The steps: a joined key (its rectangles must touch without overlapping), fixed lights,
//   wells, absent names, frameless windows and the folder glyph parse as documented and
//   refuse what they cannot paint; painted, a frameless page has no outline and the
//   areas a window lays a widget over are the field colour at their centre.
#include <cstdio>
#include <string>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "core/ini_file.h"
#include "paint_recipe.h"
#include "skin/names/assignment_names.h"
#include "skin/names/backlight_names.h"
#include "skin/names/keyboard_names.h"
#include "skin/names/main_names.h"
#include "skin/names/performance_names.h"
#include "skin/names/text_editor_names.h"
#include "skin/skin.h"
#include "skin/skin_picture.h"

namespace z472 {
namespace {

const std::string kBuilt = Z472_BUILT_SKINS;  // with a trailing "/"

skinbuild::SkinSource Source(std::string_view file) {
    std::string why;
    const auto ini = IniFile::Load(kBuilt + std::string(file), &why);
    EXPECT_TRUE(ini) << file << ": " << why;
    if (!ini) return {};
    auto source = skinbuild::ReadSkinSource(*ini, &why);
    EXPECT_TRUE(source) << file << ": " << why;
    return source ? std::move(*source) : skinbuild::SkinSource{};
}

bool Overlap(const SkinRect& a, const SkinRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(DevicePages, FillThePageAreaAndLeaveTheKeyboardPictureFree) {
    const skinbuild::SkinSource main = Source(names::main_window::kSkinFile);
    const SkinButtonDefinition* pagePos = main.findButton(names::main_window::kPagePos);
    ASSERT_TRUE(pagePos);
    const skinbuild::SkinSource keyboard = Source(names::keyboard::kSkinFile);

    for (std::string_view file : {names::performance::kSkinFile, names::backlight::kSkinFile,
                                  names::assignment::kSkinFile}) {
        SCOPED_TRACE(std::string(file));
        const skinbuild::SkinSource page = Source(file);
        EXPECT_EQ(page.recipe.width, pagePos->rect.width());
        EXPECT_EQ(page.recipe.height, pagePos->rect.height());
        const SkinButtonDefinition* stage = page.findButton(names::backlight::kKeyboardPos);
        ASSERT_TRUE(stage);
        EXPECT_EQ(stage->rect.width(), keyboard.recipe.width);
        EXPECT_EQ(stage->rect.height(), keyboard.recipe.height);
        // The same place as on the backlight page, whose item the code reads.
        const SkinButtonDefinition* backlightStage =
            Source(names::backlight::kSkinFile).findButton(names::backlight::kKeyboardPos);
        ASSERT_TRUE(backlightStage);
        EXPECT_EQ(stage->rect, backlightStage->rect);
        for (const SkinButtonDefinition& b : page.buttons) {
            if (&b != stage) {
                EXPECT_FALSE(Overlap(b.rect, stage->rect)) << b.name;
            }
        }
    }
}

TEST(DevicePages, PagesAreRectangularWithoutAnOutlineAndWidgetAreasTakeTheFieldColour) {
    for (std::string_view file : {names::performance::kSkinFile, names::backlight::kSkinFile,
                                  names::assignment::kSkinFile}) {
        SCOPED_TRACE(std::string(file));
        SkinPtr skin = CreateSkin(kBuilt, std::string(file), nullptr, nullptr, nullptr, 0, 0);
        ASSERT_TRUE(skin);
        const QImage& normal = skin->NormalImage;
        // No frame: the corner is the window colour like the rest of the background.
        EXPECT_EQ(normal.pixel(0, 0), normal.pixel(3, 3));
        EXPECT_EQ(normal.pixel(normal.width() - 1, normal.height() - 1), normal.pixel(3, 3));
        // The Mask keeps every pixel: a page is a rectangle.
        const auto region = LoadMaskRegion(skin->MaskPath, 0xFFFFFF);
        ASSERT_TRUE(region);
        EXPECT_EQ(region->rectCount(), 1);
    }
    // The areas a window lays an edit or the colour field over give it the field colour
    // (#14161A).
    const std::pair<std::string_view, std::string_view> wells[] = {
        {names::performance::kSkinFile, names::performance::kRepeatDelayTest},
        {names::text_editor::kLaunchSkinFile, names::text_editor::kEdit},
        {names::text_editor::kStringSkinFile, names::text_editor::kEdit},
        {names::backlight::kSkinFile, names::backlight::kColorSelectPanel},
        {names::backlight::kSkinFile, names::backlight::kColorSelectPanel1},
    };
    for (const auto& [file, name] : wells) {
        SkinPtr skin = CreateSkin(kBuilt, std::string(file), nullptr, nullptr, nullptr, 0, 0);
        ASSERT_TRUE(skin) << file;
        const TSkinButton* b = FindButton(skin.get(), name);
        ASSERT_TRUE(b) << name;
        EXPECT_EQ(b->FillColour, 0x1A1614u) << file << " " << name;
    }
}

TEST(PageRecipeSteps, ParseAsDocumented) {
    std::string why;
    struct Case {
        const char* value;
        skinbuild::PaintVerb verb;
        const char* flag;
    };
    const Case good[] = {
        {"key: A, B, joined, lit, legend=Enter", skinbuild::PaintVerb::Key, "joined"},
        {"lightbar: L1, L2, fixed, legend=1|A", skinbuild::PaintVerb::LightBar, "fixed"},
        {"window: 10, 10, radius=0, noframe", skinbuild::PaintVerb::Window, "noframe"},
        {"well: Edit, Field", skinbuild::PaintVerb::Well, nullptr},
        {"absent: KEY_G1, KEY_G2", skinbuild::PaintVerb::Absent, nullptr},
        {"button: browser, glyph=folder", skinbuild::PaintVerb::Button, nullptr},
        {"flat: browser, glyph=folder", skinbuild::PaintVerb::Flat, nullptr},
    };
    for (const Case& c : good) {
        const auto step = skinbuild::ParsePaintStep("1", c.value, &why);
        ASSERT_TRUE(step) << c.value << ": " << why;
        EXPECT_EQ(step->verb, c.verb) << c.value;
        if (c.flag) {
            EXPECT_TRUE(step->flag(c.flag)) << c.value;
        }
    }
    EXPECT_EQ(
        skinbuild::ParsePaintStep("1", "lightbar: L1, L2, legend=1|A", &why)->listItem("legend", 1),
        "A");

    const std::pair<const char*, const char*> bad[] = {
        {"key: A, joined", "joined takes two or more keys"},
        {"well: W, text=x", "well has no option 'text'"},
        {"absent: K, legend=x", "absent has no option 'legend'"},
        {"button: B, glyph=star", "bad value 'star' for 'glyph'"},
        {"panel: 1, 2, 3, 4, noframe", "panel takes 4 arguments, not 5"},
    };
    for (const auto& [value, reason] : bad) {
        EXPECT_FALSE(skinbuild::ParsePaintStep("1", value, &why)) << value;
        EXPECT_NE(why.find(reason), std::string::npos) << value << " -> " << why;
    }
}

TEST(PageRecipeSteps, JoinedKeysMustFormOneShape) {
    auto read = [](const std::string& buttons, std::string* why) {
        return skinbuild::ReadSkinSource(
            IniFile::Parse("[SCREEN]\nNormal=n.bmp\n[BUTTONPOS]\n" + buttons +
                           "[PAINT]\n1=window: 200, 100\n2=key: A, B, C, joined\n"),
            why);
    };
    std::string why;
    // A row of three, and an L (the third below the first): one cap each.
    EXPECT_TRUE(read("1=A,,10,10,20,20\n2=B,,30,10,20,20\n3=C,,50,10,10,20\n", &why)) << why;
    EXPECT_TRUE(read("1=A,,10,10,20,20\n2=B,,30,10,20,20\n3=C,,10,30,40,20\n", &why)) << why;
    // Touching only at a corner, apart, or overlapping: no one cap.
    const std::pair<const char*, const char*> bad[] = {
        {"1=A,,10,10,20,20\n2=B,,30,30,20,20\n3=C,,50,50,10,10\n", "'B' touches none"},
        {"1=A,,10,10,20,20\n2=B,,31,10,20,20\n3=C,,51,10,10,20\n", "'B' touches none"},
        {"1=A,,10,10,20,20\n2=B,,30,10,20,20\n3=C,,45,10,10,20\n", "'C' overlaps"},
    };
    for (const auto& [buttons, reason] : bad) {
        EXPECT_FALSE(read(buttons, &why)) << buttons;
        EXPECT_NE(why.find(reason), std::string::npos) << buttons << " -> " << why;
    }
}

// The state looks of the built skins are kept only where they differ from the Normal picture:
// they must still be exactly their files, and the windows' looks hold far less than the
// whole pictures.
TEST(DevicePages, StateLooksAreTheirPicturesWhileKeepingOnlyTheButtonsAreas) {
    for (std::string_view file : {std::string_view("skin_main.ini"), names::performance::kSkinFile,
                                  names::backlight::kSkinFile, names::assignment::kSkinFile,
                                  std::string_view("Z472/skin_keyboard.ini")}) {
        SCOPED_TRACE(std::string(file));
        SkinPtr skin = CreateSkin(kBuilt, std::string(file), nullptr, nullptr, nullptr, 0, 0);
        ASSERT_TRUE(skin);
        const std::string folder =
            kBuilt + std::string(file).substr(0, std::string(file).rfind('/') + 1);
        const auto ini = IniFile::Load(kBuilt + std::string(file));
        ASSERT_TRUE(ini);
        const std::size_t wholeTiles =
            static_cast<std::size_t>((skin->NormalImage.width() + SkinLook::kTile - 1) /
                                     SkinLook::kTile) *
            ((skin->NormalImage.height() + SkinLook::kTile - 1) / SkinLook::kTile);
        const std::pair<const char*, const SkinLook*> looks[] = {{"Over", &skin->OverImage},
                                                                 {"Down", &skin->DownImage},
                                                                 {"Disable", &skin->DisableImage},
                                                                 {"Hide", &skin->HideImage}};
        for (const auto& [key, look] : looks) {
            const std::string name = ini->value("SCREEN", key).value_or(std::string());
            if (name.empty()) continue;
            SCOPED_TRACE(key);
            EXPECT_EQ(look->toImage(), LoadSkinPicture(folder + name));
            // The keyboard picture is mostly keys; the windows are mostly background.
            if (file != "Z472/skin_keyboard.ini") {
                EXPECT_LT(look->ownTiles(), wholeTiles / 2);
            }
            std::printf("%s %s: %zu of %zu tiles kept\n", std::string(file).c_str(), key,
                        look->ownTiles(), wholeTiles);
        }
    }
}

}  // namespace
}  // namespace z472
