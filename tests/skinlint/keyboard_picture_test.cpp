// The keyboard picture (Z472/skin_keyboard.ini, as the build painted it) against the
// keyboard it shows, here the emulated one: its key list is the key map's, it shows exactly
// the keys the keyboard's key map has, each where the board has it, the Enter key is one cap
// of two rectangles, the lights keep their look when the page hides them, and the side
// lights run clockwise as the auxiliary map numbers them.
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "core/ini_file.h"
#include "core/key_actions.h"
#include "emulator/keyboard_layout.h"
#include "paint_recipe.h"
#include "skin/names/keyboard_names.h"
#include "skin/skin.h"
#include "skin/skin_picture.h"

namespace z472 {
namespace {

using skinbuild::PaintStep;
using skinbuild::PaintVerb;
namespace kb = names::keyboard;

const std::string kBuilt = Z472_BUILT_SKINS;  // with a trailing "/"

struct Picture {
    skinbuild::SkinSource source;
    QImage normal, hide, colorMask;
};

class KeyboardPicture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        const auto ini = IniFile::Load(kBuilt + std::string(kb::kSkinFile), &why);
        ASSERT_TRUE(ini) << why;
        auto source = skinbuild::ReadSkinSource(*ini, &why);
        ASSERT_TRUE(source) << why;
        pic_.source = std::move(*source);
        const std::string folder = kBuilt + "Z472/";
        pic_.normal = LoadSkinPicture(folder + pic_.source.pictures.at("Normal"));
        pic_.hide = LoadSkinPicture(folder + pic_.source.pictures.at("Hide"));
        pic_.colorMask = LoadSkinPicture(folder + pic_.source.pictures.at("ColorMask"));
        ASSERT_FALSE(pic_.normal.isNull() || pic_.hide.isNull() || pic_.colorMask.isNull());
    }

    const SkinRect& rect(std::string_view name) const {
        const SkinButtonDefinition* b = pic_.source.findButton(name);
        EXPECT_TRUE(b) << name;
        static const SkinRect none;
        return b ? b->rect : none;
    }
    // The names each verb paints.
    std::set<std::string> paintedBy(PaintVerb verb) const {
        std::set<std::string> names;
        for (const PaintStep& step : pic_.source.recipe.steps)
            if (step.verb == verb) names.insert(step.args.begin(), step.args.end());
        return names;
    }
    bool dark(int x, int y) const {
        const QRgb p = pic_.colorMask.pixel(x, y);
        return qRed(p) <= 10 && qGreen(p) <= 10 && qBlue(p) <= 10;  // the engine's threshold
    }

    Picture pic_;
};

TEST_F(KeyboardPicture, ListsTheKeysInTheOrderOfTheKeyMap) {
    const auto core = KeyboardKeyNames();
    ASSERT_EQ(core.size(), kb::kKeys.size());
    for (std::size_t i = 0; i < kb::kKeys.size(); ++i) EXPECT_EQ(kb::kKeys[i], core[i]) << i;
    // Every name the page looks up is a button of the picture.
    SkinPtr skin =
        CreateSkin(kBuilt, std::string(kb::kSkinFile), nullptr, nullptr, nullptr, 0, 0, 0, 0);
    ASSERT_TRUE(skin);
    for (std::string_view name : kb::kLookedUp) EXPECT_TRUE(FindButton(skin.get(), name)) << name;
}

TEST_F(KeyboardPicture, NoTwoButtonsOverlap) {
    // The live colours redraw only the tinted pixels of a key whose colour changed, which
    // is what drawing the key whole gives only while nothing else draws over it.
    const auto& buttons = pic_.source.buttons;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        for (std::size_t j = i + 1; j < buttons.size(); ++j) {
            const SkinRect& a = buttons[i].rect;
            const SkinRect& b = buttons[j].rect;
            const bool overlap =
                a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            EXPECT_FALSE(overlap) << buttons[i].name << " overlaps " << buttons[j].name;
        }
}

TEST_F(KeyboardPicture, ShowsExactlyTheKeysTheKeyboardHas) {
    // The keys the keyboard reports: a nonzero entry of its key map.
    std::set<std::string> onBoard;
    const auto keyMap = emulator::KeyMapReport();
    for (std::size_t k = 0; k < kb::kKeys.size(); ++k)
        if (keyMap[k] != 0) onBoard.insert(std::string(kb::kKeys[k]));

    // The keys the picture shows: the caps it paints (the Enter key's second rectangle is
    // the Enter key).
    std::set<std::string> shown;
    for (const std::string& name : paintedBy(PaintVerb::Key))
        shown.insert(name == kb::kEnterExt ? std::string(kb::kEnter) : name);
    EXPECT_EQ(shown, onBoard);

    // Every other name of the key list has a rectangle that shows nothing and never lights.
    std::set<std::string> rest;
    for (std::string_view name : kb::kKeys)
        if (!onBoard.count(std::string(name))) rest.insert(std::string(name));
    EXPECT_EQ(paintedBy(PaintVerb::Absent), rest);
    for (const std::string& name : rest) {
        const SkinRect& r = rect(name);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                ASSERT_FALSE(dark(x, y)) << name << " is marked in the ColorMask";
                ASSERT_EQ(pic_.normal.pixel(x, y), pic_.hide.pixel(x, y)) << name << " shows";
            }
    }
}

TEST_F(KeyboardPicture, PlacesEveryKeyWhereTheBoardHasIt) {
    // The emulated board gives each key's centre as a fraction of the board's width (in
    // quarter keys) and of the distance between the first and last rows. The picture's key
    // area is the bounding box of its caps.
    std::map<std::string, SkinRect> caps;
    for (const std::string& name : paintedBy(PaintVerb::Key)) caps[name] = rect(name);
    SkinRect& enter = caps.at(std::string(kb::kEnter));
    enter.right = caps.at(std::string(kb::kEnterExt)).right;
    caps.erase(std::string(kb::kEnterExt));

    SkinRect area = caps.begin()->second;
    double firstRow = 1e9, lastRow = -1e9;
    for (const auto& [name, r] : caps) {
        area = {std::min(area.left, r.left), std::min(area.top, r.top),
                std::max(area.right, r.right), std::max(area.bottom, r.bottom)};
    }
    for (const emulator::KeyPlace& k : emulator::KeyboardKeys()) {
        const SkinRect& r = caps.at(std::string(kb::kKeys[k.keyIndex]));
        const double cy = (r.top + r.bottom) / 2.0;
        if (k.y == 0.0f) firstRow = std::min(firstRow, cy);
        if (k.y == 1.0f) lastRow = std::max(lastRow, cy);
    }
    ASSERT_LT(firstRow, lastRow);
    // Caps are one pixel inside their grid cell on each side, so the area is the board.
    const double quarter = (area.width() + 2) / 90.0;
    for (const emulator::KeyPlace& k : emulator::KeyboardKeys()) {
        const std::string name(kb::kKeys[k.keyIndex]);
        const SkinRect& r = caps.at(name);
        const double x = ((r.left + r.right) / 2.0 - area.left + 1) / (quarter * 90.0);
        const double y = ((r.top + r.bottom) / 2.0 - firstRow) / (lastRow - firstRow);
        EXPECT_NEAR(x, k.x, 0.5 / 90.0) << name;  // within half a quarter key
        EXPECT_NEAR(y, k.y, 0.1) << name;         // within half a row
    }
}

TEST_F(KeyboardPicture, EnterIsOneCapOverItsTwoRectangles) {
    const SkinRect& enter = rect(kb::kEnter);
    const SkinRect& ext = rect(kb::kEnterExt);
    bool joined = false;
    for (const PaintStep& step : pic_.source.recipe.steps)
        if (step.verb == PaintVerb::Key && step.flag("joined"))
            joined = step.args ==
                     std::vector<std::string>{std::string(kb::kEnter), std::string(kb::kEnterExt)};
    EXPECT_TRUE(joined) << "KEY_ENTER and KEY_ENTER_EXT are not painted as one cap";
    ASSERT_EQ(enter.right, ext.left) << "the two rectangles do not meet";
    ASSERT_EQ(enter.top, ext.top);
    ASSERT_EQ(enter.bottom, ext.bottom);
    // Across the seam the top face goes on: lit on both sides, no cap edge between them.
    const int seam = enter.right;
    const int y = (enter.top + enter.bottom) / 2 + 8;  // below the legend
    for (int x = seam - 4; x < seam + 4; ++x) {
        EXPECT_TRUE(dark(x, y)) << "ColorMask at " << x;
        EXPECT_EQ(pic_.normal.pixel(x, y), pic_.normal.pixel(seam - 5, y)) << "face at " << x;
    }
}

TEST_F(KeyboardPicture, LightsLookTheSameWhenThePageHidesThem) {
    std::vector<std::string_view> lights(kb::kStateLights.begin(), kb::kStateLights.end());
    lights.insert(lights.end(), kb::kSideLights.begin(), kb::kSideLights.end());
    for (std::string_view name : lights) {
        const SkinRect& r = rect(name);
        int marked = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                ASSERT_EQ(pic_.normal.pixel(x, y), pic_.hide.pixel(x, y)) << name;
                marked += dark(x, y);
            }
        EXPECT_GT(marked, r.width() * r.height() / 3) << name << ": the diffuser is not marked";
    }
}

TEST_F(KeyboardPicture, SideLightsRunClockwiseFromTheFrontLeftCorner) {
    // Seen from above with the front at the bottom: up the left side, along the back, down
    // the right side and back along the front, as the keyboard numbers its side-light zones.
    const double cx = pic_.normal.width() / 2.0, cy = pic_.normal.height() / 2.0;
    auto angle = [&](std::string_view name) {  // grows clockwise on the screen
        const SkinRect& r = rect(name);
        return std::atan2((r.top + r.bottom) / 2.0 - cy, (r.left + r.right) / 2.0 - cx);
    };
    const double first = angle(kb::kSideLights.front());
    EXPECT_GT(first, std::numbers::pi / 2) << "the first zone is not at the front left";
    double swept = 0;
    for (std::size_t i = 1; i < kb::kSideLights.size(); ++i) {
        double step = angle(kb::kSideLights[i]) - angle(kb::kSideLights[i - 1]);
        if (step < 0) step += 2 * std::numbers::pi;
        EXPECT_LT(step, std::numbers::pi / 2) << kb::kSideLights[i];
        swept += step;
    }
    EXPECT_LT(swept, 2 * std::numbers::pi);
}

}  // namespace
}  // namespace z472
